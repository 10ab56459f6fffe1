/*
 * Collects three-input averaging requests as parallel columns and evaluates them voice by voice
 * with vector kernels. Requests arrive either through staging (reserve, then commit) or straight
 * into the columns (reserveColumns, then commitColumns), and both ways append at count. evaluate()
 * walks the voices seen in voicesPresent: the shape kernel sorts the inputs and picks a route per
 * request, then the series, the divided difference or the one-at-a-time reference writes each
 * average back under its request's index. Results are therefore read by the index a request was
 * added at, after evaluate() and before the next clear().
 */
#include "dsp/Adaa2Batch.h"

#include "dsp/ExactAdaa2.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{
// Only the fill level and the voice mask go back to zero. The columns keep their old values beyond
// count, and kernelCount and referenceCount run on across batches.
void Adaa2Batch::clear() noexcept
{
    count = 0;
    voicesPresent = 0;
}

int Adaa2Batch::add (const Request& r) noexcept
{
    // The request passes through the first staging entry, so anything staged there and not yet
    // committed is overwritten.
    auto* room = reserve (1);
    if (room == nullptr)
        return -1;
    *room = r;
    commit (1);
    return count - 1;
}

// Room is not checked here: written must not exceed what a non-null reserve() was asked for.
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
    // Reads the voices just copied, from the old count on, so it has to run after the loop and
    // before count moves.
    markVoices (count, count + written);
    count += written;
}

Adaa2Batch::Columns Adaa2Batch::reserveColumns (int room) noexcept
{
    // With 510 requests held, room 2 still fits the capacity of 512 and room 3 returns null
    // arrays. Nothing is claimed yet: until commitColumns() a second call returns the same places.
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

// Sets one bit per voice number, so voice 2 sets the value 4. Any number outside the valid range
// shares the top bit, which tells evaluate() whether a scan for such requests is needed.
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
    // Both components go into the same sums, so these start at zero here and not inside the
    // component loop.
    std::fill_n (sums.begin(), n, 0.0);
    // Usually every request of the voice takes the series: then the voice's
    // arrays are the kernel's, with nothing to gather.
    const bool every = taylorCount == voiceCount;
    // Close the gaps left by requests on other routes: with taylor holding 0, 2, 3, packedLo[1]
    // comes from lo[2].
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
        // A skipped component's offsetCurve was not filled for this voice either, so it must not
        // be read.
        if (! weighted[c])
            continue;
        TaylorTerms terms {};
        terms.lo = every ? lo.data() : packedLo.data();
        terms.mid = every ? mid.data() : packedMid.data();
        terms.hi = every ? hi.data() : packedHi.data();
        terms.s = scale[c].data();
        terms.offset = offset[c].data();
        terms.weight = weight[c].data();
        terms.gb = offsetCurve[c].data();
        if (! every)
        {
            for (std::size_t t = 0; t < n; ++t)
            {
                const auto j = (std::size_t) taylor[t];
                packedS[t] = scale[c][j];
                packedOffset[t] = offset[c][j];
                packedW[t] = weight[c][j];
                packedGb[t] = offsetCurve[c][j];
            }
            terms.s = packedS.data();
            terms.offset = packedOffset.data();
            terms.weight = packedW.data();
            terms.gb = packedGb.data();
        }
        kernel (rule[c].base, terms, sums.data(), (int) n);
    }

    // With one voice and one route, request[j] is j and a plain copy does. Otherwise a sum goes
    // back in two steps, from packed place to the voice's index through taylor, then to the
    // batch's index through request.
    if (every && voiceCount == count)
        std::copy_n (sums.begin(), n, results.begin()); // the batch's requests in order
    else
        for (std::size_t t = 0; t < n; ++t)
            results[(std::size_t) request[every ? t : (std::size_t) taylor[t]]] = sums[t];
    // Counts averages and not kernel calls: a request with two weighted components still counts
    // once.
    kernelCount += n;
}

