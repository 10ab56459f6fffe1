#pragma once

#include <juce_core/juce_core.h>

namespace tesk::ui
{

/** "14%", "+38%" (signed and above zero), "-12%"; whole percent. */
juce::String fmtPct (double value, bool isSigned);

/** "80 Hz" below 1 kHz, then "2.80 kHz" below 10 kHz and "12.0 kHz" above. */
juce::String fmtHz (double value);

/** One decimal, rounded half away from zero, "+" above zero, never "-0.0":
    "+0.5 dB", "0.0 dB", "-0.1 dBFS". */
juce::String fmtDb (double value, const char* suffix);

/** The wet cuts read "OFF" at the ends of their ranges where they do nothing. */
juce::String fmtLowCut (double hz);
juce::String fmtHighCut (double hz);

} // namespace tesk::ui
