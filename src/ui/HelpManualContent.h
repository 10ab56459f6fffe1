#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tesk::ui
{

struct HelpTopic
{
    const char* title;
    const char* body;
};

/** The help the editor carries: 30 topics, their word search, and the HTML
    manual written beside the user presets. Places and keys are the running
    platform's (the preset folder, Ctrl or Cmd, the file manager's name). */
class HelpManualContent
{
public:
    /** The topics in reading order; built once, any thread. */
    static const std::vector<HelpTopic>& topics();

    /** Indices of the topics whose title or body contains every word of the
        query (case-insensitive substrings, words split on white space only),
        in table order; every topic for a blank query. */
    static std::vector<int> search (const juce::String& query);

    /** Title, a line break, two spaces and the body of each topic, separated
        by blank lines; out-of-range indices are skipped. */
    static juce::String renderTopics (const std::vector<int>& indices);

    /** What the help text shows for a query, or a sentence saying nothing matched. */
    static juce::String searchResultsText (const juce::String& query);

    /** The whole manual: one HTML5 document. */
    static juce::String manualHtml();

    /** Writes the manual (UTF-8, CRLF, no byte-order mark) beside the user
        presets, replacing any older file whole, and returns the file. */
    static juce::File ensureManualFileOnDisk();

    static constexpr const char* manualFileName = "Oviks_Saturation_User_Guide.html";

    /** The user preset folder as the help writes it, e.g. "~/.local/share/Ovik Audio/Zavod Eruzezadad/". */
    static const char* presetFolderText();

    /** The command key's name on this platform: "Ctrl" or "Cmd". */
    static const char* commandKeyName();

    /** The desktop's file browser: "Finder" on macOS, "File Manager" elsewhere. */
    static const char* fileManagerName();
};

} // namespace tesk::ui
