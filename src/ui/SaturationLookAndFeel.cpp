/*
 * Paints buttons, rotary knobs, tooltips and the resize corner from the palette's colours. Knob
 * drawing starts in drawRotarySlider(), which works out centre, radius and pointer angle and
 * passes them to one of two painters built on the small geometry helpers. Those painters work from
 * back to front, so the order of their blocks decides what covers what. Tooltips are measured in
 * one call and painted in another, and both rely on the same layout helper and the stored tooltip
 * scale.
 */
#include "ui/SaturationLookAndFeel.h"
#include "ui/Palette.h"

#include "ui/FontOptions.h"

#include <cmath>

namespace tesk::ui
{
namespace
{
// Angles are in radians, clockwise from twelve o'clock, as JUCE's rotary sliders use them. Screen
// y grows downwards, hence the subtracted cosine: angle 0 gives (cx, cy - radius) and a quarter
// turn gives (cx + radius, cy).
juce::Point<float> pointAt (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// addCentredArc measures angles the same way as pointAt(), so arcs and radial lines given equal
// angles meet. The rounded caps reach half the stroke width past both ends.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawRadialLine (juce::Graphics& g, float cx, float cy, float angle, float inner, float outer, float width)
{
    g.drawLine ({ pointAt (cx, cy, inner, angle), pointAt (cx, cy, outer, angle) }, width);
}

juce::Rectangle<float> circle (float cx, float cy, float radius)
{
    return { cx - radius, cy - radius, 2.0f * radius, 2.0f * radius };
}

// Radii are fractions of R and follow the knob's size, while stroke widths are fixed in pixels.
void drawOrdinaryKnob (juce::Graphics& g, float cx, float cy, float R, float start, float end, float angle, bool bipolar)
{
    for (int i = 0; i <= 14; ++i)
    {
        // Fifteen ticks split the sweep into fourteen steps; 0, 7 and 14 are the stronger ones,
        // marking both ends and the centre.
        g.setColour (juce::Colour (palette::scaleTick).withAlpha (i % 7 == 0 ? 0.8f : 0.35f));
        drawRadialLine (g, cx, cy, start + (float) i / 14.0f * (end - start), 0.88f * R, 0.97f * R, 1.2f);
    }

    g.setColour (juce::Colour (palette::knobWell));
    strokeArc (g, cx, cy, 0.81f * R, start, end, 3.0f);

    const float origin = bipolar ? 0.5f * (start + end) : start;
    // Near the origin the arc is left out, because its round caps would still paint a dot at the
    // resting position.
    if (std::abs (angle - origin) > 0.005f)
    {
        g.setColour (juce::Colour (palette::ember).withAlpha (0.85f));
        // A bipolar knob can sit on either side of its origin, so the ends are sorted: with the
        // origin at 0 and the pointer at -1 the arc runs from -1 to 0.
        strokeArc (g, cx, cy, 0.81f * R, std::min (angle, origin), std::max (angle, origin), 3.0f);
    }

    const float body = 0.74f * R;
    g.setGradientFill ({ juce::Colour (palette::knobBodyTop), cx, cy - body, juce::Colour (palette::knobBodyBottom), cx, cy + body, false });
    g.fillEllipse (circle (cx, cy, body));
    g.setColour (juce::Colour (palette::knobBodyEdge).withAlpha (0.55f));
    g.drawEllipse (circle (cx, cy, body), 1.1f);

    const float rc = 0.56f * R;
    // The gradient runs from upper left to lower right, so the cap looks lit from above.
    g.setGradientFill ({ juce::Colour (palette::knobRimLight), cx - 0.3f * rc, cy - 0.3f * rc,
                         juce::Colour (palette::knobRimDark), cx + 0.5f * rc, cy + 0.5f * rc, false });
    g.fillEllipse (circle (cx, cy, rc));
    g.setColour (juce::Colour (palette::knobRimEdge).withAlpha (0.35f));
    g.drawEllipse (circle (cx, cy, rc), 1.0f);

    g.setColour (juce::Colour (palette::heroTick));
    drawRadialLine (g, cx, cy, angle, 0.25f * rc, 0.86f * rc, 2.2f);
}

// Unlike the ordinary knob, this one measures its lit ticks and arc from the start angle in every
// case, and prints the value on its cap.
void drawHeroKnob (juce::Graphics& g, float cx, float cy, float R, float start, float end, float angle, double value)
{
    // For a radial gradient the second point sets the radius. At 1.05 R it lies just outside the
    // filled circle, so the glow has almost faded out at the rim.
    g.setGradientFill ({ juce::Colour (palette::ember).withAlpha (0.28f), cx, cy,
                         juce::Colours::transparentBlack, cx + 1.05f * R, cy, true });
    g.fillEllipse (circle (cx, cy, R));

    for (int i = 0; i <= 30; ++i)
    {
        const float t = start + (float) i / 30.0f * (end - start);
        // The slack of 0.02 rad keeps the tick under the pointer lit when rounding puts its angle
        // slightly past the pointer's.
        g.setColour (t <= angle + 0.02f ? juce::Colour (palette::ember).withAlpha (0.85f) : juce::Colour (palette::arcUnlit));
        drawRadialLine (g, cx, cy, t, 0.88f * R, 0.96f * R, i % 5 == 0 ? 1.8f : 1.1f);
    }

    g.setColour (juce::Colour (palette::knobGroove));
    strokeArc (g, cx, cy, 0.8f * R, start, end, 5.5f);

    if (std::abs (angle - start) > 0.005f)
    {
        g.setColour (juce::Colour (palette::ember).withAlpha (0.38f));
        // A wide translucent stroke under a narrow bright one makes the arc appear to glow;
        // swapping them would veil the bright line.
        strokeArc (g, cx, cy, 0.8f * R, start, angle, 11.0f);
        g.setColour (juce::Colour (palette::emberBright));
        strokeArc (g, cx, cy, 0.8f * R, start, angle, 4.8f);
    }

    g.setColour (juce::Colour (palette::knobSkirt));
    g.fillEllipse (circle (cx, cy, 0.72f * R));
    g.setColour (juce::Colour (palette::knobSkirtEdge));
    g.drawEllipse (circle (cx, cy, 0.72f * R), 1.5f);

    const float rc = 0.63f * R;
    juce::ColourGradient cap (juce::Colour (palette::capLight), cx - 0.35f * rc, cy - 0.45f * rc,
                              juce::Colour (palette::capDark), cx + 0.55f * rc, cy + 0.65f * rc, false);
    cap.addColour (0.5, juce::Colour (palette::capMiddle));
    g.setGradientFill (cap);
    g.fillEllipse (circle (cx, cy, rc));
    g.setColour (juce::Colour (palette::capHighlight).withAlpha (0.45f));
    g.drawEllipse (circle (cx, cy, rc), 1.2f);

    g.setColour (juce::Colour (palette::capShadow));
    // The marker is painted before the read-out box, which covers part of it when the pointer is
    // near horizontal.
    drawRadialLine (g, cx, cy, angle, 0.62f * rc, 0.88f * rc, 3.0f);

    // The width follows the cap, but the height stays at 26 px because the font size is fixed too.
    const juce::Rectangle<float> box (cx - 0.68f * rc, cy - 13.0f, 1.36f * rc, 26.0f);
    g.setColour (juce::Colour (palette::pointerShadow));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (palette::sectionEdge));
    g.drawRoundedRectangle (box, 5.0f, 1.2f);

    g.setColour (juce::Colour (palette::pointer));
    g.setFont (fontOptions (14.5f, juce::Font::bold));
    g.drawText (SaturationLookAndFeel::heroValueText (value),
                juce::Rectangle<int> (juce::roundToInt (box.getX()), juce::roundToInt (box.getY()), juce::roundToInt (box.getWidth()), 26),
                juce::Justification::centred, false);
}
} // namespace

SaturationLookAndFeel::SaturationLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (palette::windowBackground));
    setColour (juce::Label::textColourId, juce::Colour (palette::labelText));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::editorFill));
    setColour (juce::TextEditor::textColourId, juce::Colour (palette::editorText));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (palette::editorOutline));
}

