#include "dsp/engine/TruePeakLimiter.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{
namespace
{
constexpr int mask = TruePeakLimiter::ringSize - 1;
static_assert ((TruePeakLimiter::ringSize & mask) == 0, "the ring wraps by masking");

// Zeroth-order modified Bessel function of the first kind, for the Kaiser window.
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace

void TruePeakLimiter::prepare (double sampleRate) noexcept
{
    // The interpolator: a Kaiser-windowed sinc per point, each point's taps
    // summing to one so a constant reads as itself. With 48 taps and beta
    // 5.65 it is flat within 0.01 dB to 0.46 of the sample rate (20 kHz at
    // 44.1 kHz) and rejects the images from 0.54 on by 60 dB; 16 points per
    // interval miss a peak at 0.46 of the rate by at most 0.04 dB.
    constexpr double beta = 5.65;
    kernelAbsSum = 1.0;
    for (auto& row : pointsByTap)
        row[0] = 0.0f; // point 0 is the sample itself
    for (int point = 1; point < points; ++point)
    {
        const double tau = (double) point / points;
        std::array<double, taps> kernel;
        double sum = 0.0;
        for (int tap = 0; tap < taps; ++tap)
        {
            const double t = (double) (tap - halfTaps + 1) - tau; // from the interpolated point to this tap
            const double u = t / halfTaps;
            const double kaiser = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - u * u))) / besselI0 (beta);
            const double sinc = std::sin (kPi * t) / (kPi * t);
            kernel[(std::size_t) tap] = sinc * kaiser;
            sum += sinc * kaiser;
        }
        double absSum = 0.0;
        for (int tap = 0; tap < taps; ++tap)
        {
            const double c = kernel[(std::size_t) tap] / sum;
            absSum += std::abs (c);
            pointsByTap[(std::size_t) tap][(std::size_t) point] = (float) c;
        }
        kernelAbsSum = std::max (kernelAbsSum, absSum);
    }
    for (int tap = 0; tap < taps; ++tap)
        for (int q = 1; q < 4; ++q)
            quartersByTap[(std::size_t) tap][(std::size_t) q] = pointsByTap[(std::size_t) tap][(std::size_t) (4 * q)];

    // A BS.1770-4 meter's 4x interpolator: a 49-tap Hann-windowed sinc at
    // four times the rate, not normalised; its point q of an interval sums
    // taps q, q + 4, ... over the samples from 6 after the interval's start back.
    for (int q = 1; q < meterPoints; ++q)
        for (int k = 0; k < meterTaps; ++k)
        {
            const int j = q + 4 * k;
            const double m = (double) (j - 24) / 4.0;
            const double hann = 0.5 * (1.0 - std::cos (2.0 * kPi * j / 48.0));
            meterKernel[(std::size_t) q][(std::size_t) k] = hann * std::sin (kPi * m) / (kPi * m);
        }
    for (int q = 1; q < meterPoints; ++q)
    {
        double absSum = 0.0;
        for (const double c : meterKernel[(std::size_t) q])
            absSum += std::abs (c);
        kernelAbsSum = std::max (kernelAbsSum, absSum);
    }

    // The gain falls over 1.5 ms before an over and comes back with a 60 ms
    // time constant: fast enough to stay a safety stage, slow enough that it
    // does not ripple with the waveform.
    lookAhead = std::clamp ((int) std::lround (0.0015 * sampleRate), 1, maxLookAhead);
    window = lookAhead + 2 * guard;
    latency = halfTaps + lookAhead - 1 + guard;
    releaseCoeff = onePoleCoeff (0.060, sampleRate);
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    for (auto& ring : input)
        ring.fill (0.0);
    need.fill (1.0);
    held.fill (1.0);
    write = 0;
    released = previousIntervalNeed = lastGain = 1.0;
    heldSum = (double) lookAhead;
    quietFor = restingFor = ringSize;
}

