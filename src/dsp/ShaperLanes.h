#pragma once

#include "dsp/SlotLayout.h"

#include <array>
#include <cstdint>

namespace tesk::dsp
{

/** The shaper's signal state for its eight slots, one array per quantity,
    so one vector instruction can step several slots at once. */
struct ShaperLanes
{
    static constexpr int count = numSlots;
    static constexpr int maxStretch = dsp::maxStretch;
    using Values = std::array<double, count>;

    alignas (64) Values lastInput {}, prevInput {}, lastConditioned {}, prevConditioned {};
    alignas (64) Values smoothedBias {}, ironLowpass {}, tapeLowpass {};
    alignas (64) Values dcIn1 {}, dcOut1 {}, dcIn2 {}, dcOut2 {};

    double smoothingCoeff = 0, ironLowpassCoeff = 0, tapeLowpassCoeff = 0, dcPole = 0;
};

/** A stretch in which every slot that runs plays the same voice and sound
    model, with no crossfade and no first sample: the usual case, stepped a
    vector of slots at a time. What depends only on the sample (the Drive
    setting, the bias target) is worked out once per sample. */
struct ShaperStretch
{
    using Values = ShaperLanes::Values;

    /** The same for every slot of one sample. */
    struct Controls
    {
        double bias = 0;             // the bias target the slots smooth towards
        double s12 = 0;              // smoothstep of (Drive - 12) / 24: the wide model's conditioning and bias
        double wideWeight = 0;       // the wide model's share from 6 to 12 dB
        double settingGain = 1;      // the Drive setting as a gain, at least 1
        double profileCurvature = 0; // the wide model's curvature and depth at this Drive, for the voice
        double profileDepth = 0;
        double conditioningTarget = 0; // where the wide model moves the conditioning blend (Tape, Iron)
        double biasScale = 0, biasOffset = 0; // the wide model's bias: bias (1 + scale s12) + offset
        bool legacy = false;     // the legacy shaping runs (its request and its depth)
        bool wide = false;       // the wide-range shaping runs
        bool legacyOutput = false; // the output is mixed the legacy way
    };

    int length = 0;
    int voice = 0;
    bool wideModel = false;
    std::array<std::uint8_t, ShaperLanes::maxStretch> active {};
    std::array<Controls, ShaperLanes::maxStretch> controls {};

    // In: each slot's input and smoothed drive gain and its log.
    alignas (64) std::array<Values, ShaperLanes::maxStretch> x {}, drive {}, logDrive {};

    // Out of the front: the ADAA2 inputs (the conditioned input and the two
    // before), each shaping's curvature and bias, and what the tail mixes.
    alignas (64) std::array<Values, ShaperLanes::maxStretch> u {}, lastU {}, prevU {};
    alignas (64) std::array<Values, ShaperLanes::maxStretch> legacyCurvature {}, legacyBias {}, wideCurvature {}, wideBias {};
    alignas (64) std::array<Values, ShaperLanes::maxStretch> mean {}, depth {}, makeup {}, dry {};

    // In to the tail: the averages; out: the shaped samples.
    alignas (64) std::array<Values, ShaperLanes::maxStretch> legacyAverage {}, wideAverage {}, out {};
};

/** Steps the slots whose bits are set in stretch.active through the front
    (everything up to the ADAA2 averages) or the tail (after them). Other
    slots keep their state; their outputs are unspecified. */
using ShaperKernel = void (*) (ShaperLanes& lanes, ShaperStretch& stretch) noexcept;

struct ShaperKernels
{
    ShaperKernel front, tail;
};

namespace shaper
{
    /** One sample of one slot or one vector of slots, written once for both:
        V is double or a vector of doubles, Ops supplies what differs. */
    template <class V, class Ops>
    struct Step
    {
        static V clamp (V x, double lo, double hi) noexcept { return Ops::min (Ops::max (x, V (lo)), V (hi)); }

        struct Front
        {
            V u, mean, legacyCurvature, depth, makeup, wideCurvature, wideBias;
        };

