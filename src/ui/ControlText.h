#pragma once

#include "state/ParameterRegistry.h"

#include <juce_core/juce_core.h>

namespace tesk::ui
{
/** What a control says about itself before it is touched: its tooltip and
    the description assistive tools read. A parameter's name, value in its
    unit, range and default; for the voices and the oversampling rows one
    line of what they do, taken from the help's own topics so the two never
    disagree. Plain text, any thread. */
struct ControlText
{
    /** "Drive: +14.0 dB (0.0 dB to +36.0 dB, default +2.4 dB)";
        "Oversampling: 4x (default 4x)"; "Safety Clip: On (default On)". */
    static juce::String forParameter (const state::ParameterRegistry::Definition&, double value);

    /** "PENTODE: firm 3rd/5th push-pull punch (drums, guitars)." */
    static juce::String voiceLine (int voice);
    /** The first sentence of OVERSAMPLING & LATENCY, and the one on RENDER QUALITY. */
    static juce::String oversamplingLine();
    static juce::String renderQualityLine();
};
} // namespace tesk::ui
