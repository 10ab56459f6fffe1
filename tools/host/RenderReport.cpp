/*
 * Turns the figures of one render into what the user or a script reads. A FileReport filled in by
 * the caller is formatted four ways: JSON or text for a single render, and a JSON entry or table
 * row for a batch. The formatters change nothing in the record and share the small helpers for
 * numbers, loudness and string lists. Warnings are built separately by renderWarnings and have to
 * be stored in the record before it is formatted. The settings come from the Options, not from the
 * record.
 */
#include "host/RenderReport.h"

#include <cmath>
#include <sstream>

namespace tesk::host
{
namespace
{
// JSON has no NaN or infinity, so those become null, as does any level at or below -200. With two
// decimals -14.237 gives -14.24.
juce::String jsonNumber (double value, int decimals)
{
    return std::isfinite (value) && value > -200.0 ? juce::String (value, decimals) : juce::String ("null");
}

// Each figure can be null by itself, so a reader has to test them one by one.
juce::String loudnessJson (const tesk::tools::LoudnessFigures& f)
{
    return "{\"integratedLufs\": " + jsonNumber (f.integratedLufs, 2) + ", \"loudnessRangeLu\": " + jsonNumber (f.loudnessRangeLu, 2)
         + ", \"truePeakDbtp\": " + jsonNumber (f.truePeakDbtp, 2) + ", \"samplePeakDbfs\": " + jsonNumber (f.samplePeakDbfs, 2) + "}";
}

// JSON::toString adds the quotes and escapes, so the texts go in raw. An empty list gives [].
juce::String jsonStrings (const juce::StringArray& texts)
{
    juce::StringArray quoted;
    for (const auto& t : texts)
        quoted.add (juce::JSON::toString (t));
    return "[" + quoted.joinIntoString (", ") + "]";
}

juce::String loudnessLine (const tesk::tools::LoudnessFigures& f)
{
    using tesk::tools::LoudnessMeter;
    return LoudnessMeter::format (f.integratedLufs) + " LUFS integrated, LRA " + LoudnessMeter::format (f.loudnessRangeLu)
         + " LU, true peak " + LoudnessMeter::format (f.truePeakDbtp) + " dBTP, sample peak "
         + LoudnessMeter::format (f.samplePeakDbfs, 2) + " dBFS";
}
} // namespace

// Written through a standard stream, so numbers read as they always have (48000, not 48000.0).
juce::String FileReport::json (const Options& options) const
{
    // Default stream formatting keeps six significant digits, which is enough for whole rates up
    // to the 768000 Hz that runRender accepts.
    std::ostringstream text;
    // "seconds" counts the tail here, while batchJson gives the input's length alone. The 1e-9
    // floor keeps the real-time factor finite when the measured time is zero: 10 s rendered in 0.5
    // s gives 20.00.
    text << "{\"status\": \"ok\", " << settingsJson (options) << ", \"input\": " << juce::JSON::toString (input)
         << ", \"output\": " << juce::JSON::toString (output.getFullPathName())
         << ", \"sampleRate\": " << sampleRate << ", \"channels\": " << channels
         << ", \"seconds\": " << juce::String (audioSeconds, 3)
         << ", \"bits\": " << juce::JSON::toString (bits)
         << ", \"dither\": " << (dither ? "true" : "false")
         << ", \"latencySamples\": " << latency
         << ", \"oversampling\": " << juce::JSON::toString (oversampling)
         << ", \"renderQuality\": " << juce::JSON::toString (renderQuality)
         << ", \"inputLoudness\": " << loudnessJson (in) << ", \"outputLoudness\": " << loudnessJson (out)
         << ", \"clippedSamples\": " << clipped << ", \"nonFiniteInputSamples\": " << nonFinite
         << ", \"realTimeFactor\": " << juce::String (audioSeconds / std::max (renderSeconds, 1e-9), 2)
         << ", \"warnings\": " << jsonStrings (warnings) << "}";
    // Kept in a local because fromUTF8 reads from its buffer. The length is in bytes, not
    // characters, which matters for paths outside ASCII.
    const auto bytes = text.str();
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String FileReport::text (const Options& options) const
{
    std::ostringstream text;
    // Optional parts collapse to an empty string: the settings line without settings, the tail
    // when it is 0, and the render-setting note when the quality is "Same" or unknown.
    text << "input: " << inputDescription << ", " << juce::String (inputSeconds, 2) << " s, " << channels << " channel(s) at "
         << sampleRate << " Hz\n"
         << "input loudness: " << loudnessLine (in) << "\n"
         << "output: " << output.getFullPathName() << " (" << encodingText << ")\n"
         << "output loudness: " << loudnessLine (out) << "\n"
         << (settingsText (options).isNotEmpty() ? "settings: " + settingsText (options) + "\n" : juce::String())
         << "oversampling: " << oversampling
         << (renderQuality.isNotEmpty() && renderQuality != "Same" ? " (the render setting)" : juce::String()) << "\n"
         << "latency: " << latency << " samples (compensated in the file)"
         << (tailSeconds > 0.0 ? ", tail " + juce::String (tailSeconds, 2) + " s" : juce::String()) << "\n"
         << "real-time factor: " << juce::String (audioSeconds / std::max (renderSeconds, 1e-9), 1) << "x ("
         << juce::String (renderSeconds, 2) << " s to render)\n";
    for (const auto& w : warnings)
        text << "warning: " << w << "\n";
    const auto bytes = text.str();
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

// An entry is skipped, ok or failed. Only an ok entry carries the measurements, so a reader has to
// look at "status" before asking for them.
juce::String FileReport::batchJson() const
{
    // Tested first, because a skipped file has an empty error too and would otherwise be written
    // as ok with figures nobody measured.
    if (skipped)
        return "{\"input\": " + juce::JSON::toString (input) + ", \"output\": " + juce::JSON::toString (output.getFullPathName())
             + ", \"status\": \"skipped\", \"error\": null}";
    // There is no separate success flag: an empty error is what marks a rendered file.
    const bool ok = error.isEmpty();
    return "{\"input\": " + juce::JSON::toString (input)
         + ", \"output\": " + (ok ? juce::JSON::toString (output.getFullPathName()) : juce::String ("null"))
         + ", \"status\": " + (ok ? "\"ok\"" : "\"failed\"")
         + ", \"error\": " + (ok ? juce::String ("null") : juce::JSON::toString (error))
         + (ok ? ", \"seconds\": " + juce::String (inputSeconds, 3) + ", \"bits\": " + juce::JSON::toString (bits)
                   + ", \"dither\": " + (dither ? "true" : "false") + ", \"latencySamples\": " + juce::String (latency)
                   + ", \"inputLoudness\": " + loudnessJson (in) + ", \"outputLoudness\": " + loudnessJson (out)
                   + ", \"clippedSamples\": " + juce::String (clipped)
                   + ", \"nonFiniteInputSamples\": " + juce::String (nonFinite) + ", \"warnings\": " + jsonStrings (warnings)
               : juce::String())
         + "}";
}

// Six columns: input name, input loudness, then the output's loudness, range and true peak, and
// the output name. Skipped and failed rows fill the four figures with "-" so the table stays
// aligned by column.
juce::String FileReport::batchRow() const
{
    using tesk::tools::LoudnessMeter;
    if (skipped)
        return juce::File (input).getFileName() + " | - | - | - | - | " + output.getFileName() + " (already complete, skipped)";
    const bool ok = error.isEmpty();
    // A failure puts its message in the last column. The notes on peaks and clipping are added
    // only to a rendered file, and both can appear.
    return juce::File (input).getFileName() + " | " + (ok ? LoudnessMeter::format (in.integratedLufs) : "-")
         + " | " + (ok ? LoudnessMeter::format (out.integratedLufs) : "-")
         + " | " + (ok ? LoudnessMeter::format (out.loudnessRangeLu) : "-")
         + " | " + (ok ? LoudnessMeter::format (out.truePeakDbtp) : "-")
         + " | " + (ok ? output.getFileName() : "FAILED: " + error)
         + (ok && out.truePeakDbtp > -1.0 ? " (true peak above -1 dBTP)" : "")
         + (ok && clipped > 0 ? " (" + juce::String (clipped) + " samples clipped)" : "");
}

// The order is fixed: leftovers, the reader's note, non-finite input, true peak, clipping. A
// render with nothing to report gives an empty list.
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
    // The limit itself passes: -1.0 gives no warning, -0.9 does. An infinite peak is left out.
    if (std::isfinite (out.truePeakDbtp) && out.truePeakDbtp > -1.0)
        warnings.add ("the output's true peak is " + tesk::tools::LoudnessMeter::format (out.truePeakDbtp) + " dBTP, above -1 dBTP");
    if (clipped > 0)
        warnings.add (juce::String (clipped) + " samples clipped at 0 dBFS in the " + bits + "-bit file");
    return warnings;
}

// Returns three members without braces, for json() to splice into its own object. All three keys
// are present even when nothing was set, as null or an empty list.
juce::String settingsJson (const Options& options)
{
    return "\"preset\": " + (options.preset.isNotEmpty() ? juce::JSON::toString (options.preset) : juce::String ("null"))
         + ", \"sessionState\": " + (options.sessionStateFile != juce::File() ? juce::JSON::toString (options.sessionStateFile.getFullPathName()) : juce::String ("null"))
         + ", \"set\": " + jsonStrings (options.settings);
}

// Lists only what was given, joined by commas, so no settings gives an empty string and text()
// leaves the line out.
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
