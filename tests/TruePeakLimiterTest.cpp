#include "dsp/engine/KWeighting.h"
#include "dsp/engine/TruePeakLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

using tesk::dsp::KWeighting;
using tesk::dsp::TruePeakLimiter;

namespace
{
constexpr double twoPi = 6.283185307179586;

// The waveform's peak between the samples, read independently of the
// limiter: a 512-tap Kaiser-windowed sinc (its taps computed in long double)
// at 32 points per interval, around every interval where anything near the
// ceiling could be.
double referenceTruePeak (const std::vector<double>& x, double floor)
{
    constexpr int half = 256, points = 32;
    static const auto kernel = []
    {
        const auto i0 = [] (long double v)
        {
            long double sum = 1.0L, term = 1.0L;
            for (int k = 1; k < 60; ++k)
            {
                term *= (v / (2.0L * k)) * (v / (2.0L * k));
                sum += term;
            }
            return sum;
        };
        constexpr long double beta = 10.0L, pi = 3.14159265358979323846L;
        std::vector<std::vector<double>> taps (points, std::vector<double> (2 * half));
        for (int p = 1; p < points; ++p)
            for (int k = -half + 1; k <= half; ++k)
            {
                const long double t = (long double) k - (long double) p / points, u = t / half;
                const long double w = i0 (beta * std::sqrt (std::max (0.0L, 1.0L - u * u))) / i0 (beta);
                taps[(std::size_t) p][(std::size_t) (k + half - 1)] = (double) (w * std::sin (pi * t) / (pi * t));
            }
        return taps;
    }();

    double peak = 0.0;
    for (std::size_t n = 0; n + 1 < x.size(); ++n)
    {
        double near = 0.0;
        for (std::size_t k = n >= 8 ? n - 8 : 0; k < std::min (x.size(), n + 9); ++k)
            near = std::max (near, std::abs (x[k]));
        peak = std::max (peak, std::abs (x[n]));
        if (near < floor)
            continue;
        for (int p = 1; p < points; ++p)
        {
            double y = 0.0;
            for (int k = -half + 1; k <= half; ++k)
            {
                const long long index = (long long) n + k;
                if (index >= 0 && index < (long long) x.size())
                    y += x[(std::size_t) index] * kernel[(std::size_t) p][(std::size_t) (k + half - 1)];
            }
            peak = std::max (peak, std::abs (y));
        }
    }
    return peak;
}

std::vector<double> limit (const std::vector<double>& input, double rate, double ceiling)
{
    TruePeakLimiter limiter;
    limiter.prepare (rate);
    std::vector<double> out;
    for (std::size_t i = 0; i < input.size() + (std::size_t) limiter.latencySamples(); ++i)
    {
        const double x = i < input.size() ? input[i] : 0.0;
        std::array<double, 2> frame { x, -x };
        limiter.process (frame, 2, ceiling, true);
        if (i >= (std::size_t) limiter.latencySamples())
            out.push_back (frame[0]);
    }
    return out;
}
} // namespace

TEST (TruePeakLimiter, DelaysByItsLatencyAndLeavesWhatIsUnderTheCeilingAlone)
{
    // 1.5 ms of look-ahead, rounded to whole samples, and 27 more for the
    // interpolator's reach and the guard around each over.
    for (const auto& [rate, latency] : { std::pair { 44100.0, 93 }, std::pair { 48000.0, 99 }, std::pair { 96000.0, 171 } })
    {
        std::mt19937 random (7);
        std::uniform_real_distribution<double> noise (-0.4, 0.4);
        std::vector<double> input (4000);
        for (auto& x : input)
            x = noise (random);
        input[100] = 0.5; // a lone sample stands out

        for (const bool limiting : { true, false })
        {
            TruePeakLimiter limiter;
            limiter.prepare (rate);
            ASSERT_EQ (limiter.latencySamples(), latency) << rate;
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                std::array<double, 2> frame { input[i], 0.5 * input[i] };
                // Under a ceiling of 1 nothing needs limiting; with a ceiling
                // far under the signal but not asked to limit, it is only delayed.
                limiter.process (frame, 2, limiting ? 1.0 : 0.1, limiting);
                const double expected = i >= (std::size_t) latency ? input[i - (std::size_t) latency] : 0.0;
                ASSERT_EQ (frame[0], expected) << rate << " Hz, sample " << i;
                ASSERT_EQ (frame[1], 0.5 * expected) << rate << " Hz, sample " << i;
            }
        }
    }
}

