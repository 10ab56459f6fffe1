#pragma once

#include <string>

namespace tesk::tools
{
/** JUCE 7.0.5's LV2 wrapper writes each choice parameter's range in the
    parameter's own units (lv2:minimum 0, lv2:maximum 4 for five choices) but
    its scale points as normalised values (0, 0.25, 0.5 ...): a host's generic
    controls then offer "8x" as 0.5, which the plug-in reads as the second
    choice. Returns the Turtle text with every such parameter's scale points
    put in its range (0, 1, 2 ...). Parameters whose scale points already lie
    outside 0..1, or whose range is 0..1, are left as they are, so a fixed
    wrapper's file passes through unchanged. */
std::string scalePointsInParameterUnits (const std::string& turtle);
}
