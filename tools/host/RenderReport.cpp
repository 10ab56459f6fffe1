#include "host/RenderReport.h"

#include <cmath>

namespace tesk::host
{

juce::String jsonNumber (double value, int decimals)
{
    return std::isfinite (value) && value > -200.0 ? juce::String (value, decimals) : juce::String ("null");
}

juce::String loudnessJson (const tesk::tools::LoudnessFigures& f)
{
    return "{\"integratedLufs\": " + jsonNumber (f.integratedLufs, 2) + ", \"loudnessRangeLu\": " + jsonNumber (f.loudnessRangeLu, 2)
         + ", \"truePeakDbtp\": " + jsonNumber (f.truePeakDbtp, 2) + ", \"samplePeakDbfs\": " + jsonNumber (f.samplePeakDbfs, 2) + "}";
}

// What the summary warns of, for one rendered file.
juce::StringArray renderWarnings (const juce::StringArray& leftovers, const juce::String& readingNote, std::int64_t nonFinite,
                                  const tesk::tools::LoudnessFigures& out, std::int64_t clipped, const juce::String& bits)
{
    juce::StringArray warnings;
    for (const auto& name : leftovers)
        warnings.add ("removed " + name + ", the unfinished output of an interrupted run");
    if (readingNote.isNotEmpty())
        warnings.add (readingNote);
    if (nonFinite > 0)
        warnings.add ("the input holds " + juce::String (nonFinite) + " samples that are not finite (NaN or infinity), "
                      "played and measured as silence");
    if (std::isfinite (out.truePeakDbtp) && out.truePeakDbtp > -1.0)
        warnings.add ("the output's true peak is " + tesk::tools::LoudnessMeter::format (out.truePeakDbtp) + " dBTP, above -1 dBTP");
    if (clipped > 0)
        warnings.add (juce::String (clipped) + " samples clipped at 0 dBFS in the " + bits + "-bit file");
    return warnings;
}

juce::String jsonStrings (const juce::StringArray& texts)
{
    juce::StringArray quoted;
    for (const auto& t : texts)
        quoted.add (juce::JSON::toString (t));
    return "[" + quoted.joinIntoString (", ") + "]";
}

// The preset and the --set values a render used, as the user gave them.
juce::String settingsJson (const Options& options)
{
    return "\"preset\": " + (options.preset.isNotEmpty() ? juce::JSON::toString (options.preset) : juce::String ("null"))
         + ", \"sessionState\": " + (options.sessionStateFile != juce::File() ? juce::JSON::toString (options.sessionStateFile.getFullPathName()) : juce::String ("null"))
         + ", \"set\": " + jsonStrings (options.settings);
}

juce::String settingsText (const Options& options)
{
    juce::StringArray parts;
    if (options.preset.isNotEmpty())
        parts.add ("preset " + options.preset);
    if (options.sessionStateFile != juce::File())
        parts.add ("session " + options.sessionStateFile.getFullPathName());
    for (const auto& s : options.settings)
        parts.add ("--set " + s);
    return parts.joinIntoString (", ");
}
} // namespace tesk::host
