// What the painters put on screen, read back from pixels.

#include "ui/SaturationLookAndFeel.h"

#include <gtest/gtest.h>

using tesk::ui::SaturationLookAndFeel;

namespace
{
// Knobs and buttons are painted straight into off-screen images, and the tests judge the pixels by
// colour and place. renderKnob feeds arcMass, which sums the orange in one ring and tells on which
// side of twelve o'clock it lies; renderButtonCentre reduces a button to one pixel. The
// look-and-feel takes the geometry and the mouse state as arguments, but reads the toggle state
// and the "isHero" and "isBipolar" properties from the component, so these must be set before
// rendering.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
// Angles run clockwise from twelve o'clock, so the sweep is 1.6 pi, or 288 degrees, and its
// middle, 2.0 pi, is exactly twelve o'clock.
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

juce::Image renderKnob (SaturationLookAndFeel& lnf, juce::Slider& slider, int size)
{
    // The image starts fully transparent, which is what lets isBlank tell painted from untouched.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto position = (float) slider.valueToProportionOfLength (slider.getValue());
    lnf.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
    return image;
}

// How strongly a pixel shows the copper value arc (bright orange, little blue).
float orangeness (juce::Colour c)
{
    // The limits are on the 0 to 255 scale but the result is on 0 to 1. A pixel that passes has at
    // least 151 red and at most 89 blue, so it scores about 0.24 or more and faint edges count as
    // nothing.
    return c.getAlpha() > 0 && c.getRed() > 150 && c.getGreen() > 60 && c.getGreen() < 170 && c.getBlue() < 90
               ? c.getFloatRed() - c.getFloatBlue()
               : 0.0f;
}

struct ArcMass
{
    float left = 0.0f, right = 0.0f; // orange mass either side of twelve o'clock, weighted by distance
    float total = 0.0f;
    float centroid = 0.0f;           // signed horizontal centre of the orange, in px from the knob's centre
};

// The orange in the ring band of the value arc.
ArcMass arcMass (const juce::Image& image)
{
    // R is the knob's outer radius with a 3 px margin: a 400 px image gives c = 200 and R = 197.
    const float c = image.getWidth() / 2.0f, R = (image.getWidth() - 6) / 2.0f;
    ArcMass mass;
    float moment = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // The half pixel measures from pixel centres, so with an even width no pixel lies on
            // the centre line and the two sides mirror each other.
            const float r = std::hypot (x + 0.5f - c, y + 0.5f - c);
            // For R = 197 the band runs from about 150 to 169 px. Its outer limit stays inside the
            // ticks, which sit at 0.92 R on the hero knob.
            if (r < 0.76f * R || r > 0.86f * R)
                continue;
            const float o = orangeness (image.getPixelAt (x, y));
            (x + 0.5f < c ? mass.left : mass.right) += o * std::abs (x + 0.5f - c);
            mass.total += o;
            moment += o * (x + 0.5f - c);
        }
    // Without orange there is no centre to compute; 0 avoids a division by zero.
    mass.centroid = mass.total > 0.0f ? moment / mass.total : 0.0f;
    return mass;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

juce::Colour renderButtonCentre (SaturationLookAndFeel& lnf, juce::TextButton& button, bool highlighted, bool down,
                                 juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lnf.drawButtonBackground (g, button, background, highlighted, down);
    return image.getPixelAt (button.getWidth() / 2, button.getHeight() / 2);
}
} // namespace

TEST (LookAndFeel, KnobTooSmallToReadDrawsNothing)
{
    SaturationLookAndFeel lnf;
    juce::Slider slider;
    slider.setRange (0.0, 1.0);
    slider.setValue (0.7);
    // The limit is between 16 and 17 px, and the hero knob is held to the same lower side of it.
    EXPECT_TRUE (isBlank (renderKnob (lnf, slider, 16)));
    EXPECT_FALSE (isBlank (renderKnob (lnf, slider, 17)));
    slider.getProperties().set ("isHero", true);
    EXPECT_TRUE (isBlank (renderKnob (lnf, slider, 16)));
}

