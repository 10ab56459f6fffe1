/*
 * Turns scope frames into smoothed level curves for plotting. Each update() feeds the previous
 * curve into the ballistics, so the motion depends on how often it is called as well as on the
 * signal.
 */
#include "ui/SpectrumAnalyzer.h"

#include <cmath>

namespace tesk::ui
{

SpectrumAnalyzer::SpectrumAnalyzer()
{
    // The header creates the FFT with order 11, so changing the frame size means changing that
    // too.
    static_assert (display::fftSize == 1 << 11, "the transform's order matches the frame");
    // Periodic Hann window; every curve starts at the floor.
    for (std::size_t n = 0; n < window.size(); ++n)
        window[n] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) n / (float) display::fftSize));
    for (auto& curve : curves)
        curve.fill (display::floorDb);
}

void SpectrumAnalyzer::update (const dsp::ScopeRings::Frames& frames, double sampleRate) noexcept
{
    for (std::size_t frame = 0; frame < curves.size(); ++frame)
    {
        for (std::size_t n = 0; n < window.size(); ++n)
            buffer[n] = frames[frame][n] * window[n];
        // The transform works in place and needs twice the frame length; this clears what the
        // previous one left in the upper half.
        std::fill (buffer.begin() + display::fftSize, buffer.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (buffer.data());

        auto& curve = curves[frame];
        for (int i = 0; i < display::analyzerPoints; ++i)
            curve[(std::size_t) i] = display::analyzerBallistics (curve[(std::size_t) i],
                                                                  display::analyzerPointDb (buffer.data(), i, sampleRate));
    }
}

float SpectrumAnalyzer::dbAt (Trace trace, double frequencyHz) const noexcept
{
    return curve (trace)[(std::size_t) display::analyzerIndexFor (frequencyHz)];
}

} // namespace tesk::ui
