/*
 * Draws the display panel from one DisplayView: a spectrum plot with tone curves and draggable
 * nodes, a transfer plot and three level meters. paint() lays down the panel and then runs the
 * three region painters, which take their rectangles, levels and node positions from the view and
 * keep no state between calls. Scales, label texts and lit-segment counts come from the functions
 * in display, so a drawn curve, grid line or node agrees with the maths the rest of the editor can
 * call. Within each region later drawing covers earlier drawing, which makes the order of the
 * steps part of the result.
 */
#include "ui/DisplayPainter.h"
#include "ui/Palette.h"

#include "dsp/DeharshConditioner.h"
#include "dsp/SteadyStateSineResponse.h"
#include "ui/FontOptions.h"

#include <algorithm>
#include <cmath>

namespace tesk::ui
{

// Fills the panel first because the three regions are painted on top of it. Only the background
// uses `area`; the regions use the rectangles in `view`, so both must be in the same coordinates.
void DisplayPainter::paint (juce::Graphics& g, juce::Rectangle<int> area, const DisplayView& view)
{
    g.setColour (juce::Colour (palette::displayFill));
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    g.setColour (juce::Colour (palette::displayOutline));
    g.drawRoundedRectangle (area.toFloat(), 6.0f, 1.2f);

    paintSpectrum (g, view);
    paintTransfer (g, view);
    paintMeters (g, view);
}

// Works from back to front: grid, sub band and split lines, then the clipped curves, then legend,
// nodes and labels, so that the handles stay visible over the traces.
void DisplayPainter::paintSpectrum (juce::Graphics& g, const DisplayView& view)
{
    const auto& s = view.settings;
    const auto plot = view.spectrum.toFloat();
    const float L = plot.getX(), T = plot.getY(), W = plot.getWidth(), H = plot.getHeight();
    const float B = plot.getBottom(), R = plot.getRight();

    g.setColour (juce::Colour (palette::plotFill));
    g.fillRect (plot);
    g.setFont (fontOptions (11.0f));

    // The 20 kHz edge is missing here because its label is right-aligned separately below; a
    // centred one would stick out past the plot. On a plot 620 wide starting at x = 60, 1 kHz has
    // xOf = 0.566 and its line falls at x = 411.
    const std::pair<double, const char*> frequencyLines[] { { 20.0, "20Hz" }, { 50.0, "50" }, { 100.0, "100" },
                                                            { 200.0, "200" }, { 500.0, "500" }, { 1000.0, "1k" },
                                                            { 2000.0, "2k" }, { 5000.0, "5k" }, { 10000.0, "10k" } };
    for (const auto& [frequency, text] : frequencyLines)
    {
        const int x = (int) (L + W * display::xOf (frequency));
        g.setColour (juce::Colour (palette::gridLine));
        g.drawVerticalLine (x, T, B);
        g.setColour (juce::Colour (palette::axisText));
        g.drawText (text, juce::Rectangle<float> ((float) x - 18.0f, B + 3.0f, 40.0f, 14.0f), juce::Justification::centred, false);
    }
    g.drawText ("20kHz", juce::Rectangle<float> (R - 34.0f, B + 3.0f, 38.0f, 14.0f), juce::Justification::centredRight, false);

    // Five equal steps of 18 dB cover the same 0 to -90 dB that spectrumY maps, so the labels are
    // true for the traces. With H = 184, k = 2 is 73.6 px below the top and reads -36. Changing
    // spectrumY's range means changing this loop as well.
    for (int k = 0; k <= 5; ++k)
    {
        const int y = (int) (T + H * (float) k / 5.0f);
        g.setColour (juce::Colour (palette::gridLine));
        g.drawHorizontalLine (y, L, R);
        g.setColour (juce::Colour (palette::levelAxisText));
        g.drawText (juce::String (-18 * k), juce::Rectangle<float> (L - 32.0f, (float) y - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    const auto& nodes = view.nodes;
    const float dashes[] { 4.0f, 4.0f };
    const auto dashedVertical = [&] (float x) { g.drawDashedLine ({ x, T, x, B }, dashes, 2, 1.0f); };

    // The tint from the left edge to the SUB node grows with the clean amount: alpha is 0.03 at 0
    // %, 0.08 at 50 % and 0.13 at 100 %, so the band never vanishes entirely.
    g.setColour (juce::Colour (palette::subNode).withAlpha ((float) (0.03 + 0.1 * s.subCleanPct / 100.0)));
    g.fillRect (juce::Rectangle<float> (L, T, nodes[0].x - L, H));
    g.setColour (juce::Colour (palette::subNode).withAlpha (0.55f));
    dashedVertical (nodes[0].x);
    // The two split lines stay visible but faint while multiband is off. The indices into `nodes`
    // follow the Node enum: 0 is SUB, 1 and 2 are the splits.
    g.setColour (juce::Colour (palette::splitNode).withAlpha (s.multibandEnabled ? 0.45f : 0.14f));
    dashedVertical (nodes[1].x);
    dashedVertical (nodes[2].x);

    {
        // Strokes have width and would spill over the plot's edge, so the curves are clipped. The
        // saved state ends with this block; if the clip lasted longer, node rings at the border
        // would be cut off.
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (view.spectrum);

        const auto curvePath = [&] (const SpectrumAnalyzer::Curve& curve)
        {
            juce::Path path;
            for (int i = 0; i < display::analyzerPoints; ++i)
            {
                // Dividing by analyzerPoints - 1 puts point 0 on the left edge and point 219
                // exactly on the right one, about 2.83 px apart on a 620 px plot.
                const juce::Point<float> point (L + (float) i * W / (display::analyzerPoints - 1), display::spectrumY (curve[(size_t) i], plot));
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }
            return path;
        };

        const auto outPath = curvePath (view.analyzer.curve (SpectrumAnalyzer::output));
        // A copy is closed along the bottom edge for the fill, while outPath stays open; stroking
        // the closed shape would also draw lines down the sides and along the bottom.
        auto outFill = outPath;
        outFill.lineTo (R, B);
        outFill.lineTo (L, B);
        outFill.closeSubPath();
        const juce::Colour gold (palette::gold);
        g.setGradientFill ({ gold.withAlpha (0.3f), 0.0f, T, gold.withAlpha (0.04f), 0.0f, B, false });
        g.fillPath (outFill);

        g.setColour (juce::Colour (palette::inputTrace).withAlpha (0.75f));
        g.strokePath (curvePath (view.analyzer.curve (SpectrumAnalyzer::input)), juce::PathStrokeType (1.1f));
        g.setColour (gold.withAlpha (0.95f));
        g.strokePath (outPath, juce::PathStrokeType (1.4f));
        g.setColour (juce::Colour (palette::addedTrace));
        g.strokePath (curvePath (view.analyzer.curve (SpectrumAnalyzer::added)), juce::PathStrokeType (1.5f));

        g.setColour (juce::Colour (palette::toneCurve).withAlpha (0.22f));
        // Marks 0 dB of the tone curves, not of the spectrum: 0.3 is the height at which
        // toneCurveY places 0 dB, and the two must change together.
        g.drawHorizontalLine ((int) (T + 0.3f * H), L, R);

        // The curves come from the engine's own filter designs at the rate they run at.
        const double fs = view.filterRate;
        juce::Path deharshPath, tonePath;
        // Samples both curves every 2 px, 311 points on a 620 px plot. The pixel is turned back
        // into a frequency on the shared log axis: c = 310 is fraction 0.5, or about 632 Hz. On a
        // plot of odd width the last point lies one pixel short of the right edge.
        for (int c = 0; c <= (int) W; c += 2)
        {
            const double f = display::frequencyAt (std::min ((double) c / W, 1.0));
            const float x = L + (float) c;
            const float yDeharsh = display::toneCurveY (dsp::DeharshConditioner::preDeharshResponseDb (fs, f, s.deharshPct), plot);
            const float yTone = display::toneCurveY (dsp::DeharshConditioner::wetToneResponseDb (fs, f, s.lowCutHz, s.highCutHz, s.tiltDb), plot);
            if (c == 0)
            {
                deharshPath.startNewSubPath (x, yDeharsh);
                tonePath.startNewSubPath (x, yTone);
            }
            else
            {
                deharshPath.lineTo (x, yDeharsh);
                tonePath.lineTo (x, yTone);
            }
        }
        g.setColour (juce::Colour (palette::deharshCurve).withAlpha (0.85f));
        g.strokePath (deharshPath, juce::PathStrokeType (1.4f));
        g.setColour (juce::Colour (palette::toneCurve));
        g.strokePath (tonePath, juce::PathStrokeType (1.8f));
    }

    const auto legendFont = fontOptions (10.0f, juce::Font::bold);
    g.setFont (legendFont);
    const std::pair<const char*, juce::uint32> legend[] { { "DE-HARSH", palette::deharshCurve }, { "TONE", palette::toneCurve }, { "ADDED", palette::addedTrace },
                                                          { "OUT", palette::gold }, { "IN", palette::inputTrace } };
    // The legend is laid out from right to left, so the first entry ends up rightmost. For a text
    // 30 wide, the text starts at R - 36, its swatch covers R - 45 to R - 39, and the next text
    // ends at about R - 52.
    float x = R - 6.0f;
    for (const auto& [text, colour] : legend)
    {
        const float w = std::ceil (legendFont.getStringWidthFloat (text));
        x -= w;
        g.setColour (juce::Colour (colour));
        g.drawText (text, juce::Rectangle<float> (x, T + 3.0f, w + 2.0f, 12.0f), juce::Justification::centredLeft, false);
        g.fillRect (juce::Rectangle<float> (x - 9.0f, T + 8.0f, 6.0f, 2.0f));
        x -= 16.0f;
    }

    // One colour per node in Node enum order; a new node needs an entry here, since the loop below
    // indexes up to numNodes.
    const juce::uint32 nodeColours[] { palette::subNode, palette::splitNode, palette::splitNode, palette::deharshCurve, palette::toneCurve, palette::toneCurve };
    const auto labelFont = fontOptions (11.0f, juce::Font::bold);
    g.setFont (labelFont);
    std::array<juce::String, display::numNodes> labels;
    std::array<float, display::numNodes> labelWidths {};
    for (int i = 0; i < display::numNodes; ++i)
    {
        // Widths are measured with the same font that draws the labels, plus 6 px of room. All
        // must be known before placement, because each label has to avoid the earlier ones and
        // every node's ring.
        labels[(size_t) i] = display::graphNodeLabel (i, s);
        labelWidths[(size_t) i] = std::ceil (labelFont.getStringWidthFloat (labels[(size_t) i])) + 6.0f;
    }
    const auto labelBoxes = display::graphNodeLabelBoxes (nodes, labelWidths, plot);
    for (int i = 0; i < display::numNodes; ++i)
    {
        const auto node = nodes[(size_t) i];
        const juce::Colour colour (nodeColours[i]);
        const float ringAlpha = display::graphNodeActive (i, s) ? 1.0f : 0.45f;
        // An index of -1 for hovered or dragged matches no node, so nothing is highlighted then.
        const bool highlighted = i == view.hoveredNode || i == view.draggedNode;
        const float r = highlighted ? 7.0f : 5.5f;
        const juce::Rectangle<float> circle (node.x - r, node.y - r, 2.0f * r, 2.0f * r);
        // A highlighted node is filled with its own colour; the others are filled with ink, so the
        // ring encloses a dark disc rather than the curves behind it.
        g.setColour (highlighted ? colour.withAlpha (0.9f) : juce::Colour (palette::ink));
        g.fillEllipse (circle);
        g.setColour (colour.withAlpha (ringAlpha));
        g.drawEllipse (circle, 2.0f);

        // The label fades with its ring: 0.9 for an active node, 0.1 + 0.8 * 0.45 = 0.46 for an
        // inactive one, and full strength when highlighted.
        g.setColour (juce::Colour (palette::nodeLabel).withAlpha (highlighted ? 1.0f : 0.1f + 0.8f * ringAlpha));
        g.drawText (labels[(size_t) i], labelBoxes[(size_t) i], juce::Justification::centred, false);
    }
}

void DisplayPainter::paintTransfer (juce::Graphics& g, const DisplayView& view)
{
    const auto& s = view.settings;
    const auto area = view.transfer.toFloat();
    const float L = area.getX(), T = area.getY(), W = area.getWidth(), H = area.getHeight();
    // Input -1 to 1 spans the full width; output is clamped to the same range and spans 0.44 of
    // the height either side of the centre, leaving a margin above and below. In a 184 px square,
    // in = 0.5 and out = 1 give L + 138 and T + 11.
    const auto toScreen = [&] (double in, double out)
    {
        return juce::Point<float> (L + W / 2.0f + (float) in * W / 2.0f, T + H / 2.0f - 0.44f * H * (float) std::clamp (out, -1.0, 1.0));
    };
    // Closing the path joins the last sample to the first, so a response that differs between the
    // rising and falling halves is drawn as a complete loop. `count` must be at least 1, as the
    // first sample is read unconditionally.
    const auto curvePath = [&] (const double* in, const double* out, int count)
    {
        juce::Path path;
        path.startNewSubPath (toScreen (in[0], out[0]));
        for (int i = 1; i < count; ++i)
            path.lineTo (toScreen (in[i], out[i]));
        path.closeSubPath();
        return path;
    };

    g.setColour (juce::Colour (palette::plotFill));
    g.fillRect (area);
    g.setColour (juce::Colour (palette::transferGrid));
    g.drawRect (area, 1.0f);
    for (const float f : { 0.25f, 0.5f, 0.75f })
    {
        g.drawVerticalLine ((int) (L + W * f), T, T + H);
        g.drawHorizontalLine ((int) (T + H * f), L, L + W);
    }

    const double rate = view.filterRate;
    const auto model = view.soundModel;
    const double drive = display::transferDrive (s.driveDb, s.sustainDriveDb);
    const double bias = s.biasAsymmetry * 0.01;
    const auto& curves = view.transferCurves;
    constexpr int transferPoints = TransferCurveCache::points;

    if (curves.hasSecondCurve())
    {
        juce::Path dashed;
        const float pattern[] { 4.0f, 3.0f };
        // createDashedStroke produces the outline of the dashes, which is why the result is filled
        // and not stroked. It goes down before the main curve so that the main curve stays on top.
        juce::PathStrokeType (1.4f).createDashedStroke (dashed, curvePath (curves.secondInput().data(), curves.secondOutput().data(), transferPoints), pattern, 2);
        g.setColour (juce::Colour (palette::transferSecondCurve).withAlpha (0.85f));
        g.fillPath (dashed);
    }

    const auto mainCurve = curvePath (curves.input().data(), curves.output().data(), transferPoints);
    g.setColour (juce::Colour (palette::transferGlow).withAlpha (0.28f));
    g.strokePath (mainCurve, juce::PathStrokeType (5.0f));
    g.setColour (juce::Colour (palette::transferCurve));
    g.strokePath (mainCurve, juce::PathStrokeType (2.0f));

    // Where the input's peaks land on the curve now.
    const double level = std::clamp ((double) view.transferInputLevel, 0.0, 1.0);
    // Below about -50 dB (0.003 linear) the dots would sit at the centre, so the response is not
    // computed at all.
    if (level > 0.003)
    {
        std::array<double, 64> in {}, out {};
        dsp::SteadyStateSineResponse::compute (s.circuitVoice, drive, s.driveDb, model, bias, level, 1000.0, rate,
                                                       in.data(), out.data(), (int) in.size());
        // Samples 16 and 48 of 64 are a quarter and three quarters of the way through, the
        // positive and negative peaks of a sine cycle starting at zero.
        for (const size_t k : { (size_t) 16, (size_t) 48 })
        {
            const auto dot = toScreen (in[k], out[k]);
            g.setColour (juce::Colour (palette::ember).withAlpha (0.35f));
            g.drawVerticalLine ((int) dot.x, T + 1.0f, T + H - 1.0f);
            g.setColour (juce::Colour (palette::emberBright));
            g.fillEllipse (dot.x - 4.0f, dot.y - 4.0f, 8.0f, 8.0f);
        }
    }

    g.setFont (fontOptions (10.5f));
    g.setColour (juce::Colour (palette::axisText));
    // Passing -1 when there is no second curve keeps the title from naming a dashed frequency that
    // was not drawn.
    g.drawText (display::transferTitle (curves.hasSecondCurve() ? curves.voice() : -1),
                juce::Rectangle<int> ((int) L - 20, (int) (T + H) + 3, (int) W + 40, 14), juce::Justification::centred, false);
}

void DisplayPainter::paintMeters (juce::Graphics& g, const DisplayView& view)
{
    const auto area = view.meters.toFloat();
    const float L = area.getX(), T = area.getY(), W = area.getWidth(), H = area.getHeight();

    g.setFont (fontOptions (10.5f, juce::Font::bold));
    g.setColour (juce::Colour (palette::meterText));
    g.drawText ("IN", juce::Rectangle<float> (L, T - 15.0f, 22.0f, 13.0f), juce::Justification::centred, false);
    g.drawText ("HARM", juce::Rectangle<float> (L + 24.0f, T - 15.0f, 34.0f, 13.0f), juce::Justification::centred, false);
    g.drawText ("OUT", juce::Rectangle<float> (L + W - 24.0f, T - 15.0f, 24.0f, 13.0f), juce::Justification::centred, false);

    struct Meter { float x; float level; float rangeDb; juce::uint32 colour; };
    // The order follows peakHolds: input, added, output. HARM has the longer 72 dB scale, so the
    // same level stands higher there: -24 dB is half way up a 48 dB scale but two thirds up this
    // one.
    const Meter meters[] { { L + 3.0f, view.peakHolds[0], 48.0f, palette::gold },
                           { L + 33.0f, view.peakHolds[1], 72.0f, palette::harmonicMeter },
                           { L + W - 19.0f, view.peakHolds[2], 48.0f, palette::gold } };
    // The lowest 16 px are kept for the read-out. With H = 182 the pitch is 166 / 22 = 7.55 px, of
    // which 1.8 px is the gap between segments, and segment 22 starts exactly at T.
    const float pitch = (H - 16.0f) / display::meterSegments;
    const float baseY = T + H - 16.0f;
    g.setFont (fontOptions (9.5f));
    for (const auto& meter : meters)
    {
        const int lit = display::litMeterSegments (meter.level, meter.rangeDb);
        for (int k = 1; k <= display::meterSegments; ++k)
        {
            g.setColour (display::meterSegmentColour (k, lit, juce::Colour (meter.colour)));
            g.fillRect (juce::Rectangle<float> (meter.x, baseY - (float) k * pitch, 14.0f, pitch - 1.8f));
        }
        g.setColour (juce::Colour (palette::meterText));
        // The number comes from the level itself, not from the lit segments, so -60 dB is still
        // readable on a 48 dB meter. The 30 px box starting 8 px left of the bar shares its
        // centre.
        g.drawText (display::meterReadout (meter.level), juce::Rectangle<int> ((int) meter.x - 8, (int) (T + H) - 13, 30, 12),
                    juce::Justification::centred, false);
    }
}

} // namespace tesk::ui
