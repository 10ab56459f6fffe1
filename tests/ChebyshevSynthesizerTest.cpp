/*
 * Compares the synthesizer's closed-form even and odd ADAA2 shaping with plain polynomials and
 * long double divided differences, then runs whole signals through processSample. The last two
 * arguments of processSample are the even and odd amounts, so a test can switch either part off
 * with 0.0. State carries over from sample to sample, so a test that calls processSample makes its
 * own synthesizer and prepares it first. The polynomials are written out again here to keep the
 * reference independent of the tested code.
 */
#include "SignalMeasures.h"
#include "dsp/ChebyshevSynthesizer.h"

#include <gtest/gtest.h>

#include <cmath>

using tesk::dsp::ChebyshevSynthesizer;

namespace
{
double evenPolynomial (double v) { return 0.385 * v * v + 0.22 * std::pow (v, 4); }
double oddPolynomial (double v) { return 0.68 * std::pow (v, 3) + 0.18 * std::pow (v, 5); }

// ADAA2 from its definition: twice the second divided difference of the
// second antiderivative, evaluated in long double.
long double dividedDifferenceAdaa2 (bool even, long double a, long double b, long double c)
{
    // Integrating twice turns v^2 into v^4 / 12, v^4 into v^6 / 30, v^3 into v^5 / 20 and v^5 into
    // v^7 / 42.
    const auto f2 = [even] (long double v)
    {
        return even ? 0.385L * std::pow (v, 4) / 12.0L + 0.22L * std::pow (v, 6) / 30.0L
                    : 0.68L * std::pow (v, 5) / 20.0L + 0.18L * std::pow (v, 7) / 42.0L;
    };
    // The three points must be pairwise different, or one of the divisions is 0 / 0. Long double
    // keeps enough digits through the cancelling subtractions.
    const long double ab = (f2 (a) - f2 (b)) / (a - b);
    const long double bc = (f2 (b) - f2 (c)) / (b - c);
    return 2.0L * (ab - bc) / (a - c);
}
} // namespace

TEST (ChebyshevSynthesizer, ClosedFormsMatchThePolynomials)
{
    // With three equal inputs the divided difference collapses to the polynomial itself, which
    // covers the case the reference above can't evaluate.
    for (const double v : { -2.0, -0.7, 0.0, 0.013, 0.5, 1.9 })
    {
        EXPECT_NEAR (ChebyshevSynthesizer::evenAdaa2 (v, v, v), evenPolynomial (v), 1e-14 * std::max (1.0, evenPolynomial (v)));
        EXPECT_NEAR (ChebyshevSynthesizer::oddAdaa2 (v, v, v), oddPolynomial (v), 1e-14 * std::max (1.0, std::abs (oddPolynomial (v))));
    }

    struct Triple { double a, b, c; };
    for (const auto& t : { Triple { 0.1, 0.4, -0.3 }, Triple { 1.5, 1.2, 0.9 }, Triple { -1.9, 0.0, 1.7 } })
    {
        EXPECT_NEAR (ChebyshevSynthesizer::evenAdaa2 (t.a, t.b, t.c), (double) dividedDifferenceAdaa2 (true, t.a, t.b, t.c), 1e-12);
        EXPECT_NEAR (ChebyshevSynthesizer::oddAdaa2 (t.a, t.b, t.c), (double) dividedDifferenceAdaa2 (false, t.a, t.b, t.c), 1e-12);
    }
}

TEST (ChebyshevSynthesizer, ZeroAmountsAddNothing)
{
    ChebyshevSynthesizer synth;
    synth.prepare (48000.0);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (synth.processSample (1, 3, 0.9 * std::sin (0.03 * i), 0.0, 0.0), 0.0);
}

TEST (ChebyshevSynthesizer, OddAddsOvertonesButNoFundamental)
{
    // 200 Hz at 48 kHz: 240 samples per period.
    constexpr double fs = 48000.0, f = 200.0, amplitude = 0.5;
    constexpr int period = 240;
    ChebyshevSynthesizer synth;
    synth.prepare (fs);

    std::vector<double> x, y;
    for (int i = 0; i < 48000; ++i)
    {
        const double in = amplitude * std::sin (2.0 * M_PI * f * i / fs);
        x.push_back (in);
        y.push_back (synth.processSample (0, 0, in, 0.0, 1.0));
    }

    // One second in: both 25 ms estimator stages have settled. Measure the last
    // 100 periods against the reference the estimator uses (the input aligned
    // with ADAA2's one-sample delay).
    const std::size_t start = x.size() - 100 * period;
    double cross = 0.0, refPower = 0.0, outPower = 0.0;
    std::vector<double> tail;
    for (std::size_t i = start; i < x.size(); ++i)
    {
        // ADAA2 of a straight line is the mean of its three points, so this is how the fundamental
        // itself would come through.
        const double reference = (x[i] + x[i - 1] + x[i - 2]) / 3.0;
        cross += y[i] * reference;
        refPower += reference * reference;
        outPower += y[i] * y[i];
        tail.push_back (y[i]);
    }
    // Dividing by both powers makes this a correlation between 0 and 1, whatever the output level.
    EXPECT_LT (std::abs (cross) / std::sqrt (refPower * outPower), 1e-3) << "correlation with the input";

    // The 3rd and 5th harmonics of the odd polynomial on the soft-limited sine.
    std::vector<double> curve;
    for (int i = 0; i < 100 * period; ++i)
    {
        const double in = amplitude * std::sin (2.0 * M_PI * f * i / fs);
        curve.push_back (oddPolynomial (in / std::sqrt (0.25 * in * in + 1.0)));
    }
    for (const int h : { 3, 5 })
    {
        const double expected = tesk::test::toneAmplitude (curve, h * f / fs);
        EXPECT_NEAR (tesk::test::toneAmplitude (tail, h * f / fs), expected, 0.02 * expected) << "harmonic " << h;
        // The tolerance above scales with the expected amplitude, so a vanishing harmonic would
        // prove nothing.
        EXPECT_GT (expected, 1e-4);
    }
}

TEST (ChebyshevSynthesizer, ConstantInputLeavesNothingBehind)
{
    ChebyshevSynthesizer synth;
    synth.prepare (48000.0);
    double y = 1.0;
    for (int i = 0; i < 96000; ++i)
        y = synth.processSample (0, 0, 0.6, 1.0, 1.0);
    EXPECT_NEAR (y, 0.0, 1e-9);
}

TEST (ChebyshevSynthesizer, HugeInputIsLimitedBeforeShaping)
{
    ChebyshevSynthesizer synth;
    synth.prepare (48000.0);
    // First sample: no DC-blocker history yet, so the even output is the polynomial itself.
    const double y = synth.processSample (0, 0, 1000.0, 1.0, 0.0);
    // The limiter approaches 2 but stays below it: 1000 gives about 1.999996. The match also
    // requires that the first call doesn't average in zeros as earlier inputs.
    const double limited = 1000.0 / std::sqrt (0.25 * 1000.0 * 1000.0 + 1.0);
    EXPECT_NEAR (y, evenPolynomial (limited), 1e-12);
    EXPECT_LT (y, evenPolynomial (2.0));
}
