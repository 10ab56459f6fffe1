// What a user hears is measured against the exact mathematics: the shaper's
// ADAA2 averages by quadrature and the drive's powers and logs in long double
// (the engine's exact mode). The shipped paths, the scalar one with the C
// library's curves and the vector kernels of each instruction set, stay
// within 1e-7 of the output's peak (-140 dB, below 24-bit resolution) of it.
// CTest runs each set as its own entry; a set this CPU cannot run is
// reported as skipped, and every engine case proves that its averages went
// through the set's kernels.

#include "EngineRunner.h"

#include "dsp/Adaa2Batch.h"
#include "dsp/ExactAdaa2.h"
#include "dsp/ChebyshevSynthesizer.h"
#include "dsp/CurveKernels.h"
#include "../tools/audio/DemoSignal.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace
{
using tesk::dsp::CurveBase;
using tesk::dsp::InstructionSet;
using tesk::state::SoundModel;
using tesk::test::Stereo;

constexpr double kRate = 48000.0;

// The largest deviation of `candidate` from `exact` as a fraction of the
// exact output's peak.
double deviation (const Stereo& exact, const Stereo& candidate)
{
    const double peak = std::max (tesk::test::peak (exact.left, 0, exact.size()), tesk::test::peak (exact.right, 0, exact.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < exact.size(); ++i)
        worst = std::max ({ worst, std::abs (exact.left[i] - candidate.left[i]), std::abs (exact.right[i] - candidate.right[i]) });
    return worst / std::max (peak, 1e-300);
}

constexpr double kAllowed = 1e-7; // of the peak: -140 dB
// One ADAA2 average far past full scale (|x| 14 to 16) against the exact
// one, times x^2: F2 grows like x^2 and the divided difference carries its rounding.
constexpr double kFarAverageAllowance = 4e-9;

Stereo demoExcerpt (std::size_t n)
{
    static const auto demo = tesk::tools::makeDemoSignal (kRate);
    Stereo s (n);
    const int from = (int) kRate; // one second in: drums, bass and chord together
    for (std::size_t i = 0; i < n; ++i)
    {
        s.left[i] = demo.getSample (0, from + (int) i);
        s.right[i] = demo.getSample (1, from + (int) i);
    }
    return s;
}

// A logarithmic sweep from 20 Hz to 20 kHz at -3 dBFS, the right channel a
// quarter turn behind so M/S has a side signal.
Stereo sweep (std::size_t n)
{
    Stereo s (n);
    const double k = std::log (1000.0);
    const double seconds = (double) n / kRate;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / kRate;
        const double phase = 2.0 * M_PI * 20.0 * seconds / k * (std::exp (k * t / seconds) - 1.0);
        s.left[i] = 0.707 * std::sin (phase);
        s.right[i] = 0.707 * std::sin (phase - 0.5 * M_PI);
    }
    return s;
}

struct Case
{
    int voice;
    SoundModel model;
    double driveDb, biasPct;
    bool multiband, midSide;
    int oversampling, phase;
};

struct Rendered
{
    Stereo output;
    std::uint64_t kernelAverages;
    bool ownKernels; // the kernels in use were the set's own
};

using Change = std::function<void (tesk::state::ParameterSnapshot&, std::size_t)>;

// `set` null: the exact mode.
Rendered render (const Case& c, std::optional<InstructionSet> set, const Stereo& input, const Change& change = {})
{
    tesk::dsp::SaturationEngine engine;
    if (set)
        engine.setInstructionSet (*set);
    else
        engine.setExactMaths (true);
    engine.prepare (kRate, 2, 512);
    auto settings = tesk::test::plainSettings();
    settings.circuitVoice = c.voice;
    settings.soundModel = c.model;
    settings.driveDb = c.driveDb;
    settings.biasAsymmetry = c.biasPct;
    settings.multibandEnabled = c.multiband;
    settings.stereoMode = c.midSide ? 3 : 0;
    settings.oversamplingIndex = c.oversampling;
    settings.phaseMode = c.phase;
    engine.setParameters (settings);
    auto output = tesk::test::runEngine (engine, input, 2, 512, [&] (std::size_t start) {
        if (change)
        {
            change (settings, start);
            engine.setParameters (settings);
        }
    });
    return { std::move (output), engine.kernelAverageCount(), set && engine.usesKernelsOf (*set) };
}

// How far `set` is from the exact maths on one case, as a fraction of the
// peak, with proof that its kernels ran.
double deviationFromExact (const Case& c, InstructionSet set, const Stereo& input, const Change& change = {})
{
    const auto exact = render (c, std::nullopt, input, change);
    EXPECT_EQ (exact.kernelAverages, 0u) << "the exact mode uses no kernel";
    const auto candidate = render (c, set, input, change);
    EXPECT_GT (candidate.kernelAverages, 0u) << "the kernels did not run";
    EXPECT_TRUE (candidate.ownKernels) << "the engine ran another set's kernels";
    if (set != InstructionSet::reference)
    {
        EXPECT_NE (tesk::dsp::curveKernel (set), tesk::dsp::curveKernel (InstructionSet::reference)) << "the build has vector kernels for the set";
    }
    return deviation (exact.output, candidate.output);
}

std::string setName (InstructionSet set)
{
    switch (set)
    {
        case InstructionSet::reference: return "reference";
        case InstructionSet::sse2:      return "sse2";
        case InstructionSet::avx2:      return "avx2";
        case InstructionSet::avx512:    return "avx512";
    }
    return "unknown";
}

class SetTest : public ::testing::TestWithParam<InstructionSet>
{
protected:
    void SetUp() override
    {
        if (! tesk::dsp::canRun (GetParam()))
            GTEST_SKIP() << "this CPU cannot run " << tesk::dsp::instructionSetName (GetParam());
        std::cout << "exercising " << tesk::dsp::instructionSetName (GetParam()) << std::endl;
    }
    InstructionSet set() const { return GetParam(); }
};

class EngineAccuracy : public SetTest
{
};

class VectorKernels : public SetTest
{
};

std::string describe (const Case& c)
{
    return "voice " + std::to_string (c.voice) + (c.model == SoundModel::wideRange ? " wide" : " legacy") + " drive "
         + std::to_string (c.driveDb) + " bias " + std::to_string (c.biasPct) + (c.multiband ? " MB" : "")
         + (c.midSide ? " MS" : "") + " os " + std::to_string (c.oversampling) + " phase " + std::to_string (c.phase);
}
} // namespace

