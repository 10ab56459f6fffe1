#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::ui
{

/** The default typeface at `height` with `styleFlags`: the one place that
    stands in for JUCE 8's juce::FontOptions on JUCE 7. */
inline juce::Font fontOptions (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (height, styleFlags);
}

} // namespace tesk::ui
