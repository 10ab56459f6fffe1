/*
 * Computes shaping curves with their antiderivatives and derivatives in scalar C++, and hands out
 * function pointers to the scalar or vector form of these and of the filter, envelope, harmonic
 * and shaper steps. A caller takes a set from bestInstructionSet and passes it to the accessors
 * near the end; these go through kernelsFor, which asks canRun and falls back to the scalar
 * functions when the set is not available. The scalar functions keep no state of their own: filter
 * and envelope memory lives in the lanes objects passed in. Slot loops visit the slots flagged in
 * one byte per sample.
 */
#include "dsp/CurveKernels.h"

#include "dsp/DspMath.h"
#include "dsp/ScalarOps.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <initializer_list>

namespace tesk::dsp
{
#if OVIK_X86_CURVE_KERNELS
// Built in their own translation units with their instruction set switched on.
void evaluateCurvesSse2 (CurveBase base, int order, const double* v, double* out, int n) noexcept;
void evaluateCurvesAvx2 (CurveBase base, int order, const double* v, double* out, int n) noexcept;
void evaluateCurvesAvx512 (CurveBase base, int order, const double* v, double* out, int n) noexcept;
void evaluateMathSse2 (MathFunction, const double*, double*, int) noexcept;
void evaluateMathAvx2 (MathFunction, const double*, double*, int) noexcept;
void evaluateMathAvx512 (MathFunction, const double*, double*, int) noexcept;
// Parameter types are part of a C++ function's linked name, so a list that differs from the
// definition shows up as an unresolved symbol at link time, not as a compile error here.
void taylorTermsSse2 (CurveBase, const TaylorTerms&, double*, int) noexcept;
void requestShapesSse2 (const ShapeRule*, const RequestShapes&, int) noexcept;
void stepSvfSse2 (const SvfCoeffs&, SvfLanes&, const SvfLanes::Values*, const std::uint8_t*, int, SvfLanes::Values*) noexcept;
void taylorTermsAvx2 (CurveBase, const TaylorTerms&, double*, int) noexcept;
void requestShapesAvx2 (const ShapeRule*, const RequestShapes&, int) noexcept;
void stepSvfAvx2 (const SvfCoeffs&, SvfLanes&, const SvfLanes::Values*, const std::uint8_t*, int, SvfLanes::Values*) noexcept;
void taylorTermsAvx512 (CurveBase, const TaylorTerms&, double*, int) noexcept;
void requestShapesAvx512 (const ShapeRule*, const RequestShapes&, int) noexcept;
void stepSvfAvx512 (const SvfCoeffs&, SvfLanes&, const SvfLanes::Values*, const std::uint8_t*, int, SvfLanes::Values*) noexcept;
void stepSplitterSse2 (SplitterLanes&, const SplitterLanes::Values*, const std::uint8_t*, int, SplitterLanes::Values*,
                       SplitterLanes::Values*) noexcept;
void stepSplitterAvx2 (SplitterLanes&, const SplitterLanes::Values*, const std::uint8_t*, int, SplitterLanes::Values*,
                       SplitterLanes::Values*) noexcept;
void stepSplitterAvx512 (SplitterLanes&, const SplitterLanes::Values*, const std::uint8_t*, int, SplitterLanes::Values*,
                         SplitterLanes::Values*) noexcept;
void stepHarmonicsSse2 (HarmonicLanes&, const HarmonicLanes::Values*, const double*, const double*, const std::uint8_t*, int,
                       HarmonicLanes::Values*) noexcept;
void shaperFrontSse2 (ShaperLanes&, ShaperStretch&) noexcept;
void shaperFrontAvx2 (ShaperLanes&, ShaperStretch&) noexcept;
void shaperFrontAvx512 (ShaperLanes&, ShaperStretch&) noexcept;
void shaperTailSse2 (ShaperLanes&, ShaperStretch&) noexcept;
void shaperTailAvx2 (ShaperLanes&, ShaperStretch&) noexcept;
void shaperTailAvx512 (ShaperLanes&, ShaperStretch&) noexcept;
void stepHarmonicsAvx2 (HarmonicLanes&, const HarmonicLanes::Values*, const double*, const double*, const std::uint8_t*, int,
                       HarmonicLanes::Values*) noexcept;
void stepHarmonicsAvx512 (HarmonicLanes&, const HarmonicLanes::Values*, const double*, const double*, const std::uint8_t*, int,
                       HarmonicLanes::Values*) noexcept;
#endif

namespace
{
// ln cosh v is rewritten as |v| + ln (1 + e^(-2|v|)) - ln 2, because cosh itself overflows a
// double near |v| = 710 while this form just tends to |v| - ln 2. At v = 0 it gives 0 + ln 2 - ln
// 2 = 0.
double lnCosh (double v) noexcept
{
    const double a = std::abs (v);
    return a + std::log1p (std::exp (-2.0 * a)) - curve_series::ln2;
}

// G(v) = integral from 0 to v of ln cosh t dt (odd). The series and the
// closed form agree at |v| = 0.45 to rounding.
double lnCoshIntegral (double v) noexcept
{
    const double a = std::abs (v);
    // Near 0 the closed form subtracts terms that almost cancel (at 0, pi^2 / 24 against half of
    // Li2(-1) = -pi^2 / 12), so small inputs take the series. Horner's rule runs in v^2, and the
    // factor v * v2 carries the sign, so no copysign is needed.
    if (a < curve_series::seriesLimit)
    {
        const double v2 = v * v;
        double p = 0.0;
        for (int n = 16; n >= 0; --n)
            p = p * v2 + curve_series::lnCoshIntegral[n];
        return v * v2 * p;
    }

    // The dilogarithm is expanded in t = ln (1 + e^(-2a)) rather than in e^(-2a): from a = 0.45
    // up, t is at most about 0.34, so eight Bernoulli terms in t^2 are enough. The result is built
    // for |v| and copysign restores the odd symmetry.
    const double t = std::log1p (std::exp (-2.0 * a));
    const double t2 = t * t;
    double p = 0.0;
    for (int n = 7; n >= 0; --n)
        p = p * t2 + curve_series::dilog[n];
    const double dilog = -t - 0.25 * t2 - t * t2 * p; // Li2(-exp(-2|v|))
    return std::copysign (0.5 * a * a - curve_series::ln2 * a + curve_series::piSquaredOver24 + 0.5 * dilog, v);
}

void evaluateCurvesReference (CurveBase base, int order, const double* v, double* out, int n) noexcept
{
    // Each v[i] is read before out[i] is written and no other element is touched, which is what
    // lets v and out be the same array.
    for (int i = 0; i < n; ++i)
        out[i] = evaluateCurve (base, order, v[i]);
}

void requestShapesReference (const ShapeRule* rule, const RequestShapes& r, int n) noexcept
{
    for (int j = 0; j < n; ++j)
        shapes::request<double, ScalarOps> (rule, r, j);
}

void stepSvfReference (const SvfCoeffs& c, SvfLanes& l, const SvfLanes::Values* x, const std::uint8_t* active, int length,
                       SvfLanes::Values* out) noexcept
{
    // k runs over samples and i over slots. The memory ic1 and ic2 belongs to a slot, so the
    // samples of a slot must be stepped in order. Slots not flagged in active[k] leave out[k][i]
    // unwritten.
    for (int k = 0; k < length; ++k)
        for (const auto i : SlotBits { active[k] })
            out[k][i] = svfStep (c, x[k][i], l.ic1[i], l.ic2[i]);
}

// Adds to out instead of assigning, so several components can be summed by repeated calls and the
// caller must set out beforehand. s divides the first term and must not be 0. The first derivative
// has no term because the first moment about the mean is 0, which leaves d[0] unused.
void taylorTermsReference (CurveBase base, const TaylorTerms& t, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto m = hat::moments<double, ScalarOps> (t.lo[i], t.mid[i], t.hi[i]);
        const double s = t.s[i], w = t.weight[i], v = s * m.mean + t.offset[i];
        const double g = evaluateCurve (base, 0, v);
        double d[4];
        // Only the sine needs -cos (v) for its derivatives; the other curves skip that evaluation
        // and pass 0, which curveDerivatives ignores for them.
        curveDerivatives (base, v, g, base == CurveBase::sine ? evaluateCurve (base, 1, v) : 0.0, d);
        // The component's F0 = w (g (s x + b) - g (b)) / s, so F0^(n) = w s^(n - 1) g^(n).
        out[i] += w * (g - t.gb[i]) / s + w * s * (0.5 * m.m2 * d[1] + s * (m.m3 / 6.0 * d[2] + s * (m.m4 / 24.0) * d[3]));
    }
}

void stepSplitterReference (SplitterLanes& l, const SplitterLanes::Values* x, const std::uint8_t* active, int length,
                            SplitterLanes::Values* weight, SplitterLanes::Values* level) noexcept
{
    for (int k = 0; k < length; ++k)
        for (const auto i : SlotBits { active[k] })
        {
            splitter::envelopeStep<double, ScalarOps> (l, x[k][i], l.started[i], l.power[i], l.fastEnvelope[i],
                                                               l.slowEnvelope[i], l.levelPower[i], l.smoothedWeight[i],
                                                               weight[k][i], level[k][i]);
            // Raised only after the step, so envelopeStep still gets the flag from before this
            // sample and can tell a slot's first sample from later ones.
            l.started[i] = 1.0;
        }
}

void shaperFrontReference (ShaperLanes& l, ShaperStretch& s) noexcept
{
    using Step = shaper::Step<double, ScalarOps>;
    for (int k = 0; k < s.length; ++k)
        for (const auto i : SlotBits { s.active[(std::size_t) k] })
        {
            const auto j = (std::size_t) k;
            // The history is copied out before anything moves: dry takes the previous input before
            // Step::front is handed l.lastInput, and lastU and prevU take the conditioned values
            // before the shift below. With last = 3, prev = 2 and a new f.u = 5, the stretch
            // records 5, 3, 2 and the state becomes last = 5, prev = 3.
            s.dry[j][i] = l.lastInput[i];
            s.lastU[j][i] = l.lastConditioned[i];
            s.prevU[j][i] = l.prevConditioned[i];
            const auto f = Step::front (l, s.controls[j], s.voice, s.wideModel, s.x[j][i], s.drive[j][i], s.logDrive[j][i],
                                        l.lastInput[i], l.prevInput[i], l.smoothedBias[i], l.ironLowpass[i],
                                        l.tapeLowpass[i]);
            // This line must come before the next one; swapped, both history values would hold
            // f.u.
            l.prevConditioned[i] = l.lastConditioned[i];
            l.lastConditioned[i] = f.u;
            s.u[j][i] = f.u;
            s.mean[j][i] = f.mean;
            s.legacyCurvature[j][i] = f.legacyCurvature;
            s.legacyBias[j][i] = l.smoothedBias[i];
            s.depth[j][i] = f.depth;
            s.makeup[j][i] = f.makeup;
            s.wideCurvature[j][i] = f.wideCurvature;
            s.wideBias[j][i] = f.wideBias;
        }
}

// Second half of the shaper step: it combines what shaperFrontReference stored per sample with
// legacyAverage and wideAverage, which the front does not write. Those must be filled between the
// two calls, with active and length unchanged, or the tail reads entries that were not stored for
// this stretch.
void shaperTailReference (ShaperLanes& l, ShaperStretch& s) noexcept
{
    using Step = shaper::Step<double, ScalarOps>;
    for (int k = 0; k < s.length; ++k)
        for (const auto i : SlotBits { s.active[(std::size_t) k] })
        {
            const auto j = (std::size_t) k;
            s.out[j][i] = Step::tail (l, s.controls[j], s.voice, s.legacyAverage[j][i], s.wideAverage[j][i], s.u[j][i],
                                      s.lastU[j][i], s.mean[j][i], s.depth[j][i], s.makeup[j][i], s.dry[j][i], l.dcIn1[i],
                                      l.dcOut1[i], l.dcIn2[i], l.dcOut2[i]);
        }
}

void evaluateMathReference (MathFunction function, const double* v, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = function == MathFunction::exp ? std::exp (v[i]) : std::log (v[i]);
}
} // namespace

