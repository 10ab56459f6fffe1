/*
 * Maps frequencies, levels and settings to positions, colours and labels for the displays, and
 * pointer positions back to values. The frequency axis is logarithmic from 20 Hz to 20 kHz; xOf
 * and its inverses define it, and the analyzer and graph nodes build on them. Node positions, hit
 * testing, dragging and labels share one node numbering, so a change to its order touches all of
 * them. The functions keep no state: the analyzer's previous level, for example, is passed in by
 * the caller.
 */
#include "ui/DisplayMath.h"
#include "ui/Palette.h"

#include "dsp/DeharshConditioner.h"
#include "ui/NumberFormats.h"

#include <algorithm>
#include <cmath>

namespace tesk::ui::display
{
namespace
{
// The natural logarithm of 20000 / 20, the span of the frequency axis.
constexpr float lnThousand = 6.9077554f;
constexpr std::array<int, 5> osFactors { 1, 2, 4, 8, 16 };
} // namespace

// Fraction of the axis, 0 to 1: 200 Hz gives ln 10 / ln 1000, a third. The negated comparison also
// sends NaN to the left edge.
float xOf (double frequencyHz) noexcept
{
    if (! (frequencyHz >= 20.0))
        return 0.0f;
    return std::log ((float) std::min (frequencyHz, 20000.0) / 20.0f) / lnThousand;
}

// Inverse of xOf, deliberately without limits: analyzerPointDb asks for band edges half a step
// outside 0 to 1.
double frequencyAt (double fraction) noexcept
{
    return 20.0 * std::pow (1000.0, fraction);
}

// The limited inverse, for a pointer that may be dragged past the plot's edges.
float frequencyAtFraction (float fraction) noexcept
{
    return 20.0f * std::pow (1000.0f, std::clamp (fraction, 0.0f, 1.0f));
}

int analyzerIndexFor (double frequencyHz) noexcept
{
    return (int) std::lround (xOf (frequencyHz) * (float) (analyzerPoints - 1));
}

float spectrumY (float db, juce::Rectangle<float> plot) noexcept
{
    return plot.getY() + plot.getHeight() * std::clamp (db / -90.0f, 0.0f, 1.0f);
}

// 0 dB lies 30 % down the plot and each dB moves 1.8 % of its height. Below -12 dB the curve stays
// flat at 0.3 + 0.018 * 12 = 0.516, so it meets the slope without a jump.
float toneCurveY (double db, juce::Rectangle<float> plot) noexcept
{
    if (db < -12.0)
        return plot.getY() + 0.516f * plot.getHeight();
    return plot.getY() + plot.getHeight() * (float) (0.3 - 0.018 * std::min (db, 12.0));
}

// Each point covers half a step to either side on the logarithmic axis and shows the loudest bin
// in that band, so a narrow peak is not lost between points. Reads magnitudes from bin 1 to
// fftSize / 2 - 1, which the array must hold.
float analyzerPointDb (const float* magnitudes, int index, double sampleRate) noexcept
{
    const double binsPerHz = fftSize / (sampleRate > 0.0 ? sampleRate : 48000.0);
    const double p = (double) index / (analyzerPoints - 1);
    const double halfStep = 0.5 / (analyzerPoints - 1);
    const auto lo = (int) std::ceil (frequencyAt (p - halfStep) * binsPerHz);
    const auto hi = (int) std::floor (frequencyAt (p + halfStep) * binsPerHz);

    float magnitude = 0.0f;
    if (lo < hi)
    {
        for (int bin = std::max (lo, 1); bin <= std::min (hi, fftSize / 2 - 1); ++bin)
            magnitude = std::max (magnitude, magnitudes[bin]);
    }
    else
    {
        // Fewer than two bins in the band: read between the neighbours.
        const double t = std::clamp (frequencyAt (p) * binsPerHz, 1.0, (double) (fftSize / 2 - 2));
        // With 2048 points at 48 kHz, 1 kHz falls on 42.67, so bins 42 and 43 are mixed with a
        // weight of 0.67 on the upper. The limit above leaves room for bin + 1.
        const auto bin = (int) t;
        const auto frac = (float) (t - bin);
        magnitude = magnitudes[bin] + frac * (magnitudes[bin + 1] - magnitudes[bin]);
    }

    // Keeps zero and NaN away from the logarithm.
    if (! (magnitude > 0.0f))
        return floorDb;
    return std::max (floorDb, 20.0f * std::log10 (magnitude * (1.0f / 512.0f)));
    // A Hann-windowed sine of amplitude A peaks at A * 2048 / 4 = 512 A.
}

// Rises at once, falls by at most 2 dB a call: from -20 with -60 coming in it shows -22. The speed
// of the fall therefore depends on how often it is called.
float analyzerBallistics (float shown, float incoming) noexcept
{
    return incoming < shown - 2.0f ? shown - 2.0f : incoming;
}

double filterCurveSampleRate (double hostRate, int oversamplingIndex) noexcept
{
    return (hostRate > 0.0 ? hostRate : 48000.0) * osFactors[(size_t) std::clamp (oversamplingIndex, 0, 4)];
}

std::array<juce::Point<float>, numNodes> graphNodePositions (const state::ParameterSnapshot& s, juce::Rectangle<float> plot,
                                                             double fs) noexcept
{
    const float L = plot.getX(), T = plot.getY(), W = plot.getWidth(), H = plot.getHeight();
    // Keeps the handle on the axis; the response below is still computed from the unlimited
    // settings.
    const double lowCut = std::max (s.lowCutHz, 20.0);
    const double highCut = std::min (s.highCutHz, 20000.0);
    using dsp::DeharshConditioner;
    // Entry i belongs to node number i. The first three stand at fixed heights, the others ride on
    // their response curves. 0.75958455 is xOf (3800), the frequency the de-harsh response is read
    // at.
    return { {
        { L + W * xOf (s.subAnchorHz), T + 0.86f * H },
        { L + W * xOf (s.lowMidHz), T + 0.7f * H },
        { L + W * xOf (s.midHighHz), T + 0.7f * H },
        { L + W * 0.75958455f, toneCurveY (DeharshConditioner::preDeharshResponseDb (fs, 3800.0, s.deharshPct), plot) },
        { L + W * xOf (lowCut), toneCurveY (DeharshConditioner::wetToneResponseDb (fs, lowCut, s.lowCutHz, s.highCutHz, s.tiltDb), plot) },
        { L + W * xOf (highCut), toneCurveY (DeharshConditioner::wetToneResponseDb (fs, highCut, s.lowCutHz, s.highCutHz, s.tiltDb), plot) },
    } };
}

int nearestGraphNode (const std::array<juce::Point<float>, numNodes>& nodes, juce::Point<float> position,
                      juce::Rectangle<float> plot) noexcept
{
    if (! plot.expanded (10.0f).contains (position))
        return -1;

    // The strict comparison means a node must be closer than 14 pixels, and of two equally near
    // the lower number wins.
    int nearest = -1;
    float nearestDistance = 14.0f;
    for (int i = 0; i < numNodes; ++i)
        if (const float distance = nodes[(size_t) i].getDistanceFrom (position); distance < nearestDistance)
        {
            nearest = i;
            nearestDistance = distance;
        }
    return nearest;
}

// Frequency nodes use only the horizontal position, the de-harsh node only the vertical one. Each
// result is limited to that node's own range.
double graphNodeDragValue (int node, juce::Point<float> position, juce::Rectangle<float> plot) noexcept
{
    const float W = std::max (1.0f, plot.getWidth()), H = plot.getHeight();
    const float f = frequencyAtFraction ((position.x - plot.getX()) / W);
    switch (node)
    {
        case subNode: return std::clamp (f, 20.0f, 160.0f);
        case lowMidNode: return std::clamp (f, 40.0f, 500.0f);
        case midHighNode: return std::clamp (f, 800.0f, 8000.0f);
        case lowCutNode: return std::clamp (f, 20.0f, 400.0f);
        case highCutNode: return std::clamp (f, 2000.0f, 20000.0f);
        case deharshNode:
        {
            // The inverse of the de-harsh depth: -9 dB at 100 %.
            const float db = (plot.getY() + 0.3f * H - position.y) / (0.018f * H);
            // Undoes toneCurveY's scale: a pointer 38.1 % down the plot is at -4.5 dB, which gives
            // 50 %.
            return std::clamp (-db / 9.0f * 100.0f, 0.0f, 100.0f);
        }
        default: return 0.0;
    }
}

juce::Rectangle<float> graphNodeLabelBox (juce::Point<float> node, bool labelBelow, juce::Rectangle<float> plot) noexcept
{
    // The left limit is applied last, so it wins in a plot too narrow for the label.
    const float left = std::max (plot.getX() + 2.0f, std::min (node.x - 58.0f, plot.getRight() - 118.0f));
    return { left, labelBelow ? node.y + 8.0f : node.y - 22.0f, 116.0f, 14.0f };
}

std::array<juce::Rectangle<float>, numNodes> graphNodeLabelBoxes (const std::array<juce::Point<float>, numNodes>& nodes,
                                                                  const std::array<float, numNodes>& widths,
                                                                  juce::Rectangle<float> plot) noexcept
{
    constexpr float height = 14.0f, gap = 2.0f;
    constexpr float ring = 9.0f; // a highlighted node's radius and its stroke
    const auto inside = plot.withTrimmedTop (18.0f).reduced (1.0f); // the top line holds the legend
    std::array<juce::Rectangle<float>, numNodes> boxes {};

    // Tests only boxes already placed, so earlier nodes have first choice, but avoids the rings of
    // all nodes, including those still without a label.
    const auto isFree = [&] (const juce::Rectangle<float>& box, int placed)
    {
        if (! inside.contains (box))
            return false;
        for (int j = 0; j < placed; ++j)
            if (box.intersects (boxes[(size_t) j].expanded (gap)))
                return false;
        for (const auto& node : nodes)
            if (box.intersects (juce::Rectangle<float> (node.x - ring, node.y - ring, 2.0f * ring, 2.0f * ring)))
                return false;
        return true;
    };

    for (int i = 0; i < numNodes; ++i)
    {
        const auto node = nodes[(size_t) i];
        // Leaving 4 pixels free keeps the two limits of centredLeft in order.
        const float w = std::clamp (widths[(size_t) i], 1.0f, plot.getWidth() - 4.0f);
        const float centredLeft = std::clamp (node.x - w / 2.0f, plot.getX() + 2.0f, plot.getRight() - 2.0f - w);
        const bool below = i >= deharshNode;

        std::array<juce::Rectangle<float>, 12> candidates {};
        std::size_t n = 0;
        // Preferred side first, then the opposite one, moving 16 pixels further out with each
        // line.
        for (int line = 0; line < 3; ++line)
            for (const bool under : { below, ! below })
            {
                const float y = under ? node.y + 8.0f + (float) line * (height + gap) : node.y - 22.0f - (float) line * (height + gap);
                candidates[n++] = { centredLeft, y, w, height };
            }
        // Six more places beside the node fill the array to twelve. They are not shifted into the
        // plot; isFree drops those that stick out.
        for (const float y : { node.y - height / 2.0f, node.y + 8.0f, node.y - 22.0f })
            if (n + 2 <= candidates.size())
            {
                candidates[n++] = { node.x + ring + gap, y, w, height };
                candidates[n++] = { node.x - ring - gap - w, y, w, height };
            }

        // Stays when no candidate is free, so a label may overlap but is never missing.
        boxes[(size_t) i] = candidates[0];
        for (std::size_t c = 0; c < n; ++c)
            if (isFree (candidates[c], i))
            {
                boxes[(size_t) i] = candidates[c];
                break;
            }
    }
    return boxes;
}

juce::String graphNodeLabel (int node, const state::ParameterSnapshot& s)
{
    switch (node)
    {
        case subNode: return "SUB " + fmtHz (s.subAnchorHz);
        case lowMidNode: return "LO/MID " + fmtHz (s.lowMidHz);
        case midHighNode: return "MID/HI " + fmtHz (s.midHighHz);
        case deharshNode: return "DE-HARSH " + fmtPct (s.deharshPct, false);
        case lowCutNode: return "LOW CUT " + fmtLowCut (s.lowCutHz);
        case highCutNode: return "HIGH CUT " + fmtHighCut (s.highCutHz);
        default: return {};
    }
}

// The cuts count as off at the ends of their range, with a small margin: a low cut of 20 Hz is
// inactive, 21 Hz is active.
bool graphNodeActive (int node, const state::ParameterSnapshot& s) noexcept
{
    switch (node)
    {
        case lowMidNode:
        case midHighNode: return s.multibandEnabled;
        case lowCutNode: return s.lowCutHz > 20.5;
        case highCutNode: return s.highCutHz < 19999.0;
        default: return true;
    }
}

// Must agree with transferTitle, which names the same frequencies; 0 goes with the titles that
// name no second curve.
double transferSecondCurveHz (int voice) noexcept
{
    return voice == 2 ? 8000.0 : voice == 3 ? 60.0 : 0.0;
}

juce::String transferTitle (int voice)
{
    const juce::String title ("TRANSFER @ 1 kHz");
    return voice == 2 ? title + "  (- - 8 kHz)" : voice == 3 ? title + "  (- - 60 Hz)" : title;
}

int litMeterSegments (float levelDb, float rangeDb) noexcept
{
    // With a range of 30 dB, -15 dB lights half the segments, and 0 dB or more lights them all.
    const float fraction = std::clamp ((levelDb + rangeDb) / rangeDb, 0.0f, 1.0f);
    return (int) std::lround (fraction * (float) meterSegments);
}

juce::Colour meterSegmentColour (int segment, int litSegments, juce::Colour litColour) noexcept
{
    // Tested first, so the top segments take the over colour only when lit.
    if (segment > litSegments)
        return juce::Colour (palette::meterUnlit);
    return segment >= meterSegments - 2 ? juce::Colour (palette::meterOver) : litColour;
}

juce::String meterReadout (float levelDb)
{
    return levelDb <= -90.0f ? juce::String ("-inf") : juce::String ((int) std::lround (levelDb));
}

double transferDrive (double driveDb, double sustainDriveDb) noexcept
{
    // Drive in dB to linear gain: 20 dB gives 10. A negative sum stays at unity, and 42 dB, about
    // 126, is the ceiling.
    const double db = driveDb + sustainDriveDb;
    return db < 0.0 ? 1.0 : std::pow (10.0, std::min (db, 42.0) / 20.0);
}

} // namespace tesk::ui::display
