#pragma once

#include "dsp/AdaaWaveshapers.h"
#include "dsp/CurveKernels.h"

#include <array>
#include <cstdint>

namespace tesk::dsp
{

/** The ADAA2 averages of a stretch of oversampled samples, gathered from
    every slot so the curves are evaluated many points at a time by one
    vector kernel call per curve. A request whose inputs lie close together
    takes the Taylor series of F0 at their mean (one point), the rest the
    divided difference of F2 at its three points; the few left, a spread
    request with two inputs nearly equal, go to AdaaWaveshapers::evalAdaa2,
    the same maths one request at a time. Without kernels every average is
    the exact one (ExactAdaa2). Each voice's requests are worked on as
    arrays, one per quantity. Fixed size; nothing allocates. */
class Adaa2Batch
{
public:
    // 16 oversampled samples x 8 slots x (legacy + wide-range) x (current + fading voice)
    static constexpr int capacity = 512;

    using Request = AdaaWaveshapers::Adaa2Request;
    using Columns = AdaaWaveshapers::Adaa2Columns;

    void clear() noexcept;

    /** Returns the request's index, or -1 when the batch is full. */
    int add (const Request& request) noexcept;

    /** Where a slot's sample writes its requests one by one (at most
        maxRequests), or null when the batch has less room left; commit()
        then takes how many were written there. */
    Request* reserve (int room = AdaaWaveshapers::maxRequests) noexcept
    {
        return room >= 0 && room <= (int) staging.size() && count + room <= capacity ? staging.data() : nullptr;
    }
    void commit (int written) noexcept;

    /** Where a stretch writes its requests as arrays: room for `room` of
        them, or null arrays when the batch has less left; commitColumns()
        then takes how many were written there. */
    Columns reserveColumns (int room) noexcept;
    void commitColumns (int written) noexcept;

    /** The results from `index` on. */
    const double* resultsFrom (int index) const noexcept { return results.data() + index; }

    /** Fills every result: through the kernels, or exactly when any is null. */
    void evaluate (CurveKernel curves, TaylorKernel taylorTerms, ShapeKernel shapes) noexcept;

    double result (int index) const noexcept { return results[(std::size_t) index]; }
    int size() const noexcept { return count; }

    /** How many averages so far came through a kernel, and how many one at a
        time: a test's proof of which path ran. */
    std::uint64_t kernelAverages() const noexcept { return kernelCount; }
    std::uint64_t referenceAverages() const noexcept { return referenceCount; }

private:
    // Each array a cache line longer than the batch: arrays of exactly 4 kB
    // would lie a multiple of 4096 bytes apart, where a load and a store to
    // the same element of two of them look alike to the CPU's store
    // forwarding and wait for each other (4K aliasing, measured: the
    // gather loop took three times as long).
    using Values = std::array<double, capacity + 8>;
    using Indices = std::array<std::int32_t, capacity + 16>;

    void evaluateVoice (int voice, CurveKernel curves, TaylorKernel taylorTerms, ShapeKernel shapes) noexcept;
    void gather (std::size_t n, const CircuitVoices::ComponentRule* rule, ShapeKernel shapes) noexcept;
    void markVoices (int from, int to) noexcept;
    void evaluateTaylor (const CircuitVoices::ComponentRule* rule, TaylorKernel kernel) noexcept;
    void evaluateDivided (const CircuitVoices::ComponentRule* rule, CurveKernel kernel) noexcept;

    // The requests, one array per quantity, and the few a sample writes one by one.
    alignas (64) Values x0 {}, x1 {}, x2 {}, curvature {}, bias {};
    Indices voices {};
    std::array<Request, AdaaWaveshapers::maxRequests> staging {};
    Values results {};
    int count = 0;
    std::uint64_t kernelCount = 0, referenceCount = 0;
    std::uint32_t voicesPresent = 0;
    static constexpr std::uint32_t otherVoices = 1u << 31; // out of range: the reference's fallback voice

    // One voice's requests: which request, its inputs in order, and per
    // component its scale, offset, weight and curve at the offset.
    int voiceCount = 0;
    Indices request {};
    Values lo {}, mid {}, hi {};
    std::array<Values, 2> scale {}, offset {}, weight {}, offsetCurve {};
    std::array<bool, 2> weighted {}; // a component of weight 0 throughout is skipped

    // The routes: each request's, then indices into the voice's arrays.
    int taylorCount = 0, dividedCount = 0;
    Values routes {}; // 0 the series, 1 the divided difference, 2 one at a time
    Indices taylor {}, divided {};

    // Scratch for the kernels' packed arguments.
    Values packedLo {}, packedMid {}, packedHi {}, packedS {}, packedOffset {}, packedW {}, packedGb {}, sums {};
    Values packedX0 {}, packedX1 {}, packedX2 {}, packedCurvature {}, packedBias {};
    std::array<double, capacity * 3 + 8> points {}, curveValues {}, f {};
};

} // namespace tesk::dsp
