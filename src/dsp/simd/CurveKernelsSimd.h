/*
 * Computes the shaping curves, their antiderivatives, exp and log, and steps per-slot filters,
 * envelopes and the shaper, one xsimd batch at a time. The curve functions turn a runtime curve
 * and order into template arguments once per call, run whole batches and pad the remainder in a
 * stack buffer. The stepping functions work across slots instead: they load a batch of slots'
 * state, carry it through the stretch under the mask from runningLanes, and store it back.
 * shaperFront has to run before shaperTail, which reads arrays it fills. The macro at the end
 * wraps the templates for one architecture.
 */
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
// Two steps, since ## keeps its operands from being expanded: the outer macro lets
// OVIK_SIMD_SUFFIX become Avx2 first, and the inner one then joins it. Joined directly, every unit
// would get the same name, ending in OVIK_SIMD_SUFFIX.
#define OVIK_SIMD_PASTE(a, b) OVIK_SIMD_PASTE2 (a, b)
// These renames have to stand before the xsimd include, or its definitions would already carry the
// shared names.
#define __kernel_rem_pio2 OVIK_SIMD_PASTE (__kernel_rem_pio2_, OVIK_SIMD_SUFFIX)
#define __ieee754_rem_pio2 OVIK_SIMD_PASTE (__ieee754_rem_pio2_, OVIK_SIMD_SUFFIX)

#include <xsimd/xsimd.hpp>

