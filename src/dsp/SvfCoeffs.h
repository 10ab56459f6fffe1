#pragma once

namespace tesk::dsp
{

/** One trapezoidal (zero-delay-feedback) state-variable filter section:
    a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2, and the output mix of
    input, band and low outputs. */
struct SvfCoeffs
{
    double a1 = 1, a2 = 0, a3 = 0;
    double m0 = 1, m1 = 0, m2 = 0;
};

/** One sample through a section with integrator states ic1 and ic2, for
    one channel (a double) or several side by side (a vector of doubles). */
template <class V>
V svfStep (const SvfCoeffs& c, V x, V& ic1, V& ic2) noexcept
{
    const V d = x - ic2;
    const V b = c.a1 * ic1 + c.a2 * d;
    const V l = ic2 + c.a2 * ic1 + c.a3 * d;
    ic1 = 2.0 * b - ic1;
    ic2 = 2.0 * l - ic2;
    return c.m0 * x + c.m1 * b + c.m2 * l;
}

/** The two integrator states of one section. */
struct SvfState
{
    double ic1 = 0, ic2 = 0;

    double tick (const SvfCoeffs& c, double x) noexcept { return svfStep (c, x, ic1, ic2); }
};

/** Two doubles as one SSE2 register (part of baseline x86-64); the
    compiler's vector extension, so no library and no dispatch. */
using DoublePair = double __attribute__ ((vector_size (16)));

/** The same section for both channels, their states side by side so the
    two channels step as one two-lane vector. */
struct SvfPair
{
    DoublePair ic1 {}, ic2 {};

    DoublePair tick (const SvfCoeffs& c, DoublePair x) noexcept { return svfStep (c, x, ic1, ic2); }
};

} // namespace tesk::dsp
