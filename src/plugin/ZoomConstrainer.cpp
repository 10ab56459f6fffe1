/*
 * Picks the editor's size by who asks: a corner drag goes through JUCE's own rule, any other
 * request is fitted to the fixed ratio, and a flag records which came last.
 */
#include "plugin/ZoomConstrainer.h"

#include <utility>

namespace tesk::plugin
{
void ZoomConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                                   bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight)
{
    userSizing = dragging;
    // Without a fixed ratio there is nothing to fit, and fittedInside would divide by it.
    if (dragging || getFixedAspectRatio() <= 0.0)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, isStretchingTop, isStretchingLeft,
                                                       isStretchingBottom, isStretchingRight);
        return;
    }
    bounds = fittedInside (bounds);
}

bool ZoomConstrainer::takeUserSizing() noexcept
{
    return std::exchange (userSizing, false);
}

juce::Rectangle<int> ZoomConstrainer::fittedInside (juce::Rectangle<int> area) const noexcept
{
    const double ratio = getFixedAspectRatio();
    double width = juce::jlimit ((double) getMinimumWidth(), (double) getMaximumWidth(), (double) area.getWidth());
    double height = width / ratio;
    // With a ratio of 2, a 1000 by 400 area first gives 1000 by 500, too tall, so the height
    // becomes 400 and the width 800, limits permitting.
    if (height > area.getHeight())
    {
        height = juce::jlimit ((double) getMinimumHeight(), (double) getMaximumHeight(), (double) area.getHeight());
        width = height * ratio;
    }
    return area.withSize (juce::roundToInt (width), juce::roundToInt (height));
}
} // namespace tesk::plugin
