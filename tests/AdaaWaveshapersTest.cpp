#include "dsp/AdaaWaveshapers.h"
#include "dsp/ExactAdaa2.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using tesk::dsp::AdaaWaveshapers;
using tesk::dsp::CircuitVoices;
using tesk::dsp::ExactAdaa2;
using tesk::state::SoundModel;

namespace
{
// Largest scale any component applies to the curvature (Germanium's tanh),
// and the largest |third derivative| of the base curves (3 for the algebraic
// sigmoid at 0; tanh 2, atan 2, sin 1).
constexpr double kMaxScale = 1.8 * 64.0;
constexpr double kMaxThirdDerivative = 3.0;

// Central difference with step h: truncation h^2/6 * max|F'''| where F''' of
// F1 or F2 is at most s^2 * max|g'''| (the component's chain rule), plus
// rounding of about eps * |F| / h.
constexpr double kStep = 1e-5;
const double kDerivativeTolerance = kStep * kStep / 6.0 * kMaxScale * kMaxScale * kMaxThirdDerivative + 1e-9;

using Fn = double (*) (int, double, double, double);

double centralDifference (Fn f, int voice, double x, double k, double bias)
{
    return (f (voice, x + kStep, k, bias) - f (voice, x - kStep, k, bias)) / (2.0 * kStep);
}

// The exact ADAA2 value: the mean of F0 under the linear B-spline with knots
// lo, mid, hi, by Simpson's rule on each linear piece.

struct Settings
{
    double drive, driveDb;
};
} // namespace

TEST (AdaaWaveshapers, AntiderivativesAreConsistentForEveryVoice)
{
    int checked = 0;
    for (int voice = 0; voice <= 6; ++voice) // 6 is an unknown index: plain tanh
        for (const double k : { 0.25, 0.7, 2.0, 9.0, 64.0 })
            for (const double bias : { -1.0, -0.35, 0.0, 0.8 })
            {
                std::vector<double> xs;
                for (double x = -2.0; x <= 2.0; x += 0.0731)
                    xs.push_back (x);
                // Both sides of |v| = 0.45, where the integral of ln cosh switches formulas.
                for (const double edge : { 0.45, -0.45 })
                    for (const double scale : { 1.0, 0.85, 1.35, 1.8 })
                        for (const double offset : { 0.0, 0.38 * bias, 0.85 * 0.38 * bias })
                            for (const double side : { -3e-5, 3e-5 })
                                xs.push_back ((edge - offset) / (scale * k) + side);

                for (const double x : xs)
                {
                    const double f0 = AdaaWaveshapers::evalF0 (voice, x, k, bias);
                    const double f1 = AdaaWaveshapers::evalF1 (voice, x, k, bias);
                    ASSERT_NEAR (centralDifference (AdaaWaveshapers::evalF2, voice, x, k, bias), f1,
                                 kDerivativeTolerance * (1.0 + std::abs (f1)))
                        << "F2' != F1, voice " << voice << " k " << k << " bias " << bias << " x " << x;
                    ASSERT_NEAR (centralDifference (AdaaWaveshapers::evalF1, voice, x, k, bias), f0,
                                 kDerivativeTolerance * (1.0 + std::abs (f0)))
                        << "F1' != F0, voice " << voice << " k " << k << " bias " << bias << " x " << x;
                    ++checked;
                }
            }
    EXPECT_GT (checked, 10000);
}

TEST (AdaaWaveshapers, LnCoshIntegralIsContinuousWhereItSwitchesFormulas)
{
    // Silk Triode at zero bias is tanh alone: F2(x) = G(kx) / k^3.
    for (const double edge : { 0.45, -0.45 })
    {
        const double below = std::nextafter (edge, 0.0);
        const double f2Below = AdaaWaveshapers::evalF2 (0, below, 1.0, 0.0);
        const double f2At = AdaaWaveshapers::evalF2 (0, edge, 1.0, 0.0);
        EXPECT_NEAR (f2Below, f2At, 1e-15);
    }
}

TEST (AdaaWaveshapers, CurvesPassThroughZero)
{
    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        for (const double k : { 0.1, 0.25, 3.0, 64.0, 100.0 })
            for (const double bias : { -3.0, -1.0, 0.0, 0.5, 1.0 })
                EXPECT_EQ (AdaaWaveshapers::evalF0 (voice, 0.0, k, bias), 0.0) << voice << " " << k << " " << bias;
}