// Every voice, both models and every Drive step; bias, multiband, M/S,
// oversampling and phase rotate through the cases so each value of each
// meets many of the others.
TEST_P (EngineAccuracy, StaysWithinTheExactMathsAcrossSettings)
{
    const auto demo = demoExcerpt (1536);
    const auto swept = sweep (1536);
    int index = 0;
    double worst = 0.0;
    std::string worstCase;
    for (int voice = 0; voice < 6; ++voice)
        for (const auto model : { SoundModel::legacy, SoundModel::wideRange })
            for (const double driveDb : { 0.0, 3.0, 6.0, 12.0, 24.0, 36.0 })
            {
                const Case c { voice, model, driveDb, index % 2 == 0 ? 50.0 : -50.0, (index / 2) % 2 == 0, (index / 4) % 2 == 0,
                               index % 5, (index / 5) % 2 };
                const auto& input = index % 3 == 0 ? swept : demo;
                const double d = deviationFromExact (c, set(), input);
                EXPECT_LT (d, kAllowed) << describe (c);
                if (d > worst)
                {
                    worst = d;
                    worstCase = describe (c);
                }
                ++index;
            }
    std::cout << "worst: " << worst << " of the peak (" << 20.0 * std::log10 (worst) << " dB) at " << worstCase << std::endl;
}

// Multiband and M/S at every oversampling setting, both phase modes.
TEST_P (EngineAccuracy, EveryOversamplingSettingStaysWithinTheExactMaths)
{
    const auto input = demoExcerpt (1024);
    for (int oversampling = 0; oversampling <= 4; ++oversampling)
        for (const int phase : { 0, 1 })
        {
            const Case c { (oversampling + phase) % 6, SoundModel::wideRange, 24.0, 50.0, true, true, oversampling, phase };
            EXPECT_LT (deviationFromExact (c, set(), input), kAllowed) << describe (c);
        }
}

