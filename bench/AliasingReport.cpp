// How much a driven 7.5 kHz sine folds back: at 48 kHz, Drive 24 dB, each
// voice, for Off, 2x, 4x and 16x oversampling (linear phase), the strongest
// spectral component that is not a harmonic of 7.5 kHz, in dBFS, from a
// 65536-point Blackman-Harris FFT of the settled output. Every harmonic of
// 7.5 kHz above Nyquist folds onto a multiple of 1.5 kHz, so those are the
// bins that show aliasing.

#include "dsp/SaturationEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kTone = 7500.0;
constexpr int kOrder = 16;
constexpr int kSize = 1 << kOrder;

double strongestNonHarmonicDb (const std::vector<double>& signal)
{
    // 4-term Blackman-Harris; amplitudes scaled by the window's coherent gain.
    std::vector<float> data (2 * kSize, 0.0f);
    double windowSum = 0.0;
    for (int i = 0; i < kSize; ++i)
    {
        const double t = 2.0 * M_PI * i / (kSize - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        windowSum += w;
        data[(size_t) i] = (float) (signal[(size_t) i] * w);
    }
    juce::dsp::FFT fft (kOrder);
    fft.performFrequencyOnlyForwardTransform (data.data());

    const double binHz = kRate / kSize;
    double strongest = 0.0;
    for (int bin = 8; bin < kSize / 2; ++bin)
    {
        const double f = bin * binHz;
        const double nearestHarmonic = std::round (f / kTone) * kTone;
        if (nearestHarmonic > 0.0 && std::abs (f - nearestHarmonic) < 8.0 * binHz)
            continue; // a harmonic (the window's main lobe is 4 bins wide each side)
        strongest = std::max (strongest, 2.0 * data[(size_t) bin] / windowSum);
    }
    return 20.0 * std::log10 (std::max (strongest, 1e-12));
}
} // namespace

int main()
{
    const char* voices[] { "Silk Triode", "Pentode", "Oxide Tape", "Iron Xfmr", "Germanium", "Wavefold" };
    std::printf ("7.5 kHz sine at -6 dBFS, 48 kHz, Drive 24 dB, linear phase: strongest non-harmonic component (dBFS)\n");
    std::printf ("%-12s %10s %10s %10s %10s %14s\n", "voice", "Off", "2x", "4x", "16x", "output peak");
    for (int voice = 0; voice < 6; ++voice)
    {
        std::printf ("%-12s", voices[voice]);
        double outputPeak = 0.0;
        for (const int os : { 0, 1, 2, 4 })
        {
            tesk::state::ParameterSnapshot s;
            s.driveDb = 24.0;
            s.circuitVoice = voice;
            s.oversamplingIndex = os;
            s.phaseMode = 1;
            tesk::dsp::SaturationEngine engine;
            engine.prepare (kRate, 2, 512);
            engine.setParameters (s);

            // Two seconds to settle (auto-trim, DC blockers), then the analysis window.
            const int total = 2 * (int) kRate + kSize;
            std::vector<double> left ((size_t) total), right ((size_t) total);
            for (int i = 0; i < total; ++i)
                left[(size_t) i] = right[(size_t) i] = 0.5 * std::sin (2.0 * M_PI * kTone * i / kRate);
            for (int start = 0; start < total; start += 512)
            {
                double* ptrs[] { left.data() + start, right.data() + start };
                engine.process (ptrs, 2, std::min (512, total - start));
            }
            const std::vector<double> tail (left.end() - kSize, left.end());
            for (const double y : tail)
                outputPeak = std::max (outputPeak, std::abs (y));
            std::printf (" %10.1f", strongestNonHarmonicDb (tail));
        }
        std::printf (" %11.2f dBFS\n", 20.0 * std::log10 (outputPeak));
    }
    return 0;
}
