#pragma once

#include "dsp/SlotLayout.h"

#include <array>
#include <cstdint>

namespace tesk::dsp
{

/** The harmonic synthesizer's state for its eight slots, one array per
    quantity, so one vector instruction can step several slots at once. */
struct HarmonicLanes
{
    static constexpr int count = numSlots;
    using Values = std::array<double, count>;

    alignas (64) Values lastLimited {}, prevLimited {}, lastInput {}, prevInput {};
    alignas (64) Values lastEven {}, evenDcOut {}, smoothedEven {}, smoothedOdd {};
    alignas (64) Values refPower1 {}, refPower2 {}, crossPower1 {}, crossPower2 {};
    std::array<bool, count> initialised {};

    double dcPole = 0, smoothingCoeff = 0, estimateCoeff = 0;
};

/** Steps a stretch of `length` samples: at sample k the slots whose bit is
    set in active[k] (bit i: slot i), which must all be initialised, take
    x[k][i] and the amounts of sample k (gains in 0..1), and out[k][i] = their
    harmonics. Other slots keep their state; their out[k][i] is unspecified. */
using HarmonicKernel = void (*) (HarmonicLanes& lanes, const HarmonicLanes::Values* x, const double* evenAmount,
                                 const double* oddAmount, const std::uint8_t* active, int length,
                                 HarmonicLanes::Values* out) noexcept;

namespace harmonics
{
    template <class V>
    struct EvenOdd
    {
        V even, odd;
    };

    /** ADAA2 of 0.385 v^2 + 0.22 v^4 (even) and 0.68 v^3 + 0.18 v^5 (odd) over
        three inputs, exact for any spacing: the second divided difference of
        v^(q+2) is the complete homogeneous symmetric polynomial h_q of the
        three inputs, so ADAA2 of v^q is 2 h_q / ((q+1)(q+2)). */
    template <class V>
    EvenOdd<V> evenOddAdaa2 (V a, V b, V c) noexcept
    {
        const V e1 = a + b + c;
        const V e2 = a * b + b * c + c * a;
        const V e3 = a * b * c;
        const V h1 = e1;
        const V h2 = e1 * h1 - e2;
        const V h3 = e1 * h2 - e2 * h1 + e3;
        const V h4 = e1 * h3 - e2 * h2 + e3 * h1;
        const V h5 = e1 * h4 - e2 * h3 + e3 * h2;
        // The constants' quotients folded at compile time: four divisions a
        // step fewer.
        return { V (0.385 / 6.0) * h2 + V (0.22 / 15.0) * h4, V (0.68 / 10.0) * h3 + V (0.18 / 21.0) * h5 };
    }

    /** The soft-limited copy of the input the polynomials work on. */
    template <class V, class Ops>
    V limited (V x) noexcept
    {
        return x / Ops::sqrt (V (0.25) * x * x + V (1.0));
    }

    /** One step of one slot or one vector of slots, written once for both:
        V is double or a vector of doubles, Ops supplies sqrt and max for it.
        The slots must be initialised. The arithmetic is the same operation
        for operation in every instantiation, so a vector step equals the
        scalar step bit for bit where no contraction into FMA is allowed. */
    template <class V, class Ops>
    V step (const HarmonicLanes& k, V x, V evenAmount, V oddAmount, V& lastLimited, V& prevLimited, V& lastInput,
            V& prevInput, V& lastEven, V& evenDcOut, V& smoothedEven, V& smoothedOdd, V& refPower1, V& refPower2,
            V& crossPower1, V& crossPower2) noexcept
    {
        const V v = limited<V, Ops> (x);
        smoothedEven += (evenAmount - smoothedEven) * V (k.smoothingCoeff);
        smoothedOdd += (oddAmount - smoothedOdd) * V (k.smoothingCoeff);

        const auto [even, odd] = evenOddAdaa2 (v, lastLimited, prevLimited);

        // The input aligned with ADAA2's one-sample delay, and a two-stage
        // least-squares estimate of how much of it the odd polynomial adds.
        const V reference = (x + lastInput + prevInput) * V (1.0 / 3.0);
        crossPower1 += (odd * reference - crossPower1) * V (k.estimateCoeff);
        crossPower2 += (crossPower1 - crossPower2) * V (k.estimateCoeff);
        refPower1 += (reference * reference - refPower1) * V (k.estimateCoeff);
        refPower2 += (refPower1 - refPower2) * V (k.estimateCoeff);
        const V beta = crossPower2 / Ops::max (refPower2, V (1e-12));

        prevInput = lastInput;
        lastInput = x;
        prevLimited = lastLimited;
        lastLimited = v;

        const V y = V (k.dcPole) * evenDcOut + even - lastEven;
        lastEven = even;
        evenDcOut = y;

        return smoothedEven * y + smoothedOdd * (odd - beta * reference);
    }
} // namespace harmonics

} // namespace tesk::dsp