namespace tesk::dsp::simd
{
// Evaluates a polynomial whose coefficients run from the constant term upwards, starting at the
// highest: { a, b, c } becomes ((0 * x + c) * x + b) * x + a. The batch type, and with it the
// architecture, is part of each instance's name.
template <class Batch, std::size_t N>
Batch horner (const double (&coefficients)[N], Batch x) noexcept
{
    Batch p (0.0);
    // The index is unsigned, so it is tested before it is decremented: the body sees N - 1 down to
    // 0, and a test for n >= 0 would never end the loop.
    for (std::size_t n = N; n-- > 0;)
        p = p * x + Batch (coefficients[n]);
    return p;
}

/** e^x without a division, to within about one ulp where |x| <= 708:
    x = k ln 2 + r (Cody-Waite: ln 2's high part has 21 trailing zero bits,
    so k times it is exact), e^r by its Taylor polynomial to r^13 (for
    |r| <= ln 2 / 2 the rest is under 5e-18 relative), and 2^k written into
    the exponent's bits. A batch with a lane outside that range, or NaN,
    takes the library's exp. */
template <class Batch>
[[gnu::always_inline]] inline Batch fastExp (Batch x) noexcept
{
    // Written as "not all within" rather than "any beyond", because a comparison with NaN is
    // false: a NaN lane fails the test and goes to the library too. One such lane sends the whole
    // batch there.
    if (! xsimd::all (xsimd::abs (x) <= Batch (708.0)))
        return xsimd::exp (x);
    // The factor is 1 / ln 2, so k is the nearest whole number of doublings: x = 1 gives 1.4427, k
    // = 1 and r = 0.3069. Rounding to nearest is what keeps |r| within ln 2 / 2, the range the
    // polynomial is long enough for.
    const Batch k = xsimd::nearbyint (x * Batch (1.4426950408889634));
    Batch r = xsimd::fnma (k, Batch (6.93147180369123816490e-01), x);
    // The low part goes second, once the bulk of x has cancelled. Taken off in one piece, a
    // rounded ln 2 would leave an error in r that grows with k.
    r = xsimd::fnma (k, Batch (1.90821492927058770002e-10), r);

    // 1/13!, 1/12!, ..., 1/1!, 1/0!
    static constexpr double inverseFactorials[] {
        1.6059043836821613e-10, 2.08767569878681e-09,  2.505210838544172e-08, 2.755731922398589e-07,
        2.7557319223985893e-06, 2.48015873015873e-05,  0.0001984126984126984, 0.001388888888888889,
        0.008333333333333333,   0.041666666666666664,  0.16666666666666666,   0.5,
        1.0,                    1.0,
    };
    Batch p (inverseFactorials[0]);
    for (std::size_t n = 1; n < std::size (inverseFactorials); ++n)
        p = xsimd::fma (p, r, Batch (inverseFactorials[n]));

    // 2^k: k lands in the low bits of 1.5 * 2^52 + k; k + 1023 shifted into the exponent.
    using Integers = xsimd::batch<std::int64_t, typename Batch::arch_type>;
    const auto bits = xsimd::bitwise_cast<Integers> (k + Batch (6755399441055744.0));
    // The range check holds k to -1021..1021, so k + 1023 stays within 2..2044: a normal exponent
    // that cannot reach the sign bit. The shift drops the added constant's upper bits. For k = 1
    // the field holds 1024, which is 2.0; for k = -1 it holds 1022, which is 0.5.
    const auto scale = xsimd::bitwise_cast<Batch> ((bits + Integers (1023)) << 52);
    return p * scale;
}

/** ln x for positive normal x: x = m 2^e with m within [sqrt(1/2), sqrt(2)),
    then ln m = ln (1 + f) = 2 atanh (f / (2 + f)) by a short minimax series in
    the square of f / (2 + f) (the classic one of fdlibm); within an ulp. The
    exponent and mantissa are read from the bits, so no conversion or library
    call. Other lanes give nonsense. */
template <class Batch>
[[gnu::always_inline]] inline Batch logOfNormal (Batch x) noexcept
{
    using Bits = xsimd::batch<std::uint64_t, typename Batch::arch_type>;
    const auto bits = xsimd::bitwise_cast<Bits> (x);
    // Keeps the 52 mantissa bits and sets the exponent of 1.0, so m is within [1, 2): 3.0 becomes
    // 1.5. The sign is masked out here but not in the shift below, where it would make the
    // exponent 2048 too large; hence only positive lanes are valid.
    auto m = xsimd::bitwise_cast<Batch> ((bits & Bits (0x000FFFFFFFFFFFFFull)) | Bits (0x3FF0000000000000ull));
    // The biased exponent in the low bits of 2^52 + e: that double less 2^52 + 1023 is e, exactly.
    auto e = xsimd::bitwise_cast<Batch> ((bits >> 52) | Bits (0x4330000000000000ull)) - Batch (4503599627371519.0);
    // Centres m around 1 so that f stays small: x = 3 has m = 1.5, e = 1, which becomes 0.75 and
    // 2, and 2 ln 2 + ln 0.75 = 1.0986. It also matters just below 1: 0.99 starts as 1.98 with e =
    // -1, and without this step two numbers near ln 2 would cancel.
    const auto high = m > Batch (1.4142135623730951);
    m = xsimd::select (high, m * Batch (0.5), m);
    e = xsimd::select (high, e + Batch (1.0), e);

    const Batch f = m - Batch (1.0);
    const Batch s = f / (Batch (2.0) + f), z = s * s, w = z * z;
    // The series in z is split into two chains in w = z * z, which do not wait for each other; t1
    // + t2 is the whole of it.
    const Batch t1 = w * xsimd::fma (w, xsimd::fma (w, Batch (1.531383769920937332e-01), Batch (2.222219843214978396e-01)),
                                     Batch (3.999999999940941908e-01));
    const Batch t2 = z * xsimd::fma (w, xsimd::fma (w, xsimd::fma (w, Batch (1.479819860511658591e-01),
                                                                   Batch (1.818357216161805012e-01)),
                                                    Batch (2.857142874366239149e-01)),
                                     Batch (6.666666666666735130e-01));
    const Batch hfsq = Batch (0.5) * f * f;
    // The order keeps the low bits: the small part of e ln 2 joins the correction terms, then f,
    // which is exact for m this near 1, and last e times the high part, exact because of its
    // trailing zeros.
    return e * Batch (6.93147180369123816490e-01)
         - ((hfsq - (s * (hfsq + t1 + t2) + e * Batch (1.90821492927058770002e-10))) - f);
}

/** ln x within an ulp. A subnormal lane is scaled by 2^54 first; zero,
    negative, infinite and NaN lanes take the library's log. */
template <class Batch>
[[gnu::always_inline]] inline Batch fastLog (Batch x) noexcept
{
    // The smallest normal and the largest finite double. Comparisons with NaN are false, so this
    // one range test turns away zero, negative, subnormal, infinite and NaN lanes alike.
    const Batch smallest (2.2250738585072014e-308), largest (1.7976931348623157e308);
    if (xsimd::all ((x >= smallest) & (x <= largest)))
        return logOfNormal (x);
    const auto subnormal = (x > Batch (0.0)) & (x < smallest);
    // 2^54 lifts even the smallest subnormal, 2^-1074, to 2^-1020, which is normal. The factor
    // comes off again below as 54 ln 2.
    const auto scaled = xsimd::select (subnormal, x * Batch (18014398509481984.0), x);
    const auto normal = (scaled >= smallest) & (scaled <= largest);
    // Both sides are computed for every lane and the mask picks, so what logOfNormal makes of zero
    // or infinity is dropped. The library's log costs time only in a batch with at least one lane
    // outside the normal range.
    return xsimd::select (normal,
                          logOfNormal (scaled) - xsimd::select (subnormal, Batch (54.0 * 0.6931471805599453), Batch (0.0)),
                          xsimd::log (x));
}

// ln cosh v as |v| + ln (1 + e^(-2|v|)) - ln 2, which never forms cosh itself: that overflows near
// |v| = 710, while here 1000 gives 1000 - 0.6931. At 0 the last two terms cancel.
template <class Batch>
Batch lnCosh (Batch v) noexcept
{
    const auto a = xsimd::abs (v);
    return a + xsimd::log1p (fastExp (Batch (-2.0) * a)) - Batch (curve_series::ln2);
}

// The integral of ln cosh from 0 to v, an odd function. Away from 0, with a = |v|, it is a^2 / 2 -
// a ln 2 + pi^2 / 24 plus half the dilogarithm of -e^(-2a). Near 0 those terms cancel almost
// wholly (at 0.01 the constant is 0.41 and the result 1.7e-7), so a power series takes over there.
template <class Batch>
Batch lnCoshIntegral (Batch v) noexcept
{
    const auto a = xsimd::abs (v);
    const auto inSeries = a < Batch (curve_series::seriesLimit);

    // A side that is not computed stays 0, and the select at the end picks no lane from it.
    Batch series (0.0), closed (0.0);
    // Gentle drive keeps every lane on the series, hard drive every lane off
    // it: only a batch that straddles the limit pays for both.
    if (xsimd::any (inSeries))
    {
        const auto v2 = v * v;
        // The leading term is cubic, since ln cosh v starts as v^2 / 2. The factor v * v2 also
        // gives the result its sign, which the closed form has to copy from v.
        series = v * v2 * horner (curve_series::lnCoshIntegral, v2);
    }
    if (! xsimd::all (inSeries))
    {
        const auto t = xsimd::log1p (fastExp (Batch (-2.0) * a));
        const auto t2 = t * t;
        // The dilogarithm of -y written in t = ln (1 + y). Here y = e^(-2a) is at most 1, so t is
        // at most ln 2 and a short series does; after t^2 only odd powers remain.
        const auto dilog = -t - Batch (0.25) * t2 - t * t2 * horner (curve_series::dilog, t2);
        closed = xsimd::copysign (Batch (0.5) * a * a - Batch (curve_series::ln2) * a
                                      + Batch (curve_series::piSquaredOver24) + Batch (0.5) * dilog,
                                  v);
    }
    return xsimd::select (inSeries, series, closed);
}

// The curve itself (order 0), its antiderivative (1) or the antiderivative of that (2), chosen at
// compile time so that an instance holds one formula. The constants of integration make orders 1
// and 2 zero at v = 0, except for the sine, whose order 1 is -1 there.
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
        // Order 1 is root - 1, written as v * v / (root + one) to avoid subtracting two nearly
        // equal numbers: for v = 1e-9 the root rounds to 1 and the difference would be 0, while
        // this form keeps 5e-19.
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
        // higherDerivatives takes order 1 as the sine's third derivative, so it has to stay
        // exactly -cos v; a constant added here would break that.
        if constexpr (order == 1) return -xsimd::cos (v);
        else if constexpr (order == 0) return xsimd::sin (v);
        else return -xsimd::sin (v);
    }
    else
    {
        const auto v2 = v * v;
        const auto root = xsimd::sqrt (one + v2);
        // This curve is sqrt (1 + v^2) - 1, the algebraic curve's antiderivative. Its orders 0 and
        // 1 therefore repeat that curve's orders 1 and 2, and a change to one has to be made in
        // the other.
        if constexpr (order == 0) return v2 / (root + one);
        else if constexpr (order == 1) return half * (v * root + xsimd::asinh (v)) - v;
        else return half * (v * xsimd::asinh (v) - root + one) + (root * root * root - one) / Batch (6.0) - half * v2;
    }
}

