/*
 * Adds even and odd harmonics to a bank of slots whose state lives side by side in one set of
 * lanes. prepare has to come before audio, since it derives the three coefficients that the steps
 * share. Single samples go straight to processLane, which starts a slot on its first sample and
 * then runs the scalar step. Stretches go either to a vector kernel working on the same lanes or
 * through processLane slot by slot, so a slot can change path between stretches and keep its
 * state.
 */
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
    // Pole of a 5 Hz one-pole filter: at 48 kHz it is exp(-0.000654), about 0.99935.
    lanes.dcPole = std::exp (-2.0 * kPi * 5.0 / fs);
    lanes.smoothingCoeff = onePoleCoeff (0.006, fs);
    lanes.estimateCoeff = onePoleCoeff (0.025, fs);
    reset();
}

void ChebyshevSynthesizer::reset() noexcept
{
    // The coefficients share a struct with the signal state, so they are carried across the wipe;
    // a coefficient added to the lanes must be saved here too, or reset would lose it.
    const double dcPole = lanes.dcPole, smoothingCoeff = lanes.smoothingCoeff, estimateCoeff = lanes.estimateCoeff;
    lanes = HarmonicLanes {};
    lanes.dcPole = dcPole;
    lanes.smoothingCoeff = smoothingCoeff;
    lanes.estimateCoeff = estimateCoeff;
}

double ChebyshevSynthesizer::processLane (std::size_t i, double x, double evenAmount, double oddAmount) noexcept
{
    auto& l = lanes;
    // A NaN or infinity would stay in the recursive state for good, so it enters as silence.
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
        // Both power pairs start as if this input had lasted forever, so the fundamental estimate
        // needs no time to settle.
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
    processStretch (&x, &evenAmount, &oddAmount, &active, 1, &out, kernel);
}

void ChebyshevSynthesizer::processStretch (const HarmonicLanes::Values* x, const double* evenAmount, const double* oddAmount,
                                           const std::uint8_t* active, int length, HarmonicLanes::Values* out,
                                           HarmonicKernel kernel) noexcept
{
    // The clamped amounts are held in arrays of maxStretch, so samples beyond that are left
    // unprocessed.
    length = std::clamp (length, 0, maxStretch);
    std::array<double, maxStretch> even {}, odd {};
    // A vector step costs about what four scalar ones do.
    bool ready = kernel != nullptr;
    for (int k = 0; k < length; ++k)
    {
        even[(std::size_t) k] = std::clamp (evenAmount[k], 0.0, 1.0);
        odd[(std::size_t) k] = std::clamp (oddAmount[k], 0.0, 1.0);
        ready = ready && countSlots (active[k]) >= 4;
        // Only processLane can start a slot or replace a non-finite input, so one such slot sends
        // the whole stretch down the scalar path.
        for (const auto i : SlotBits { active[k] })
            ready = ready && lanes.initialised[i] && std::isfinite (x[k][i]);
    }

    if (ready)
    {
        kernel (lanes, x, even.data(), odd.data(), active, length, out);
        return;
    }

    // Samples advance in the outer loop because each slot's state follows from its sample before;
    // inactive slots keep their state and their output is not written.
    for (int k = 0; k < length; ++k)
        for (const auto i : SlotBits { active[k] })
            out[k][i] = processLane (i, x[k][i], even[(std::size_t) k], odd[(std::size_t) k]);
}

} // namespace tesk::dsp