TEST (LookAndFeel, ValueArcStartsWhereTheKnobsZeroIs)
{
    SaturationLookAndFeel lnf;
    juce::Slider unipolar, bipolar;
    unipolar.setRange (0.0, 100.0, 0.1);
    unipolar.setValue (0.0);
    bipolar.setRange (-18.0, 18.0, 0.1); // a drive offset knob: one step is 0.1 dB
    bipolar.getProperties().set ("isBipolar", true);
    // The size matters for the one-step checks: 0.1 of a 36 dB range is 1/360 of 288 degrees, or
    // 0.8 degrees, about 2 px of arc at the ring's radius. A much smaller image could lose it.
    constexpr int size = 400;

    EXPECT_EQ (arcMass (renderKnob (lnf, unipolar, size)).total, 0.0f) << "a unipolar knob at its minimum draws no arc";

    bipolar.setValue (0.0);
    EXPECT_EQ (arcMass (renderKnob (lnf, bipolar, size)).total, 0.0f) << "a bipolar knob at its centre draws no arc";

    // One step is a short arc, a few pixels long even on a large knob.
    bipolar.setValue (0.1);
    const auto up = arcMass (renderKnob (lnf, bipolar, size));
    EXPECT_GT (up.total, 0.0f) << "one step up draws an arc";
    EXPECT_GT (up.centroid, 0.5f) << "right of twelve o'clock";

    bipolar.setValue (-0.1);
    const auto down = arcMass (renderKnob (lnf, bipolar, size));
    EXPECT_GT (down.total, 0.0f);
    EXPECT_LT (down.centroid, -0.5f) << "left of twelve o'clock";

    // 9 dB is three quarters of the range, so the arc ends at 2.4 pi, 72 degrees right of twelve
    // o'clock.
    bipolar.setValue (9.0);
    const auto quarter = arcMass (renderKnob (lnf, bipolar, size));
    EXPECT_GT (quarter.right, 0.0f);
    EXPECT_LT (quarter.left, 0.01f * quarter.right) << "no further left than its round cap at twelve o'clock";

    // Unipolar at 30 %: the arc runs from the start (lower left) up the left side.
    unipolar.setValue (30.0);
    const auto unipolarArc = arcMass (renderKnob (lnf, unipolar, size));
    EXPECT_GT (unipolarArc.left, 0.0f);
    // At 30 % the arc ends at 1.68 pi, nearly 58 degrees short of twelve o'clock, so even its cap
    // stays on the left and exact zero can be asked for.
    EXPECT_EQ (unipolarArc.right, 0.0f);
}

TEST (LookAndFeel, HeroKnobReadsItsValueInDecibels)
{
    // Zero carries a plus sign here, unlike in ControlText, where the drive's minimum reads "0.0
    // dB".
    EXPECT_EQ (SaturationLookAndFeel::heroValueText (0.0), "+0.0 dB");
    EXPECT_EQ (SaturationLookAndFeel::heroValueText (12.5), "+12.5 dB");
    EXPECT_EQ (SaturationLookAndFeel::heroValueText (36.0), "+36.0 dB");
    EXPECT_EQ (SaturationLookAndFeel::heroValueText (-3.0), "-3.0 dB");

    // The read-out box sits in the middle of the cap, dark, with light text in it.
    SaturationLookAndFeel lnf;
    juce::Slider drive;
    drive.setRange (0.0, 36.0, 0.1);
    drive.setValue (0.0);
    drive.getProperties().set ("isHero", true);
    const auto image = renderKnob (lnf, drive, 184);
    // The window is 60 by 20 px round the centre, and its 1200 pixels each count as light or dark.
    // Transparent pixels count as dark, so the light ones are what prove the text.
    int light = 0, dark = 0;
    for (int y = 92 - 10; y < 92 + 10; ++y)
        for (int x = 92 - 30; x < 92 + 30; ++x)
            (image.getPixelAt (x, y).getBrightness() > 0.6f ? light : dark) += 1;
    EXPECT_GT (light, 40) << "text";
    EXPECT_GT (dark, 600) << "box";

    // At 0 dB the first tick (lower left, at the start angle) is lit orange.
    const float R = (184 - 6) / 2.0f, rTick = 0.92f * R;
    // The image's y axis points down, hence the minus sign for the cosine. With R = 89 and rTick =
    // 81.88, the start angle of 216 degrees lands on pixel (44, 158).
    const int tx = juce::roundToInt (92.0f + rTick * std::sin (startAngle));
    const int ty = juce::roundToInt (92.0f - rTick * std::cos (startAngle));
    EXPECT_GT (orangeness (image.getPixelAt (tx, ty)), 0.3f);
}

TEST (LookAndFeel, ToggleButtonsLightUpAndPressOnlyWhenOn)
{
    SaturationLookAndFeel lnf;
    juce::TextButton button ("X");
    button.setSize (80, 30);

    const auto offIdle = renderButtonCentre (lnf, button, false, false);
    // A new button is off, and the pressed look depends on the toggle state as well as on the
    // mouse.
    EXPECT_EQ (renderButtonCentre (lnf, button, false, true), offIdle) << "off and held looks like off";
    EXPECT_EQ (renderButtonCentre (lnf, button, false, false, juce::Colours::red), offIdle) << "background colour has no effect";
    EXPECT_GT (renderButtonCentre (lnf, button, true, false).getBrightness(), offIdle.getBrightness()) << "hover brightens";
    EXPECT_LT (offIdle.getBrightness(), 0.25f);
    EXPECT_LT (std::abs (offIdle.getRed() - offIdle.getBlue()), 20) << "graphite, not copper";

    // The state changes without telling listeners; the painter reads it from the button on the
    // next render.
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = renderButtonCentre (lnf, button, false, false);
    const auto onHeld = renderButtonCentre (lnf, button, false, true);
    EXPECT_GT (on.getRed(), on.getBlue() + 50) << "lit copper";
    EXPECT_LT (onHeld.getBrightness(), on.getBrightness()) << "pressed gradient is darker";
    // The pressed gradient is darker, so red leads blue by less; the margin drops from 50 to 30
    // but still means copper.
    EXPECT_GT (onHeld.getRed(), onHeld.getBlue() + 30);
}