// Order 0 is the curve, 1 its first antiderivative, and any other value gives the second. The
// integration constants make the antiderivatives 0 at v = 0, except the sine's first, which is
// -cos (0) = -1.
double evaluateCurve (CurveBase base, int order, double v) noexcept
{
    switch (base)
    {
        case CurveBase::tanh:
            return order == 0 ? std::tanh (v) : order == 1 ? lnCosh (v) : lnCoshIntegral (v);

        case CurveBase::algebraic:
        {
            const double root = std::sqrt (1.0 + v * v);
            if (order == 0) return v / root;
            // This is sqrt (1 + v^2) - 1 rearranged so that small v does not lose its digits in
            // the subtraction: v = 0.75 gives root = 1.25 and 0.5625 / 2.25 = 0.25.
            if (order == 1) return v * v / (root + 1.0);
            return 0.5 * (v * root + std::asinh (v)) - v;
        }

        case CurveBase::atan:
        {
            const double at = std::atan (v);
            if (order == 0) return at;
            if (order == 1) return v * at - 0.5 * std::log1p (v * v);
            return 0.5 * (v * v - 1.0) * at - 0.5 * v * std::log1p (v * v) + 0.5 * v;
        }

        case CurveBase::sine:
            return order == 0 ? std::sin (v) : order == 1 ? -std::cos (v) : -std::sin (v);

        case CurveBase::evenRoot:
        {
            const double v2 = v * v;
            const double root = std::sqrt (1.0 + v2);
            if (order == 0) return v2 / (root + 1.0);
            // The same expression as the algebraic curve's second antiderivative, since this curve
            // is that one's first; a change to one must be made to both.
            if (order == 1) return 0.5 * (v * root + std::asinh (v)) - v;
            return 0.5 * (v * std::asinh (v) - root + 1.0) + (root * root * root - 1.0) / 6.0 - 0.5 * v2;
        }
    }
    return 0.0;
}

