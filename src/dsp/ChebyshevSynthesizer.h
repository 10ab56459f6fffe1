#pragma once

#include "dsp/HarmonicLanes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tesk::dsp
{

/** EVEN (2nd/4th) and ODD (3rd/5th) harmonics from two fixed polynomials on a
    soft-limited copy of the input, anti-aliased with closed-form ADAA2 (so one
    sample late, like the circuit voices). The even part is DC-blocked; the
    odd part has the fundamental it would add cancelled by a running
    least-squares estimate, so ODD adds overtones without changing the level. */
class ChebyshevSynthesizer
{
public:
    /** ADAA2 of 0.385 v^2 + 0.22 v^4 over three consecutive inputs; exact for any spacing. */
    static double evenAdaa2 (double a, double b, double c) noexcept;

    /** ADAA2 of 0.68 v^3 + 0.18 v^5 over three consecutive inputs. */
    static double oddAdaa2 (double a, double b, double c) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Audio thread: the harmonics to add for this sample. Amounts are gains in 0..1. */
    double processSample (int channel, int band, double x, double evenAmount, double oddAmount) noexcept;

    /** Audio thread: one sample of several slots at once (bit i of `active`:
        slot i, as channelBandSlot numbers them), through `kernel` when it is
        set and four or more slots are active, otherwise one by one; out[i]
        as processSample would give. */
    void processSlots (const std::array<double, 8>& x, double evenAmount, double oddAmount, std::uint8_t active,
                       std::array<double, 8>& out, HarmonicKernel kernel) noexcept;

    /** Audio thread: a stretch of up to maxStretch samples, each as
        processSlots takes one; through `kernel` when it is set and every
        sample has four or more slots active, all started, with finite
        inputs, otherwise one slot at a time. out[k] as processSample gives. */
    void processStretch (const HarmonicLanes::Values* x, const double* evenAmount, const double* oddAmount,
                         const std::uint8_t* active, int length, HarmonicLanes::Values* out, HarmonicKernel kernel) noexcept;

private:
    double processLane (std::size_t lane, double x, double evenAmount, double oddAmount) noexcept;

    HarmonicLanes lanes;
};

} // namespace tesk::dsp
