#pragma once

#include "dsp/CurveKernels.h"

#include <algorithm>
#include <array>

namespace tesk::dsp
{

/** The six circuit voices as pure maths, callable from any thread: each
    voice's two curve components, their shaping function F0 with its first
    and second antiderivatives, the ADAA2 average over three inputs, and the
    legacy and wide-range models' curvature, depth and bias laws. */
class CircuitVoices
{
public:
    static constexpr int numVoices = 6;

    /** Curvature at 18/28/36 dB Drive, then residual depth at 18/28/36 dB, per voice. */
    static const std::array<std::array<double, 6>, numVoices> kWideRangeProfiles;

    /** One component of a voice at a curvature and bias: it adds
        weight x (g(s x + b) - g(b)) / s, with g one of the curves. */
    struct ComponentShape
    {
        CurveBase base = CurveBase::tanh;
        double weight = 0, s = 1, b = 0;
    };

    struct VoiceShape
    {
        ComponentShape parts[2];
    };

    /** How a component of a voice follows its curvature k (0.25..64) and
        c0 = 0.38 bias: its weight (times c0 when bias-weighted), s = min
        (scaleMul k, scaleCap) and b = offsetMul c0 + offsetAdd. */
    struct ComponentRule
    {
        CurveBase base;
        double weight;
        bool biasWeighted;
        double scaleMul, scaleCap;
        double offsetMul, offsetAdd;
    };

    /** The voice's two component rules (a plain tanh for a voice out of range). */
    static const ComponentRule* voiceRule (int voice) noexcept;

    static VoiceShape voiceShape (int voice, double curvature, double bias) noexcept;

    /** A component's part of the voice's F_order (order 0..2) at x, given
        g = its curve's order-th antiderivative at s x + b and gb = g(b):
        C0 = (g(sx + b) - g(b)) / s, C1 = (g1(sx + b) - g(b) s x) / s^2,
        C2 = (g2(sx + b) - g(b) s^2 x^2 / 2) / s^3, so C2' = C1 and C1' = C0
        exactly. 0 for a component of weight 0. */
    static double componentValue (const ComponentShape& c, double gb, int order, double x, double g) noexcept;

    static double evalF0 (int voice, double x, double curvature, double bias) noexcept;
    static double evalF1 (int voice, double x, double curvature, double bias) noexcept;
    static double evalF2 (int voice, double x, double curvature, double bias) noexcept;

    /** The voice's average over the last three inputs (in any order): F0
        weighted by the hat from the lowest input over the middle one to the
        highest. Inputs close together take a Taylor series at their mean,
        the rest the second divided difference of F2. */
    static double evalAdaa2 (int voice, double x0, double x1, double x2, double curvature, double bias) noexcept;

    /** s x spread up to which three inputs take the Taylor series, per curve.
        The series stops after the fourth derivative. The moments of order n
        are at most (2/3 spread)^n, so the first omitted term is below
        0.13 (s spread)^5 max|g^(5)| / (120 s): with max|g^(5)| = 16 for tanh,
        45 for the algebraic and even-root curves, 24 for atan and 1 for the
        sine, s spread below these keeps it under 1e-10 / s. */
    static constexpr double taylorLimit[numCurveBases] { 0.022, 0.018, 0.02, 0.04, 0.018 };

    /** Whether three inputs `spread` apart take the Taylor series for every curve of the voice. */
    static bool withinTaylorLimit (const VoiceShape& shape, double spread) noexcept
    {
        bool within = true;
        for (const auto& c : shape.parts)
            within = within && (c.weight == 0.0 || c.s * spread <= taylorLimit[(int) c.base]);
        return within;
    }

    /** The largest scale s of the voice's components of non-zero weight. */
    static double largestScale (const VoiceShape& shape) noexcept
    {
        double scale = 0.0;
        for (const auto& c : shape.parts)
            if (c.weight != 0.0)
                scale = std::max (scale, c.s);
        return scale;
    }

    /** Two inputs closer than this in a curve's argument take the divided
        difference of F2 between them as F1 at their midpoint, corrected by
        the gap: the difference of F2 would magnify its rounding. */
    static constexpr double closeGap = 1e-3;

    static double shaperCurvature (double drive) noexcept;
    static double saturationDepth (double drive, double bias) noexcept;
    /** saturationDepth from ln(max(drive, 1)), which the per-sample path has already. */
    static double depthFromLogDrive (double logDrive, double bias) noexcept;
    static double driveMakeupGain (double depth, double curvature) noexcept { return 1.0 + 0.14 * depth * curvature * curvature; }
    static double tapeHfBlend (double drive) noexcept;
    static double ironLfBlend (double drive) noexcept;

    /** The wide-range model's curvature and residual depth at Drive e (6..36 dB). */
    static double wideProfileCurvature (int voice, double e) noexcept;
    static double wideProfileDepth (int voice, double e) noexcept;
    /** How much the wide-range model's bias grows with Drive, per voice. */
    static constexpr double kBiasScale[numVoices] { 0.15, -0.2, 0.08, 0.12, 0.25, 0.0 };

    /** The wide-range model's bias for a voice, s12 = S((driveDb - 12) / 24). */
    static double wideBias (int voice, double bias, double s12) noexcept;
};

} // namespace tesk::dsp
