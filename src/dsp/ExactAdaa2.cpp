#include "dsp/ExactAdaa2.h"

#include "dsp/AdaaWaveshapers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tesk::dsp
{
namespace
{
// Gauss-Legendre on [0, 1] with 12 nodes: exact for polynomials of degree 23,
// so with panels no wider than 0.5 in the curve's own argument (its nearest
// singularity, tanh's, lies pi/2 off the real axis) the rule converges far
// below long double's rounding. Ramps below 0.05 wide, most of them, take 6
// nodes, which converge as far there.
constexpr int kMaxNodes = 12;
constexpr long double kPanelWidth = 0.5L, kNarrowWidth = 0.05L;

struct GaussRule
{
    int size = 0;
    std::array<long double, kMaxNodes> node {}, weight {};
};

GaussRule makeRule (int nodes) noexcept
{
    GaussRule rule;
    rule.size = nodes;
    const long double pi = 3.14159265358979323846264338327950288L;
    for (int i = 0; i < nodes; ++i)
    {
        // Newton on the Legendre polynomial from the Chebyshev guess.
        long double x = std::cos (pi * (i + 0.75L) / (nodes + 0.5L)), derivative = 1.0L;
        for (int iteration = 0; iteration < 100; ++iteration)
        {
            long double p0 = 1.0L, p1 = x;
            for (int n = 2; n <= nodes; ++n)
            {
                const long double p2 = ((2 * n - 1) * x * p1 - (n - 1) * p0) / n;
                p0 = p1;
                p1 = p2;
            }
            derivative = nodes * (x * p1 - p0) / (x * x - 1.0L);
            const long double step = p1 / derivative;
            x -= step;
            if (std::abs (step) < 1e-30L)
                break;
        }
        rule.node[(std::size_t) i] = 0.5L * (1.0L - x);
        rule.weight[(std::size_t) i] = 1.0L / ((1.0L - x * x) * derivative * derivative);
    }
    return rule;
}

// Built before main, so the first average never waits on a guard.
const GaussRule kRule = makeRule (12), kNarrowRule = makeRule (6);

long double curve (CurveBase base, long double v) noexcept
{
    switch (base)
    {
        case CurveBase::tanh:      return std::tanh (v);
        case CurveBase::algebraic: return v / std::sqrt (1.0L + v * v);
        case CurveBase::atan:      return std::atan (v);
        case CurveBase::sine:      return std::sin (v);
        case CurveBase::evenRoot:  return v * v / (std::sqrt (1.0L + v * v) + 1.0L);
    }
    return 0.0L;
}

// The integral of f (x) (x - from) / (to - from) over [from, to], the rising
// side of the hat; a falling side is the same with from and to exchanged.
template <typename F>
long double rampIntegral (const F& f, long double from, long double to, long double scale) noexcept
{
    const long double width = to - from;
    if (width == 0.0L)
        return 0.0L;
    const long double span = std::abs (width) * scale;
    const int panels = std::max (1, (int) std::ceil (span / kPanelWidth));
    const auto& rule = span <= kNarrowWidth ? kNarrowRule : kRule;
    long double sum = 0.0L;
    for (int p = 0; p < panels; ++p)
        for (int i = 0; i < rule.size; ++i)
        {
            const long double t = (p + rule.node[(std::size_t) i]) / panels; // 0..1 along the ramp
            sum += rule.weight[(std::size_t) i] * t * f (from + t * width);
        }
    return sum * width / panels;
}
} // namespace

long double ExactAdaa2::shape (int voice, long double x, double curvature, double bias) noexcept
{
    const auto voiceShape = CircuitVoices::voiceShape (voice, curvature, bias);
    long double sum = 0.0L;
    for (const auto& c : voiceShape.parts)
        if (c.weight != 0.0)
        {
            const long double s = c.s, b = c.b;
            sum += (long double) c.weight * (curve (c.base, s * x + b) - curve (c.base, b)) / s;
        }
    return sum;
}

long double ExactAdaa2::average (int voice, double x0, double x1, double x2, double curvature, double bias) noexcept
{
    long double lo = x0, mid = x1, hi = x2;
    if (lo > mid) std::swap (lo, mid);
    if (mid > hi) std::swap (mid, hi);
    if (lo > mid) std::swap (lo, mid);

    const auto f = [&] (long double x) { return shape (voice, x, curvature, bias); };
    if (hi == lo)
        return f (lo);

    double scale = 0.0; // the largest s of the voice: how fast its curves bend along x
    for (const auto& c : CircuitVoices::voiceShape (voice, curvature, bias).parts)
        scale = std::max (scale, c.weight != 0.0 ? c.s : 0.0);

    // The hat has area (hi - lo) / 2.
    const long double rising = rampIntegral (f, lo, mid, scale);
    const long double falling = -rampIntegral (f, hi, mid, scale);
    return 2.0L * (rising + falling) / (hi - lo);
}

} // namespace tesk::dsp