void curveDerivatives (CurveBase base, double v, double g, double a, double* out) noexcept
{
    switch (base)
    {
        case CurveBase::tanh:
        {
            const double u = 1.0 - g * g; // tanh' = 1 - tanh^2
            out[0] = u;
            out[1] = -2.0 * g * u;
            out[2] = u * (6.0 * g * g - 2.0);
            out[3] = g * u * (16.0 - 24.0 * g * g);
            return;
        }
        case CurveBase::algebraic:
        case CurveBase::evenRoot:
        {
            // r = (1 + v^2)^-1/2; the even root's derivatives are the algebraic
            // curve and its first three.
            const double r = base == CurveBase::evenRoot ? 1.0 / (g + 1.0) : 1.0 / std::sqrt (1.0 + v * v);
            const double r2 = r * r, r3 = r * r2, r5 = r3 * r2, r7 = r5 * r2;
            const double v2 = v * v;
            // The algebraic curve followed by its first four derivatives; `first` picks entries 1
            // to 4 for the algebraic curve and 0 to 3 for the even root. For the even root at v =
            // 0.75, g = 0.25 gives r = 1 / 1.25 = 0.8 and out[0] = 0.6, which is v / sqrt (1 +
            // v^2).
            const double d[] { v * r, r3, -3.0 * v * r5, (12.0 * v2 - 3.0) * r7, v * r7 * r2 * (45.0 - 60.0 * v2) };
            const int first = base == CurveBase::evenRoot ? 0 : 1;
            for (int n = 0; n < 4; ++n)
                out[n] = d[first + n];
            return;
        }
        case CurveBase::atan:
        {
            const double q = 1.0 / (1.0 + v * v), q2 = q * q;
            out[0] = q;
            out[1] = -2.0 * v * q2;
            out[2] = (6.0 * v * v - 2.0) * q2 * q;
            out[3] = 24.0 * v * (1.0 - v * v) * q2 * q2;
            return;
        }
        case CurveBase::sine:
            // With g = sin (v) and a = -cos (v), each derivative is one of the two inputs up to
            // sign, so v is not needed.
            out[0] = -a;
            out[1] = -g;
            out[2] = a;
            out[3] = g;
            return;
    }
}

