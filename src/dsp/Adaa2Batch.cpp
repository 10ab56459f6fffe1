#include "dsp/Adaa2Batch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tesk::dsp
{
// The branches and constants are evalAdaa2's: the batch differs from it only
// in how and when the curves' values are computed.
namespace
{
constexpr double kNearSpread = 0.001;   // below this, F0 at the mean corrected by the spread
constexpr double kSecondStep = 0.001;   // step of that correction's second difference
constexpr double kDivideAbove = 1.5e-5; // closer pairs take F1 at their midpoint
constexpr double kTinySpread = 1e-30;   // below this, F0 at the mean alone

// The divided differences multiply the rounding of F2 by 8 / (smaller gap x
// spread), and F2 rounds to about a unit in the last place of its largest
// term, not of its value (the kernels stay within 1 ulp of it; 2 allowed).
// Where that would reach 1e-10, a tenth of -180 dB of full scale, which
// library rounded F2 would show in a null test, so such requests take the
// reference: 5.6e4 = 1e-10 / (8 x 2 ulp x 1.1e-16).
constexpr double kAmplificationLimit = 5.6e4;

// A bound on the largest term of F2's closed form at v, before the terms
// cancel: tanh's series is exact to rounding of its value.
double largestTerm (CurveBase base, double v) noexcept
{
    const double a = std::abs (v);
    if (base == CurveBase::tanh && a < curve_series::seriesLimit)
        return a * a * a / 6.0;
    if (base == CurveBase::sine)
        return 1.0;
    return 1.0 + a + a * a + a * a * a;
}
} // namespace

void Adaa2Batch::clear() noexcept
{
    count = 0;
    voicesPresent = 0;
}

int Adaa2Batch::add (const Request& request) noexcept
{
    if (count >= capacity)
        return -1;
    requests[(std::size_t) count] = request;
    const bool known = request.voice >= 0 && request.voice < AdaaWaveshapers::numVoices;
    voicesPresent |= known ? 1u << request.voice : otherVoices;
    return count++;
}

double Adaa2Batch::offsetValue (CurveBase base, double b) noexcept
{
    // Usually the same offset as last time.
    if (const auto& last = offsetCache[lastOffset]; last.b == b && last.base == base)
        return last.value;

    for (std::size_t i = 0; i < offsetCache.size(); ++i)
        if (offsetCache[i].b == b && offsetCache[i].base == base)
        {
            lastOffset = i;
            return offsetCache[i].value;
        }

    lastOffset = nextOffset;
    nextOffset = (nextOffset + 1) % offsetCache.size();
    offsetCache[lastOffset] = { base, b, evaluateCurve (base, 0, b) };
    return offsetCache[lastOffset].value;
}

void Adaa2Batch::addToGroup (Group& group, int index, const AdaaWaveshapers::VoiceShape& shape) noexcept
{
    const auto g = (std::size_t) group.size++;
    group.request[g] = index;
    for (std::size_t c = 0; c < 2; ++c)
    {
        const auto& part = shape.parts[c];
        group.parts[c][g] = part;
        group.offsetValue[c][g] = part.weight == 0.0 ? 0.0 : offsetValue (part.base, part.b);
    }
}

// f[p] = F_order at x[p] for the group's three points per request, the sum of
// its components' values; all requests of a group are of one voice.
void Adaa2Batch::evaluatePoints (Group& group, int order, CurveKernel kernel) noexcept
{
    const auto size = (std::size_t) group.size;
    const int n = group.size * 3;
    std::fill_n (group.f.begin(), n, 0.0);
    std::fill_n (group.magnitude.begin(), n, 0.0);

    for (std::size_t c = 0; c < 2; ++c)
    {
        const auto& parts = group.parts[c];
        const auto& gb = group.offsetValue[c];
        if (std::all_of (parts.begin(), parts.begin() + (std::ptrdiff_t) size, [] (const auto& p) { return p.weight == 0.0; }))
            continue;

        const auto base = parts[0].base;
        for (std::size_t g = 0; g < size; ++g)
            for (std::size_t j = 3 * g; j < 3 * g + 3; ++j)
                lanes[j] = parts[g].s * group.x[j] + parts[g].b;
        if (order == 2)
            for (std::size_t g = 0; g < size; ++g)
                for (std::size_t j = 3 * g; j < 3 * g + 3; ++j)
                {
                    const double s = parts[g].s, sx = s * group.x[j];
                    group.magnitude[j] += std::abs (parts[g].weight) * (largestTerm (base, lanes[j]) + std::abs (0.5 * gb[g] * sx * sx))
                                        / (s * s * s);
                }

        kernel (base, order, lanes.data(), lanes.data(), n);

        for (std::size_t g = 0; g < size; ++g)
            for (std::size_t j = 3 * g; j < 3 * g + 3; ++j)
                group.f[j] += AdaaWaveshapers::componentValue (parts[g], gb[g], order, group.x[j], lanes[j]);
    }
}

void Adaa2Batch::evaluateVoice (int voice, CurveKernel kernel) noexcept
{
    general.size = near.size = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& r = requests[(std::size_t) i];
        if (r.voice != voice)
            continue;

        double lo = r.x0, mid = r.x1, hi = r.x2;
        if (lo > mid) std::swap (lo, mid);
        if (mid > hi) std::swap (mid, hi);
        if (lo > mid) std::swap (lo, mid);

        const auto shape = AdaaWaveshapers::voiceShape (r.voice, r.curvature, r.bias);

        if (hi - lo >= kNearSpread && hi - mid > kDivideAbove && mid - lo > kDivideAbove)
        {
            const auto g = (std::size_t) general.size;
            addToGroup (general, i, shape);
            general.lo[g] = lo;
            general.mid[g] = mid;
            general.hi[g] = hi;
            general.x[3 * g] = mid;
            general.x[3 * g + 1] = hi;
            general.x[3 * g + 2] = lo;
            continue;
        }

        if (hi != lo && hi - lo < kNearSpread)
        {
            const double spread = ((r.x0 - r.x2) * (r.x0 - r.x2) + (r.x0 - r.x1) * (r.x0 - r.x1)
                                   + (r.x1 - r.x2) * (r.x1 - r.x2)) / 36.0;
            if (spread >= kTinySpread)
            {
                const auto g = (std::size_t) near.size;
                addToGroup (near, i, shape);
                const double a = (r.x0 + r.x1 + r.x2) / 3.0;
                near.spread[g] = spread;
                near.x[3 * g] = a;
                near.x[3 * g + 1] = a + kSecondStep;
                near.x[3 * g + 2] = a - kSecondStep;
                continue;
            }
        }

        results[(std::size_t) i] = AdaaWaveshapers::evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
        ++referenceCount;
    }

    if (general.size > 0)
    {
        evaluatePoints (general, 2, kernel);
        for (std::size_t g = 0; g < (std::size_t) general.size; ++g)
        {
            const auto i = (std::size_t) general.request[g];
            const double gapHi = general.hi[g] - general.mid[g], gapLo = general.mid[g] - general.lo[g];
            const double spread = general.hi[g] - general.lo[g];
            const double terms = std::max ({ general.magnitude[3 * g], general.magnitude[3 * g + 1], general.magnitude[3 * g + 2] });
            if (terms > kAmplificationLimit * std::min (gapHi, gapLo) * spread)
            {
                const auto& r = requests[i];
                results[i] = AdaaWaveshapers::evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
                ++referenceCount;
                continue;
            }
            ++kernelCount;

            const double fMid = general.f[3 * g], fHi = general.f[3 * g + 1], fLo = general.f[3 * g + 2];
            results[i] = 2.0 * ((fHi - fMid) / gapHi - (fMid - fLo) / gapLo) / spread;
        }
    }

    if (near.size > 0)
    {
        evaluatePoints (near, 0, kernel);
        kernelCount += (std::uint64_t) near.size;
        for (std::size_t g = 0; g < (std::size_t) near.size; ++g)
        {
            const double f = near.f[3 * g];
            const double second = (near.f[3 * g + 1] - 2.0 * f + near.f[3 * g + 2]) / (kSecondStep * kSecondStep);
            results[(std::size_t) near.request[g]] = f + 0.5 * near.spread[g] * second;
        }
    }
}

void Adaa2Batch::evaluate (CurveKernel kernel) noexcept
{
    if (kernel == nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& r = requests[(std::size_t) i];
            results[(std::size_t) i] = AdaaWaveshapers::evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
        }
        referenceCount += (std::uint64_t) count;
        return;
    }

    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        if ((voicesPresent & (1u << voice)) != 0)
            evaluateVoice (voice, kernel);

    if ((voicesPresent & otherVoices) != 0)
        for (int i = 0; i < count; ++i)
            if (const auto& r = requests[(std::size_t) i]; r.voice < 0 || r.voice >= AdaaWaveshapers::numVoices)
            {
                results[(std::size_t) i] = AdaaWaveshapers::evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
                ++referenceCount;
            }
}

} // namespace tesk::dsp
