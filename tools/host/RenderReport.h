#pragma once

// What a render reports: one record per rendered file, written as the single
// render's JSON object or text summary, or as a batch's JSON entry or table
// row, plus the settings both summaries name.

#include "audio/LoudnessMeter.h"
#include "host/CommandLine.h"

#include <cstdint>

namespace tesk::host
{

/** One file's render as its summaries report it. */
struct FileReport
{
    juce::String input;            // the input's path, or "built-in demo"
    juce::String inputDescription; // the text summary's words for the input and its format
    juce::File output;
    juce::String error; // empty: rendered and written (or skipped)
    bool skipped = false; // a batch left an output that was already complete
    double sampleRate = 0.0;
    int channels = 0;
    double inputSeconds = 0.0;
    double audioSeconds = 0.0; // what was written: the input and the tail
    double tailSeconds = 0.0;  // as asked for; 0 for none
    double renderSeconds = 0.0;
    juce::String bits;         // as --bits names it: "16", "24" or "32f"
    juce::String encodingText; // "24-bit, TPDF dither (seed 1)", "32-bit float", ...
    bool dither = false;
    int latency = 0;
    juce::String oversampling;  // the setting the render ran at ("4x"); empty: not known
    juce::String renderQuality; // the render setting ("16x"), or "Same": the live one
    tesk::tools::LoudnessFigures in, out;
    std::int64_t clipped = 0, nonFinite = 0;
    juce::StringArray warnings;

    /** A single render's JSON object and its text summary (warnings last). */
    juce::String json (const Options& options) const;
    juce::String text (const Options& options) const;
    /** A batch's entry for this file and its row in the batch's table. */
    juce::String batchJson() const;
    juce::String batchRow() const;
};

/** What the summary warns of, for one rendered file. */
juce::StringArray renderWarnings (const juce::StringArray& leftovers, const juce::String& readingNote, std::int64_t nonFinite,
                                  const tesk::tools::LoudnessFigures& out, std::int64_t clipped, const juce::String& bits);
/** The preset and the --set values a render used, as the user gave them. */
juce::String settingsJson (const Options& options);
juce::String settingsText (const Options& options);

} // namespace tesk::host