bool canRun (InstructionSet set) noexcept
{
#if OVIK_X86_CURVE_KERNELS
    __builtin_cpu_init(); // the CPU's features may not be read yet when a static constructor asks
#endif
    switch (set)
    {
        case InstructionSet::reference:
            return true;
#if OVIK_X86_CURVE_KERNELS
        case InstructionSet::sse2:
            return true; // every x86-64 CPU
        case InstructionSet::avx2:
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case InstructionSet::avx512:
            // One absent feature rejects the whole set. AVX2 and FMA are tested as well as the
            // AVX-512 groups, so a CPU with only some of them gets a narrower set from
            // bestInstructionSet.
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512cd")
                && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw")
                && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#endif
        // In a build without the x86 kernels the vector sets land here, and kernelsFor then gives
        // them the reference functions.
        default:
            return false;
    }
}

InstructionSet bestInstructionSet() noexcept
{
    // OVIK_INSTRUCTION_SET=reference|sse2|avx2|avx512 picks a narrower set
    // (one the CPU runs), so renders on different machines can be compared.
    if (const char* forced = std::getenv ("OVIK_INSTRUCTION_SET"))
    {
        constexpr std::pair<const char*, InstructionSet> names[] { { "reference", InstructionSet::reference },
                                                                   { "sse2", InstructionSet::sse2 },
                                                                   { "avx2", InstructionSet::avx2 },
                                                                   { "avx512", InstructionSet::avx512 } };
        // The match is exact and case-sensitive, and a name that is unknown or that this CPU can't
        // run is dropped silently: avx512 on a CPU with only AVX2 and FMA falls through to the
        // search below and gets avx2.
        for (const auto& [name, set] : names)
            if (std::strcmp (forced, name) == 0 && canRun (set))
                return set;
    }
    for (const auto set : { InstructionSet::avx512, InstructionSet::avx2, InstructionSet::sse2 })
        if (canRun (set))
            return set;
    return InstructionSet::reference;
}

