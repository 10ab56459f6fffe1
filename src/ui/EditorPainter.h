#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::ui
{

/** What the editor's panels show, taken once per paint; where they are is EditorGeometry.h. */
struct EditorView
{
    const juce::Image& logo;
    bool savingPreset = false, advancedVisible = false;
};

/** Paints the editor's background in layout coordinates: the header (logo,
    title, preset frame) before the display, then the voice bar, the knob
    page's plates or sections and the bottom bar. Reads nothing but its arguments. */
class EditorPainter
{
public:
    static void paintHeader (juce::Graphics& g, const EditorView& view);
    static void paintBody (juce::Graphics& g, const EditorView& view);

private:
    static void paintWingPlate (juce::Graphics& g, juce::Rectangle<float> area);
    static void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);
};

} // namespace tesk::ui