TEST (TruePeakLimiter, HoldsTheCeilingBetweenTheSamples)
{
    constexpr double ceiling = 0.8912509381337456; // -1 dBFS
    const double allowed = ceiling * std::pow (10.0, 0.1 / 20.0);
    struct Case { const char* name; double rate; std::function<double (int)> signal; };
    const Case cases[] {
        // fs/4 at 45 degrees: every sample at 0.707 of a peak of 1.
        { "tone at fs/4", 48000.0, [] (int i) { return std::sin (0.25 * twoPi * i + 0.125 * twoPi); } },
        // A hard-clipped sine: flat tops whose band-limited version overshoots.
        { "clipped sine", 44100.0, [] (int i) { return std::clamp (1.4 * std::sin (twoPi * 997.0 * i / 44100.0), -0.89, 0.89); } },
        // Near the Nyquist frequency, where the samples miss the peak the most
        // (faded in and out over 2 ms: a tone there that starts or stops with
        // a jump rings further than any interpolator of finite length reads).
        { "19 kHz", 44100.0, [] (int i)
          { return std::min ({ 1.0, i / 88.0, (2399 - i) / 88.0 }) * 0.95 * std::sin (twoPi * 19000.0 * i / 44100.0 + 0.3); } },
        // A burst after silence: the look-ahead must be in place before the first over.
        { "burst", 96000.0, [] (int i) { return i < 1000 ? 0.0 : std::sin (0.25 * twoPi * i + 0.125 * twoPi); } },
    };
    for (const auto& c : cases)
    {
        std::vector<double> input (2400);
        for (int i = 0; i < (int) input.size(); ++i)
            input[(std::size_t) i] = c.signal (i);
        ASSERT_GT (referenceTruePeak (input, 0.5 * ceiling), allowed) << c.name << " goes over without the limiter";

        const auto out = limit (input, c.rate, ceiling);
        const double peak = referenceTruePeak (out, 0.5 * ceiling);
        EXPECT_LE (peak, allowed) << c.name;
        EXPECT_GE (peak, ceiling * std::pow (10.0, -0.5 / 20.0)) << c.name << ": held at the ceiling, not far under it";
    }
}

TEST (KWeighting, IsTheStandardsFilter)
{
    // ITU-R BS.1770-4's coefficients at 48 kHz (its tables 1 and 2).
    KWeighting k;
    k.prepare (48000.0);
    const auto& shelf = k.shelfCoefficients();
    const auto& highPass = k.highPassCoefficients();
    const double expected[] { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585,
                              1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    const double actual[] { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2, highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2 };
    for (std::size_t i = 0; i < std::size (expected); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-8) << i;

    // At every rate a full-scale 997 Hz sine in one channel reads -3.01 LKFS:
    // the filter's gain there is +0.691 dB, which the standard's -0.691 offsets.
    // (Made from the analogue prototype, the filter at other rates follows
    // the 48 kHz one within 0.02 dB there.) Above 5 kHz the head's shelf
    // gives about +4 dB.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& [frequency, gainDb, tolerance] : { std::tuple { 997.0, 0.691, 0.02 }, std::tuple { 10000.0, 4.0, 0.25 } })
        {
            k.prepare (rate);
            double in = 0.0, out = 0.0;
            const int settle = (int) rate, length = (int) rate;
            for (int i = 0; i < settle + length; ++i)
            {
                const double x = std::sin (twoPi * frequency * i / rate);
                const double y = k.process (x);
                if (i >= settle)
                    in += x * x, out += y * y;
            }
            EXPECT_NEAR (10.0 * std::log10 (out / in), gainDb, tolerance) << frequency << " Hz at " << rate;
        }
}