// Voice and model switches crossfade two shapings, so one sample carries
// requests of two voices; a moving Drive crosses the model's 6 and 12 dB marks,
// with DYNAMICS and CREST SCULPT on and off; MULTIBAND goes off and on, so
// slots rest and resume while others run.
TEST_P (EngineAccuracy, CrossfadesAndMovingDriveStayWithinTheExactMaths)
{
    const auto input = demoExcerpt (12288);
    const Case c { 0, SoundModel::wideRange, 8.0, -50.0, true, true, 2, 1 };
    const auto change = [] (tesk::state::ParameterSnapshot& s, std::size_t start) {
        s.circuitVoice = (int) (start / 1024) % 6;
        s.soundModel = (start / 2048) % 2 == 0 ? SoundModel::wideRange : SoundModel::legacy;
        s.driveDb = 4.0 + (double) (start % 4096) / 256.0;
        s.transientDriveDb = 6.0;
        s.sustainDriveDb = -3.0;
        s.dynamicsBiasPct = 40.0;
        s.crestTargetDb = (start / 512) % 2 == 0 ? -4.0 : 0.0;
        s.multibandEnabled = (start / 4096) % 2 == 1;
    };
    EXPECT_LT (deviationFromExact (c, set(), input, change), kAllowed);
}

// Requests of every kind come within 1e-10 (times x^2 where |x| > 1) of the
// exact average, -200 dB at full scale: inputs
// exactly equal, close together (the Taylor series), one close pair in a
// wide spread, spread evenly, and wide, at curvatures from gentle to the
// wide-range model's steepest.
TEST_P (EngineAccuracy, BatchAveragesAreExactForEveryKindOfRequest)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> centre (-3.0, 3.0);
    tesk::dsp::Adaa2Batch batch;
    std::vector<tesk::dsp::AdaaWaveshapers::Adaa2Request> requests;
    const double gaps[][2] { { 0.0, 0.0 },    { 3e-4, -2e-4 },  { 1e-18, 1e-18 }, { 0.02, 1e-6 },  { 0.05, -0.03 },
                             { 0.4, 0.9 },    { 2e-5, 1.2e-3 }, { -2e-5, 1e-3 },  { 4e-3, 1e-2 },  { 0.02, 0.05 },
                             { 0.06, -0.1 },  { 1e-3, 1e-3 + 1e-9 },
                             // over the curvature: lopsided spreads just inside and outside the Taylor series
                             { 0.017, 2e-4 }, { -0.012, 0.009 }, { 0.025, 0.001 } };
    constexpr int numGaps = (int) std::size (gaps);
    constexpr int numAbsoluteGaps = numGaps - 3;
    for (int i = 0; i < tesk::dsp::Adaa2Batch::capacity; ++i)
    {
        const double a = centre (random);
        const auto& gap = gaps[i % numGaps];
        const double curvature = i % 3 == 0 ? 18.0 : 0.3 + 0.05 * (i % 40);
        const double unit = i % numGaps < numAbsoluteGaps ? 1.0 : 1.0 / curvature;
        requests.push_back ({ a, a + gap[0] * unit, a + gap[1] * unit, curvature, (i % 7 - 3) / 3.0, i % 6 });
        ASSERT_EQ (batch.add (requests.back()), i);
    }
    EXPECT_EQ (batch.add (requests.front()), -1) << "a full batch refuses";

    batch.evaluate (tesk::dsp::curveKernel (set()), tesk::dsp::taylorKernel (set()), tesk::dsp::shapeKernel (set()));
    EXPECT_GT (batch.kernelAverages(), 0u);
    EXPECT_GT (batch.referenceAverages(), 0u) << "close pairs in a wide spread go one at a time";
    double worst = 0.0;
    for (std::size_t i = 0; i < requests.size(); ++i)
    {
        const auto& r = requests[i];
        const double exact = (double) tesk::dsp::ExactAdaa2::average (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
        // F2 grows like x^2, and the divided difference carries its rounding.
        const double allowed = 1e-10 * std::max (1.0, r.x0 * r.x0);
        worst = std::max (worst, std::abs (batch.result ((int) i) - exact) / allowed);
        ASSERT_NEAR (batch.result ((int) i), exact, allowed) << "request " << i;
    }
    std::cout << "worst average: " << worst << " of its allowance from the exact" << std::endl;
}

