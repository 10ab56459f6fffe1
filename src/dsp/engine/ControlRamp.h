#pragma once

#include "dsp/SlotLayout.h"

#include <array>

namespace tesk::dsp
{

/** The shaping chain's twenty smoothed controls, a stretch at a time. Each
    control glides one-pole towards its target with the same time constant; with
    one target over a stretch the glide has a closed form,
        value(k) = target + (start - target) * r^(k+1),   r = 1 - coefficient,
    so every sample's value of every control comes from one multiply-add, the
    samples of a stretch side by side (a vector loop), instead of twenty
    recursions per oversampled sample. Once a stretch moves no control (each has
    reached its target or stalled within a rounding of it) the values stand
    still and nothing is computed until a target changes. */
class ControlRamp
{
public:
    enum Control
    {
        driveDb, evenHarmonics, oddHarmonics, biasAsymmetry,
        transientDriveDb, sustainDriveDb, dynamicsBiasPct, crestTargetDb,
        deharshPct, tiltDb, lowCutHz, highCutHz, subAnchorHz,
        subCleanAmount, multibandAmount,
        lowDriveOffsetDb, midDriveOffsetDb, highDriveOffsetDb, sideDriveOffsetDb,
        widthAmount,
        numControls
    };
    using Values = std::array<double, numControls>;

    /** The glide's time constant at the oversampled rate; every sample's value stands at the current one. */
    void prepare (double seconds, double sampleRate) noexcept;
    /** Every control at its target at once. */
    void snapTo (const Values& targets) noexcept;
    /** The values of the next `length` (1..maxStretch) samples towards `targets`. */
    void advance (const Values& targets, int length) noexcept;

    /** A control's value at sample k of the last stretch. */
    double at (Control control, int k) const noexcept { return ramp[(std::size_t) control][(std::size_t) k]; }
    /** A control's value at the last sample so far. */
    double current (Control control) const noexcept { return now[(std::size_t) control]; }
    bool settled() const noexcept { return resting; }

private:
    void fillConstant() noexcept;

    std::array<double, maxStretch> decay {}; // r^(k+1)
    Values now {}, restingTargets {};
    bool resting = false;
    std::array<std::array<double, maxStretch>, numControls> ramp {};
};

} // namespace tesk::dsp
