#pragma once

#include "state/ParameterSnapshot.h"
#include "state/StateCodec.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace tesk::state
{

struct FactoryPreset
{
    const char* name;
    const char* category;
    ParameterSnapshot snapshot;
    bool pendingListeningApproval; // new and not yet approved by ear
};

struct UserPresetInfo
{
    juce::String name; // the file name without extension, as shown to the user
    juce::File file;
};

/** The 48 factory presets (the host's program list, in order) and the user
    preset files: one ".tesk" file per preset, holding the state document as
    text, directly in one per-user folder. Reads and deletions only ever touch
    regular files that sit directly in that folder. */
class FactoryPresets
{
public:
    /** The six category names, in the browser's order. Any thread. */
    static const juce::StringArray& categories();

    /** The 48 presets; built once on first use, read-only after. Any thread. */
    static const std::vector<FactoryPreset>& all();

    static constexpr const char* userPresetExtension = ".tesk";
    static constexpr juce::int64 maxUserPresetBytes = 1048576;

    /** Replaces the preset folder (tests); an empty File restores the default. */
    static void setUserPresetsDirectoryOverride (const juce::File& folder);

    /** The preset folder, created on demand. */
    static juce::File userPresetsDirectory();

    /** The user presets, sorted by full path ignoring case. */
    static std::vector<UserPresetInfo> listUserPresets();

    /** A regular ".tesk" file (not a link) whose real parent is the real preset folder. */
    static bool isUserPresetFile (const juce::File& file);

    /** The title a preset saved under this name carries: sanitised, legal as a
        file name, never hidden, "User Preset" when nothing is left. */
    static juce::String userPresetTitle (const juce::String& name);
    /** Where a preset of this name is saved: a visible file in the folder named
        after its title, shortened (and made unique by a hash of the title) when
        the title's UTF-8 would not fit a file name with the save's suffixes. */
    static juce::File userPresetFile (const juce::String& name);
    /** The longest file name most Linux and macOS file systems take, in bytes. */
    static constexpr std::size_t maxFileNameBytes = 255;

    /** Where a save writes before it renames: "<name>.tesk.saving", never listed. */
    static juce::File pendingSaveFile (const juce::File& presetFile);
    static constexpr const char* pendingSaveSuffix = ".saving";

    /** Writes (or replaces, atomically and durably) the preset file; true when written. */
    static bool saveUserPreset (const juce::String& name, const ParameterSnapshot& snapshot);

    /** Writes `text` (with `lineEnding` line ends; presets keep CRLF) to `file`
        the way a preset is saved: in full under the pending name beside it, on
        the disk, then renamed over the old entry (a FIFO or a link there is
        replaced, never written through). True when written. */
    static bool writeDurably (const juce::File& file, const juce::String& text, const char* lineEnding = "\r\n");

    /** Empty unless `file` is a user preset file; Malformed above 1 MiB. */
    static DecodeResult readUserPreset (const juce::File& file);

    /** Deletes a user preset file; anything else is left alone (false). */
    static bool deleteUserPreset (const juce::File& file);
};

} // namespace tesk::state
