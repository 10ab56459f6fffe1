/*
 * Evaluates six waveshaping voices, each the sum of two scaled and offset curves, and averages
 * them over three inputs without aliasing. A table of rules is turned by voiceShape into weights,
 * scales and offsets for one curvature and bias; prepareVoice adds each curve's value at its
 * offset, and evalF0, evalF1, evalF2 and evalAdaa2 all build on that. The functions at the end
 * supply the curvature, depth and bias a caller passes in, for the legacy and the wide-range
 * model. Nothing here keeps state between calls.
 */
#include "dsp/CircuitVoices.h"

#include "dsp/DspMath.h"

#include <cmath>
#include <limits>

namespace tesk::dsp
{
namespace
{
using Base = CurveBase;

using Component = CircuitVoices::ComponentRule;

// Infinity lets std::min in voiceShape return the uncapped scale without a special case.
constexpr double kNoCap = std::numeric_limits<double>::infinity();

struct VoiceRow
{
    Component parts[2];
};

// Indexed by voice number, in the same order as kWideRangeProfiles and kBiasScale, so a voice
// added or moved here must be added or moved there. Only the last row caps a scale: at curvature
// 20 its sine would get 1.15 x 20 = 23 and is held at 18.
constexpr VoiceRow kVoices[] {
    // Silk Triode: tanh plus an even term that only the bias brings in
    { { { Base::tanh, 1.0, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::evenRoot, 0.14, true, 1.0, kNoCap, 0.0, 0.0 } } },
    // Pentode
    { { { Base::tanh, 0.18, false, 1.35, kNoCap, 0.0, 0.0 }, { Base::algebraic, 0.82, false, 1.0, kNoCap, 1.0, 0.0 } } },
    // Oxide Tape
    { { { Base::atan, 0.7, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::tanh, 0.3, false, 1.0, kNoCap, 1.0, 0.0 } } },
    // Iron Xfmr
    { { { Base::tanh, 0.65, false, 0.85, kNoCap, 0.85, 0.0 }, { Base::algebraic, 0.35, false, 1.25, kNoCap, 1.25, 0.0 } } },
    // Germanium
    { { { Base::tanh, 0.4, false, 1.8, kNoCap, 0.0, 0.0 }, { Base::algebraic, 0.6, false, 1.45, kNoCap, 1.0, 0.16 } } },
    // Wavefold
    { { { Base::tanh, 0.52, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::sine, 0.48, false, 1.15, 18.0, 0.5, 0.0 } } },
};

// The second component has weight 0, which the evaluators skip, so a lone tanh remains.
constexpr VoiceRow kFallbackVoice { { { Base::tanh, 1.0, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::tanh, 0.0, false, 1.0, kNoCap, 0.0, 0.0 } } };

// A voice at one curvature and bias with each component's g(b): these stay
// the same for the three evaluations of an ADAA2 step, so they are worked out
// once per step.
struct PreparedVoice
{
    CircuitVoices::VoiceShape shape;
    double gb[2];
};

PreparedVoice prepareVoice (int voice, double curvature, double bias) noexcept
{
    PreparedVoice prepared { CircuitVoices::voiceShape (voice, curvature, bias), {} };
    for (int i = 0; i < 2; ++i)
    {
        const auto& c = prepared.shape.parts[i];
        prepared.gb[i] = c.weight == 0.0 ? 0.0 : evaluateCurve (c.base, 0, c.b);
    }
    return prepared;
}

// The curve is evaluated at the scaled and offset input, while componentValue gets the plain x,
// because it subtracts the constant g(b) integrated over x.
double evalComponent (const PreparedVoice& voice, int i, int order, double x) noexcept
{
    const auto& c = voice.shape.parts[i];
    if (c.weight == 0.0)
        return 0.0;
    return CircuitVoices::componentValue (c, voice.gb[i], order, x, evaluateCurve (c.base, order, c.s * x + c.b));
}

double evalVoice (const PreparedVoice& voice, int order, double x) noexcept
{
    return evalComponent (voice, 0, order, x) + evalComponent (voice, 1, order, x);
}

double evalVoice (int order, int voice, double x, double curvature, double bias) noexcept
{
    return evalVoice (prepareVoice (voice, curvature, bias), order, x);
}

// Piecewise smoothstep between the 18, 28 and 36 dB anchors of a profile,
// starting from `at6` at 6 dB.
double interpolateProfile (double at6, double at18, double at28, double at36, double e) noexcept
{
    if (e <= 18.0) return at6 + (at18 - at6) * smoothstep ((e - 6.0) / 12.0);
    if (e <= 28.0) return at18 + (at28 - at18) * smoothstep ((e - 18.0) / 10.0);
    return at28 + (at36 - at28) * smoothstep ((e - 28.0) / 8.0);
}

// shaperCurvature at 6 dB Drive, where the wide-range profiles start.
constexpr double kCurvatureAt6Db = 0.4057861266955713;

} // namespace

const std::array<std::array<double, 6>, CircuitVoices::numVoices> CircuitVoices::kWideRangeProfiles { {
    { 1.15, 2.2, 3.4, 0.55, 0.82, 1.0 },
    { 1.35, 2.8, 4.8, 0.62, 0.95, 1.18 },
    { 1.05, 2.0, 3.2, 0.6, 0.88, 1.08 },
    { 1.2, 2.5, 4.0, 0.6, 0.92, 1.12 },
    { 1.6, 3.8, 6.5, 0.72, 1.1, 1.4 },
    { 1.4, 4.2, 8.0, 0.65, 1.12, 1.5 },
} };

const CircuitVoices::ComponentRule* CircuitVoices::voiceRule (int voice) noexcept
{
    return (voice >= 0 && voice < numVoices ? kVoices[voice] : kFallbackVoice).parts;
}

CircuitVoices::VoiceShape CircuitVoices::voiceShape (int voice, double curvature, double bias) noexcept
{
    // The lower bound keeps every scale above zero, which componentValue relies on when it divides
    // by up to s cubed.
    const double k = std::clamp (curvature, 0.25, 64.0);
    const double c0 = 0.38 * std::clamp (bias, -1.0, 1.0);
    const auto& row = voice >= 0 && voice < numVoices ? kVoices[voice] : kFallbackVoice;

    VoiceShape shape;
    for (int i = 0; i < 2; ++i)
    {
        const auto& c = row.parts[i];
        // At bias 0 a bias-weighted component gets weight 0 and drops out; at bias 1 the first
        // voice's even term weighs 0.14 x 0.38 = 0.0532.
        shape.parts[i] = { c.base, c.biasWeighted ? c.weight * c0 : c.weight, std::min (c.scaleMul * k, c.scaleCap),
                           c.offsetMul * c0 + c.offsetAdd };
    }
    return shape;
}

double CircuitVoices::componentValue (const ComponentShape& c, double gb, int order, double x, double g) noexcept
{
    if (c.weight == 0.0)
        return 0.0;

    const double sx = c.s * x;
    switch (order)
    {
        // Subtracting gb makes the shaper pass through zero at x = 0 for any bias; orders 1 and 2
        // subtract the integrals of that same constant.
        case 0:  return c.weight * (g - gb) / c.s;
        case 1:  return c.weight * (g - gb * sx) / (c.s * c.s);
        default: return c.weight * (g - 0.5 * gb * sx * sx) / (c.s * c.s * c.s);
    }
}

double CircuitVoices::evalF0 (int voice, double x, double curvature, double bias) noexcept { return evalVoice (0, voice, x, curvature, bias); }
double CircuitVoices::evalF1 (int voice, double x, double curvature, double bias) noexcept { return evalVoice (1, voice, x, curvature, bias); }
double CircuitVoices::evalF2 (int voice, double x, double curvature, double bias) noexcept { return evalVoice (2, voice, x, curvature, bias); }

double CircuitVoices::evalAdaa2 (int voice, double x0, double x1, double x2, double curvature, double bias) noexcept
{
    // Three compare-and-swaps sort the inputs, so the gaps below are never negative and the order
    // of the inputs does not matter.
    double lo = x0, mid = x1, hi = x2;
    if (lo > mid) std::swap (lo, mid);
    if (mid > hi) std::swap (mid, hi);
    if (lo > mid) std::swap (lo, mid);

    const auto prepared = prepareVoice (voice, curvature, bias);
    const auto& shape = prepared.shape;
    const auto curvesAt = [&] (double x, double* g, double* a)
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto& c = shape.parts[i];
            const double v = c.s * x + c.b;
            g[i] = c.weight == 0.0 ? 0.0 : evaluateCurve (c.base, 0, v);
            // Only the sine has its antiderivative worked out here for curveDerivatives; the other
            // curves pass 0.
            a[i] = c.weight != 0.0 && c.base == CurveBase::sine ? evaluateCurve (c.base, 1, v) : 0.0;
        }
    };

    if (withinTaylorLimit (shape, hi - lo))
    {
        // The series one component at a time, in plain C++ (the moments from
        // the sorted inputs, as the batch's kernels take them).
        const auto series = taylorKernel (InstructionSet::reference);
        double sum = 0.0;
        for (int i = 0; i < 2; ++i)
            if (const auto& c = shape.parts[i]; c.weight != 0.0)
            {
                // The kernel works on columns, so each pointer addresses a single value and the
                // count is 1.
                TaylorTerms terms {};
                terms.lo = &lo;
                terms.mid = &mid;
                terms.hi = &hi;
                terms.s = &c.s;
                terms.offset = &c.b;
                terms.weight = &c.weight;
                terms.gb = &prepared.gb[i];
                series (c.base, terms, &sum, 1);
            }
        return sum;
    }

    // [from, to] F2, the mean of F1 between two inputs.
    const double scale = largestScale (shape);
    // Past the Taylor branch the scaled spread exceeds 0.018, so at most one of the two gaps can
    // be close. Two equal inputs give a gap of 0 and take the midpoint form, which avoids 0 / 0.
    const auto divided = [&] (double from, double to)
    {
        const double gap = to - from;
        if (scale * gap > closeGap)
            return (evalVoice (prepared, 2, to) - evalVoice (prepared, 2, from)) / gap;
        // F1 at the midpoint plus gap^2 / 24 F1'', i.e. F0': the next term is 1e-15 below.
        const double centre = 0.5 * (from + to);
        double g[2], a[2], slope = 0.0;
        curvesAt (centre, g, a);
        for (int i = 0; i < 2; ++i)
            if (const auto& c = shape.parts[i]; c.weight != 0.0)
            {
                double d[4];
                curveDerivatives (c.base, c.s * centre + c.b, g[i], a[i], d);
                // The 1 / s in a component cancels against the s of the chain rule, so its slope
                // is just weight x g'.
                slope += c.weight * d[0];
            }
        return evalVoice (prepared, 1, centre) + gap * gap / 24.0 * slope;
    };
    // The factor 2 makes the hat's area 1. For a constant F0 = 1, F2 is x^2 / 2, and inputs 0, 1,
    // 3 give 2 (2 - 0.5) / 3 = 1. The spread is above zero here, as a zero spread took the series.
    return 2.0 * (divided (mid, hi) - divided (lo, mid)) / (hi - lo);
}

