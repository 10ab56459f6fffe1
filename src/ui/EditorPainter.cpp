/*
 * Paints the fixed background of the editor, the parts behind and between the controls, in the
 * unscaled coordinates of EditorGeometry. paintHeader also fills the whole clip region with the
 * window's background, so it has to run before paintBody and before anything else that should
 * remain visible. paintBody then covers the voice bar, the knob page and the bottom bar, using
 * paintWingPlate or paintSection depending on which page is showing. What varies comes from the
 * EditorView: the logo, the preset-saving state and the page flag.
 */
#include "ui/EditorPainter.h"
#include "ui/Palette.h"

#include "ui/EditorGeometry.h"
#include "ui/FontOptions.h"

namespace tesk::ui
{

void EditorPainter::paintHeader (juce::Graphics& g, const EditorView& view)
{
    const int W = geometry::width;
    const int H = geometry::height;

    // The gradient runs over the full editor height, not just the header's, because it also shows
    // behind the display between y = 56 and y = 300, which paintBody leaves alone.
    g.setGradientFill ({ juce::Colour (palette::backgroundTop), 0.0f, 0.0f, juce::Colour (palette::backgroundBottom), 0.0f, (float) H, false });
    g.fillAll();

    g.setGradientFill ({ juce::Colour (palette::headerTop), 0.0f, 0.0f, juce::Colour (palette::headerBottom), 0.0f, (float) geometry::header.getBottom(), false });
    g.fillRect (geometry::header);
    g.setColour (juce::Colour (palette::headerRule));
    g.drawHorizontalLine (geometry::header.getBottom() - 1, 0.0f, (float) W);

    // Without a valid image the logo's place simply stays empty; nothing else moves.
    if (view.logo.isValid())
        g.drawImageWithin (view.logo, geometry::logo.getX(), geometry::logo.getY(), geometry::logo.getWidth(), geometry::logo.getHeight(),
                           juce::RectanglePlacement::centred, false);

    g.setFont (fontOptions (13.0f, juce::Font::bold));
    g.setColour (juce::Colour (palette::titleShadow));
    // The shadow is the same text moved by one pixel and drawn first. Both calls need the same
    // text, font and fitting arguments, or the two would be squeezed differently and drift apart.
    g.drawFittedText ("OVIK'S SATURATION", geometry::title.translated (1, 1), juce::Justification::centredLeft, 1, 0.75f);
    g.setColour (juce::Colour (palette::titleText));
    g.drawFittedText ("OVIK'S SATURATION", geometry::title, juce::Justification::centredLeft, 1, 0.75f);

    const auto presetFrame = geometry::presetFrame;
    g.setColour (juce::Colour (palette::presetFrameFill));
    g.fillRoundedRectangle (presetFrame, 18.0f);
    // The outline colour tells the user that a preset is being saved. The corner radius of 18 is
    // half the frame's height of 36, which gives it round ends.
    g.setColour (juce::Colour (view.savingPreset ? palette::editingOutline : palette::frameOutline));
    g.drawRoundedRectangle (presetFrame, 18.0f, 1.4f);
}

void EditorPainter::paintBody (juce::Graphics& g, const EditorView& view)
{
    const int W = geometry::width;

    // Gradient ends are absolute positions, not relative to the filled rectangle, so each strip
    // passes its own top and bottom.
    g.setGradientFill ({ juce::Colour (palette::voiceBarTop), 0.0f, (float) geometry::voiceBar.getY(), juce::Colour (palette::voiceBarBottom), 0.0f,
                         (float) geometry::voiceBar.getBottom(), false });
    g.fillRect (geometry::voiceBar);
    g.setColour (juce::Colour (palette::ink));
    g.drawHorizontalLine (geometry::voiceBar.getBottom() - 1, 0.0f, (float) W);

    g.setGradientFill ({ juce::Colour (palette::knobAreaTop), 0.0f, (float) geometry::knobPage.getY(), juce::Colour (palette::knobAreaBottom), 0.0f,
                         (float) geometry::knobPage.getBottom(), false });
    g.fillRect (geometry::knobPage);

    // Both pages occupy the same knobPage rectangle, so exactly one of them is painted over its
    // fresh background.
    if (view.advancedVisible)
    {
        paintSection (g, geometry::toneSection, "TONE  (wet path)");
        paintSection (g, geometry::multibandSection, "MULTIBAND");
        paintSection (g, geometry::stereoSection, "STEREO");
        paintSection (g, geometry::gainSection, "GAIN, CEILING & PHASE");
    }
    else
    {
        paintWingPlate (g, geometry::leftWing.toFloat());
        paintWingPlate (g, geometry::rightWing.toFloat());

        const auto drive = geometry::driveKnob;
        const int dx = drive.getX(), dy = drive.getY(), dw = drive.getWidth(), dh = drive.getHeight();
        struct ZoneWord { const char* text; juce::uint32 colour; juce::Rectangle<int> area; };
        // The areas hang on the DRIVE knob's rectangle and move with it. Left and right words keep
        // the same distance from its centre: with the knob at x = 438 and 184 wide, the left boxes
        // end at 498 and the right ones start at 562, each 32 px from 530.
        const ZoneWord words[] {
            { "WARM", palette::zoneMild, { dx - 12, dy + 22, 72, 14 } },
            { "SATURATE", palette::zoneMild, { dx + dw - 60, dy + 22, 78, 14 } },
            { "CRUNCH", palette::zoneHot, { dx - 18, dy + dh - 42, 78, 14 } },
            { "EXTREME", palette::zoneHot, { dx + dw - 60, dy + dh - 42, 78, 14 } },
        };
        g.setFont (fontOptions (9.0f, juce::Font::bold));
        for (const auto& word : words)
        {
            g.setColour (juce::Colour (word.colour));
            g.drawFittedText (word.text, word.area, juce::Justification::centred, 1, 0.85f);
        }

        g.setFont (fontOptions (16.0f, juce::Font::bold));
        g.setColour (juce::Colour (palette::engravedText));
        g.drawText ("DRIVE", geometry::driveCaption, juce::Justification::centred, false);
    }

    g.setGradientFill ({ juce::Colour (palette::bottomBarTop), 0.0f, (float) geometry::bottomBar.getY(), juce::Colour (palette::bottomBarBottom), 0.0f,
                         (float) geometry::bottomBar.getBottom(), false });
    g.fillRect (geometry::bottomBar);
    g.setColour (juce::Colour (palette::frameOutline));
    g.drawHorizontalLine (geometry::bottomBar.getY(), 0.0f, (float) W);

    g.setFont (fontOptions (12.0f, juce::Font::bold));
    g.setColour (juce::Colour (palette::barCaption));
    g.drawText ("OVERSAMPLING SELECTOR", geometry::oversamplingCaption, juce::Justification::centredLeft, false);
    g.drawText ("RENDER QUALITY", geometry::renderQualityCaption, juce::Justification::centredLeft, false);
    // Right-aligned so that the caption sits against its knob, unlike the two captions above,
    // which share a left edge.
    g.drawText ("DE-HARSH", geometry::deharshCaption, juce::Justification::centredRight, false);
}

void EditorPainter::paintWingPlate (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The glow reaches from 8 px above the plate to 6 px below its top edge. It must come before
    // the plate, which then covers the lower part and leaves a rim of light above.
    g.setGradientFill ({ juce::Colour (palette::plateGlow).withAlpha (0.32f), x + w / 2.0f, y - 6.0f,
                         juce::Colours::transparentBlack, x + w / 2.0f, y + 14.0f, false });
    g.fillRect (juce::Rectangle<float> (x + 18.0f, y - 8.0f, w - 36.0f, 14.0f));

    juce::ColourGradient plate (juce::Colour (palette::plateTop), 0.0f, y, juce::Colour (palette::plateBottom), 0.0f, y + h, false);
    plate.addColour (0.45, juce::Colour (palette::plateMiddle));
    g.setGradientFill (plate);
    g.fillRoundedRectangle (area, 10.0f);

    g.setColour (juce::Colours::white.withAlpha (0.018f));
    // Faint lines every 3 px give the plate a brushed look, 64 of them on a plate 198 high. The
    // insets keep them inside the rounded corners: 4 px down, a radius of 10 cuts in by 2 px, and
    // the lines start at 6.
    for (float yy = y + 4.0f; yy < y + h - 4.0f; yy += 3.0f)
        g.drawHorizontalLine ((int) yy, x + 6.0f, x + w - 6.0f);

    g.setColour (juce::Colour (palette::plateEdge).withAlpha (0.65f));
    // The inner edge goes first, drawn slightly inside; the outline then covers the part where the
    // two strokes overlap.
    g.drawRoundedRectangle (area.reduced (0.8f), 10.0f, 1.5f);
    g.setColour (juce::Colour (palette::plateOutline));
    g.drawRoundedRectangle (area, 10.0f, 1.2f);
}

void EditorPainter::paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const auto r = area.toFloat();
    g.setGradientFill ({ juce::Colour (palette::sectionTop), 0.0f, r.getY(), juce::Colour (palette::sectionBottom), 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (juce::Colour (palette::sectionEdge).withAlpha (0.8f));
    g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.2f);

    g.setFont (fontOptions (11.5f, juce::Font::bold));
    g.setColour (juce::Colour (palette::gold));
    // The title's strip ends 19 px below the section's top, and the advanced knob names start at
    // 22 px, so a taller title would run into them.
    g.drawText (title, juce::Rectangle<int> (area.getX() + 12, area.getY() + 5, area.getWidth() - 24, 14),
                juce::Justification::centredLeft, false);
}

} // namespace tesk::ui