// Applies one curve to n values. Each batch is read whole before it is written, so out may be v
// itself, though not v shifted by a few values. Neither array needs any alignment beyond a
// double's.
template <class Arch, CurveBase base, int order>
void evaluateCurve (const double* v, double* out, int n) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;

    int i = 0;
    for (; i + width <= n; i += width)
        curve<Batch, base, order> (Batch::load_unaligned (v + i)).store_unaligned (out + i);

    // Fewer values than a batch remain, and a full load or store would run past the arrays' ends.
    // With eight doubles to a batch, n = 19 leaves 3 values, which go through padded and back.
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

// The second, third and fourth derivatives of a curve from v, its value g
// and (the sine) its antiderivative a.
template <class Batch, CurveBase base>
void higherDerivatives (Batch v, Batch g, Batch a, Batch& d2, Batch& d3, Batch& d4) noexcept
{
    // The derivatives are built from values already at hand, so no further tanh, atan or sine is
    // evaluated here. The first derivative is not returned: taylorTerms expands about the mean,
    // where its term drops out.
    const Batch one (1.0);
    if constexpr (base == CurveBase::tanh)
    {
        // u = 1 - g^2 is the first derivative of tanh, so each further one is again a polynomial
        // in g. At v = 0 the three are 0, -2 and 0.
        const auto g2 = g * g, u = one - g2;
        d2 = Batch (-2.0) * g * u;
        d3 = u * (Batch (6.0) * g2 - Batch (2.0));
        d4 = g * u * (Batch (16.0) - Batch (24.0) * g2);
    }
    else if constexpr (base == CurveBase::algebraic || base == CurveBase::evenRoot)
    {
        const auto v2 = v * v;
        // r is 1 / sqrt (1 + v^2). The even curve is that root less 1, so g + 1 gives the root
        // back without computing it again.
        const auto r = base == CurveBase::evenRoot ? one / (g + one) : one / xsimd::sqrt (one + v2);
        const auto r2 = r * r, r3 = r * r2, r5 = r3 * r2, r7 = r5 * r2;
        if constexpr (base == CurveBase::evenRoot)
        {
            // The algebraic curve is this one's first derivative, so these lines run one step
            // ahead of the branch below: its d2 is d3 here, and its d3 is d4 here.
            d2 = r3;
            d3 = Batch (-3.0) * v * r5;
            d4 = (Batch (12.0) * v2 - Batch (3.0)) * r7;
        }
        else
        {
            d2 = Batch (-3.0) * v * r5;
            d3 = (Batch (12.0) * v2 - Batch (3.0)) * r7;
            d4 = v * r7 * r2 * (Batch (45.0) - Batch (60.0) * v2);
        }
    }
    else if constexpr (base == CurveBase::atan)
    {
        // q is atan's first derivative. The others are polynomials in v times powers of q, so one
        // division serves all three.
        const auto v2 = v * v, q = one / (one + v2), q2 = q * q;
        d2 = Batch (-2.0) * v * q2;
        d3 = (Batch (6.0) * v2 - Batch (2.0)) * q2 * q;
        d4 = Batch (24.0) * v * (one - v2) * q2 * q2;
    }
    else
    {
        (void) v;
        // Differentiating the sine gives -sin v, -cos v and sin v again. The order 1 curve passed
        // as a is already -cos v, so nothing is left to compute.
        d2 = -g;
        d3 = a;
        d4 = g;
    }
}

// ScalarOps for a vector of doubles.
template <class Arch>
struct BatchOps
{
    using Batch = xsimd::batch<double, Arch>;
    using Mask = xsimd::batch_bool<double, Arch>;
    // With these a template such as harmonics::step can run on a whole vector: a condition becomes
    // a mask, and select takes a in the lanes where it is true and b elsewhere. Both have been
    // computed by then, so neither may rely on being skipped.
    static Batch select (Mask condition, Batch a, Batch b) noexcept { return xsimd::select (condition, a, b); }
    static Mask isFinite (Batch x) noexcept { return xsimd::isfinite (x); }
    static Mask greater (Batch a, Batch b) noexcept { return a > b; }
    static Batch abs (Batch x) noexcept { return xsimd::abs (x); }
    static Batch sqrt (Batch x) noexcept { return xsimd::sqrt (x); }
    static Batch max (Batch a, Batch b) noexcept { return xsimd::max (a, b); }
    static Batch min (Batch a, Batch b) noexcept { return xsimd::min (a, b); }
    // Unaligned, because the arrays requestShapes passes on are plain double pointers that promise
    // no alignment.
    static Batch load (const double* p) noexcept { return Batch::load_unaligned (p); }
    static void store (double* p, Batch v) noexcept { v.store_unaligned (p); }
};

