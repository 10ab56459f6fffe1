#pragma once

#include <cstdint>
#include <vector>

namespace tesk::tools
{
/** Reads a rectangle of the X display named by $DISPLAY back from the server
    as 0xRRGGBB values, row by row: what a user would see there. libX11 is
    loaded at run time, as JUCE does. Empty when there is no display or the
    rectangle is off the screen. */
std::vector<std::uint32_t> readScreenPixels (int x, int y, int width, int height);
} // namespace tesk::tools
