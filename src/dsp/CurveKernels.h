#pragma once

#include "dsp/HarmonicLanes.h"
#include "dsp/ShaperLanes.h"
#include "dsp/SplitterLanes.h"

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
    inputs' hat moments (CircuitVoices::hatMoments; with three equal inputs
    the mean is the input and the moments 0). */
struct TaylorTerms
{
    const double *lo, *mid, *hi, *s, *offset, *weight, *gb;
};
using TaylorKernel = void (*) (CurveBase base, const TaylorTerms& terms, double* out, int n) noexcept;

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

/** The widest instruction set this CPU runs and this build has a kernel for. */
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
