/*
 * Builds the one-line descriptions of controls, either from a parameter's definition and value or
 * by cutting one sentence out of a help topic. The help lookups find the topic by its exact title,
 * then the sentence by its opening words; if either is not found, the result is an empty string.
 */
#include "ui/ControlText.h"

#include "ui/HelpManualContent.h"
#include "ui/NumberFormats.h"

namespace tesk::ui
{
namespace
{
juce::String topicBody (const char* title)
{
    for (const auto& topic : HelpManualContent::topics())
        if (juce::String (topic.title) == title)
            return topic.body;
    return {};
}

/** The sentence of `body` that starts with `start`, up to its full stop. */
juce::String sentenceStartingWith (const juce::String& body, const juce::String& start)
{
    const int from = body.indexOf (start);
    if (from < 0)
        return {};
    // A full stop counts only with a space after it, so the point in "0.5" ends nothing; with no
    // such stop the rest of the body is taken.
    const int stop = body.indexOf (from, ". ");
    return stop < 0 ? body.substring (from) : body.substring (from, stop + 1);
}
} // namespace

juce::String ControlText::forParameter (const state::ParameterRegistry::Definition& definition, double value)
{
    const auto& field = definition.field;
    juce::String text = juce::String (definition.name) + ": " + fmtParameter (definition, value) + " (";
    if (field.kind == state::SnapshotFieldKind::real)
        text << fmtParameter (definition, field.minValue) << " to " << fmtParameter (definition, field.maxValue) << ", ";
    return text + "default " + fmtParameter (definition, definition.defaultValue) + ")";
}

juce::String ControlText::voiceLine (int voice)
{
    const auto names = state::ParameterRegistry::circuitVoiceNames();
    if (voice < 0 || voice >= names.size())
        return {};
    // The capitals and the colon make the search find the voice's own entry, not a mention in
    // running text.
    return sentenceStartingWith (topicBody ("CIRCUIT VOICES"), names[voice].toUpperCase() + ":");
}

juce::String ControlText::oversamplingLine()
{
    // Case-sensitive: rewording this sentence's opening in the help means changing it here too.
    return sentenceStartingWith (topicBody ("OVERSAMPLING & LATENCY"), "OFF / 2x");
}

juce::String ControlText::renderQualityLine()
{
    return sentenceStartingWith (topicBody ("OVERSAMPLING & LATENCY"), "RENDER QUALITY");
}
} // namespace tesk::ui