double CircuitVoices::shaperCurvature (double drive) noexcept
{
    // Drive at or below 1 gives 0.24, which voiceShape then raises to its minimum of 0.25.
    return 0.24 + 0.24 * std::log (std::max (drive, 1.0));
}

double CircuitVoices::depthFromLogDrive (double logDrive, double bias) noexcept
{
    // Bias deepens saturation equally in both directions: at drive 10 and bias 0 the depth is 0.28
    // x 2.303 = 0.645, and bias 1 or -1 takes it to 0.995.
    return std::clamp (0.28 * logDrive + 0.35 * std::abs (bias), 0.0, 1.0);
}

double CircuitVoices::saturationDepth (double drive, double bias) noexcept
{
    return depthFromLogDrive (std::log (std::max (drive, 1.0)), bias);
}


double CircuitVoices::tapeHfBlend (double drive) noexcept
{
    // Zero at unity drive, reaching its ceiling of 0.35 at drive 5.375.
    return std::clamp (0.08 * (drive - 1.0), 0.0, 0.35);
}

double CircuitVoices::ironLfBlend (double drive) noexcept
{
    // Reaches its ceiling of 0.28 at drive 3.8.
    return std::clamp (0.1 * (drive - 1.0), 0.0, 0.28);
}

double CircuitVoices::wideProfileCurvature (int voice, double e) noexcept
{
    // A voice out of range takes the nearest row, unlike voiceShape, which falls back to the plain
    // tanh.
    const auto& p = kWideRangeProfiles[(std::size_t) std::clamp (voice, 0, numVoices - 1)];
    return interpolateProfile (kCurvatureAt6Db, p[0], p[1], p[2], e);
}

double CircuitVoices::wideProfileDepth (int voice, double e) noexcept
{
    const auto& p = kWideRangeProfiles[(std::size_t) std::clamp (voice, 0, numVoices - 1)];
    // Depth starts a quarter above its 18 dB value and dips before it rises: voice 0 goes from
    // 0.6875 at 6 dB to 0.55 at 18 dB, then up to 1.0 at 36 dB.
    return interpolateProfile (1.25 * p[3], p[3], p[4], p[5], e);
}

double CircuitVoices::wideBias (int voice, double bias, double s12) noexcept
{
    // Voice 4 becomes asymmetric with Drive even at bias 0: with s12 = 1, bias 0 gives 0.18 and
    // bias 0.5 gives 0.5 x 1.25 + 0.18 = 0.805.
    const double shaped = bias * (1.0 + kBiasScale[std::clamp (voice, 0, numVoices - 1)] * s12)
                        + (voice == 4 ? 0.18 * s12 : 0.0);
    return std::clamp (shaped, -1.0, 1.0);
}

} // namespace tesk::dsp
