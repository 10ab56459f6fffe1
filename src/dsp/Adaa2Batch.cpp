#include "dsp/Adaa2Batch.h"

#include "dsp/ExactAdaa2.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{
void Adaa2Batch::clear() noexcept
{
    count = 0;
    voicesPresent = 0;
}

int Adaa2Batch::add (const Request& r) noexcept
{
    if (count >= capacity)
        return -1;
    requests[(std::size_t) count] = r;
    commit (1);
    return count - 1;
}

void Adaa2Batch::commit (int written) noexcept
{
    for (int i = count; i < count + written; ++i)
    {
        const int voice = requests[(std::size_t) i].voice;
        voicesPresent |= voice >= 0 && voice < AdaaWaveshapers::numVoices ? 1u << voice : otherVoices;
    }
    count += written;
}

// The Taylor route, per component a kernel call over the packed requests.
void Adaa2Batch::evaluateTaylor (const CircuitVoices::ComponentRule* rule, TaylorKernel kernel) noexcept
{
    const auto n = (std::size_t) taylorCount;
    // Usually every request of the voice takes the series: then the voice's
    // arrays are the kernel's, with nothing to gather.
    const bool every = taylorCount == voiceCount;
    for (std::size_t t = 0; t < n; ++t)
    {
        const auto j = every ? t : (std::size_t) taylor[t];
        // Three equal inputs: their mean can round away from them.
        const auto m = lo[j] == hi[j] ? CircuitVoices::HatMoments { lo[j] } : CircuitVoices::hatMoments (lo[j], mid[j], hi[j]);
        means[t] = m.mean;
        m2[t] = m.m2;
        m3[t] = m.m3;
        m4[t] = m.m4;
        sums[t] = 0.0;
    }

    for (std::size_t c = 0; c < 2; ++c)
    {
        if (! weighted[c])
            continue;
        if (every)
        {
            for (std::size_t t = 0; t < n; ++t)
                packedV[t] = scale[c][t] * means[t] + offset[c][t];
            kernel (rule[c].base,
                    { packedV.data(), scale[c].data(), weight[c].data(), offsetCurve[c].data(), m2.data(), m3.data(), m4.data() },
                    sums.data(), (int) n);
            continue;
        }
        for (std::size_t t = 0; t < n; ++t)
        {
            const auto j = (std::size_t) taylor[t];
            packedS[t] = scale[c][j];
            packedV[t] = scale[c][j] * means[t] + offset[c][j];
            packedW[t] = weight[c][j];
            packedGb[t] = offsetCurve[c][j];
        }
        kernel (rule[c].base,
                { packedV.data(), packedS.data(), packedW.data(), packedGb.data(), m2.data(), m3.data(), m4.data() },
                sums.data(), (int) n);
    }

    for (std::size_t t = 0; t < n; ++t)
        results[(std::size_t) request[every ? t : (std::size_t) taylor[t]]] = sums[t];
    kernelCount += n;
}

// The divided-difference route: F2 at each request's middle, highest and
// lowest input, per component one kernel call over all three points.
void Adaa2Batch::evaluateDivided (const CircuitVoices::ComponentRule* rule, CurveKernel kernel) noexcept
{
    const auto n = (std::size_t) dividedCount;
    std::fill_n (f.begin(), 3 * n, 0.0);
    for (std::size_t c = 0; c < 2; ++c)
    {
        if (! weighted[c])
            continue;
        for (std::size_t d = 0; d < n; ++d)
        {
            const auto j = (std::size_t) divided[d];
            const double x[] { mid[j], hi[j], lo[j] };
            for (std::size_t p = 0; p < 3; ++p)
            {
                points[3 * d + p] = x[p];
                curveValues[3 * d + p] = scale[c][j] * x[p] + offset[c][j];
            }
        }
        kernel (rule[c].base, 2, curveValues.data(), curveValues.data(), (int) (3 * n));
        for (std::size_t d = 0; d < n; ++d)
        {
            const auto j = (std::size_t) divided[d];
            const CircuitVoices::ComponentShape shape { rule[c].base, weight[c][j], scale[c][j], offset[c][j] };
            for (std::size_t p = 3 * d; p < 3 * d + 3; ++p)
                f[p] += CircuitVoices::componentValue (shape, offsetCurve[c][j], 2, points[p], curveValues[p]);
        }
    }

    for (std::size_t d = 0; d < n; ++d)
    {
        const auto j = (std::size_t) divided[d];
        const double fMid = f[3 * d], fHi = f[3 * d + 1], fLo = f[3 * d + 2];
        results[(std::size_t) request[j]] = 2.0 * ((fHi - fMid) / (hi[j] - mid[j]) - (fMid - fLo) / (mid[j] - lo[j])) / (hi[j] - lo[j]);
    }
    kernelCount += n;
}