// Adds to each out entry the weight times (the mean of the curve over s * x + offset, less gb) /
// s. The mean comes from a Taylor expansion: hat::moments turns lo, mid and hi into the mean of x
// and its second to fourth moments. s must not be 0, and out must hold valid values on entry.
template <class Arch, CurveBase base>
void taylorTerms (const TaylorTerms& t, double* out, int n) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;

    const auto step = [] (Batch lo, Batch mid, Batch hi, Batch s, Batch offset, Batch w, Batch gb, Batch previous)
    {
        const auto m = hat::moments<Batch, BatchOps<Arch>> (lo, mid, hi);
        const auto v = s * m.mean + offset;
        const auto g = curve<Batch, base, 0> (v);
        // Only the sine's third derivative reads the antiderivative; for the other curves this
        // stays 0 and unread.
        Batch a (0.0);
        if constexpr (base == CurveBase::sine)
            a = curve<Batch, base, 1> (v);
        Batch g2, g3, g4;
        higherDerivatives<Batch, base> (v, g, a, g2, g3, g4);
        // The mean is g + s^2 m2 g2 / 2 + s^3 m3 g3 / 6 + s^4 m4 g4 / 24. Dividing by s takes one
        // power of s off each correction, so only g - gb is really divided. With s = 0.1, m2 = 0.5
        // and g2 = 2 the first correction adds 0.05 w.
        return previous + w * (g - gb) / s
             + w * s * (Batch (0.5) * m.m2 * g2 + s * (m.m3 * Batch (1.0 / 6.0) * g3 + s * (m.m4 * Batch (1.0 / 24.0)) * g4));
    };

    int i = 0;
    for (; i + width <= n; i += width)
        step (Batch::load_unaligned (t.lo + i), Batch::load_unaligned (t.mid + i), Batch::load_unaligned (t.hi + i),
              Batch::load_unaligned (t.s + i), Batch::load_unaligned (t.offset + i), Batch::load_unaligned (t.weight + i),
              Batch::load_unaligned (t.gb + i), Batch::load_unaligned (out + i))
            .store_unaligned (out + i);

    if (i < n)
    {
        // The last partial batch runs on inputs 0 and s = 1, where every term is finite.
        alignas (64) double lanes[8][width] {};
        // In the order of step's parameters. out is the eighth source, because the new term is
        // added to what it already holds.
        const double* sources[] { t.lo, t.mid, t.hi, t.s, t.offset, t.weight, t.gb, out };
        // Row 3 is s, the divisor: padded with 0 like the others, it would make the spare lanes 0
        // / 0.
        for (int f = 0; f < 8; ++f)
            for (int j = 0; j < width; ++j)
                lanes[f][j] = j < n - i ? sources[f][i + j] : (f == 3 ? 1.0 : 0.0);
        // A row is exactly one vector long, so with the array aligned every row is too, as these
        // aligned loads require.
        step (Batch::load_aligned (lanes[0]), Batch::load_aligned (lanes[1]), Batch::load_aligned (lanes[2]),
              Batch::load_aligned (lanes[3]), Batch::load_aligned (lanes[4]), Batch::load_aligned (lanes[5]),
              Batch::load_aligned (lanes[6]), Batch::load_aligned (lanes[7]))
            .store_aligned (lanes[7]);
        for (int j = 0; j < n - i; ++j)
            out[i + j] = lanes[7][j];
    }
}

template <class Arch>
void evaluateTaylor (CurveBase base, const TaylorTerms& t, double* out, int n) noexcept
{
    // Turns the curve into a template argument once per call, so the loops inside carry no branch
    // on it. There is no default: a value outside the five leaves out unchanged.
    switch (base)
    {
        case CurveBase::tanh:      taylorTerms<Arch, CurveBase::tanh> (t, out, n); break;
        case CurveBase::algebraic: taylorTerms<Arch, CurveBase::algebraic> (t, out, n); break;
        case CurveBase::atan:      taylorTerms<Arch, CurveBase::atan> (t, out, n); break;
        case CurveBase::sine:      taylorTerms<Arch, CurveBase::sine> (t, out, n); break;
        case CurveBase::evenRoot:  taylorTerms<Arch, CurveBase::evenRoot> (t, out, n); break;
    }
}

template <class Arch>
void evaluateMath (MathFunction function, const double* v, double* out, int n) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;
    // Anything other than exp is taken as the log. Both handle lanes outside their fast range
    // themselves, so the input needs no check here.
    const auto f = [function] (Batch x) { return function == MathFunction::exp ? fastExp (x) : fastLog (x); };

    int i = 0;
    for (; i + width <= n; i += width)
        f (Batch::load_unaligned (v + i)).store_unaligned (out + i);

    if (i < n)
    {
        // The last partial batch runs on ones, where both are finite.
        alignas (64) double padded[width];
        // Padding with 0 would suit exp, but ln 0 is minus infinity and would push the whole last
        // batch onto fastLog's slower branch.
        for (int j = 0; j < width; ++j)
            padded[j] = j < n - i ? v[i + j] : 1.0;
        f (Batch::load_unaligned (padded)).store_unaligned (padded);
        for (int j = 0; j < n - i; ++j)
            out[i + j] = padded[j];
    }
}

