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

/** The two integrator states of one section. */
struct SvfState
{
    double ic1 = 0, ic2 = 0;

    /** One sample through the section. */
    double tick (const SvfCoeffs& c, double x) noexcept
    {
        const double d = x - ic2;
        const double b = c.a1 * ic1 + c.a2 * d;
        const double l = ic2 + c.a2 * ic1 + c.a3 * d;
        ic1 = 2.0 * b - ic1;
        ic2 = 2.0 * l - ic2;
        return c.m0 * x + c.m1 * b + c.m2 * l;
    }
};

/** Two doubles as one SSE2 register (part of baseline x86-64); the
    compiler's vector extension, so no library and no dispatch. */
using DoublePair = double __attribute__ ((vector_size (16)));

/** The same section for both channels, their states side by side so the
    two channels step as one two-lane vector. */
struct SvfPair
{
    DoublePair ic1 {}, ic2 {};

    DoublePair tick (const SvfCoeffs& c, DoublePair x) noexcept
    {
        const DoublePair d = x - ic2;
        const DoublePair b = c.a1 * ic1 + c.a2 * d;
        const DoublePair l = ic2 + c.a2 * ic1 + c.a3 * d;
        ic1 = 2.0 * b - ic1;
        ic2 = 2.0 * l - ic2;
        return c.m0 * x + c.m1 * b + c.m2 * l;
    }
};

} // namespace tesk::dsp