void Adaa2Batch::evaluateVoice (int voice, CurveKernel curves, TaylorKernel taylorTerms) noexcept
{
    const auto* rule = CircuitVoices::voiceRule (voice);

    // 1. The voice's requests, their inputs sorted without branches (the
    //    order of consecutive inputs is random), each component's shape as
    //    CircuitVoices::voiceShape gives it.
    voiceCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto& r = requests[(std::size_t) i];
        if (r.voice != voice)
            continue;
        const auto j = (std::size_t) voiceCount++;
        request[j] = i;
        lo[j] = std::min ({ r.x0, r.x1, r.x2 });
        hi[j] = std::max ({ r.x0, r.x1, r.x2 });
        mid[j] = std::max (std::min (r.x0, r.x1), std::min (std::max (r.x0, r.x1), r.x2));
        const double k = std::clamp (r.curvature, 0.25, 64.0);
        const double c0 = 0.38 * std::clamp (r.bias, -1.0, 1.0);
        for (std::size_t c = 0; c < 2; ++c)
        {
            scale[c][j] = std::min (rule[c].scaleMul * k, rule[c].scaleCap);
            offset[c][j] = rule[c].offsetMul * c0 + rule[c].offsetAdd;
            weight[c][j] = rule[c].biasWeighted ? rule[c].weight * c0 : rule[c].weight;
        }
    }
    const auto n = (std::size_t) voiceCount;

    // 2. Each component's curve at its offset, in one kernel call (every
    //    curve is 0 at 0, the usual offset without bias).
    for (std::size_t c = 0; c < 2; ++c)
    {
        weighted[c] = std::any_of (weight[c].begin(), weight[c].begin() + (std::ptrdiff_t) n, [] (double w) { return w != 0.0; });
        if (! weighted[c])
            continue;
        if (std::any_of (offset[c].begin(), offset[c].begin() + (std::ptrdiff_t) n, [] (double b) { return b != 0.0; }))
            curves (rule[c].base, 0, offset[c].data(), offsetCurve[c].data(), (int) n);
        else
            std::fill_n (offsetCurve[c].begin(), n, 0.0);
    }

    // 3. The routes.
    taylorCount = dividedCount = 0;
    for (std::size_t j = 0; j < n; ++j)
    {
        const double spread = hi[j] - lo[j];
        bool within = true;
        double largest = 0.0;
        for (std::size_t c = 0; c < 2; ++c)
            if (weight[c][j] != 0.0)
            {
                within = within && scale[c][j] * spread <= CircuitVoices::taylorLimit[(int) rule[c].base];
                largest = std::max (largest, scale[c][j]);
            }

        if (within)
            taylor[(std::size_t) taylorCount++] = (std::int32_t) j;
        else if (largest * (hi[j] - mid[j]) > CircuitVoices::closeGap && largest * (mid[j] - lo[j]) > CircuitVoices::closeGap)
            divided[(std::size_t) dividedCount++] = (std::int32_t) j;
        else
        {
            const auto& r = requests[(std::size_t) request[j]];
            results[(std::size_t) request[j]] = AdaaWaveshapers::evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
            ++referenceCount;
        }
    }

    if (taylorCount > 0)
        evaluateTaylor (rule, taylorTerms);
    if (dividedCount > 0)
        evaluateDivided (rule, curves);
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
