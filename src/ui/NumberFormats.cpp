#include "ui/NumberFormats.h"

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
    auto rounded = std::round (10.0 * value) / 10.0;
    if (rounded == 0.0)
        rounded = 0.0; // no "-0.0"
    return juce::String (rounded > 0.0 ? "+" : "") + juce::String (rounded, 1) + suffix;
}

juce::String fmtLowCut (double hz)
{
    return hz <= 20.5 ? juce::String ("OFF") : fmtHz (hz);
}

juce::String fmtHighCut (double hz)
{
    return hz >= 19999.0 ? juce::String ("OFF") : fmtHz (hz);
}

} // namespace tesk::ui
