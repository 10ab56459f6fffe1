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
    auto* room = reserve (1);
    if (room == nullptr)
        return -1;
    *room = r;
    commit (1);
    return count - 1;
}

void Adaa2Batch::commit (int written) noexcept
{
    for (int w = 0; w < written; ++w)
    {
        const auto& r = staging[(std::size_t) w];
        const auto i = (std::size_t) (count + w);
        x0[i] = r.x0;
        x1[i] = r.x1;
        x2[i] = r.x2;
        curvature[i] = r.curvature;
        bias[i] = r.bias;
        voices[i] = r.voice;
    }
    markVoices (count, count + written);
    count += written;
}

Adaa2Batch::Columns Adaa2Batch::reserveColumns (int room) noexcept
{
    if (room < 0 || count + room > capacity)
        return {};
    const auto i = (std::size_t) count;
    return { x0.data() + i, x1.data() + i, x2.data() + i, curvature.data() + i, bias.data() + i, voices.data() + i };
}

void Adaa2Batch::commitColumns (int written) noexcept
{
    markVoices (count, count + written);
    count += written;
}

void Adaa2Batch::markVoices (int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
    {
        const int voice = voices[(std::size_t) i];
        voicesPresent |= voice >= 0 && voice < AdaaWaveshapers::numVoices ? 1u << voice : otherVoices;
    }
}