TEST (AdaaWaveshapers, CurvatureAndBiasAreClamped)
{
    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
    {
        EXPECT_EQ (AdaaWaveshapers::evalF0 (voice, 0.3, 0.1, 0.2), AdaaWaveshapers::evalF0 (voice, 0.3, 0.25, 0.2));
        EXPECT_EQ (AdaaWaveshapers::evalF0 (voice, 0.3, 90.0, 0.2), AdaaWaveshapers::evalF0 (voice, 0.3, 64.0, 0.2));
        EXPECT_EQ (AdaaWaveshapers::evalF2 (voice, 0.3, 2.0, 3.0), AdaaWaveshapers::evalF2 (voice, 0.3, 2.0, 1.0));
        EXPECT_EQ (AdaaWaveshapers::evalF2 (voice, 0.3, 2.0, -3.0), AdaaWaveshapers::evalF2 (voice, 0.3, 2.0, -1.0));
    }
}

TEST (AdaaWaveshapers, Adaa2IsTheCurveAveragedOverTheLastThreeInputs)
{
    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        for (const double k : { 1.0, 8.0 })
            for (const double bias : { 0.0, 0.6 })
                for (const double centre : { -0.7, 0.05, 0.4 })
                {
                    // Equal inputs: exactly the curve.
                    EXPECT_EQ (AdaaWaveshapers::evalAdaa2 (voice, centre, centre, centre, k, bias),
                               AdaaWaveshapers::evalF0 (voice, centre, k, bias));

                    // Spreads on both sides of the switch to the Taylor series at
                    // 0.018-0.04 / s, evenly spaced, with two inputs close
                    // together and with a pair closer than the divided difference takes. The
                    // divided difference rounds to 1.6e-11 at spread 0.01 with a gap of 1e-4.
                    for (const double spread : { 1e-7, 1e-5, 5e-4, 0.002, 0.01, 0.03, 0.05, 0.6, 0.015 / k, 0.021 / k })
                        for (const double middle : { 0.5, 0.99, 1.0 - 1e-6 })
                        {
                            const double x0 = centre, x1 = centre + middle * spread, x2 = centre + spread;
                            const double expected = (double) ExactAdaa2::average (voice, x0, x1, x2, k, bias);
                            EXPECT_NEAR (AdaaWaveshapers::evalAdaa2 (voice, x2, x0, x1, k, bias), expected, 5e-11)
                                << "voice " << voice << " k " << k << " bias " << bias << " at " << centre
                                << " spread " << spread << " middle " << middle;
                        }
                }
}

// The quadrature against the closed-form second antiderivatives where their
// divided difference is well conditioned (inputs far apart): two independent
// routes to the same average.
TEST (AdaaWaveshapers, ExactAverageAgreesWithTheAntiderivatives)
{
    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        for (const double k : { 0.5, 4.0, 18.0 })
            for (const double bias : { -0.7, 0.0, 0.4 })
                for (const auto& x : { std::array { -0.9, 0.1, 0.7 }, std::array { 0.2, 0.5, 2.5 }, std::array { -3.0, -2.0, -1.5 } })
                {
                    const auto f2 = [&] (double v) { return AdaaWaveshapers::evalF2 (voice, v, k, bias); };
                    const double divided = 2.0 * ((f2 (x[2]) - f2 (x[1])) / (x[2] - x[1]) - (f2 (x[1]) - f2 (x[0])) / (x[1] - x[0]))
                                         / (x[2] - x[0]);
                    // F2 grows like x^2 / s; its rounding, magnified by the differences, stays below 1e-12.
                    EXPECT_NEAR ((double) ExactAdaa2::average (voice, x[1], x[0], x[2], k, bias), divided, 1e-12)
                        << "voice " << voice << " k " << k << " bias " << bias << " from " << x[0];
                }
}

TEST (AdaaWaveshapers, WideRangeEqualsLegacyUpToSixDb)
{
    for (const double driveDb : { 0.0, 2.5, 6.0 })
    {
        AdaaWaveshapers legacy, wide;
        legacy.prepare (96000.0);
        wide.prepare (96000.0);
        for (int i = 0; i < 20000; ++i)
        {
            const int voice = (i / 3000) % AdaaWaveshapers::numVoices; // voice changes fade too
            const double x = 0.8 * std::sin (0.013 * i) + 0.3 * std::sin (0.31 * i);
            // The caller's drive gain moves around the setting (transient/sustain).
            const double drive = std::pow (10.0, (driveDb + 4.0 * std::sin (0.001 * i)) / 20.0);
            const double bias = 0.3 * std::sin (0.0007 * i);
            const double a = legacy.processSample (1, 2, voice, x, drive, driveDb, SoundModel::legacy, bias);
            const double b = wide.processSample (1, 2, voice, x, drive, driveDb, SoundModel::wideRange, bias);
            ASSERT_EQ (a, b) << "Drive " << driveDb << " dB, sample " << i;
        }
    }
}

