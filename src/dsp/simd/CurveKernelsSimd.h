#pragma once

// The curves of CurveKernels.h as xsimd batches. Included only by the
// translation units that are compiled for one instruction set each, after
// defining OVIK_SIMD_SUFFIX. Nothing here may be an inline function without
// the architecture in its type or name, or the linker could hand one unit's
// wide-instruction copy to code that runs anywhere; tools/check-simd-units.sh
// checks the built objects for that.

#include "dsp/CurveKernels.h"

// xsimd's scalar range reduction for huge sine arguments is an ordinary inline
// function, emitted by every unit: each unit's copy gets its own name.
#define OVIK_SIMD_PASTE2(a, b) a##b
#define OVIK_SIMD_PASTE(a, b) OVIK_SIMD_PASTE2 (a, b)
#define __kernel_rem_pio2 OVIK_SIMD_PASTE (__kernel_rem_pio2_, OVIK_SIMD_SUFFIX)
#define __ieee754_rem_pio2 OVIK_SIMD_PASTE (__ieee754_rem_pio2_, OVIK_SIMD_SUFFIX)

#include <xsimd/xsimd.hpp>

namespace tesk::dsp::simd
{
template <class Batch, std::size_t N>
Batch horner (const double (&coefficients)[N], Batch x) noexcept
{
    Batch p (0.0);
    for (std::size_t n = N; n-- > 0;)
        p = p * x + Batch (coefficients[n]);
    return p;
}

template <class Batch>
Batch lnCosh (Batch v) noexcept
{
    const auto a = xsimd::abs (v);
    return a + xsimd::log1p (xsimd::exp (Batch (-2.0) * a)) - Batch (curve_series::ln2);
}

template <class Batch>
Batch lnCoshIntegral (Batch v) noexcept
{
    const auto a = xsimd::abs (v);
    const auto inSeries = a < Batch (curve_series::seriesLimit);

    Batch series (0.0), closed (0.0);
    // Gentle drive keeps every lane on the series, hard drive every lane off
    // it: only a batch that straddles the limit pays for both.
    if (xsimd::any (inSeries))
    {
        const auto v2 = v * v;
        series = v * v2 * horner (curve_series::lnCoshIntegral, v2);
    }
    if (! xsimd::all (inSeries))
    {
        const auto t = xsimd::log1p (xsimd::exp (Batch (-2.0) * a));
        const auto t2 = t * t;
        const auto dilog = -t - Batch (0.25) * t2 - t * t2 * horner (curve_series::dilog, t2);
        closed = xsimd::copysign (Batch (0.5) * a * a - Batch (curve_series::ln2) * a
                                      + Batch (curve_series::piSquaredOver24) + Batch (0.5) * dilog,
                                  v);
    }
    return xsimd::select (inSeries, series, closed);
}

template <class Batch, CurveBase base, int order>
Batch curve (Batch v) noexcept
{
    const Batch half (0.5), one (1.0);
    if constexpr (base == CurveBase::tanh)
    {
        if constexpr (order == 0) return xsimd::tanh (v);
        else if constexpr (order == 1) return lnCosh (v);
        else return lnCoshIntegral (v);
    }
    else if constexpr (base == CurveBase::algebraic)
    {
        const auto root = xsimd::sqrt (one + v * v);
        if constexpr (order == 0) return v / root;
        else if constexpr (order == 1) return v * v / (root + one);
        else return half * (v * root + xsimd::asinh (v)) - v;
    }
    else if constexpr (base == CurveBase::atan)
    {
        const auto at = xsimd::atan (v);
        if constexpr (order == 0) return at;
        else if constexpr (order == 1) return v * at - half * xsimd::log1p (v * v);
        else return half * (v * v - one) * at - half * v * xsimd::log1p (v * v) + half * v;
    }
    else if constexpr (base == CurveBase::sine)
    {
        if constexpr (order == 1) return -xsimd::cos (v);
        else if constexpr (order == 0) return xsimd::sin (v);
        else return -xsimd::sin (v);
    }
    else
    {
        const auto v2 = v * v;
        const auto root = xsimd::sqrt (one + v2);
        if constexpr (order == 0) return v2 / (root + one);
        else if constexpr (order == 1) return half * (v * root + xsimd::asinh (v)) - v;
        else return half * (v * xsimd::asinh (v) - root + one) + (root * root * root - one) / Batch (6.0) - half * v2;
    }
}

template <class Arch, CurveBase base, int order>
void evaluateCurve (const double* v, double* out, int n) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;

    int i = 0;
    for (; i + width <= n; i += width)
        curve<Batch, base, order> (Batch::load_unaligned (v + i)).store_unaligned (out + i);

    if (i < n)
    {
        // The last partial batch runs on zeros, where every curve is finite.
        alignas (64) double padded[width] {};
        for (int j = 0; j < n - i; ++j)
            padded[j] = v[i + j];
        curve<Batch, base, order> (Batch::load_unaligned (padded)).store_unaligned (padded);
        for (int j = 0; j < n - i; ++j)
            out[i + j] = padded[j];
    }
}

template <class Arch, CurveBase base>
void evaluateOrder (int order, const double* v, double* out, int n) noexcept
{
    if (order == 0) evaluateCurve<Arch, base, 0> (v, out, n);
    else if (order == 1) evaluateCurve<Arch, base, 1> (v, out, n);
    else evaluateCurve<Arch, base, 2> (v, out, n);
}

template <class Arch>
void evaluateCurves (CurveBase base, int order, const double* v, double* out, int n) noexcept
{
    switch (base)
    {
        case CurveBase::tanh:      evaluateOrder<Arch, CurveBase::tanh> (order, v, out, n); break;
        case CurveBase::algebraic: evaluateOrder<Arch, CurveBase::algebraic> (order, v, out, n); break;
        case CurveBase::atan:      evaluateOrder<Arch, CurveBase::atan> (order, v, out, n); break;
        case CurveBase::sine:      evaluateOrder<Arch, CurveBase::sine> (order, v, out, n); break;
        case CurveBase::evenRoot:  evaluateOrder<Arch, CurveBase::evenRoot> (order, v, out, n); break;
    }
}
template <class Arch, ElementFunction f>
void evaluateElement (const double* v, double* out, int n) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;
    const auto apply = [] (Batch x) { return f == ElementFunction::tenToThe ? xsimd::exp10 (x) : xsimd::log (x); };

    int i = 0;
    for (; i + width <= n; i += width)
        apply (Batch::load_unaligned (v + i)).store_unaligned (out + i);

    if (i < n)
    {
        alignas (64) double padded[width];
        for (int j = 0; j < width; ++j)
            padded[j] = 1.0; // finite for both functions
        for (int j = 0; j < n - i; ++j)
            padded[j] = v[i + j];
        apply (Batch::load_unaligned (padded)).store_unaligned (padded);
        for (int j = 0; j < n - i; ++j)
            out[i + j] = padded[j];
    }
}

template <class Arch>
void evaluateElements (ElementFunction f, const double* v, double* out, int n) noexcept
{
    if (f == ElementFunction::tenToThe)
        evaluateElement<Arch, ElementFunction::tenToThe> (v, out, n);
    else
        evaluateElement<Arch, ElementFunction::naturalLog> (v, out, n);
}
} // namespace tesk::dsp::simd
