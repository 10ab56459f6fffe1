#pragma once

#include "state/ParameterRegistry.h"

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

/** Any parameter's value as the window shows it, in its own unit: the format
    above its unit calls for (a signed percent where the range goes below
    zero, OFF at a wet cut's idle end), a choice by name, a toggle "On"/"Off".
    Text it prints reads back as the same value (state::ValueText). */
juce::String fmtParameter (const state::ParameterRegistry::Definition&, double value);

} // namespace tesk::ui