template <class Arch, CurveBase base>
void evaluateOrder (int order, const double* v, double* out, int n) noexcept
{
    // An order other than 0 and 1 is taken as 2; nothing checks it.
    if (order == 0) evaluateCurve<Arch, base, 0> (v, out, n);
    else if (order == 1) evaluateCurve<Arch, base, 1> (v, out, n);
    else evaluateCurve<Arch, base, 2> (v, out, n);
}

template <class Arch>
void evaluateCurves (CurveBase base, int order, const double* v, double* out, int n) noexcept
{
    // Five curves by three orders make 15 separate loops. The curve is chosen here and the order
    // in evaluateOrder, both once for the whole array.
    switch (base)
    {
        case CurveBase::tanh:      evaluateOrder<Arch, CurveBase::tanh> (order, v, out, n); break;
        case CurveBase::algebraic: evaluateOrder<Arch, CurveBase::algebraic> (order, v, out, n); break;
        case CurveBase::atan:      evaluateOrder<Arch, CurveBase::atan> (order, v, out, n); break;
        case CurveBase::sine:      evaluateOrder<Arch, CurveBase::sine> (order, v, out, n); break;
        case CurveBase::evenRoot:  evaluateOrder<Arch, CurveBase::evenRoot> (order, v, out, n); break;
    }
}
} // namespace tesk::dsp::simd

#include "dsp/HarmonicLanes.h"

namespace tesk::dsp::simd
{

// Each pattern of four lane bits as four flags (1.0 set, 0.0 clear).
struct LaneFlags
{
    // Entry j of a row is bit j of its index: row 5 (binary 0101) is { 1, 0, 1, 0 }. Rows are 32
    // bytes long in an array aligned to 64, so each can be read by an aligned load of four
    // doubles.
    alignas (64) double flags[16][4];
    constexpr LaneFlags() : flags {}
    {
        for (unsigned bits = 0; bits < 16; ++bits)
            for (unsigned j = 0; j < 4; ++j)
                flags[bits][j] = (bits >> j) & 1u ? 1.0 : 0.0;
    }
};
// Filled at compile time, so reading it needs no start-up code and it holds only data, with no
// instructions of any one unit.
inline constexpr LaneFlags laneFlags {};

// The lanes of slots whose bits are set. Up to four lanes the flags come
// from a table: written to the stack lane by lane, they would stall the
// vector load that reads them back (a store forwarded to a wider load).
template <class Arch>
xsimd::batch_bool<double, Arch> runningLanes (unsigned bits) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;
    // Comparing with 1.0 turns the flags into a mask. With two doubles to a batch, only the first
    // two entries of the row are loaded, so bits 2 and 3 have no effect.
    if constexpr (width <= 4)
        return Batch::load_aligned (laneFlags.flags[bits & 15u]) == Batch (1.0);
    else
    {
        // A table for eight lanes would need 256 rows of 64 bytes, 16 KB; the flags are written
        // out on each call instead.
        alignas (64) double flags[width];
        for (int j = 0; j < width; ++j)
            flags[j] = (bits >> j) & 1u ? 1.0 : 0.0;
        return Batch::load_aligned (flags) == Batch (1.0);
    }
}

// The request shapes a vector at a time; the last partial vector on
// copies of its inputs padded with zeros, written back lane by lane.
template <class Arch>
void requestShapes (const ShapeRule* rule, const RequestShapes& r, int n) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    using Ops = BatchOps<Arch>;
    constexpr int width = (int) Batch::size;
    int j = 0;
    for (; j + width <= n; j += width)
        shapes::request<Batch, Ops> (rule, r, j);
    // Whole batches covered everything, so the padded pass below, which would write nothing back,
    // is skipped.
    if (j == n)
        return;

    // Zeros in the inputs give the spare lanes defined values. Five rows stand in for the input
    // arrays and ten for the outputs, each one vector long.
    alignas (64) double in[5][width] {}, out[10][width] {};
    const double* sources[] { r.x0, r.x1, r.x2, r.curvature, r.bias };
    for (int f = 0; f < 5; ++f)
        for (int i = 0; i < n - j; ++i)
            in[f][i] = sources[f][j + i];
    // The fields are filled by position: five inputs, then lo, mid, hi, the pairs of scale, offset
    // and weight, and route. The targets list below has to name the outputs in the same order, or
    // results land in the wrong arrays. closeGap is passed on as it is.
    const RequestShapes padded { in[0], in[1], in[2], in[3], in[4], out[0], out[1], out[2],
                                 { out[3], out[4] }, { out[5], out[6] }, { out[7], out[8] }, out[9], r.closeGap };
    // Index 0, not j: the remainder was copied to the start of the buffers.
    shapes::request<Batch, Ops> (rule, padded, 0);
    double* targets[] { r.lo, r.mid, r.hi, r.scale[0], r.scale[1], r.offset[0], r.offset[1], r.weight[0], r.weight[1], r.route };
    // Only the n - j real lanes go back, so entries beyond n in the caller's arrays stay as they
    // were.
    for (int f = 0; f < 10; ++f)
        for (int i = 0; i < n - j; ++i)
            targets[f][j + i] = out[f][i];
}

