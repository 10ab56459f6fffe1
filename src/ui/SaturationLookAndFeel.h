#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui
{

/** Copper on graphite: five default colours, the button painters and the two
    rotary knobs. A slider is drawn as the hero knob when its component
    property "isHero" is true; an ordinary knob's value arc grows from twelve
    o'clock when "isBipolar" is true. Tooltips are drawn at the window's zoom,
    the one thing it is told. */
class SaturationLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** How much of itself an inactive or disabled control shows. */
    static constexpr float dimmedAlpha = 0.42f;

    SaturationLookAndFeel();
    ~SaturationLookAndFeel() override = default;

    /** The look depends on the toggle state, hover and press only; the
        background colour handed in is ignored. */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** Draws nothing when the knob's usable diameter is 10 px or less. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** The window's resize corner: three short copper lines, visible on the dark bottom bar. */
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    /** Tooltips: a dark plate with a copper edge, at the window's zoom, beside the pointer and inside the window. */
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void setTooltipScale (float scale) noexcept { tooltipScale = scale > 0.0f ? scale : 1.0f; }

    /** The hero knob's read-out: "+12.5 dB", "+0.0 dB", "-3.0 dB". */
    static juce::String heroValueText (double valueDb);

private:
    juce::TextLayout tooltipLayout (const juce::String& text) const;

    float tooltipScale = 1.0f;
    void drawEnabledButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down);
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationLookAndFeel)
};

} // namespace tesk::ui
