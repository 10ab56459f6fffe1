#include "dsp/ChebyshevSynthesizer.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace tesk::dsp
{
namespace
{
// Complete homogeneous symmetric polynomials h0..h5 of (a, b, c): the second
// divided difference of v^(q+2) is h_q, so ADAA2 of v^q is 2 h_q / ((q+1)(q+2)).
std::array<double, 6> homogeneous (double a, double b, double c) noexcept
{
    const double e1 = a + b + c;
    const double e2 = a * b + b * c + c * a;
    const double e3 = a * b * c;
    std::array<double, 6> h {};
    h[0] = 1.0;
    h[1] = e1;
    h[2] = e1 * h[1] - e2;
    for (std::size_t q = 3; q < h.size(); ++q)
        h[q] = e1 * h[q - 1] - e2 * h[q - 2] + e3 * h[q - 3];
    return h;
}

double evenFromH (const std::array<double, 6>& h) noexcept { return 0.385 * h[2] / 6.0 + 0.22 * h[4] / 15.0; }
double oddFromH (const std::array<double, 6>& h) noexcept { return 0.68 * h[3] / 10.0 + 0.18 * h[5] / 21.0; }
} // namespace

double ChebyshevSynthesizer::evenAdaa2 (double a, double b, double c) noexcept { return evenFromH (homogeneous (a, b, c)); }
double ChebyshevSynthesizer::oddAdaa2 (double a, double b, double c) noexcept { return oddFromH (homogeneous (a, b, c)); }

void ChebyshevSynthesizer::prepare (double sampleRate) noexcept
{
    const double fs = std::max (sampleRate, 8000.0);
    dcPole = std::exp (-2.0 * kPi * 5.0 / fs);
    smoothingCoeff = onePoleCoeff (0.006, fs);
    estimateCoeff = onePoleCoeff (0.025, fs);
    reset();
}

void ChebyshevSynthesizer::reset() noexcept
{
    slots.fill (HarmonicSlot {});
}

double ChebyshevSynthesizer::processSample (int channel, int band, double x, double evenAmount, double oddAmount) noexcept
{
    auto& s = slots[channelBandSlot (channel, band)];
    if (! std::isfinite (x))
        x = 0.0;
    const double v = x / std::sqrt (0.25 * x * x + 1.0);
    evenAmount = std::clamp (evenAmount, 0.0, 1.0);
    oddAmount = std::clamp (oddAmount, 0.0, 1.0);

    if (! s.initialised)
    {
        s.smoothedEven = evenAmount;
        s.smoothedOdd = oddAmount;
        s.lastLimited = s.prevLimited = v;
        s.lastInput = s.prevInput = x;
    }
    else
    {
        s.smoothedEven += (evenAmount - s.smoothedEven) * smoothingCoeff;
        s.smoothedOdd += (oddAmount - s.smoothedOdd) * smoothingCoeff;
    }

    const auto h = homogeneous (v, s.lastLimited, s.prevLimited);
    const double even = evenFromH (h);
    const double odd = oddFromH (h);

    // The input aligned with ADAA2's one-sample delay, and a two-stage
    // least-squares estimate of how much of it the odd polynomial adds.
    const double reference = (x + s.lastInput + s.prevInput) / 3.0;
    const double cross = odd * reference;
    const double power = reference * reference;
    if (! s.initialised)
    {
        s.crossPower1 = s.crossPower2 = cross;
        s.refPower1 = s.refPower2 = power;
        s.initialised = true;
    }
    else
    {
        s.crossPower1 += (cross - s.crossPower1) * estimateCoeff;
        s.crossPower2 += (s.crossPower1 - s.crossPower2) * estimateCoeff;
        s.refPower1 += (power - s.refPower1) * estimateCoeff;
        s.refPower2 += (s.refPower1 - s.refPower2) * estimateCoeff;
    }
    const double beta = s.crossPower2 / std::max (s.refPower2, 1e-12);

    s.prevInput = s.lastInput;
    s.lastInput = x;
    s.prevLimited = s.lastLimited;
    s.lastLimited = v;

    const double y = dcPole * s.evenDcOut + even - s.lastEven;
    s.lastEven = even;
    s.evenDcOut = y;

    return s.smoothedEven * y + s.smoothedOdd * (odd - beta * reference);
}

} // namespace tesk::dsp
