#include "dsp/ChebyshevSynthesizer.h"

#include "dsp/DspMath.h"
#include "dsp/ScalarOps.h"

#include <cmath>

namespace tesk::dsp
{
double ChebyshevSynthesizer::evenAdaa2 (double a, double b, double c) noexcept { return harmonics::evenOddAdaa2 (a, b, c).even; }
double ChebyshevSynthesizer::oddAdaa2 (double a, double b, double c) noexcept { return harmonics::evenOddAdaa2 (a, b, c).odd; }

void ChebyshevSynthesizer::prepare (double sampleRate) noexcept
{
    const double fs = std::max (sampleRate, 8000.0);
    lanes.dcPole = std::exp (-2.0 * kPi * 5.0 / fs);
    lanes.smoothingCoeff = onePoleCoeff (0.006, fs);
    lanes.estimateCoeff = onePoleCoeff (0.025, fs);
    reset();
}

void ChebyshevSynthesizer::reset() noexcept
{
    const double dcPole = lanes.dcPole, smoothingCoeff = lanes.smoothingCoeff, estimateCoeff = lanes.estimateCoeff;
    lanes = HarmonicLanes {};
    lanes.dcPole = dcPole;
    lanes.smoothingCoeff = smoothingCoeff;
    lanes.estimateCoeff = estimateCoeff;
}

double ChebyshevSynthesizer::processLane (std::size_t i, double x, double evenAmount, double oddAmount) noexcept
{
    auto& l = lanes;
    if (! std::isfinite (x))
        x = 0.0;
    evenAmount = std::clamp (evenAmount, 0.0, 1.0);
    oddAmount = std::clamp (oddAmount, 0.0, 1.0);

    if (! l.initialised[i])
    {
        // The first sample starts every smoother and estimate at its target.
        const double v = harmonics::limited<double, ScalarOps> (x);
        l.smoothedEven[i] = evenAmount;
        l.smoothedOdd[i] = oddAmount;
        l.lastLimited[i] = l.prevLimited[i] = v;
        l.lastInput[i] = l.prevInput[i] = x;
        const double reference = (x + x + x) / 3.0; // as the step aligns it
        l.crossPower1[i] = l.crossPower2[i] = harmonics::evenOddAdaa2 (v, v, v).odd * reference;
        l.refPower1[i] = l.refPower2[i] = reference * reference;
        l.initialised[i] = true;
    }

    return harmonics::step<double, ScalarOps> (l, x, evenAmount, oddAmount, l.lastLimited[i], l.prevLimited[i],
                                               l.lastInput[i], l.prevInput[i], l.lastEven[i], l.evenDcOut[i],
                                               l.smoothedEven[i], l.smoothedOdd[i], l.refPower1[i], l.refPower2[i],
                                               l.crossPower1[i], l.crossPower2[i]);
}

double ChebyshevSynthesizer::processSample (int channel, int band, double x, double evenAmount, double oddAmount) noexcept
{
    return processLane (channelBandSlot (channel, band), x, evenAmount, oddAmount);
}

void ChebyshevSynthesizer::processSlots (const std::array<double, 8>& x, double evenAmount, double oddAmount,
                                         std::uint8_t active, std::array<double, 8>& out, HarmonicKernel kernel) noexcept
{
    // A vector step costs about what four scalar ones do.
    bool ready = kernel != nullptr && countSlots (active) >= 4;
    for (std::size_t i = 0; i < x.size() && ready; ++i)
        ready = (active & (1u << i)) == 0 || (lanes.initialised[i] && std::isfinite (x[i]));

    if (ready)
    {
        kernel (lanes, x.data(), std::clamp (evenAmount, 0.0, 1.0), std::clamp (oddAmount, 0.0, 1.0), active, out.data());
        return;
    }

    for (std::size_t i = 0; i < x.size(); ++i)
        if ((active & (1u << i)) != 0)
            out[i] = processLane (i, x[i], evenAmount, oddAmount);
}

} // namespace tesk::dsp