// Hot input drives the shaper far past full scale (INPUT +24 dB on a
// -3 dBFS sweep reaches |x| near 16 at the curve), where the divided
// difference of F2 loses most to rounding; bias at 0 and at both ends.
TEST_P (EngineAccuracy, HotInputAndFullBiasStayWithinTheExactMaths)
{
    const auto swept = sweep (768);
    int index = 0;
    double worst = 0.0;
    std::string worstCase;
    for (int voice = 0; voice < 6; ++voice)
        for (const double biasPct : { 0.0, 100.0, -100.0 })
            for (const double inputGainDb : { 12.0, 24.0 })
            {
                const Case c { voice, index % 2 == 0 ? SoundModel::wideRange : SoundModel::legacy, index % 3 == 0 ? 36.0 : 6.0,
                               biasPct, false, index % 4 == 0, index % 5, (index / 5) % 2 };
                const auto change = [inputGainDb] (tesk::state::ParameterSnapshot& s, std::size_t) { s.inputGainDb = inputGainDb; };
                const double d = deviationFromExact (c, set(), swept, change);
                EXPECT_LT (d, kAllowed) << describe (c) << " input +" << inputGainDb << " dB";
                if (d > worst)
                {
                    worst = d;
                    worstCase = describe (c) + " input +" + std::to_string (inputGainDb) + " dB";
                }
                ++index;
            }
    std::cout << "worst with hot input: " << worst << " of the peak (" << 20.0 * std::log10 (worst) << " dB) at " << worstCase << std::endl;
}

