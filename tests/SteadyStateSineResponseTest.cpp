#include "SignalMeasures.h"
#include "dsp/AdaaWaveshapers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using tesk::dsp::AdaaWaveshapers;
using tesk::dsp::CircuitVoices;
using tesk::state::SoundModel;

namespace
{
constexpr double kSentinel = 12345.0;

struct Arrays
{
    explicit Arrays (int size) : input ((std::size_t) size, kSentinel), output ((std::size_t) size, kSentinel) {}
    std::vector<double> input, output;
};
} // namespace

TEST (SteadyStateSineResponse, WritesNothingForTooFewPointsOrNoArray)
{
    Arrays a (16);
    AdaaWaveshapers::steadyStateSineResponse (0, 4.0, 0.0, 0.5, 100.0, 48000.0, a.input.data(), a.output.data(), 7);
    AdaaWaveshapers::steadyStateSineResponse (0, 4.0, 0.0, 0.5, 100.0, 48000.0, nullptr, a.output.data(), 16);
    AdaaWaveshapers::steadyStateSineResponse (0, 4.0, 20.0, SoundModel::wideRange, 0.0, 0.5, 100.0, 48000.0, a.input.data(), nullptr, 16);
    for (std::size_t i = 0; i < 16; ++i)
        ASSERT_TRUE (a.input[i] == kSentinel && a.output[i] == kSentinel);
}

TEST (SteadyStateSineResponse, WritesAtMost4096Points)
{
    Arrays a (10000);
    AdaaWaveshapers::steadyStateSineResponse (1, 4.0, 0.0, 0.5, 100.0, 48000.0, a.input.data(), a.output.data(), 10000);
    EXPECT_NE (a.output[4095], kSentinel);
    EXPECT_EQ (a.output[4096], kSentinel);
    EXPECT_EQ (a.input[4096], kSentinel);
    EXPECT_NEAR (a.input[1024], 0.5, 1e-12); // a quarter period
}

TEST (SteadyStateSineResponse, FrequencyAndRateLimits)
{
    struct Case { double f, fs, equivalentF, equivalentFs; };
    for (const auto& c : { Case { 0.0, 48000, 1.0, 48000 }, Case { 30000, 48000, 21600, 48000 }, Case { 500, 0, 500, 8000 } })
    {
        Arrays a (64), b (64);
        // Iron Xfmr: its conditioning filter makes the result depend on frequency and rate.
        AdaaWaveshapers::steadyStateSineResponse (3, 8.0, 0.1, 0.7, c.f, c.fs, a.input.data(), a.output.data(), 64);
        AdaaWaveshapers::steadyStateSineResponse (3, 8.0, 0.1, 0.7, c.equivalentF, c.equivalentFs, b.input.data(), b.output.data(), 64);
        EXPECT_EQ (a.output, b.output) << c.f << " Hz at " << c.fs;
    }
}

TEST (SteadyStateSineResponse, ModelsAgreeUpToSixDbAndSilenceStaysSilent)
{
    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
    {
        Arrays legacy (96), wideLow (96), legacyModel (96);
        AdaaWaveshapers::steadyStateSineResponse (voice, 3.0, 0.3, 0.8, 500.0, 48000.0, legacy.input.data(), legacy.output.data(), 96);
        AdaaWaveshapers::steadyStateSineResponse (voice, 3.0, 6.0, SoundModel::wideRange, 0.3, 0.8, 500.0, 48000.0, wideLow.input.data(), wideLow.output.data(), 96);
        AdaaWaveshapers::steadyStateSineResponse (voice, 3.0, 30.0, SoundModel::legacy, 0.3, 0.8, 500.0, 48000.0, legacyModel.input.data(), legacyModel.output.data(), 96);
        EXPECT_EQ (legacy.output, wideLow.output);
        EXPECT_EQ (legacy.output, legacyModel.output);

        Arrays silent (96);
        AdaaWaveshapers::steadyStateSineResponse (voice, 30.0, 24.0, SoundModel::wideRange, 0.5, 0.0, 500.0, 48000.0, silent.input.data(), silent.output.data(), 96);
        for (const double y : silent.output)
            ASSERT_NEAR (y, 0.0, 1e-15);
    }
}