// The divided-difference route: F2 at each request's middle, highest and
// lowest input, per component one kernel call over all three points.
void Adaa2Batch::evaluateDivided (const CircuitVoices::ComponentRule* rule, CurveKernel kernel) noexcept
{
    const auto n = (std::size_t) dividedCount;
    // f holds three sums per request in the order middle, highest, lowest, added up over the
    // components.
    std::fill_n (f.begin(), 3 * n, 0.0);
    for (std::size_t c = 0; c < 2; ++c)
    {
        if (! weighted[c])
            continue;
        for (std::size_t d = 0; d < n; ++d)
        {
            const auto j = (std::size_t) divided[d];
            const double x[] { mid[j], hi[j], lo[j] };
            // points keeps the plain inputs, because the kernel below overwrites the scaled and
            // shifted ones in curveValues with its results, and componentValue needs both.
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
        // Twice the second divided difference. For F2 = x * x / 2 at 0, 1 and 3 the values are 0,
        // 0.5 and 4.5, the slopes 0.5 and 2, and 2 * 1.5 / 3 gives 1, the second derivative.
        // Requests with nearly equal inputs take another route, as these divisors would vanish.
        results[(std::size_t) request[j]] = 2.0 * ((fHi - fMid) / (hi[j] - mid[j]) - (fMid - fLo) / (mid[j] - lo[j])) / (hi[j] - lo[j]);
    }
    kernelCount += n;
}

// Hands the shape kernel one voice's n requests, listed in request, and has it fill the sorted
// inputs, the shapes per component and the routes.
void Adaa2Batch::gather (std::size_t n, const CircuitVoices::ComponentRule* rule, ShapeKernel shapes) noexcept
{
    ShapeRule rules[2];
    for (std::size_t c = 0; c < 2; ++c)
        rules[c] = { rule[c].scaleMul, rule[c].scaleCap, rule[c].offsetMul, rule[c].offsetAdd, rule[c].weight,
                     rule[c].biasWeighted ? 1.0 : 0.0, CircuitVoices::taylorLimit[(int) rule[c].base] };
    RequestShapes out { x0.data(), x1.data(), x2.data(), curvature.data(), bias.data(), lo.data(), mid.data(), hi.data(),
                        { scale[0].data(), scale[1].data() }, { offset[0].data(), offset[1].data() },
                        { weight[0].data(), weight[1].data() }, routes.data(), CircuitVoices::closeGap };
    // Usually the batch holds one voice only (a stretch in which nothing
    // fades): then request j is the batch's j-th and the kernel reads the
    // batch's arrays; otherwise the voice's requests are copied together.
    if ((int) n != count)
    {
        // request rises in batch order, so the packed place j here is the same j used in lo,
        // scale, routes and the other arrays of the voice.
        for (std::size_t j = 0; j < n; ++j)
        {
            const auto r = (std::size_t) request[j];
            packedX0[j] = x0[r];
            packedX1[j] = x1[r];
            packedX2[j] = x2[r];
            packedCurvature[j] = curvature[r];
            packedBias[j] = bias[r];
        }
        // Only the five inputs move to the packed copies; the output pointers set above stay as
        // they are.
        out.x0 = packedX0.data();
        out.x1 = packedX1.data();
        out.x2 = packedX2.data();
        out.curvature = packedCurvature.data();
        out.bias = packedBias.data();
    }
    shapes (rules, out, (int) n);
}

void Adaa2Batch::evaluateVoice (int voice, CurveKernel curves, TaylorKernel taylorTerms, ShapeKernel shapes) noexcept
{
    const auto* rule = CircuitVoices::voiceRule (voice);

    // 1. The voice's requests, their inputs sorted without branches (the
    //    order of consecutive inputs is random), each component's shape as
    //    CircuitVoices::voiceShape gives it, by the shape kernel.
    voiceCount = 0;
    // When this voice's bit is the only one set, every request belongs to it and the comparison
    // per request can be dropped.
    if (voicesPresent == 1u << voice)
        for (int i = 0; i < count; ++i)
            request[(std::size_t) voiceCount++] = i;
    else
        for (int i = 0; i < count; ++i)
            if (voices[(std::size_t) i] == voice)
                request[(std::size_t) voiceCount++] = i;
    const auto n = (std::size_t) voiceCount;
    gather (n, rule, shapes);

    // 2. Each component's curve at its offset, in one kernel call (every
    //    curve is 0 at 0, the usual offset without bias).
    for (std::size_t c = 0; c < 2; ++c)
    {
        // One non-zero weight among the requests keeps the component for the whole voice.
        weighted[c] = std::any_of (weight[c].begin(), weight[c].begin() + (std::ptrdiff_t) n, [] (double w) { return w != 0.0; });
        if (! weighted[c])
            continue;
        if (std::any_of (offset[c].begin(), offset[c].begin() + (std::ptrdiff_t) n, [] (double b) { return b != 0.0; }))
            curves (rule[c].base, 0, offset[c].data(), offsetCurve[c].data(), (int) n);
        else
            std::fill_n (offsetCurve[c].begin(), n, 0.0);
    }

    // 3. The routes (the shape kernel's), as indices without branches.
    taylorCount = dividedCount = 0;
    for (std::size_t j = 0; j < n; ++j)
    {
        // The index is written to both lists and only the matching counter moves on, so a wrong
        // entry is overwritten by the next one. Routes 0, 1, 0 leave taylor with 0, 2 and divided
        // with 1.
        taylor[(std::size_t) taylorCount] = (std::int32_t) j;
        divided[(std::size_t) dividedCount] = (std::int32_t) j;
        taylorCount += routes[j] == 0.0 ? 1 : 0;
        dividedCount += routes[j] == 1.0 ? 1 : 0;
        if (routes[j] == 2.0)
        {
            // The reference takes the unsorted inputs from the batch's columns, hence the index
            // through request and not j.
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

void Adaa2Batch::evaluate (CurveKernel curves, TaylorKernel taylorTerms, ShapeKernel shapes) noexcept
{
    // One missing kernel sends the whole batch to the exact average, and all of it counts as
    // reference.
    if (curves == nullptr || taylorTerms == nullptr || shapes == nullptr)
    {
        for (std::size_t i = 0; i < (std::size_t) count; ++i)
            results[i] = (double) ExactAdaa2::average (voices[i], x0[i], x1[i], x2[i], curvature[i], bias[i]);
        referenceCount += (std::uint64_t) count;
        return;
    }

    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        if ((voicesPresent & (1u << voice)) != 0)
            evaluateVoice (voice, curves, taylorTerms, shapes);

    // Out-of-range voices have no rule to look up, so they go to the reference one by one. The top
    // bit spares this scan in the usual batch.
    if ((voicesPresent & otherVoices) != 0)
        for (std::size_t i = 0; i < (std::size_t) count; ++i)
            if (voices[i] < 0 || voices[i] >= AdaaWaveshapers::numVoices)
            {
                results[i] = AdaaWaveshapers::evalAdaa2 (voices[i], x0[i], x1[i], x2[i], curvature[i], bias[i]);
                ++referenceCount;
            }
}

} // namespace tesk::dsp