// Measuring and painting both come through here, so the text wraps identically in both. The wrap
// width is 460 px at scale 1 and 690 px at 1.5.
juce::TextLayout SaturationLookAndFeel::tooltipLayout (const juce::String& text) const
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (fontOptions (12.5f * tooltipScale, juce::Font::bold)), juce::Colour (palette::tooltipText));
    attributed.setLineSpacing (2.0f * tooltipScale);
    juce::TextLayout layout;
    layout.createLayout (attributed, 460.0f * tooltipScale);
    return layout;
}

juce::Rectangle<int> SaturationLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> position,
                                                              juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText);
    // The 16 and 10 px added here are twice the 8 and 5 px insets in drawTooltip(), so change them
    // together. Rounding up keeps a fractional layout size from being cut off.
    const int w = (int) std::ceil (layout.getWidth() + 16.0f * tooltipScale);
    const int h = (int) std::ceil (layout.getHeight() + 10.0f * tooltipScale);
    // Below and right of the pointer, or above and left of it in the window's far half.
    const int gap = juce::roundToInt (14.0f * tooltipScale);
    // At scale 1 the gap is 14, so a pointer at x = 100 in an 800 px wide area puts the tip at
    // 107. At x = 700 a 200 px wide tip starts at 493.
    const int x = position.x > parentArea.getCentreX() ? position.x - w - gap / 2 : position.x + gap / 2;
    const int y = position.y > parentArea.getCentreY() ? position.y - h - gap / 2 : position.y + gap;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void SaturationLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (juce::Colour (palette::tooltipFill));
    g.fillRoundedRectangle (bounds, 4.0f * tooltipScale);
    g.setColour (juce::Colour (palette::tooltipOutline));
    // The half-pixel inset keeps the 1 px outline within the component at scale 1.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f * tooltipScale, 1.0f * tooltipScale);
    tooltipLayout (text).draw (g, bounds.reduced (8.0f * tooltipScale, 5.0f * tooltipScale));
}

