#pragma once

#include "dsp/HarmonicLanes.h"
#include "dsp/ShaperLanes.h"
#include "dsp/SplitterLanes.h"
#include "dsp/SvfLanes.h"

namespace tesk::dsp
{

/** The closed-form curves the six voices are built from. */
enum class CurveBase : int
{
    tanh,
    algebraic, // v / sqrt(1 + v^2)
    atan,
    sine,
    evenRoot   // sqrt(1 + v^2) - 1
};

inline constexpr int numCurveBases = 5;

/** The vector instruction sets the curve kernels are built for. `reference`
    is the straightforward scalar evaluation with the C library's functions. */
enum class InstructionSet : int
{
    reference,
    sse2,
    avx2,   // with FMA
    avx512  // F, CD, DQ, BW
};

/** A curve (order 0), its first (1) or second (2) antiderivative at n points:
    out[i] = curve(v[i]). v and out may be the same array. */
using CurveKernel = void (*) (CurveBase base, int order, const double* v, double* out, int n) noexcept;

/** One component's part of n ADAA2 averages by the Taylor series at the
    mean of their inputs lo <= mid <= hi: out[i] += w (g (v) - gb) / s
    + w s (m2 / 2 g2 (v) + s (m3 / 6 g3 (v) + s m4 / 24 g4 (v))), all at
    index i, v = s mean + offset, gn the curve's n-th derivative and mn the
    inputs' hat moments (hat::moments). */
struct TaylorTerms
{
    const double *lo, *mid, *hi, *s, *offset, *weight, *gb;
};
using TaylorKernel = void (*) (CurveBase base, const TaylorTerms& terms, double* out, int n) noexcept;

namespace hat
{
    /** Where the hat of three inputs puts its weight: their mean and the
        central moments 2 to 4 (the first is 0 at the mean). */
    template <class V>
    struct Moments
    {
        V mean, m2, m3, m4;
    };

