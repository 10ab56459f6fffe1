#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::ui::geometry
{
/** The editor's layout, 1060 x 640, which every zoom draws at a scale. The
    places here are the ones the editor, the host tool's window command and
    the snapshot tool all need; each reads them from here. */
inline constexpr int width = 1060;
inline constexpr int height = 640;

inline const juce::Rectangle<int> logo { 16, 8, 120, 40 };
inline const juce::Rectangle<int> presetButton { 371, 13, 192, 30 };
inline const juce::Rectangle<int> display { 16, 64, width - 32, 228 };
/** The spectrum plot inside the display: 20 Hz to 20 kHz across its width. */
inline const juce::Rectangle<int> spectrum { display.getX() + 44, display.getY() + 16, 620, 184 };
inline const juce::Rectangle<int> voiceBar { 0, 300, width, 54 };

/** Voice button i (0 to 5), in a row across the voice bar. */
inline juce::Rectangle<int> voiceButton (int i)
{
    return { (width - 1008) / 2 + 170 * i, voiceBar.getY() + 9, 158, 36 };
}
} // namespace tesk::ui::geometry