namespace
{
// How far the per-sample processor may differ from the steady-state response:
// the response applies the curve to the exact conditioned sine, while the
// processor averages it with ADAA2 (a two-sample triangle, gain sinc^2(w/2) at
// angular frequency w) and subtracts the three-sample mean of the input (gain
// (1 + 2 cos w) / 3). Summing each harmonic's loss bounds the difference.
double averagingBound (const std::vector<double>& curve, const std::vector<double>& input, double wetGain, double f, double fs)
{
    const auto n = curve.size();
    double bound = 0.0;
    for (std::size_t h = 1; h <= n / 2; ++h)
    {
        const double w = 2.0 * M_PI * f * (double) h / fs;
        const double sinc = std::sin (w / 2.0) / (w / 2.0);
        bound += tesk::test::toneAmplitude (curve, (double) h / (double) n) * (1.0 - sinc * sinc);
    }
    const double w = 2.0 * M_PI * f / fs;
    bound += tesk::test::toneAmplitude (input, 1.0 / (double) n) * (1.0 - (1.0 + 2.0 * std::cos (w)) / 3.0);
    return wetGain * bound;
}
} // namespace

TEST (SteadyStateSineResponse, MatchesTheProcessorOnASettledSine)
{
    // 250 Hz at 48 kHz: 192 samples per period, the editor's resolution.
    constexpr double fs = 48000.0, f = 250.0, amplitude = 0.6, bias = 0.25;
    constexpr int n = 192;

    struct Case { SoundModel model; double driveDb; };
    for (const auto& c : { Case { SoundModel::legacy, 12.0 }, Case { SoundModel::wideRange, 18.0 } })
        for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        {
            const double drive = std::pow (10.0, c.driveDb / 20.0);
            Arrays expected (n);
            AdaaWaveshapers::steadyStateSineResponse (voice, drive, c.driveDb, c.model, bias, amplitude, f, fs,
                                                      expected.input.data(), expected.output.data(), n);

            AdaaWaveshapers shaper;
            shaper.prepare (fs);
            std::vector<double> y;
            // Three seconds: the 5 Hz blockers and the conditioning filters have settled.
            for (int i = 0; i <= 150 * n; ++i)
                y.push_back (shaper.processSample (0, 0, voice, amplitude * std::sin (2.0 * M_PI * i / n), drive,
                                                   c.driveDb, c.model, bias));

            // The processor is one sample late: its sample i shows phase i - 1.
            double maxDifference = 0.0;
            for (int j = 0; j < n; ++j)
                maxDifference = std::max (maxDifference, std::abs (y[(std::size_t) (149 * n + j + 1)] - expected.output[(std::size_t) j]));

            // Bound from the curve actually shaped (legacy curvature, or the
            // wide-range profile at this Drive) and the gain on the residual.
            const bool wide = c.model == SoundModel::wideRange;
            const double e = c.driveDb;
            const double k = wide ? CircuitVoices::wideProfileCurvature (voice, e) : AdaaWaveshapers::shaperCurvature (drive);
            const double shapedBias = wide ? CircuitVoices::wideBias (voice, bias, 0.25 * 0.25 * (3 - 0.5)) : bias;
            const double m = AdaaWaveshapers::saturationDepth (drive, bias);
            const double wetGain = wide ? std::max (CircuitVoices::wideProfileDepth (voice, e), m)
                                        : m * AdaaWaveshapers::driveMakeupGain (m, k);
            std::vector<double> curve, input;
            for (int j = 0; j < n; ++j)
            {
                input.push_back (expected.input[(std::size_t) j]);
                curve.push_back (AdaaWaveshapers::evalF0 (voice, expected.input[(std::size_t) j], k, shapedBias));
            }
            // The wide-range even term multiplies consecutive conditioned
            // samples; the processor forms it one sample later than the
            // response does. On A sin(phi) that moves its second harmonic
            // (amplitude A^2/2) by one sample: at most A^2 sin(w) times the
            // term's weight (the conditioning gain is at most 1 for these voices).
            const double evenWeight = ! wide ? 0.0 : voice == 0 ? 0.04 : voice == 2 ? 0.1 : 0.0;
            const double evenOffset = evenWeight * CircuitVoices::wideProfileDepth (voice, e) * amplitude * amplitude
                                    * std::sin (2.0 * M_PI * f / fs);
            const double bound = averagingBound (curve, input, wetGain, f, fs) + evenOffset + 1e-6;

            EXPECT_LT (maxDifference, bound) << "voice " << voice << " at " << c.driveDb << " dB";
            std::printf ("  voice %d, %s %.0f dB: max difference %.2e (bound %.2e)\n", voice,
                         wide ? "wide range" : "legacy", c.driveDb, maxDifference, bound);
        }
}
