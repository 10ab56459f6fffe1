#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tesk::dsp
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kLn10 = 2.302585092994046;

/** 10^(dB / 20) through exp, a third of pow's cost and within a few units
    in the last place; `exact` rounds it once from long double. */
inline double gainOfDb (double db, bool exact = false) noexcept
{
    return exact ? (double) std::exp ((long double) db * (2.302585092994045684017991454684364L / 20.0L))
                 : std::exp (db * (kLn10 / 20.0));
}

/** A level control's gain: at most +48 dB, and -96 dB for anything below
    (or not a number), so a control never silences or explodes. */
inline double boundedGainOfDb (double db) noexcept
{
    if (! (db >= -96.0))
        return 1.5848931924611107e-05;
    return std::pow (10.0, std::min (db, 48.0) / 20.0);
}

/** 10 log10 (power) through log; `exact` rounds it once from long double. */
inline double dbOfPower (double power, bool exact = false) noexcept
{
    return exact ? (double) (10.0L * std::log10 ((long double) power)) : std::log (power) * (10.0 / kLn10);
}

/** ln (x); `exact` rounds it once from long double. */
inline double naturalLog (double x, bool exact = false) noexcept
{
    return exact ? (double) std::log ((long double) x) : std::log (x);
}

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

/** How many of a mask's eight slot bits are set. The baseline x86-64 build
    has no population-count instruction; this is a few shifts and adds,
    where the compiler's builtin would be a library call. */
inline int countSlots (unsigned bits) noexcept
{
    bits &= 0xFFu;
    bits -= (bits >> 1) & 0x55u;
    bits = (bits & 0x33u) + ((bits >> 2) & 0x33u);
    return (int) ((bits + (bits >> 4)) & 0x0Fu);
}

/** The slots whose bits are set in a mask, lowest first:
    for (const auto i : SlotBits { mask }). Skips idle slots without testing them. */
struct SlotBits
{
    unsigned bits;

    struct Iterator
    {
        unsigned bits;
        std::size_t operator*() const noexcept { return (std::size_t) __builtin_ctz (bits); }
        Iterator& operator++() noexcept
        {
            bits &= bits - 1;
            return *this;
        }
        bool operator!= (const Iterator& other) const noexcept { return bits != other.bits; }
    };

    Iterator begin() const noexcept { return { bits }; }
    Iterator end() const noexcept { return { 0 }; }
};

/** 2 channels x 4 bands: any positive channel is the second channel. */
inline std::size_t channelBandSlot (int channel, int band) noexcept
{
    return static_cast<std::size_t> ((channel > 0 ? 4 : 0) + std::clamp (band, 0, 3));
}

} // namespace tesk::dsp
