#pragma once

// What a render reports: its warnings, and the pieces of its JSON and text
// summaries shared by single renders and batches.

#include "audio/LoudnessMeter.h"
#include "host/CommandLine.h"

#include <cstdint>

namespace tesk::host
{

juce::String jsonNumber (double value, int decimals);
juce::String loudnessJson (const tesk::tools::LoudnessFigures& f);
/** What the summary warns of, for one rendered file. */
juce::StringArray renderWarnings (const juce::StringArray& leftovers, const juce::String& readingNote, std::int64_t nonFinite,
                                  const tesk::tools::LoudnessFigures& out, std::int64_t clipped, const juce::String& bits);
juce::String jsonStrings (const juce::StringArray& texts);
/** The preset and the --set values a render used, as the user gave them. */
juce::String settingsJson (const Options& options);
juce::String settingsText (const Options& options);

} // namespace tesk::host