// A vector of slots at a time through the stretch, the section's states in
// registers; a slot that does not run keeps its state and its output.
template <class Arch>
void stepSvf (const SvfCoeffs& c, SvfLanes& l, const SvfLanes::Values* x, const std::uint8_t* active, int length,
              SvfLanes::Values* out) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;
    // The slots divide evenly into vectors, so the loop below needs no padded remainder as the
    // array functions do.
    static_assert (SvfLanes::count % width == 0);

    for (int i = 0; i < SvfLanes::count; i += width)
    {
        auto ic1 = Batch::load_aligned (l.ic1.data() + i), ic2 = Batch::load_aligned (l.ic2.data() + i);
        for (int k = 0; k < length; ++k)
        {
            // One byte per sample holds a bit per slot. The shift brings this vector's slots to
            // the bottom: with four lanes and i = 4, the byte 00110000 gives 0011, so slots 4 and
            // 5 run.
            const unsigned bits = (active[k] >> i) & ((1u << width) - 1u);
            if (bits == 0)
                continue;
            const auto runs = runningLanes<Arch> (bits);
            // svfStep advances the states it is given in every lane, so it works on copies, and
            // the selects below take them over only where the slot runs.
            auto a = ic1, b = ic2;
            const auto y = svfStep (c, Batch::load_unaligned (x[k].data() + i), a, b);
            // Reads out back and merges, so an idle slot's output survives. The caller must
            // therefore have initialised it, even in lanes that never run.
            xsimd::select (runs, y, Batch::load_unaligned (out[k].data() + i)).store_unaligned (out[k].data() + i);
            ic1 = xsimd::select (runs, a, ic1);
            ic2 = xsimd::select (runs, b, ic2);
        }
        // The states go back only after the whole stretch; until then the values in l are out of
        // date.
        ic1.store_aligned (l.ic1.data() + i);
        ic2.store_aligned (l.ic2.data() + i);
    }
}

// A vector of slots at a time through the whole stretch, its twelve state
// values held in registers; a slot that does not run at a sample keeps its
// state.
template <class Arch>
void stepHarmonics (HarmonicLanes& l, const HarmonicLanes::Values* x, const double* evenAmount, const double* oddAmount,
                    const std::uint8_t* active, int length, HarmonicLanes::Values* out) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;
    static_assert (HarmonicLanes::count % width == 0);
    // The position in this list decides which field next[0] to next[11] stand for in the call
    // below. Moving or inserting a field means changing that call's arguments with it.
    static constexpr HarmonicLanes::Values HarmonicLanes::* fields[] {
        &HarmonicLanes::lastLimited, &HarmonicLanes::prevLimited, &HarmonicLanes::lastInput,
        &HarmonicLanes::prevInput,   &HarmonicLanes::lastEven,    &HarmonicLanes::evenDcOut,
        &HarmonicLanes::smoothedEven, &HarmonicLanes::smoothedOdd, &HarmonicLanes::refPower1,
        &HarmonicLanes::refPower2,   &HarmonicLanes::crossPower1, &HarmonicLanes::crossPower2,
    };
    constexpr std::size_t numFields = std::size (fields);

    for (int i = 0; i < HarmonicLanes::count; i += width)
    {
        // Gathers the activity of the whole stretch first, so a vector of slots that never runs
        // skips the loading and storing of its twelve states.
        unsigned any = 0;
        for (int k = 0; k < length; ++k)
            any |= (active[k] >> i) & ((1u << width) - 1u);
        if (any == 0)
            continue;

        Batch state[numFields];
        for (std::size_t f = 0; f < numFields; ++f)
            state[f] = Batch::load_aligned ((l.*fields[f]).data() + i);

        for (int k = 0; k < length; ++k)
        {
            const unsigned bits = (active[k] >> i) & ((1u << width) - 1u);
            if (bits == 0)
                continue;
            const auto runs = runningLanes<Arch> (bits);
            // A fresh copy for each sample: step updates all lanes in place, and the old state is
            // still needed for the slots that do not run.
            Batch next[numFields];
            for (std::size_t f = 0; f < numFields; ++f)
                next[f] = state[f];
            // The amounts are one number per sample, spread over all lanes. The output is stored
            // for the whole vector without a mask, so an idle slot beside a running one has its
            // output overwritten; only a vector with no running slot leaves it alone.
            harmonics::step<Batch, BatchOps<Arch>> (l, Batch::load_unaligned (x[k].data() + i), Batch (evenAmount[k]),
                                                    Batch (oddAmount[k]), next[0], next[1], next[2], next[3], next[4],
                                                    next[5], next[6], next[7], next[8], next[9], next[10], next[11])
                .store_unaligned (out[k].data() + i);
            for (std::size_t f = 0; f < numFields; ++f)
                state[f] = xsimd::select (runs, next[f], state[f]);
        }

        // The same list drives load and store, so a field added to it is carried both ways.
        for (std::size_t f = 0; f < numFields; ++f)
            state[f].store_aligned ((l.*fields[f]).data() + i);
    }
}

