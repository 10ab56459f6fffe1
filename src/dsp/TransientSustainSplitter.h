#pragma once

#include "dsp/SlotLayout.h"

#include "dsp/CurveKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace tesk::dsp
{

/** Turns the drive settings into a per-sample drive gain: a fast and a slow
    envelope give a transient weight that blends TRANSIENT and SUSTAIN drive,
    DYNAMICS adds a level-dependent offset around -18 dBFS, and CREST SCULPT
    gives a post-shaper gain on transients. After a reset the envelopes start
    from 0, so the first samples read as a transient at low level.

    All eight slots (2 channels x 4 bands) step together over a stretch of
    samples: the recursions a sample at a time across the slots, the powers
    of ten and the logs of the whole stretch in one vector call each. */
class TransientSustainSplitter
{
public:
    static constexpr int numSlots = dsp::numSlots;
    static constexpr int maxStretch = dsp::maxStretch;

    using SlotValues = std::array<double, numSlots>;

    /** The controls of one sample, shared by its slots. */
    struct Controls
    {
        double transientDriveDb = 0, sustainDriveDb = 0, dynamicsPct = 0, crestDb = 0;
    };

    /** A stretch's inputs and, after step(), its outputs, per sample and slot. */
    struct Stretch
    {
        int length = 0;
        std::array<std::uint8_t, maxStretch> active {}; // bit i: slot i runs at this sample
        std::array<Controls, maxStretch> controls {};
        std::array<SlotValues, maxStretch> x {};
        std::array<SlotValues, maxStretch> baseDriveDb {}; // Drive plus band/side offsets, not below 0
        std::array<SlotValues, maxStretch> transientWeight {}; // 0..1
        std::array<SlotValues, maxStretch> driveGain {};       // linear, 1..10^(42/20)
        std::array<SlotValues, maxStretch> crestGain {};       // linear
    };

    struct SplitterOutput
    {
        double transientWeight = 0; // 0..1
        double driveGain = 1;       // linear, 1..10^(42/20)
        double crestGain = 1;       // linear
    };

    /** The DYNAMICS drive offset in dB at a programme level. */
    static double dynamicsOffsetDb (double dynamicsPct, double levelDb) noexcept
    {
        if (! (std::abs (dynamicsPct) > 0.01 && levelDb > -72.0))
            return 0.0;
        // Fades in between -72 and -58 dBFS; positive above -18 dBFS, negative below.
        return std::clamp (dynamicsPct * 0.01, -1.0, 1.0) * std::clamp ((72.0 + levelDb) / 14.0, 0.0, 1.0) * 0.6
             * std::clamp (levelDb + 18.0, -24.0, 18.0);
    }

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Audio thread: steps the stretch's active slots through its samples. */
    void step (Stretch& stretch) noexcept;

    /** Audio thread: one sample of one slot. */
    SplitterOutput computeSample (int channel, int band, double x, double baseDriveDb, double transientDriveDb,
                                  double sustainDriveDb, double dynamicsPct, double crestDb) noexcept;

    /** The envelopes' step and the exp and log the stretch uses (plain C++
        and the C library's until set). */
    void setKernels (SplitterKernel envelopeKernel, MathKernel mathsKernel) noexcept
    {
        envelopes = envelopeKernel;
        maths = mathsKernel;
    }

    /** Powers and logs rounded once from long double: the exact maths the
        fast path is measured against. */
    void setExactControls (bool exact) noexcept { exactControls = exact; }

private:
    double outputCoeff = 0;
    SplitterKernel envelopes = splitterKernel (InstructionSet::reference);
    const SplitterKernel scalarEnvelopes = splitterKernel (InstructionSet::reference);
    MathKernel maths = mathKernel (InstructionSet::reference);
    bool exactControls = false;

    // Each slot's state, one array per quantity.
    SplitterLanes lanes;
    SlotValues driveGain {}, crestGain {};
    std::array<bool, numSlots> initialised {};
    std::array<SlotValues, maxStretch> levelBySlot {};

    // The stretch's intermediate values: drive and crest in dB (exponents
    // once scaled), then their gains; the programme power, then its log.
    alignas (64) std::array<double, 2 * maxStretch * numSlots> exponents {};
    alignas (64) std::array<double, maxStretch * numSlots> levels {};
    Stretch single {};
};

} // namespace tesk::dsp