TEST (AdaaWaveshapers, VoiceFadeLengthAndChangesDuringAFade)
{
    struct Case { double rate; int fadeSamples; };
    for (const auto& c : { Case { 48000.0, 576 }, Case { 8000.0, 96 }, Case { 4000.0, 96 } })
    {
        AdaaWaveshapers shaper;
        shaper.prepare (c.rate);
        shaper.processSample (0, 0, 0, 0.1, 2.0, 0.0);

        // Request Pentode, then Wavefold a third of the way through the fade.
        int fadeEnd = -1, wavefoldStart = -1;
        for (int i = 0; i < 3 * c.fadeSamples; ++i)
        {
            const int request = i < c.fadeSamples / 3 ? 1 : 5;
            shaper.processSample (0, 0, request, 0.1, 2.0, 0.0);
            const auto& slot = shaper.slot (0, 0);
            if (fadeEnd < 0 && slot.voice == 1 && slot.voiceFade >= 1.0)
                fadeEnd = i;
            if (wavefoldStart < 0 && slot.voice == 5)
                wavefoldStart = i;
        }
        // The Pentode fade started at sample 0 and is complete after fadeSamples
        // samples; Wavefold waited for it.
        EXPECT_EQ (fadeEnd, c.fadeSamples - 1) << c.rate;
        EXPECT_EQ (wavefoldStart, c.fadeSamples) << c.rate;
    }
}

TEST (AdaaWaveshapers, NonFiniteInputActsAsSilence)
{
    AdaaWaveshapers a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    const double bad[] { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity() };
    for (int i = 0; i < 3000; ++i)
    {
        const bool hole = i % 97 == 5;
        const double x = hole ? 0.0 : 0.7 * std::sin (0.05 * i);
        const double ya = a.processSample (0, 1, 3, x, 6.0, 18.0, SoundModel::wideRange, 0.2);
        const double yb = b.processSample (0, 1, 3, hole ? bad[i % 3] : x, 6.0, 18.0, SoundModel::wideRange, 0.2);
        ASSERT_EQ (ya, yb) << i;
    }
}

TEST (AdaaWaveshapers, ConstantInputSettlesToTheDryGain)
{
    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        for (const double drive : { 1.0, 4.0, 30.0 })
        {
            AdaaWaveshapers shaper;
            shaper.prepare (48000.0);
            double y = 0.0;
            // Two seconds: about 60 time constants of the 5 Hz blockers.
            for (int i = 0; i < 96000; ++i)
                y = shaper.processSample (0, 0, voice, 0.5, drive, 0.0);

            const double m = AdaaWaveshapers::saturationDepth (drive, 0.0);
            const double makeup = AdaaWaveshapers::driveMakeupGain (m, AdaaWaveshapers::shaperCurvature (drive));
            EXPECT_NEAR (y, (1.0 - m + m * makeup) * 0.5, 1e-9) << "voice " << voice << " drive " << drive;
        }
}

TEST (AdaaWaveshapers, SixArgumentFormIsLegacyWithDriveInDb)
{
    AdaaWaveshapers a, b;
    a.prepare (44100.0);
    b.prepare (44100.0);
    for (int i = 0; i < 5000; ++i)
    {
        const double x = 0.9 * std::sin (0.02 * i);
        const double drive = 1.0 + 10.0 * (i % 700) / 700.0;
        ASSERT_EQ (a.processSample (1, 0, 2, x, drive, -0.4),
                   b.processSample (1, 0, 2, x, drive, 20.0 * std::log10 (drive), SoundModel::legacy, -0.4));
    }
}