// A vector of slots at a time through the whole stretch, its state held in
// registers; a slot that does not run at a sample keeps its state.
template <class Arch>
void stepSplitter (SplitterLanes& l, const SplitterLanes::Values* x, const std::uint8_t* active, int length,
                   SplitterLanes::Values* weight, SplitterLanes::Values* level) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    constexpr int width = (int) Batch::size;
    static_assert (SplitterLanes::count % width == 0);

    for (int i = 0; i < SplitterLanes::count; i += width)
    {
        auto power = Batch::load_aligned (l.power.data() + i), fast = Batch::load_aligned (l.fastEnvelope.data() + i);
        auto slow = Batch::load_aligned (l.slowEnvelope.data() + i), levelPower = Batch::load_aligned (l.levelPower.data() + i);
        // started is 0 or 1 per slot, held as a double so that it can be loaded and masked like
        // the rest.
        auto smoothed = Batch::load_aligned (l.smoothedWeight.data() + i), started = Batch::load_aligned (l.started.data() + i);

        for (int k = 0; k < length; ++k)
        {
            const unsigned bits = (active[k] >> i) & ((1u << width) - 1u);
            if (bits == 0)
                continue;
            const auto runs = runningLanes<Arch> (bits);

            // Working copies for envelopeStep to advance; started is not among them, since it is
            // only read there and set below.
            auto p = power, f = fast, s = slow, lp = levelPower, sw = smoothed;
            Batch w, lv;
            splitter::envelopeStep<Batch, BatchOps<Arch>> (l, Batch::load_unaligned (x[k].data() + i), started, p, f, s, lp,
                                                              sw, w, lv);
            power = xsimd::select (runs, p, power);
            fast = xsimd::select (runs, f, fast);
            slow = xsimd::select (runs, s, slow);
            levelPower = xsimd::select (runs, lp, levelPower);
            smoothed = xsimd::select (runs, sw, smoothed);
            // Set after the step, so a slot's first running sample still sees the old flag and
            // later ones see 1. An idle slot keeps its flag, and so counts as not yet started
            // until it first runs.
            started = xsimd::select (runs, Batch (1.0), started);
            // Stored without a mask: as in stepHarmonics, an idle slot's weight and level are
            // overwritten when a neighbour in its vector runs, and should not be read.
            w.store_unaligned (weight[k].data() + i);
            lv.store_unaligned (level[k].data() + i);
        }

        power.store_aligned (l.power.data() + i);
        fast.store_aligned (l.fastEnvelope.data() + i);
        slow.store_aligned (l.slowEnvelope.data() + i);
        levelPower.store_aligned (l.levelPower.data() + i);
        smoothed.store_aligned (l.smoothedWeight.data() + i);
        started.store_aligned (l.started.data() + i);
    }
}

// The shaper's front of a uniform stretch, a vector of slots at a time
// through the whole stretch with its state in registers.
template <class Arch>
void shaperFront (ShaperLanes& l, ShaperStretch& s) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    using Step = shaper::Step<Batch, BatchOps<Arch>>;
    // Unlike the kernels above, this one uses aligned access for the stretch's arrays as well as
    // the state, so both have to be laid out at the vector's alignment.
    constexpr int width = (int) Batch::size;
    static_assert (ShaperLanes::count % width == 0);

    for (int i = 0; i < ShaperLanes::count; i += width)
    {
        auto lastInput = Batch::load_aligned (l.lastInput.data() + i), prevInput = Batch::load_aligned (l.prevInput.data() + i);
        auto lastU = Batch::load_aligned (l.lastConditioned.data() + i);
        auto prevU = Batch::load_aligned (l.prevConditioned.data() + i);
        auto bias = Batch::load_aligned (l.smoothedBias.data() + i), iron = Batch::load_aligned (l.ironLowpass.data() + i);
        auto tape = Batch::load_aligned (l.tapeLowpass.data() + i);

        for (int k = 0; k < s.length; ++k)
        {
            const auto j = (std::size_t) k;
            const unsigned bits = (s.active[j] >> i) & ((1u << width) - 1u);
            if (bits == 0)
                continue;
            const auto runs = runningLanes<Arch> (bits);

            // The history is stored before this sample changes it: dry gets the previous input,
            // not the current one, and lastU and prevU get the two conditioned values before this
            // sample's. Moved below the selects, these lines would shift the history by one
            // sample.
            lastInput.store_aligned (s.dry[j].data() + i);
            lastU.store_aligned (s.lastU[j].data() + i);
            prevU.store_aligned (s.prevU[j].data() + i);
            // Copies for front to advance; lastU and prevU are left out, because the kernel shifts
            // them itself from f.u.
            auto li = lastInput, pi = prevInput, b = bias, ir = iron, tp = tape;
            const auto f = Step::front (l, s.controls[j], s.voice, s.wideModel, Batch::load_aligned (s.x[j].data() + i),
                                        Batch::load_aligned (s.drive[j].data() + i),
                                        Batch::load_aligned (s.logDrive[j].data() + i), li, pi, b, ir, tp);
            lastInput = xsimd::select (runs, li, lastInput);
            prevInput = xsimd::select (runs, pi, prevInput);
            bias = xsimd::select (runs, b, bias);
            iron = xsimd::select (runs, ir, iron);
            tape = xsimd::select (runs, tp, tape);
            // prevU has to take the old lastU before lastU is replaced. With 0.1 and 0.2 held and
            // 0.3 arriving, this leaves 0.2 and 0.3; the other way round both would be 0.3.
            prevU = xsimd::select (runs, lastU, prevU);
            lastU = xsimd::select (runs, f.u, lastU);

            f.u.store_aligned (s.u[j].data() + i);
            f.mean.store_aligned (s.mean[j].data() + i);
            f.legacyCurvature.store_aligned (s.legacyCurvature[j].data() + i);
            // The bias as just advanced by this sample, the same value a running slot's state now
            // holds. Like the other results here it is written for idle lanes too.
            b.store_aligned (s.legacyBias[j].data() + i);
            f.depth.store_aligned (s.depth[j].data() + i);
            f.makeup.store_aligned (s.makeup[j].data() + i);
            // The two wide arrays are written only for samples whose controls ask for them;
            // otherwise they keep older contents, so a reader has to test the same flag.
            if (s.controls[j].wide)
            {
                f.wideCurvature.store_aligned (s.wideCurvature[j].data() + i);
                f.wideBias.store_aligned (s.wideBias[j].data() + i);
            }
        }

        lastInput.store_aligned (l.lastInput.data() + i);
        prevInput.store_aligned (l.prevInput.data() + i);
        lastU.store_aligned (l.lastConditioned.data() + i);
        prevU.store_aligned (l.prevConditioned.data() + i);
        bias.store_aligned (l.smoothedBias.data() + i);
        iron.store_aligned (l.ironLowpass.data() + i);
        tape.store_aligned (l.tapeLowpass.data() + i);
    }
}

