#pragma once

#include "dsp/engine/ScopeRings.h"
#include "ui/DisplayMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace tesk::ui
{

/** The display's IN, OUT and ADDED spectra: each scope frame Hann-windowed,
    transformed and mapped onto the plot's points, with the analyzer's
    ballistics. A value type updated once per display tick. */
class SpectrumAnalyzer
{
public:
    using Curve = std::array<float, display::analyzerPoints>;
    enum Trace { input = 0, output = 1, added = 2 };

    SpectrumAnalyzer();

    /** Takes a new set of scope frames, played at `sampleRate`. */
    void update (const dsp::ScopeRings::Frames& frames, double sampleRate) noexcept;

    const Curve& curve (Trace trace) const noexcept { return curves[(std::size_t) trace]; }
    /** The trace's level at the plot point nearest `frequencyHz`. */
    float dbAt (Trace trace, double frequencyHz) const noexcept;

private:
    juce::dsp::FFT fft { 11 };
    std::array<float, display::fftSize> window {};
    std::array<float, 2 * display::fftSize> buffer {};
    std::array<Curve, 3> curves {};
};

} // namespace tesk::ui
