#pragma once

#include "state/ParameterSnapshot.h"
#include "ui/DisplayMath.h"
#include "ui/SpectrumAnalyzer.h"
#include "ui/TransferCurveCache.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tesk::ui
{

/** Everything the display shows, taken once per paint from the editor. */
struct DisplayView
{
    const state::ParameterSnapshot& settings;
    juce::Rectangle<int> spectrum, transfer, meters;
    const SpectrumAnalyzer& analyzer;
    const TransferCurveCache& transferCurves; // up to date for `settings`
    std::array<juce::Point<float>, display::numNodes> nodes;
    int hoveredNode = -1, draggedNode = -1;
    double filterRate = 48000.0; // the rate the wet-path filters run at
    state::SoundModel soundModel = state::SoundModel::wideRange;
    float transferInputLevel = 0.0f;
    std::array<float, 3> peakHolds {}; // input, added, output
};

/** Paints the display: the spectrum with its tone curves and nodes, the
    transfer plot, the meters. Reads nothing but its arguments. */
class DisplayPainter
{
public:
    static void paint (juce::Graphics& g, juce::Rectangle<int> area, const DisplayView& view);

private:
    static void paintSpectrum (juce::Graphics& g, const DisplayView& view);
    static void paintTransfer (juce::Graphics& g, const DisplayView& view);
    static void paintMeters (juce::Graphics& g, const DisplayView& view);
};

} // namespace tesk::ui
