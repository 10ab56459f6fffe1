#pragma once

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.6931471805599453;

/** Coefficient of a one-pole smoother with time constant `seconds`. */
inline double onePoleCoeff (double seconds, double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (seconds * sampleRate));
}

/** t^2 (3 - 2t) of t clamped to [0, 1]: every crossfade's shape. */
inline double smoothstep (double t) noexcept
{
    t = std::clamp (t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

/** Non-finite becomes 0; anything else is limited to +-64. */
inline double sanitiseSample (double x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -64.0, 64.0) : 0.0;
}

/** 2 channels x 4 bands: any positive channel is the second channel. */
inline std::size_t channelBandSlot (int channel, int band) noexcept
{
    return static_cast<std::size_t> ((channel > 0 ? 4 : 0) + std::clamp (band, 0, 3));
}

} // namespace tesk::dsp
