#pragma once

namespace tesk::dsp
{

/** The exact mathematics of the shaper's ADAA2 average: the voice's curve
    weighted by the hat that rises from the lowest of the three inputs to the
    middle one and falls to the highest, integrated by Gauss-Legendre
    quadrature in long double. No cancellation, no divided difference: the
    measure the engine's fast paths are held to. Slow (microseconds per
    average); for tests and the engine's exact mode. */
class ExactAdaa2
{
public:
    /** The hat-weighted average of the voice's F0 over x0, x1, x2 (any order),
        at a curvature and bias as AdaaWaveshapers::evalAdaa2 takes them. */
    static long double average (int voice, double x0, double x1, double x2, double curvature, double bias) noexcept;

    /** The voice's F0 at x in long double. */
    static long double shape (int voice, long double x, double curvature, double bias) noexcept;
};

} // namespace tesk::dsp
