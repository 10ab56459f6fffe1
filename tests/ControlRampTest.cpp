// The controls glide a stretch at a time in closed form; what a listener hears
// is the one-pole glide per oversampled sample, so that is the reference here
// (in long double), over stretches of every length and a target that moves
// while the controls are still gliding.

#include "dsp/engine/ControlRamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using tesk::dsp::ControlRamp;
constexpr double kSeconds = 0.008;
constexpr double kRate = 768000.0; // 16x of 48 kHz

ControlRamp::Values filled (double base, double step)
{
    ControlRamp::Values v {};
    for (std::size_t c = 0; c < v.size(); ++c)
        v[c] = base + step * (double) c;
    return v;
}

TEST (ControlRamp, GlidesLikeTheOnePoleReferenceAtEverySample)
{
    ControlRamp ramp;
    ramp.prepare (kSeconds, kRate);
    const auto start = filled (-12.0, 1.5);
    ramp.snapTo (start);

    const long double r = std::exp (-1.0L / ((long double) kSeconds * kRate));
    std::array<long double, ControlRamp::numControls> reference {};
    for (std::size_t c = 0; c < reference.size(); ++c)
        reference[c] = start[c];

    // Stretch lengths 1..16 in turn; the targets jump twice mid-glide. Errors
    // are relative to the largest value each control takes.
    const std::array<ControlRamp::Values, 3> targetSets { filled (6.0, -0.75), filled (20000.0, -900.0), filled (0.0, 0.0) };
    std::array<double, ControlRamp::numControls> scale {};
    for (std::size_t c = 0; c < scale.size(); ++c)
        scale[c] = std::max ({ std::abs (start[c]), std::abs (targetSets[0][c]), std::abs (targetSets[1][c]), 1.0 });
    auto targets = targetSets[0];
    double worst = 0.0;
    int samples = 0;
    for (int stretch = 0; stretch < 600; ++stretch)
    {
        if (stretch == 150)
            targets = targetSets[1]; // Hz-sized controls
        if (stretch == 300)
            targets = targetSets[2];
        const int length = 1 + stretch % 16;
        ramp.advance (targets, length);
        for (int k = 0; k < length; ++k, ++samples)
            for (std::size_t c = 0; c < reference.size(); ++c)
            {
                reference[c] = targets[c] + (reference[c] - targets[c]) * r;
                const auto error = std::abs ((long double) ramp.at ((ControlRamp::Control) c, k) - reference[c]);
                worst = std::max (worst, (double) error / scale[c]);
            }
    }
    EXPECT_GT (samples, 4000);
    EXPECT_LT (worst, 1e-13); // a few roundings of a double
}

TEST (ControlRamp, ComesToRestOnItsTargetAndMovesAgainWhenItChanges)
{
    ControlRamp ramp;
    ramp.prepare (kSeconds, kRate);
    ramp.snapTo (filled (0.0, 1.0));
    const auto targets = filled (3.0, -2.0);

    // 8 ms time constant: one second is 125 of them, e^-125 far below any
    // rounding (reaching a rounding of a 20-unit step takes about 37).
    for (int i = 0; i < (int) kRate / 16 && ! ramp.settled(); ++i)
        ramp.advance (targets, 16);
    ASSERT_TRUE (ramp.settled());
    for (std::size_t c = 0; c < targets.size(); ++c)
        EXPECT_NEAR (ramp.current ((ControlRamp::Control) c), targets[c], 1e-12 * std::max (1.0, std::abs (targets[c])));

    // At rest every sample of a longer stretch reads the resting value.
    ramp.advance (targets, 3);
    ramp.advance (targets, 16);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ (ramp.at (ControlRamp::driveDb, k), ramp.current (ControlRamp::driveDb));

    auto moved = targets;
    moved[ControlRamp::widthAmount] += 1.0;
    ramp.advance (moved, 16);
    EXPECT_FALSE (ramp.settled());
    EXPECT_GT (ramp.at (ControlRamp::widthAmount, 15), ramp.at (ControlRamp::widthAmount, 0));
    EXPECT_LT (ramp.at (ControlRamp::widthAmount, 15), moved[ControlRamp::widthAmount]);
}
} // namespace