// Only the plus sign has to be added, as the number's own text brings the minus.
juce::String SaturationLookAndFeel::heroValueText (double valueDb)
{
    return (valueDb >= 0.0 ? "+" : "") + juce::String (valueDb, 1) + " dB";
}

void SaturationLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                                  bool highlighted, bool down)
{
    // A disabled button (UNDO with nothing to undo) shows its face dimmed, as
    // inactive controls do, so the user sees there is nothing behind it.
    if (! button.isEnabled())
    {
        // The layer fades the finished face as one picture; fading each fill separately would let
        // the lower ones show through. Hover and press are passed as false so that a disabled
        // button does not react.
        g.beginTransparencyLayer (dimmedAlpha);
        drawEnabledButtonBackground (g, button, colour, false, false);
        g.endTransparencyLayer();
        return;
    }
    drawEnabledButtonBackground (g, button, colour, highlighted, down);
}

// A button that is on shows a press but no hover; one that is off shows hover but no press.
void SaturationLookAndFeel::drawEnabledButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                         bool highlighted, bool down)
{
    // The 1.5 px margin leaves room for the toggle glow, which expands back to the full bounds.
    const auto r = button.getLocalBounds().toFloat().reduced (1.5f);

    if (button.getToggleState())
    {
        g.setColour (juce::Colour (palette::toggleGlow).withAlpha (0.32f));
        g.fillRoundedRectangle (r.expanded (1.5f), 7.0f);

        const auto top = juce::Colour (down ? palette::togglePressedTop : palette::toggleTop);
        const auto bottom = juce::Colour (down ? palette::togglePressedBottom : palette::toggleBottom);
        g.setGradientFill ({ top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false });
        g.fillRoundedRectangle (r, 5.5f);

        g.setColour (juce::Colour (palette::toggleEdge));
        g.drawRoundedRectangle (r, 5.5f, 1.6f);
        g.setColour (juce::Colour (palette::toggleHighlight).withAlpha (0.55f));
        g.drawRoundedRectangle (r.reduced (1.2f), 4.5f, 0.9f);
        return;
    }

    auto top = juce::Colour (palette::buttonTop);
    auto bottom = juce::Colour (palette::buttonBottom);
    if (highlighted)
    {
        top = top.brighter (0.08f);
        bottom = bottom.brighter (0.05f);
    }
    g.setGradientFill ({ top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, 5.5f);

    g.setColour (juce::Colour (palette::ink));
    g.drawRoundedRectangle (r, 5.5f, 1.4f);
    g.setColour (juce::Colours::white.withAlpha (0.09f));
    g.drawRoundedRectangle (r.reduced (1.0f), 4.7f, 0.8f);
}

void SaturationLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (fontOptions (12.5f, juce::Font::bold));
    // Text is painted outside the background's transparency layer, so it applies the same dimming
    // itself.
    g.setColour (juce::Colour (button.getToggleState() ? palette::buttonTextOn : palette::buttonTextOff)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : dimmedAlpha));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void SaturationLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                              float start, float end, juce::Slider& slider)
{
    // Takes a 3 px margin off each side, and stops at zero for a component smaller than that.
    const float w = (float) std::max (0, width - 6);
    const float h = (float) std::max (0, height - 6);
    const float d = std::min (w, h);
    // A 16 px wide knob has d = 10 and is skipped.
    if (d <= 10.0f)
        return;

    const float cx = (float) x + 3.0f + w / 2.0f;
    const float cy = (float) y + 3.0f + h / 2.0f;
    const float R = d / 2.0f;
    // Maps the slider's 0 to 1 proportion linearly onto the sweep.
    const float angle = start + position * (end - start);

    const auto& properties = slider.getProperties();
    if ((bool) properties.getWithDefault ("isHero", false))
        drawHeroKnob (g, cx, cy, R, start, end, angle, slider.getValue());
    else
        drawOrdinaryKnob (g, cx, cy, R, start, end, angle, (bool) properties.getWithDefault ("isBipolar", false));
}

void SaturationLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const float size = (float) std::min (w, h);
    g.setColour (juce::Colour (palette::sliderHover).withAlpha (isMouseOver || isMouseDragging ? 0.9f : 0.45f));
    // i takes 0.25, 0.55 and 0.85, so in a 20 px corner the diagonals start 5, 11 and 17 px from
    // the right edge.
    for (float i = 0.25f; i < 1.0f; i += 0.3f)
        g.drawLine ((float) w - size * i, (float) h - 2.0f, (float) w - 2.0f, (float) h - size * i, 1.5f);
}

} // namespace tesk::ui