// The shaper's tail of a uniform stretch: the DC blockers' state in registers.
template <class Arch>
void shaperTail (ShaperLanes& l, ShaperStretch& s) noexcept
{
    using Batch = xsimd::batch<double, Arch>;
    using Step = shaper::Step<Batch, BatchOps<Arch>>;
    // Needs a stretch that shaperFront has already gone through, with the same active bits. The
    // legacyAverage and wideAverage arrays are written by neither kernel and have to be filled in
    // between.
    constexpr int width = (int) Batch::size;

    for (int i = 0; i < ShaperLanes::count; i += width)
    {
        auto in1 = Batch::load_aligned (l.dcIn1.data() + i), out1 = Batch::load_aligned (l.dcOut1.data() + i);
        auto in2 = Batch::load_aligned (l.dcIn2.data() + i), out2 = Batch::load_aligned (l.dcOut2.data() + i);

        for (int k = 0; k < s.length; ++k)
        {
            const auto j = (std::size_t) k;
            const unsigned bits = (s.active[j] >> i) & ((1u << width) - 1u);
            if (bits == 0)
                continue;
            const auto runs = runningLanes<Arch> (bits);
            // Picks this vector's slots out of one sample's values; it relies on the aligned
            // layout the front's stores need too.
            const auto load = [&] (const ShaperStretch::Values& v) { return Batch::load_aligned (v.data() + i); };

            // Copies of the last input and output of two blockers, for tail to advance. An idle
            // slot's pairs stay as they were, so it resumes from its own past.
            auto a = in1, b = out1, c = in2, d = out2;
            Step::tail (l, s.controls[j], s.voice, load (s.legacyAverage[j]), load (s.wideAverage[j]), load (s.u[j]),
                        load (s.lastU[j]), load (s.mean[j]), load (s.depth[j]), load (s.makeup[j]), load (s.dry[j]), a, b, c, d)
                .store_aligned (s.out[j].data() + i);
            in1 = xsimd::select (runs, a, in1);
            out1 = xsimd::select (runs, b, out1);
            in2 = xsimd::select (runs, c, in2);
            out2 = xsimd::select (runs, d, out2);
        }

        // Only these four states belong to the tail. The front writes none of them, so either
        // kernel can hold its own in registers for a whole stretch without missing the other's
        // updates.
        in1.store_aligned (l.dcIn1.data() + i);
        out1.store_aligned (l.dcOut1.data() + i);
        in2.store_aligned (l.dcIn2.data() + i);
        out2.store_aligned (l.dcOut2.data() + i);
    }
}
} // namespace tesk::dsp::simd

// What each unit defines: its seven kernels, named after its instruction set.
#define OVIK_DEFINE_KERNELS(Arch)                                                                                     \
    namespace tesk::dsp                                                                                               \
    {                                                                                                                 \
    void OVIK_SIMD_PASTE (evaluateCurves, OVIK_SIMD_SUFFIX) (CurveBase base, int order, const double* v, double* out, \
                                                            int n) noexcept                                           \
    {                                                                                                                 \
        simd::evaluateCurves<Arch> (base, order, v, out, n);                                                          \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (evaluateMath, OVIK_SIMD_SUFFIX) (MathFunction function, const double* v, double* out,     \
                                                          int n) noexcept                                            \
    {                                                                                                                 \
        simd::evaluateMath<Arch> (function, v, out, n);                                                               \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (taylorTerms, OVIK_SIMD_SUFFIX) (CurveBase base, const TaylorTerms& terms, double* out,    \
                                                         int n) noexcept                                             \
    {                                                                                                                 \
        simd::evaluateTaylor<Arch> (base, terms, out, n);                                                             \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (requestShapes, OVIK_SIMD_SUFFIX) (const ShapeRule* rule, const RequestShapes& shapes,      \
                                                           int n) noexcept                                            \
    {                                                                                                                 \
        simd::requestShapes<Arch> (rule, shapes, n);                                                                  \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (stepSvf, OVIK_SIMD_SUFFIX) (const SvfCoeffs& c, SvfLanes& lanes, const SvfLanes::Values* x, \
                                                     const std::uint8_t* active, int length,                          \
                                                     SvfLanes::Values* out) noexcept                                  \
    {                                                                                                                 \
        simd::stepSvf<Arch> (c, lanes, x, active, length, out);                                                       \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (stepSplitter, OVIK_SIMD_SUFFIX) (SplitterLanes& lanes, const SplitterLanes::Values* x,     \
                                                          const std::uint8_t* active, int length,                     \
                                                          SplitterLanes::Values* weight,                              \
                                                          SplitterLanes::Values* level) noexcept                      \
    {                                                                                                                 \
        simd::stepSplitter<Arch> (lanes, x, active, length, weight, level);                                          \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (stepHarmonics, OVIK_SIMD_SUFFIX) (                                                       \
        HarmonicLanes & lanes, const HarmonicLanes::Values* x, const double* evenAmount, const double* oddAmount,      \
        const std::uint8_t* active, int length, HarmonicLanes::Values* out) noexcept                                  \
    {                                                                                                                 \
        simd::stepHarmonics<Arch> (lanes, x, evenAmount, oddAmount, active, length, out);                            \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (shaperFront, OVIK_SIMD_SUFFIX) (ShaperLanes & lanes, ShaperStretch & stretch) noexcept      \
    {                                                                                                                 \
        simd::shaperFront<Arch> (lanes, stretch);                                                                     \
    }                                                                                                                 \
    void OVIK_SIMD_PASTE (shaperTail, OVIK_SIMD_SUFFIX) (ShaperLanes & lanes, ShaperStretch & stretch) noexcept       \
    {                                                                                                                 \
        simd::shaperTail<Arch> (lanes, stretch);                                                                      \
    }                                                                                                                 \
    }
