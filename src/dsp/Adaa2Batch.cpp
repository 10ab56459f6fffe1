#include "dsp/Adaa2Batch.h"

#include "dsp/ExactAdaa2.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tesk::dsp
{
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

double Adaa2Batch::offsetValue (std::size_t component, CurveBase base, double b) noexcept
{
    // Usually the same offset as this component's last one.
    auto& lastOffset = lastOffsets[component];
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
        group.offsetValue[c][g] = part.weight == 0.0 ? 0.0 : offsetValue (c, part.base, part.b);
    }
}

// f[j] = F2 at the group's three points per request, the sum of its
// components' values; all requests of a group are of one voice.
void Adaa2Batch::evaluateDivided (CurveKernel kernel) noexcept
{
    auto& group = divided;
    const auto size = (std::size_t) group.size;
    const int n = group.size * 3;
    std::fill_n (group.f.begin(), n, 0.0);

    for (std::size_t c = 0; c < 2; ++c)
    {
        const auto& parts = group.parts[c];
        const auto& gb = group.offsetValue[c];
        if (std::all_of (parts.begin(), parts.begin() + (std::ptrdiff_t) size, [] (const auto& p) { return p.weight == 0.0; }))
            continue;

        for (std::size_t g = 0; g < size; ++g)
            for (std::size_t j = 3 * g; j < 3 * g + 3; ++j)
                lanes[j] = parts[g].s * group.x[j] + parts[g].b;
        kernel (parts[0].base, 2, lanes.data(), lanes.data(), n);
        for (std::size_t g = 0; g < size; ++g)
            for (std::size_t j = 3 * g; j < 3 * g + 3; ++j)
                group.f[j] += AdaaWaveshapers::componentValue (parts[g], gb[g], 2, group.x[j], lanes[j]);
    }

    for (std::size_t g = 0; g < size; ++g)
    {
        const double fMid = group.f[3 * g], fHi = group.f[3 * g + 1], fLo = group.f[3 * g + 2];
        const double mid = group.x[3 * g], hi = group.x[3 * g + 1], lo = group.x[3 * g + 2];
        results[(std::size_t) group.request[g]] = 2.0 * ((fHi - fMid) / (hi - mid) - (fMid - fLo) / (mid - lo)) / group.spread[g];
    }
    kernelCount += size;
}

// Each request's Taylor series at its mean, a vector of requests at a time
// per component.
void Adaa2Batch::evaluateTaylor (TaylorKernel kernel) noexcept
{
    auto& group = taylor;
    const auto size = (std::size_t) group.size;
    std::fill_n (sums.begin(), size, 0.0);
    for (std::size_t c = 0; c < 2; ++c)
    {
        const auto& parts = group.parts[c];
        if (std::all_of (parts.begin(), parts.begin() + (std::ptrdiff_t) size, [] (const auto& p) { return p.weight == 0.0; }))
            continue;
        for (std::size_t g = 0; g < size; ++g)
        {
            lanes[g] = parts[g].s * group.mean[g] + parts[g].b;
            scale[g] = parts[g].s;
            weight[g] = parts[g].weight;
        }
        kernel (parts[0].base,
                { lanes.data(), scale.data(), weight.data(), group.offsetValue[c].data(), group.m2.data(), group.m3.data(),
                  group.m4.data() },
                sums.data(), (int) size);
    }

    for (std::size_t g = 0; g < size; ++g)
        results[(std::size_t) group.request[g]] = sums[g];
    kernelCount += size;
}

void Adaa2Batch::evaluateVoice (int voice, CurveKernel curves, TaylorKernel taylorTerms) noexcept
{
    divided.size = taylor.size = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& r = requests[(std::size_t) i];
        if (r.voice != voice)
            continue;

        // Sorted without branches: the order of consecutive inputs is random.
        const double lo = std::min ({ r.x0, r.x1, r.x2 }), hi = std::max ({ r.x0, r.x1, r.x2 });
        const double mid = std::max (std::min (r.x0, r.x1), std::min (std::max (r.x0, r.x1), r.x2));

        const auto shape = AdaaWaveshapers::voiceShape (r.voice, r.curvature, r.bias);
        if (AdaaWaveshapers::withinTaylorLimit (shape, hi - lo))
        {
            const auto g = (std::size_t) taylor.size;
            addToGroup (taylor, i, shape);
            // Three equal inputs: their mean can round away from them.
            const auto m = hi == lo ? AdaaWaveshapers::HatMoments { lo } : AdaaWaveshapers::hatMoments (r.x0, r.x1, r.x2);
            taylor.mean[g] = m.mean;
            taylor.m2[g] = m.m2;
            taylor.m3[g] = m.m3;
            taylor.m4[g] = m.m4;
            continue;
        }

        const double scale = AdaaWaveshapers::largestScale (shape);
        if (scale * (hi - mid) > AdaaWaveshapers::closeGap && scale * (mid - lo) > AdaaWaveshapers::closeGap)
        {
            const auto g = (std::size_t) divided.size;
            addToGroup (divided, i, shape);
            divided.spread[g] = hi - lo;
            divided.x[3 * g] = mid;
            divided.x[3 * g + 1] = hi;
            divided.x[3 * g + 2] = lo;
            continue;
        }

        results[(std::size_t) i] = AdaaWaveshapers::evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
        ++referenceCount;
    }

    if (taylor.size > 0)
        evaluateTaylor (taylorTerms);
    if (divided.size > 0)
        evaluateDivided (curves);
}

void Adaa2Batch::evaluate (CurveKernel curves, TaylorKernel taylorTerms) noexcept
{
    if (curves == nullptr || taylorTerms == nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& r = requests[(std::size_t) i];
            results[(std::size_t) i] = (double) ExactAdaa2::average (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
        }
        referenceCount += (std::uint64_t) count;
        return;
    }

    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        if ((voicesPresent & (1u << voice)) != 0)
            evaluateVoice (voice, curves, taylorTerms);

    if ((voicesPresent & otherVoices) != 0)
        for (int i = 0; i < count; ++i)
            if (const auto& r = requests[(std::size_t) i]; r.voice < 0 || r.voice >= AdaaWaveshapers::numVoices)
            {
                results[(std::size_t) i] = AdaaWaveshapers::evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
                ++referenceCount;
            }
}

} // namespace tesk::dsp