// The Taylor route, per component a kernel call over the packed requests;
// the kernel takes the hat's moments from the sorted inputs itself.
void Adaa2Batch::evaluateTaylor (const CircuitVoices::ComponentRule* rule, TaylorKernel kernel) noexcept
{
    const auto n = (std::size_t) taylorCount;
    std::fill_n (sums.begin(), n, 0.0);
    // Usually every request of the voice takes the series: then the voice's
    // arrays are the kernel's, with nothing to gather.
    const bool every = taylorCount == voiceCount;
    if (! every)
        for (std::size_t t = 0; t < n; ++t)
        {
            const auto j = (std::size_t) taylor[t];
            packedLo[t] = lo[j];
            packedMid[t] = mid[j];
            packedHi[t] = hi[j];
        }

    for (std::size_t c = 0; c < 2; ++c)
    {
        if (! weighted[c])
            continue;
        if (every)
        {
            TaylorTerms terms {};
            terms.lo = lo.data();
            terms.mid = mid.data();
            terms.hi = hi.data();
            terms.s = scale[c].data();
            terms.offset = offset[c].data();
            terms.weight = weight[c].data();
            terms.gb = offsetCurve[c].data();
            kernel (rule[c].base, terms, sums.data(), (int) n);
            continue;
        }
        for (std::size_t t = 0; t < n; ++t)
        {
            const auto j = (std::size_t) taylor[t];
            packedS[t] = scale[c][j];
            packedOffset[t] = offset[c][j];
            packedW[t] = weight[c][j];
            packedGb[t] = offsetCurve[c][j];
        }
        TaylorTerms terms {};
        terms.lo = packedLo.data();
        terms.mid = packedMid.data();
        terms.hi = packedHi.data();
        terms.s = packedS.data();
        terms.offset = packedOffset.data();
        terms.weight = packedW.data();
        terms.gb = packedGb.data();
        kernel (rule[c].base, terms, sums.data(), (int) n);
    }

    if (every && voiceCount == count)
        std::copy_n (sums.begin(), n, results.begin()); // the batch's requests in order
    else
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

void Adaa2Batch::gather (std::size_t from, std::size_t to, const std::int32_t* indices, const CircuitVoices::ComponentRule* rule) noexcept
{
    // Written as plain element-wise maths over arrays (the rules' constants
    // hoisted, min and max as selects) so the compiler steps it a vector at
    // a time: this runs for every request of every stretch.
    const double scaleMul0 = rule[0].scaleMul, scaleCap0 = rule[0].scaleCap, offsetMul0 = rule[0].offsetMul,
                 offsetAdd0 = rule[0].offsetAdd, weight0 = rule[0].weight;
    const double scaleMul1 = rule[1].scaleMul, scaleCap1 = rule[1].scaleCap, offsetMul1 = rule[1].offsetMul,
                 offsetAdd1 = rule[1].offsetAdd, weight1 = rule[1].weight;
    const double biasWeighted0 = rule[0].biasWeighted ? 1.0 : 0.0, biasWeighted1 = rule[1].biasWeighted ? 1.0 : 0.0;
    const auto minimum = [] (double a, double b) { return b < a ? b : a; };
    const auto maximum = [] (double a, double b) { return a < b ? b : a; };
    for (std::size_t j = from; j < to; ++j)
    {
        const auto r = (std::size_t) indices[j];
        const double a = x0[r], b = x1[r], c = x2[r];
        lo[j] = minimum (minimum (a, b), c);
        hi[j] = maximum (maximum (a, b), c);
        mid[j] = maximum (minimum (a, b), minimum (maximum (a, b), c));
        const double k = minimum (maximum (0.25, curvature[r]), 64.0); // NaN reads as the lower bound
        const double c0 = 0.38 * minimum (maximum (-1.0, bias[r]), 1.0);
        scale[0][j] = minimum (scaleMul0 * k, scaleCap0);
        scale[1][j] = minimum (scaleMul1 * k, scaleCap1);
        offset[0][j] = offsetMul0 * c0 + offsetAdd0;
        offset[1][j] = offsetMul1 * c0 + offsetAdd1;
        // A bias-weighted component's weight is w c0, any other's w.
        weight[0][j] = weight0 * (biasWeighted0 * c0 + (1.0 - biasWeighted0));
        weight[1][j] = weight1 * (biasWeighted1 * c0 + (1.0 - biasWeighted1));
    }
}

void Adaa2Batch::evaluateVoice (int voice, CurveKernel curves, TaylorKernel taylorTerms) noexcept
{
    const auto* rule = CircuitVoices::voiceRule (voice);

    // 1. The voice's requests, their inputs sorted without branches (the
    //    order of consecutive inputs is random), each component's shape as
    //    CircuitVoices::voiceShape gives it. Usually the batch holds one
    //    voice only (a stretch in which nothing fades): then request j is
    //    the batch's j-th, and the loop runs over plain arrays.
    voiceCount = 0;
    if (voicesPresent == 1u << voice)
        for (int i = 0; i < count; ++i)
            request[(std::size_t) voiceCount++] = i;
    else
        for (int i = 0; i < count; ++i)
            if (voices[(std::size_t) i] == voice)
                request[(std::size_t) voiceCount++] = i;
    const auto n = (std::size_t) voiceCount;
    gather (0, n, request.data(), rule);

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

    // 3. The routes: first each request's as element-wise maths (0 the
    //    series, 1 the divided difference, 2 one at a time), then the
    //    indices of each without branches.
    const double limit0 = CircuitVoices::taylorLimit[(int) rule[0].base];
    const double limit1 = CircuitVoices::taylorLimit[(int) rule[1].base];
    for (std::size_t j = 0; j < n; ++j)
    {
        const double spread = hi[j] - lo[j];
        const bool on0 = weight[0][j] != 0.0, on1 = weight[1][j] != 0.0;
        const bool within = (! on0 || scale[0][j] * spread <= limit0) & (! on1 || scale[1][j] * spread <= limit1);
        const double s0 = on0 ? scale[0][j] : 0.0, s1 = on1 ? scale[1][j] : 0.0;
        const double largest = s0 < s1 ? s1 : s0;
        const bool spaced = (largest * (hi[j] - mid[j]) > CircuitVoices::closeGap)
                          & (largest * (mid[j] - lo[j]) > CircuitVoices::closeGap);
        routes[j] = (std::int8_t) (within ? 0 : spaced ? 1 : 2);
    }
    taylorCount = dividedCount = 0;
    for (std::size_t j = 0; j < n; ++j)
    {
        taylor[(std::size_t) taylorCount] = (std::int32_t) j;
        divided[(std::size_t) dividedCount] = (std::int32_t) j;
        taylorCount += routes[j] == 0 ? 1 : 0;
        dividedCount += routes[j] == 1 ? 1 : 0;
        if (routes[j] == 2)
        {
            const auto i = (std::size_t) request[j];
            results[i] = AdaaWaveshapers::evalAdaa2 (voices[i], x0[i], x1[i], x2[i], curvature[i], bias[i]);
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
        for (std::size_t i = 0; i < (std::size_t) count; ++i)
            results[i] = (double) ExactAdaa2::average (voices[i], x0[i], x1[i], x2[i], curvature[i], bias[i]);
        referenceCount += (std::uint64_t) count;
        return;
    }

    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        if ((voicesPresent & (1u << voice)) != 0)
            evaluateVoice (voice, curves, taylorTerms);

    if ((voicesPresent & otherVoices) != 0)
        for (std::size_t i = 0; i < (std::size_t) count; ++i)
            if (voices[i] < 0 || voices[i] >= AdaaWaveshapers::numVoices)
            {
                results[i] = AdaaWaveshapers::evalAdaa2 (voices[i], x0[i], x1[i], x2[i], curvature[i], bias[i]);
                ++referenceCount;
            }
}

} // namespace tesk::dsp