double TruePeakLimiter::intervalPeak (int channels, double ceiling) const noexcept
{
    // The interval from sample c = write - halfTaps to c + 1, read from the
    // 2 halfTaps samples around it.
    const int first = write - taps + 1;
    double peak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        std::array<float, taps> x;
        for (int tap = 0; tap < taps; ++tap)
            x[(std::size_t) tap] = (float) input[(std::size_t) ch][(std::size_t) ((first + tap) & mask)];

        // x[halfTaps - 1] is the interval's start: the meter reads from 6 samples after it back.
        double loudest = std::max (std::abs (x[(std::size_t) halfTaps - 1]), std::abs (x[(std::size_t) halfTaps]));
        for (int point = 1; point < meterPoints; ++point)
        {
            const auto& k = meterKernel[(std::size_t) point];
            double y = 0.0;
            for (int tap = 0; tap < meterTaps; ++tap)
                y += k[(std::size_t) tap] * x[(std::size_t) (halfTaps - 1 + 6 - tap)];
            loudest = std::max (loudest, std::abs (y));
        }

        // First the quarter points, 4, 8 and 12. For content below 0.46 of the
        // rate the waveform's curvature is bounded (Bernstein's inequality),
        // so its peak is at most 0.6 dB above the nearest quarter point: only
        // when they come within 1 dB of the ceiling are all 16 points read.
        std::array<float, 4> quarter {};
        for (int tap = 0; tap < taps; ++tap)
            for (int q = 1; q < 4; ++q)
                quarter[(std::size_t) q] += quartersByTap[(std::size_t) tap][(std::size_t) q] * x[(std::size_t) tap];
        for (int q = 1; q < 4; ++q)
            loudest = std::max (loudest, (double) std::abs (quarter[(std::size_t) q]));
        if (loudest >= ceiling * 0.8912509381337456) // -1 dB
        {
            // y[point] = sum over taps of kernel[point][tap] x[tap], all points together.
            alignas (64) std::array<float, points> y {};
            for (int tap = 0; tap < taps; ++tap)
            {
                const float xt = x[(std::size_t) tap];
                const auto& k = pointsByTap[(std::size_t) tap];
                for (int point = 0; point < points; ++point)
                    y[(std::size_t) point] += k[(std::size_t) point] * xt;
            }
            for (int point = 1; point < points; ++point)
                loudest = std::max (loudest, (double) std::abs (y[(std::size_t) point]));
        }
        peak = std::max (peak, loudest);
    }
    return peak;
}

void TruePeakLimiter::process (std::array<double, maxChannels>& frame, int channels, double ceiling, bool limit) noexcept
{
    channels = std::clamp (channels, 1, maxChannels);
    write = (write + 1) & mask;
    for (int ch = 0; ch < channels; ++ch)
        input[(std::size_t) ch][(std::size_t) write] = frame[(std::size_t) ch];

    // What the interval starting halfTaps samples ago needs. No interpolated
    // point can exceed the largest sample it reads times the kernel's
    // absolute sum, so most of the time there is nothing to compute.
    double intervalNeed = 1.0;
    if (limit)
    {
        double largest = 0.0;
        for (int ch = 0; ch < channels; ++ch)
            for (int back = 0; back < taps; ++back)
                largest = std::max (largest, std::abs (input[(std::size_t) ch][(std::size_t) ((write - back) & mask)]));
        if (largest * kernelAbsSum > ceiling)
        {
            const double peak = intervalPeak (channels, ceiling);
            if (peak > ceiling)
                intervalNeed = ceiling / peak;
        }
    }

    // A sample needs what both intervals it bounds need.
    const int c = (write - halfTaps) & mask;
    need[(std::size_t) c] = std::min (previousIntervalNeed, intervalNeed);
    previousIntervalNeed = intervalNeed;
    quietFor = need[(std::size_t) c] < 1.0 ? 0 : std::min (quietFor + 1, ringSize);

    // The lowest need over the look-ahead and guard, released slowly...
    double lowest = 1.0;
    if (quietFor < window)
        for (int back = 0; back < window; ++back)
            lowest = std::min (lowest, need[(std::size_t) ((c - back) & mask)]);
    released = std::min (lowest, released + (1.0 - released) * releaseCoeff);
    if (released > 1.0 - 1e-12)
        released = 1.0;

    // ...then averaged over the look-ahead: the gain reaches each need, and
    // holds it over the guard around it, before the sample is heard.
    const double leaving = held[(std::size_t) ((c - lookAhead) & mask)];
    held[(std::size_t) c] = released;
    heldSum += released - leaving;
    restingFor = released == 1.0 ? std::min (restingFor + 1, ringSize) : 0;
    if (restingFor >= lookAhead)
        heldSum = (double) lookAhead; // exact again once everything in the average is 1

    lastGain = std::min (1.0, heldSum / lookAhead);
    const int out = (write - latency) & mask;
    for (int ch = 0; ch < channels; ++ch)
        frame[(std::size_t) ch] = input[(std::size_t) ch][(std::size_t) out] * lastGain;
}

} // namespace tesk::dsp