// The voices' constants are shared by the processor and the steady-state model,
// so no cross-check between the two can see a wrong one. These tests hold them
// against the voice sheet written out here on its own.
namespace voicesheet
{
enum Base { tanhCurve, algebraic, atanCurve, sineCurve };

struct Component
{
    double weight;
    Base base;
    double scale;      // times the curvature k (Wavefold's sine: min(scale * k, 18))
    double biasScale;  // times c0 = 0.38 * bias
    double biasOffset; // added to the offset
};

double g (Base base, double v)
{
    switch (base)
    {
        case tanhCurve: return std::tanh (v);
        case algebraic: return v / std::sqrt (1.0 + v * v);
        case atanCurve: return std::atan (v);
        case sineCurve: return std::sin (v);
    }
    return 0.0;
}

const std::vector<std::vector<Component>> kVoices {
    { { 1.0, tanhCurve, 1.0, 1.0, 0.0 } },                                                     // Silk Triode (+ even term)
    { { 0.18, tanhCurve, 1.35, 0.0, 0.0 }, { 0.82, algebraic, 1.0, 1.0, 0.0 } },               // Pentode
    { { 0.7, atanCurve, 1.0, 1.0, 0.0 }, { 0.3, tanhCurve, 1.0, 1.0, 0.0 } },                  // Oxide Tape
    { { 0.65, tanhCurve, 0.85, 0.85, 0.0 }, { 0.35, algebraic, 1.25, 1.25, 0.0 } },            // Iron Xfmr
    { { 0.4, tanhCurve, 1.8, 0.0, 0.0 }, { 0.6, algebraic, 1.45, 1.0, 0.16 } },                // Germanium
    { { 0.52, tanhCurve, 1.0, 1.0, 0.0 }, { 0.48, sineCurve, 1.15, 0.5, 0.0 } },               // Wavefold
};

// F0 of a voice: each component (g(s x + b) - g(b)) / s, weighted.
double f0 (int voice, double x, double curvature, double bias)
{
    const double k = std::clamp (curvature, 0.25, 64.0);
    const double c0 = 0.38 * std::clamp (bias, -1.0, 1.0);
    double sum = 0.0;
    for (const auto& c : kVoices[(size_t) voice])
    {
        const double s = c.base == sineCurve ? std::min (c.scale * k, 18.0) : c.scale * k;
        const double b = c.biasScale * c0 + c.biasOffset;
        sum += c.weight * (g (c.base, s * x + b) - g (c.base, b)) / s;
    }
    if (voice == 0) // Silk Triode's even term: 0.14 c0 (sqrt(1 + e^2) - 1) / k, e = k x
        sum += 0.14 * c0 * (std::sqrt (1.0 + k * x * k * x) - 1.0) / k;
    return sum;
}

const double kWideProfiles[6][6] {
    { 1.15, 2.2, 3.4, 0.55, 0.82, 1.0 },  { 1.35, 2.8, 4.8, 0.62, 0.95, 1.18 }, { 1.05, 2.0, 3.2, 0.6, 0.88, 1.08 },
    { 1.2, 2.5, 4.0, 0.6, 0.92, 1.12 },   { 1.6, 3.8, 6.5, 0.72, 1.1, 1.4 },    { 1.4, 4.2, 8.0, 0.65, 1.12, 1.5 },
};

double smoothstep (double t)
{
    t = std::clamp (t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
} // namespace voicesheet

TEST (VoiceSheet, EveryVoiceCurveMatchesItsComponents)
{
    for (int voice = 0; voice < 6; ++voice)
        for (const double k : { 0.25, 0.4057861266955713, 1.7, 6.0, 30.0, 64.0 })
            for (const double bias : { -1.0, -0.3, 0.0, 0.45, 1.0 })
                for (const double x : { -3.0, -0.7, -0.05, 0.0, 0.02, 0.33, 1.2, 4.0 })
                {
                    const double expected = voicesheet::f0 (voice, x, k, bias);
                    EXPECT_NEAR (AdaaWaveshapers::evalF0 (voice, x, k, bias), expected, 1e-12 * std::max (1.0, std::abs (expected)))
                        << "voice " << voice << " k " << k << " bias " << bias << " x " << x;
                }
}

TEST (VoiceSheet, LegacyAndWideRangeConstants)
{
    for (int v = 0; v < 6; ++v)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (AdaaWaveshapers::kWideRangeProfiles[(size_t) v][(size_t) i], voicesheet::kWideProfiles[v][i]) << v << "," << i;

    for (const double drive : { 0.5, 1.0, 1.9953, 4.0, 15.8, 63.0 })
    {
        const double L = std::log (std::max (drive, 1.0));
        EXPECT_DOUBLE_EQ (AdaaWaveshapers::shaperCurvature (drive), 0.24 + 0.24 * L);
        for (const double bias : { -1.0, 0.0, 0.6 })
            EXPECT_DOUBLE_EQ (AdaaWaveshapers::saturationDepth (drive, bias), std::clamp (0.28 * L + 0.35 * std::abs (bias), 0.0, 1.0));
        EXPECT_DOUBLE_EQ (AdaaWaveshapers::tapeHfBlend (drive), std::clamp (0.08 * (drive - 1.0), 0.0, 0.35));
        EXPECT_DOUBLE_EQ (AdaaWaveshapers::ironLfBlend (drive), std::clamp (0.1 * (drive - 1.0), 0.0, 0.28));
    }
    EXPECT_DOUBLE_EQ (AdaaWaveshapers::driveMakeupGain (0.5, 2.0), 1.0 + 0.14 * 0.5 * 4.0);

    // Wide-range curvature and depth between the sheet's 18, 28 and 36 dB points.
    using voicesheet::smoothstep;
    for (int v = 0; v < 6; ++v)
    {
        const auto& p = voicesheet::kWideProfiles[v];
        for (const double e : { 2.0, 6.0, 10.0, 18.0, 23.0, 28.0, 31.0, 36.0, 40.0 })
        {
            const double c = std::clamp (e, 6.0, 36.0);
            const double K = c <= 18.0 ? 0.4057861266955713 + (p[0] - 0.4057861266955713) * smoothstep ((c - 6.0) / 12.0)
                           : c <= 28.0 ? p[0] + (p[1] - p[0]) * smoothstep ((c - 18.0) / 10.0)
                                       : p[1] + (p[2] - p[1]) * smoothstep ((c - 28.0) / 8.0);
            const double D = c <= 18.0 ? 1.25 * p[3] + (p[3] - 1.25 * p[3]) * smoothstep ((c - 6.0) / 12.0)
                           : c <= 28.0 ? p[3] + (p[4] - p[3]) * smoothstep ((c - 18.0) / 10.0)
                                       : p[4] + (p[5] - p[4]) * smoothstep ((c - 28.0) / 8.0);
            EXPECT_NEAR (CircuitVoices::wideProfileCurvature (v, e), K, 1e-12) << v << " at " << e;
            EXPECT_NEAR (CircuitVoices::wideProfileDepth (v, e), D, 1e-12) << v << " at " << e;
        }
    }
    EXPECT_NEAR (AdaaWaveshapers::shaperCurvature (std::pow (10.0, 6.0 / 20.0)), 0.4057861266955713, 1e-15);

    // The wide-range bias per voice.
    const double factors[] { 0.15, -0.2, 0.08, 0.12, 0.25, 0.0 };
    for (int v = 0; v < 6; ++v)
        for (const double bias : { -0.8, 0.0, 0.5 })
            for (const double s12 : { 0.0, 0.4, 1.0 })
            {
                const double expected = std::clamp (bias * (1.0 + factors[v] * s12) + (v == 4 ? 0.18 * s12 : 0.0), -1.0, 1.0);
                EXPECT_NEAR (CircuitVoices::wideBias (v, bias, s12), expected, 1e-15) << v << " " << bias << " " << s12;
            }
}

// The wide-range model's first output sample from a fresh slot, worked out
// from the sheet alone: at 12 dB and more it is x + (F0(x) - x) * D plus, for
// Silk Triode and Oxide Tape, the even product term c * D * x * x (the slot
// starts with its history at x, and the DC blockers pass their first sample).
TEST (VoiceSheet, WideRangeResidualAndEvenTerms)
{
    const double evenTerm[] { 0.04, 0.0, 0.1, 0.0, 0.0, 0.0 };
    for (int voice = 0; voice < 6; ++voice)
        for (const double driveDb : { 12.0, 24.0, 36.0 })
            for (const double x : { -0.6, 0.37 })
            {
                const double bias = 0.3;
                const double s12 = voicesheet::smoothstep ((driveDb - 12.0) / 24.0);
                const double K = CircuitVoices::wideProfileCurvature (voice, driveDb);
                const double D = CircuitVoices::wideProfileDepth (voice, driveDb);
                const double b = CircuitVoices::wideBias (voice, bias, s12);
                // Iron Xfmr conditions its input with the low-frequency boost even
                // on the first sample (its lowpass starts at x): blend 0.1 (drive - 1)
                // up to 0.28, pulled towards 0.36 by the wide model.
                const double ironBlend = std::min (0.28, 0.1 * (std::pow (10.0, driveDb / 20.0) - 1.0));
                const double u = voice == 3 ? x * (1.0 + ironBlend + (0.36 - ironBlend) * s12) : x;
                const double expected = x + (voicesheet::f0 (voice, u, std::clamp (K, 0.24, 18.0), b) - x) * D + evenTerm[voice] * D * u * u;

                AdaaWaveshapers shaper;
                shaper.prepare (48000.0);
                const double y = shaper.processSample (0, 0, voice, x, std::pow (10.0, driveDb / 20.0), driveDb, SoundModel::wideRange, bias);
                EXPECT_NEAR (y, expected, 1e-12) << "voice " << voice << " at " << driveDb << " dB, x " << x;
            }
}
