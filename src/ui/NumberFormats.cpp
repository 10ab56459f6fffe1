/*
 * Turns parameter values into display text. fmtParameter() picks the format from the field's kind,
 * then its unit, then its id, and hands numbers to the small formatters above it.
 */
#include "ui/NumberFormats.h"

#include "state/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace tesk::ui
{

juce::String fmtPct (double value, bool isSigned)
{
    return juce::String (isSigned && value > 0.0 ? "+" : "") + juce::String ((juce::int64) std::lround (value)) + "%";
}

juce::String fmtHz (double value)
{
    if (value < 1000.0)
        return juce::String ((juce::int64) std::lround (value)) + " Hz";
    return juce::String (value / 1000.0, value < 10000.0 ? 2 : 1) + " kHz";
}

juce::String fmtDb (double value, const char* suffix)
{
    // The sign is chosen after rounding: 0.04 prints as "0.0" without a plus, and -0.04 rounds to
    // -0.0, which the next test replaces with plain zero.
    auto rounded = std::round (10.0 * value) / 10.0;
    if (rounded == 0.0)
        rounded = 0.0; // no "-0.0"
    return juce::String (rounded > 0.0 ? "+" : "") + juce::String (rounded, 1) + suffix;
}

juce::String fmtLowCut (double hz)
{
    // Up to 20.5 Hz counts as off; 21 prints as "21 Hz".
    return hz <= 20.5 ? juce::String ("OFF") : fmtHz (hz);
}

juce::String fmtHighCut (double hz)
{
    return hz >= 19999.0 ? juce::String ("OFF") : fmtHz (hz);
}

juce::String fmtParameter (const state::ParameterRegistry::Definition& definition, double value)
{
    const auto& field = definition.field;
    switch (field.kind)
    {
        case state::SnapshotFieldKind::choice:
            // Rounds to the nearest index and clamps it: with three choices, 1.6 and 7 both give
            // index 2. numChoices must be at least 1.
            return definition.choices[std::clamp ((int) std::lround (value), 0, definition.numChoices - 1)];
        case state::SnapshotFieldKind::toggle:
            return value >= 0.5 ? "On" : "Off";
        case state::SnapshotFieldKind::real:
            break;
    }
    const juce::String unit (definition.label), id (field.id);
    if (unit == "dB" || unit == "dBFS")
        return fmtDb (value, unit == "dB" ? " dB" : " dBFS");
    if (unit == "%")
        return fmtPct (value, field.minValue < 0.0);
    // The two cuts share their unit with other frequencies, so their ids are tested before the
    // plain Hz format.
    if (id == state::ids::lowCutHz)
        return fmtLowCut (value);
    if (id == state::ids::highCutHz)
        return fmtHighCut (value);
    return fmtHz (value);
}

} // namespace tesk::ui
