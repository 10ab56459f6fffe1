#pragma once

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{

/** The soft-knee safety clip: untouched below 92 % of the ceiling, a tanh
    knee above, never past the ceiling. Made per sample from the ceiling's
    ramp, so a moving ceiling never clicks. */
class SafetyClip
{
public:
    explicit SafetyClip (double ceilingGain) noexcept
        : top (std::max (ceilingGain, 0.0001)), kneeStart (0.92 * top), kneeWidth (std::max (top - kneeStart, 1e-6))
    {
    }

    /** The ceiling, a linear gain. */
    double ceiling() const noexcept { return top; }

    double apply (double x) const noexcept
    {
        if (std::abs (x) <= kneeStart)
            return x;
        return std::copysign (kneeStart + kneeWidth * std::tanh ((std::abs (x) - kneeStart) / kneeWidth), x);
    }

private:
    double top, kneeStart, kneeWidth;
};

} // namespace tesk::dsp