namespace
{
// The functions for one instruction set, filled by position in kernelsFor, so fields and lists
// must keep the same order. The shaper's front and tail share one signature, so swapping those two
// would still compile.
struct Kernels
{
    CurveKernel curves;
    HarmonicKernel harmonics; // null: one slot at a time
    MathKernel maths;
    TaylorKernel taylor;
    ShapeKernel shapes;
    SvfKernel svf;
    SplitterKernel splitter;
    ShaperKernels shaper;
};

Kernels kernelsFor (InstructionSet set) noexcept
{
    if (canRun (set))
        switch (set)
        {
#if OVIK_X86_CURVE_KERNELS
            case InstructionSet::sse2:
                return { evaluateCurvesSse2, stepHarmonicsSse2, evaluateMathSse2, taylorTermsSse2, requestShapesSse2, stepSvfSse2, stepSplitterSse2,
                         { shaperFrontSse2, shaperTailSse2 } };
            case InstructionSet::avx2:
                return { evaluateCurvesAvx2, stepHarmonicsAvx2, evaluateMathAvx2, taylorTermsAvx2, requestShapesAvx2, stepSvfAvx2, stepSplitterAvx2,
                         { shaperFrontAvx2, shaperTailAvx2 } };
            case InstructionSet::avx512:
                return { evaluateCurvesAvx512, stepHarmonicsAvx512, evaluateMathAvx512, taylorTermsAvx512, requestShapesAvx512, stepSvfAvx512, stepSplitterAvx512,
                         { shaperFrontAvx512, shaperTailAvx512 } };
#endif
            default: break;
        }
    // Reached for the reference set and for a set that canRun refuses. The harmonics entry is
    // null, so callers must test that pointer before using it.
    return { evaluateCurvesReference, nullptr, evaluateMathReference, taylorTermsReference, requestShapesReference, stepSvfReference, stepSplitterReference,
             { shaperFrontReference, shaperTailReference } };
}
} // namespace

// Each accessor builds the whole table again, CPU checks included, to return one entry; a caller
// that keeps the pointer avoids repeating that work.
CurveKernel curveKernel (InstructionSet set) noexcept { return kernelsFor (set).curves; }
HarmonicKernel harmonicKernel (InstructionSet set) noexcept { return kernelsFor (set).harmonics; }
MathKernel mathKernel (InstructionSet set) noexcept { return kernelsFor (set).maths; }
TaylorKernel taylorKernel (InstructionSet set) noexcept { return kernelsFor (set).taylor; }
SplitterKernel splitterKernel (InstructionSet set) noexcept { return kernelsFor (set).splitter; }
ShapeKernel shapeKernel (InstructionSet set) noexcept { return kernelsFor (set).shapes; }
SvfKernel svfKernel (InstructionSet set) noexcept { return kernelsFor (set).svf; }
ShaperKernels shaperKernels (InstructionSet set) noexcept { return kernelsFor (set).shaper; }

// These strings are not the names OVIK_INSTRUCTION_SET accepts (AVX2+FMA here, avx2 there), so
// they can't be fed back to it.
const char* instructionSetName (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::reference: return "scalar reference";
        case InstructionSet::sse2:      return "SSE2";
        case InstructionSet::avx2:      return "AVX2+FMA";
        case InstructionSet::avx512:    return "AVX-512";
    }
    return "unknown";
}

} // namespace tesk::dsp