// One average far past full scale, where the error of the divided difference
// grows like x^2: every voice at |x| from 14 to 16 with curvatures up to the
// steepest, spreads from a billionth to one, random and at the worst place
// found (Silk Triode near x = -16, curvature 17-18, bias at an end, inputs
// about 1e-3 apart: 2.7e-9 x^2). The bound is the one the README states.
TEST_P (EngineAccuracy, BatchAveragesFarPastFullScale)
{
    std::mt19937 random (23);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    double worst = 0.0;
    std::string worstAt;
    for (int round = 0; round < 64; ++round)
    {
        tesk::dsp::Adaa2Batch batch;
        std::vector<tesk::dsp::AdaaWaveshapers::Adaa2Request> requests;
        for (int i = 0; i < tesk::dsp::Adaa2Batch::capacity; ++i)
        {
            const double sign = i % 2 == 0 ? -1.0 : 1.0;
            if (i == 0) // the worst two found by a long random search
                requests.push_back ({ -15.962439409790276, -15.962439409790276 - 0.0010553711401701804,
                                      -15.962439409790276 - 0.0011792251873661286, 17.884231834194317, 1.0, 0 });
            else if (i == 8)
                requests.push_back ({ 15.522460317741775, 15.522460317741775 - 0.00058776561886908496,
                                      15.522460317741775 + 0.00058776600741872187, 16.659477447644004, -1.0, 0 });
            else if (i % 8 == 0) // around them
            {
                const double a = sign * (15.5 + 0.5 * unit (random)), gap = 5e-4 + 7e-4 * unit (random);
                requests.push_back ({ a, a - gap, a + (i % 16 == 0 ? gap : -1.12 * gap), 16.5 + 1.5 * unit (random), -sign, 0 });
            }
            else
            {
                const double a = sign * (14.0 + 2.0 * unit (random));
                const double g1 = std::pow (10.0, -9.0 * unit (random));
                const double g2 = g1 * (1.0 + std::pow (10.0, -9.0 + 9.5 * unit (random)));
                requests.push_back ({ a, a + (i % 4 < 2 ? g1 : -g1), a + (i % 3 == 0 ? -g2 : g2), 0.3 + 17.7 * unit (random),
                                      (i % 7 - 3) / 3.0, (i + round) % 6 });
            }
            ASSERT_EQ (batch.add (requests.back()), i);
        }
        batch.evaluate (tesk::dsp::curveKernel (set()), tesk::dsp::taylorKernel (set()), tesk::dsp::shapeKernel (set()));
        for (std::size_t i = 0; i < requests.size(); ++i)
        {
            const auto& r = requests[i];
            const double exact = (double) tesk::dsp::ExactAdaa2::average (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
            const double ratio = std::abs (batch.result ((int) i) - exact) / (kFarAverageAllowance * r.x0 * r.x0);
            if (ratio > worst)
            {
                worst = ratio;
                worstAt = "voice " + std::to_string (r.voice) + " at x " + std::to_string (r.x0) + ", curvature " + std::to_string (r.curvature);
            }
            ASSERT_LE (ratio, 1.0) << "request " << i << " voice " << r.voice << " x " << r.x0 << " curvature " << r.curvature;
        }
    }
    std::cout << "worst average far past full scale: " << worst << " of its allowance (" << worstAt << ")" << std::endl;
}

// Each kernel against the C library over the range the shaper feeds it
// (|s x + b| up to 18 x 16 for the sine, a few hundred for the rest).
TEST_P (VectorKernels, AgreeWithTheCLibraryToRounding)
{
    std::mt19937 random (7);
    std::vector<double> points;
    for (const double limit : { 0.5, 3.0, 40.0, 300.0 })
        for (int i = 0; i < 250; ++i)
            points.push_back (std::uniform_real_distribution<double> (-limit, limit) (random));
    points.insert (points.end(), { 0.0, -0.0, 0.45, -0.45, std::nextafter (0.45, 0.0), 1e-12, -1e-300 });

    for (int base = 0; base < tesk::dsp::numCurveBases; ++base)
            for (int order = 0; order <= 2; ++order)
            {
                std::vector<double> out (points.size());
                tesk::dsp::curveKernel (set()) ((CurveBase) base, order, points.data(), out.data(), (int) points.size());
                for (std::size_t i = 0; i < points.size(); ++i)
                {
                    const double expected = tesk::dsp::evaluateCurve ((CurveBase) base, order, points[i]);
                    // Some units in the last place of the value or of its largest term
                    // (the closed forms subtract terms of order 1, v and v^2).
                    const double v = std::abs (points[i]);
                    const double scale = std::max ({ std::abs (expected), 1.0, order == 2 ? v * v : v });
                    ASSERT_LE (std::abs (out[i] - expected), 1e-14 * scale)
                        << "base " << base << " order " << order << " at " << points[i];
                }
            }
}

// The vector log the splitter's levels and the shaper's drives use, against
// the exact logarithm (long double): within one unit in the last place from
// the smallest normal number to the largest, near 1 too (where ln x is
// tiny), and within a few for subnormal numbers; zero, infinity, negative
// numbers and NaN as the library has them.
TEST_P (VectorKernels, LogIsWithinAnUlpOfTheExactLogarithm)
{
    std::mt19937 random (7);
    std::vector<double> points;
    for (const double decades : { 0.15, 1.0, 12.0, 300.0 })
        for (int i = 0; i < 400; ++i)
            points.push_back (std::pow (10.0, std::uniform_real_distribution<double> (-decades, decades) (random)));
    points.insert (points.end(), { 1.0, std::nextafter (1.0, 2.0), std::nextafter (1.0, 0.0), 1.4142135623730951,
                                   0.7071067811865476, 2.0, 0.5, 1e-12, std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::max() });
    const std::vector<double> outside { 0.0, -1.0, 1e-310, std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN() };
    points.insert (points.end(), outside.begin(), outside.end());

    std::vector<double> out (points.size());
    tesk::dsp::mathKernel (set()) (tesk::dsp::MathFunction::log, points.data(), out.data(), (int) points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const double x = points[i];
        if (std::isnan (x) || x < 0.0)
        {
            EXPECT_TRUE (std::isnan (out[i])) << x;
            continue;
        }
        const long double exact = std::log ((long double) x);
        if (x == 0.0 || std::isinf (x))
        {
            EXPECT_EQ (out[i], (double) exact) << x; // -inf and +inf
            continue;
        }
        const double ulp = std::nextafter (std::abs ((double) exact), HUGE_VAL) - std::abs ((double) exact);
        EXPECT_LE (std::abs ((long double) out[i] - exact), (x < 2.3e-308 ? 4.0L : 1.0L) * (long double) ulp) << "at " << x;
    }
}

// The vector exp the splitter's gains and the tanh curves use, against the
// exact exponential (long double): within two units in the last place over
// its whole range; beyond it huge or tiny as it should be (the vector
// library's exp there overflows a little early and flushes subnormals).
TEST_P (VectorKernels, ExpIsWithinTwoUlpOfTheExactExponential)
{
    std::mt19937 random (5);
    std::vector<double> points;
    for (const double limit : { 0.35, 5.0, 50.0, 708.0 })
        for (int i = 0; i < 400; ++i)
            points.push_back (std::uniform_real_distribution<double> (-limit, limit) (random));
    points.insert (points.end(), { 0.0, -0.0, 1e-300, 0.34657359027997264, -0.34657359027997264, 708.0, -708.0,
                                   std::log (2.0) * 1021.0, 4.8354, -1.3816 });
    const std::vector<double> outside { 709.5, -720.0, -745.5, 1e6, std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    points.insert (points.end(), outside.begin(), outside.end());

    std::vector<double> out (points.size());
    tesk::dsp::mathKernel (set()) (tesk::dsp::MathFunction::exp, points.data(), out.data(), (int) points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const double x = points[i];
        if (std::isnan (x))
        {
            EXPECT_TRUE (std::isnan (out[i]));
            continue;
        }
        const long double exact = std::exp ((long double) x);
        if (x > 708.0)
        {
            EXPECT_GE (out[i], std::exp (708.0)) << x;
            continue;
        }
        if (x < -708.0)
        {
            EXPECT_TRUE (out[i] >= 0.0 && out[i] <= std::exp (-708.0)) << x;
            continue;
        }
        const double ulp = std::nextafter ((double) exact, HUGE_VAL) - (double) exact;
        EXPECT_LE (std::abs ((long double) out[i] - exact), 2.0L * (long double) ulp) << "at " << x;
    }
}

// The harmonics are plain arithmetic and square roots, which vectors round
// as scalars do: several slots at once, a stretch at a time, equal one slot
// and one sample at a time bit for bit, and slots left out keep their state
// (the pattern changes within stretches; some have fewer than four slots).
TEST_P (VectorKernels, HarmonicSlotsAtOnceEqualOneAtATimeExactly)
{
    using Values = tesk::dsp::HarmonicLanes::Values;
    tesk::dsp::ChebyshevSynthesizer together, oneByOne;
    together.prepare (192000.0);
    oneByOne.prepare (192000.0);
    std::mt19937 random (5);
    std::uniform_real_distribution<double> level (-1.5, 1.5);
    const std::uint8_t patterns[] { 0x0F, 0xEE, 0xFF, 0xF0, 0x3C, 0x01, 0xEE, 0x11, 0x22, 0xFF };
    int n = 0, compared = 0;
    for (int block = 0; block < 300; ++block)
    {
        const int length = block % 5 == 4 ? 7 : 16;
        std::array<Values, 16> x {}, out {};
        std::array<double, 16> even {}, odd {};
        std::array<std::uint8_t, 16> active {};
        for (int k = 0; k < length; ++k, ++n)
        {
            const auto kk = (std::size_t) k;
            active[kk] = patterns[(std::size_t) (n / 37) % std::size (patterns)];
            even[kk] = 0.02 * (n % 7);
            odd[kk] = 0.03 * (n % 5);
            for (auto& v : x[kk])
                v = level (random);
        }
        together.processStretch (x.data(), even.data(), odd.data(), active.data(), length, out.data(),
                                 tesk::dsp::harmonicKernel (set()));
        for (int k = 0; k < length; ++k)
            for (int slot = 0; slot < 8; ++slot)
            {
                const auto kk = (std::size_t) k;
                if (((active[kk] >> slot) & 1) == 0)
                    continue;
                ASSERT_EQ (out[kk][(std::size_t) slot],
                           oneByOne.processSample (slot / 4, slot % 4, x[kk][(std::size_t) slot], even[kk], odd[kk]))
                    << "block " << block << " sample " << k << " slot " << slot;
                ++compared;
            }
    }
    EXPECT_GT (compared, 10000);
}

const auto nameOf = [] (const ::testing::TestParamInfo<InstructionSet>& param) { return setName (param.param); };

INSTANTIATE_TEST_SUITE_P (Sets, EngineAccuracy,
                          ::testing::Values (InstructionSet::reference, InstructionSet::sse2, InstructionSet::avx2,
                                             InstructionSet::avx512),
                          nameOf);

INSTANTIATE_TEST_SUITE_P (Sets, VectorKernels,
                          ::testing::Values (InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512), nameOf);
