#pragma once

#include "dsp/SlotLayout.h"

#include <array>
#include <cstdint>

namespace tesk::dsp
{

/** The transient/sustain splitter's envelopes for its eight slots, one array
    per quantity, so one vector instruction can step several slots at once. */
struct SplitterLanes
{
    static constexpr int count = numSlots;
    static constexpr int maxStretch = dsp::maxStretch;
    using Values = std::array<double, count>;

    alignas (64) Values power {}, fastEnvelope {}, slowEnvelope {}, levelPower {}, smoothedWeight {};
    alignas (64) Values started {}; // 1 once a slot has run: its first sample sets the weight outright

    double powerCoeff = 0, fastAttack = 0, fastRelease = 0, slowAttack = 0, slowRelease = 0;
    double levelCoeff = 0, outputCoeff = 0;
};

/** The envelopes of a stretch: at each sample k, the slots whose bit is set
    in active[k] take input x[k] and give their transient weight (0..1) and
    programme power (not below 1e-12); the other slots keep their state and
    their outputs are unspecified. Every slot that runs is started after. */
using SplitterKernel = void (*) (SplitterLanes& lanes, const SplitterLanes::Values* x, const std::uint8_t* active,
                                 int length, SplitterLanes::Values* weight, SplitterLanes::Values* level) noexcept;

namespace splitter
{
    /** One sample of one slot or one vector of slots, written once for both:
        V is double or a vector of doubles, Ops supplies what differs. */
    template <class V, class Ops>
    void envelopeStep (const SplitterLanes& l, V x, V started, V& power, V& fastEnvelope, V& slowEnvelope, V& levelPower,
                       V& smoothedWeight, V& weight, V& level) noexcept
    {
        const V a = Ops::select (Ops::isFinite (x), Ops::abs (x), V (0.0));
        const V p = a * a;

        power += (p - power) * V (l.powerCoeff);
        const V envelope = Ops::sqrt (Ops::max (power, V (0.0)));
        const V fastPole = Ops::select (Ops::greater (envelope, fastEnvelope), V (l.fastAttack), V (l.fastRelease));
        fastEnvelope = fastPole * fastEnvelope + (V (1.0) - fastPole) * envelope;
        const V slowPole = Ops::select (Ops::greater (envelope, slowEnvelope), V (l.slowAttack), V (l.slowRelease));
        slowEnvelope = slowPole * slowEnvelope + (V (1.0) - slowPole) * envelope;
        levelPower += (p - levelPower) * V (l.levelCoeff);

        const V ratio = Ops::max (fastEnvelope - slowEnvelope, V (0.0)) * V (2.2) / (V (1e-5) + fastEnvelope);
        const V transient = Ops::select (Ops::greater (fastEnvelope, V (1e-5)), Ops::min (V (1.0), ratio), V (0.0));
        smoothedWeight = Ops::select (Ops::greater (started, V (0.5)),
                                      smoothedWeight + (transient - smoothedWeight) * V (l.outputCoeff), transient);

        weight = Ops::min (Ops::max (smoothedWeight, V (0.0)), V (1.0));
        level = Ops::max (levelPower, V (1e-12));
    }
} // namespace splitter

} // namespace tesk::dsp