        /** The state moves on by one sample: the conditioning low-passes,
            the bias smoothing and the input history (the conditioned
            history is the caller's, from u). */
        static Front front (const ShaperLanes& l, const ShaperStretch::Controls& c, int voice, bool wideModel, V x, V drive,
                            V logDrive, V& lastInput, V& prevInput, V& smoothedBias, V& ironLowpass, V& tapeLowpass) noexcept
        {
            x = Ops::select (Ops::isFinite (x), clamp (x, -16.0, 16.0), V (0.0));
            smoothedBias += (V (c.bias) - smoothedBias) * V (l.smoothingCoeff);
            ironLowpass += (x - ironLowpass) * V (l.ironLowpassCoeff);
            tapeLowpass += (x - tapeLowpass) * V (l.tapeLowpassCoeff);

            Front f;
            // Iron lifts the lows, Tape softens the highs, more with drive;
            // the wide model moves both blends further from 12 dB on.
            f.u = x;
            if (voice == 3 || voice == 2)
            {
                V g = voice == 3 ? clamp (V (0.1) * (drive - V (1.0)), 0.0, 0.28) : clamp (V (0.08) * (drive - V (1.0)), 0.0, 0.35);
                if (wideModel)
                    g += (V (c.conditioningTarget) - g) * V (c.s12);
                f.u = voice == 3 ? x + g * ironLowpass : (V (1.0) - g) * x + g * tapeLowpass;
            }
            f.mean = (x + lastInput + prevInput) * V (1.0 / 3.0);

            f.legacyCurvature = V (0.24) + V (0.24) * logDrive;
            f.depth = V (0.0);
            f.makeup = V (1.0);
            if (c.legacy)
            {
                f.depth = clamp (V (0.28) * logDrive + V (0.35) * Ops::abs (smoothedBias), 0.0, 1.0);
                f.makeup = V (1.0) + V (0.14) * f.depth * f.legacyCurvature * f.legacyCurvature;
            }
            if (c.wide)
            {
                // What the caller adds on top of the Drive setting (transient/sustain, offsets), within +-12 dB.
                const V q = drive / V (c.settingGain);
                f.wideCurvature = clamp (clamp (q, 0.25, 4.0) * V (c.profileCurvature), 0.24, 18.0);
                f.wideBias = clamp (smoothedBias * V (1.0 + c.biasScale * c.s12) + V (c.biasOffset), -1.0, 1.0);
            }

            prevInput = lastInput;
            lastInput = x;
            return f;
        }

        /** The shaped sample from the averages: the residual of the curve
            against the mean input, through the two-stage 5 Hz DC blocker,
            mixed with the input of one sample before. */
        static V tail (const ShaperLanes& l, const ShaperStretch::Controls& c, int voice, V legacyAverage, V wideAverage, V u,
                       V previousU, V mean, V depth, V makeup, V dry, V& dcIn1, V& dcOut1, V& dcIn2, V& dcOut2) noexcept
        {
            V dryGain (1.0), wetGain (1.0), residual (0.0);
            if (c.legacy)
            {
                const V j = Ops::select (Ops::isFinite (legacyAverage), legacyAverage, mean);
                dryGain = (V (1.0) - depth) + depth * makeup;
                wetGain = depth * makeup;
                residual = depth * (j - mean);
            }
            if (c.wide)
            {
                const V b = Ops::select (Ops::isFinite (wideAverage), wideAverage, mean);
                V wx = (b - mean) * V (c.profileDepth);
                if (voice == 0 || voice == 2)
                    wx += V ((voice == 0 ? 0.04 : 0.1) * c.profileDepth) * u * previousU;
                const V w (c.wideWeight);
                dryGain += (V (1.0) - dryGain) * w;
                wetGain += (V (1.0) - wetGain) * w;
                residual += (wx - residual) * w;
            }

            const V y1 = V (l.dcPole) * dcOut1 + residual - dcIn1;
            dcIn1 = residual;
            dcOut1 = y1;
            const V y2Raw = V (l.dcPole) * dcOut2 + y1 - dcIn2;
            dcIn2 = y1;
            dcOut2 = y2Raw;
            const V y2 = Ops::select (Ops::isFinite (y2Raw), y2Raw, V (0.0));

            const V y = c.legacyOutput ? (V (1.0) - depth) * dry + makeup * depth * (dry + y2) : dryGain * dry + wetGain * y2;
            return Ops::select (Ops::isFinite (y), y, V (0.0));
        }
    };
} // namespace shaper

} // namespace tesk::dsp
