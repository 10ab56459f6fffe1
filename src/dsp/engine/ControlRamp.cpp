#include "dsp/engine/ControlRamp.h"

#include <cmath>

namespace tesk::dsp
{

void ControlRamp::prepare (double seconds, double sampleRate) noexcept
{
    // r^(k+1) = exp (-(k+1) / (seconds * rate)), each power from the exponent
    // itself rather than by repeated multiplication.
    const long double step = -1.0L / ((long double) seconds * (long double) sampleRate);
    for (std::size_t k = 0; k < decay.size(); ++k)
        decay[k] = (double) std::exp (step * (long double) (k + 1));
    resting = false;
    fillConstant();
}

void ControlRamp::snapTo (const Values& targets) noexcept
{
    now = targets;
    resting = false;
    fillConstant();
}

void ControlRamp::fillConstant() noexcept
{
    for (std::size_t c = 0; c < now.size(); ++c)
        ramp[c].fill (now[c]);
}

void ControlRamp::advance (const Values& targets, int length) noexcept
{
    if (resting && targets == restingTargets)
        return;

    // Every sample of the stretch at once; samples past `length` are computed
    // too (a fixed count the compiler turns into whole vectors) and unused.
    const auto last = (std::size_t) length - 1;
    bool moved = false;
    for (std::size_t c = 0; c < now.size(); ++c)
    {
        const double target = targets[c];
        const double distance = now[c] - target;
        auto& values = ramp[c];
        for (std::size_t k = 0; k < maxStretch; ++k)
            values[k] = target + distance * decay[k];
        // The glide is monotonic, so a control that moved at any sample
        // ends the stretch elsewhere than it began.
        moved = moved || values[last] != now[c];
        now[c] = values[last];
    }
    resting = ! moved;
    restingTargets = targets;
    if (resting)
        fillConstant(); // the samples past `length` glided on: a longer stretch reads them
}

} // namespace tesk::dsp