    /** The moments of three sorted inputs, written once for a double and a
        vector of doubles (V, with Ops's select and greater). The hat is the
        linear B-spline on the inputs: its moment of order n about the mean
        is 2 h_n / ((n + 1)(n + 2)), h_n the complete symmetric polynomial of
        the distances, which Newton's identities give from their power sums
        (the first is 0). Three equal inputs: their mean could round away
        from them, so it is the input, and the moments are 0. */
    template <class V, class Ops>
    Moments<V> moments (V lo, V mid, V hi) noexcept
    {
        const V mean = Ops::select (Ops::greater (hi, lo), (lo + mid + hi) * V (1.0 / 3.0), lo);
        const V d0 = lo - mean, d1 = mid - mean, d2 = hi - mean;
        const V q0 = d0 * d0, q1 = d1 * d1, q2 = d2 * d2;
        const V p2 = q0 + q1 + q2;
        const V p3 = q0 * d0 + q1 * d1 + q2 * d2;
        const V p4 = q0 * q0 + q1 * q1 + q2 * q2;
        return { mean, p2 * V (1.0 / 12.0), p3 * V (1.0 / 30.0), (V (0.5) * p2 * p2 + p4) * V (1.0 / 60.0) };
    }
} // namespace hat

/** One voice's rule for a component of its ADAA2 requests (as
    CircuitVoices::ComponentRule gives it, the flag as 0 or 1). */
struct ShapeRule
{
    double scaleMul = 0, scaleCap = 0, offsetMul = 0, offsetAdd = 0, weight = 0, biasWeighted = 0;
    double taylorLimit = 0; // s x spread up to which the component takes the Taylor series
};

/** The shapes of n ADAA2 requests of one voice, element by element: the
    inputs sorted (lo <= mid <= hi); per component its scale
    min (scaleMul k, scaleCap), offset offsetMul c0 + offsetAdd and weight
    (w c0 when bias-weighted, otherwise w), with k the curvature limited to
    0.25..64 (NaN reads as 0.25) and c0 = 0.38 x the bias limited to +-1.
    And its route: 0 the Taylor series (every weighted component within its
    limit), 1 the divided difference (both gaps above `closeGap` at the
    largest weighted scale), 2 neither (one at a time). */
struct RequestShapes
{
    const double *x0, *x1, *x2, *curvature, *bias;
    double *lo, *mid, *hi;
    double *scale[2], *offset[2], *weight[2];
    double* route;
    double closeGap;
};
using ShapeKernel = void (*) (const ShapeRule* rule, const RequestShapes& shapes, int n) noexcept;

namespace shapes
{
    /** Request j's shape, written once for a double and a vector of doubles
        (V, with Ops's select and greater): min and max as selects, so both
        treat NaN and signed zeros alike. */
    template <class V, class Ops>
    void request (const ShapeRule* rule, const RequestShapes& r, int j) noexcept
    {
        const V a = Ops::load (r.x0 + j), b = Ops::load (r.x1 + j), c = Ops::load (r.x2 + j);
        const V curvature = Ops::load (r.curvature + j), bias = Ops::load (r.bias + j);
        const auto minimum = [] (V p, V q) { return Ops::select (Ops::greater (p, q), q, p); };
        const auto maximum = [] (V p, V q) { return Ops::select (Ops::greater (q, p), q, p); };
        const V k = minimum (maximum (V (0.25), curvature), V (64.0)); // NaN reads as the lower bound
        const V c0 = V (0.38) * minimum (maximum (V (-1.0), bias), V (1.0));
        const V lo = minimum (minimum (a, b), c), hi = maximum (maximum (a, b), c);
        const V mid = maximum (minimum (a, b), minimum (maximum (a, b), c));
        V outside (0.0), largest (0.0);
        for (int i = 0; i < 2; ++i)
        {
            const auto& u = rule[i];
            const V scale = minimum (V (u.scaleMul) * k, V (u.scaleCap));
            const V weight = V (u.weight) * (V (u.biasWeighted) * c0 + V (1.0 - u.biasWeighted));
            Ops::store (r.scale[i] + j, scale);
            Ops::store (r.offset[i] + j, V (u.offsetMul) * c0 + V (u.offsetAdd));
            Ops::store (r.weight[i] + j, weight);
            const auto on = Ops::greater (Ops::abs (weight), V (0.0));
            outside = outside + Ops::select (on, Ops::select (Ops::greater (scale * (hi - lo), V (u.taylorLimit)), V (1.0), V (0.0)), V (0.0));
            largest = maximum (largest, Ops::select (on, scale, V (0.0)));
        }
        const V spaced = Ops::select (Ops::greater (largest * (hi - mid), V (r.closeGap)),
                                      Ops::select (Ops::greater (largest * (mid - lo), V (r.closeGap)), V (1.0), V (2.0)), V (2.0));
        Ops::store (r.lo + j, lo);
        Ops::store (r.mid + j, mid);
        Ops::store (r.hi + j, hi);
        Ops::store (r.route + j, Ops::select (Ops::greater (outside, V (0.0)), spaced, V (0.0)));
    }
} // namespace shapes

/** The request shapes for `set`; plain C++ for the reference or when the
    build has none for it. */
ShapeKernel shapeKernel (InstructionSet set) noexcept;

/** The Taylor kernel for `set`; one average at a time in plain C++ for the
    reference or when the build has none for it. */
TaylorKernel taylorKernel (InstructionSet set) noexcept;

/** exp or ln of n values: out[i] = f (v[i]). v and out may be the same array. */
enum class MathFunction : int
{
    exp,
    log
};
using MathKernel = void (*) (MathFunction function, const double* v, double* out, int n) noexcept;

/** The vector exp and log for `set`; the C library's, one value at a time,
    for the reference or when the build has none for it. */
MathKernel mathKernel (InstructionSet set) noexcept;

/** The splitter's envelopes for `set`; one slot at a time in plain C++ for
    the reference or when the build has none for it. */
SplitterKernel splitterKernel (InstructionSet set) noexcept;

/** A filter section over the slots for `set`; one slot at a time in plain
    C++ for the reference or when the build has none for it. */
SvfKernel svfKernel (InstructionSet set) noexcept;

/** The shaper's front and tail of a uniform stretch for `set`; one slot at
    a time in plain C++ for the reference or when the build has none for it. */
ShaperKernels shaperKernels (InstructionSet set) noexcept;

/** The harmonic synthesizer's step for `set`; null (one slot at a time in
    plain C++) for the reference or when the build has none for it. */
HarmonicKernel harmonicKernel (InstructionSet set) noexcept;

/** The scalar reference value of one point. */
double evaluateCurve (CurveBase base, int order, double v) noexcept;

/** The curve's first four derivatives at v: out[n - 1] = curve^(n) (v), from
    its value g = curve (v) and, for the sine only, its antiderivative
    a = -cos (v); every other curve's derivatives are algebraic in v and g. */
void curveDerivatives (CurveBase base, double v, double g, double a, double* out) noexcept;

/** The widest instruction set this CPU runs and this build has a kernel for,
    or the one the environment variable OVIK_INSTRUCTION_SET names (reference,
    sse2, avx2, avx512) when the CPU runs it. */
InstructionSet bestInstructionSet() noexcept;

/** The kernel for `set`; the reference kernel when the build has none for it. */
CurveKernel curveKernel (InstructionSet set) noexcept;

/** Whether the build has a kernel for `set` and this CPU can run it. */
bool canRun (InstructionSet set) noexcept;

const char* instructionSetName (InstructionSet set) noexcept;

namespace curve_series
{
    // G(v) / v^3 below |v| = 0.45: Maclaurin coefficients of the integral of ln cosh.
    inline constexpr double lnCoshIntegral[] {
        0.16666666666666666,    -0.016666666666666666,  0.0031746031746031746,  -0.0007495590828924162,
        0.00019881353214686547, -5.6815612371167925e-05, 1.71053716027261e-05,  -5.352332305335729e-06,
        1.7252264355134092e-06, -5.693550339132201e-07, 1.9153237069030535e-07, -6.546387313886139e-08,
        2.2676502947762058e-08, -7.94543006854117e-09,  2.8115818831083384e-09, -1.0035291969796074e-09,
        3.6091689733393327e-10,
    };

    // B(2n) / (2n + 1)! for n = 1..8: the dilogarithm's Bernoulli series.
    inline constexpr double dilog[] {
        0.027777777777777776,  -0.0002777777777777778, 4.72411186696901e-06,   -9.185773074661964e-08,
        1.8978869988971e-09,   -4.0647616451442256e-11, 8.921691020456452e-13, -1.9939295860721074e-14,
    };

    inline constexpr double seriesLimit = 0.45;
    inline constexpr double piSquaredOver24 = 0.4112335167120566;
    inline constexpr double ln2 = 0.6931471805599453;
} // namespace curve_series

} // namespace tesk::dsp
