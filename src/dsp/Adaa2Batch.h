#pragma once

#include "dsp/AdaaWaveshapers.h"
#include "dsp/CurveKernels.h"

#include <array>
#include <cstdint>
#include <limits>

namespace tesk::dsp
{

/** The ADAA2 averages of a stretch of oversampled samples, gathered from
    every slot so the curves are evaluated many points at a time by one
    vector kernel call per curve. A request whose inputs lie close together
    takes the Taylor series of F0 at their mean (one point), the rest the
    divided difference of F2 at its three points; the few left, a spread
    request with two inputs nearly equal, go to AdaaWaveshapers::evalAdaa2,
    the same maths one request at a time. Without a kernel every average is
    the exact one (ExactAdaa2). Fixed size; nothing allocates. */
class Adaa2Batch
{
public:
    // 16 oversampled samples x 8 slots x (legacy + wide-range) x (current + fading voice)
    static constexpr int capacity = 512;

    using Request = AdaaWaveshapers::Adaa2Request;

    void clear() noexcept;

    /** Returns the request's index, or -1 when the batch is full. */
    int add (const Request& request) noexcept;

    /** Fills every result: through the kernels, or exactly when `curves` is null. */
    void evaluate (CurveKernel curves, TaylorKernel taylorTerms) noexcept;

    double result (int index) const noexcept { return results[(std::size_t) index]; }
    int size() const noexcept { return count; }

    /** How many averages so far came through a kernel, and how many one at a
        time: a test's proof of which path ran. */
    std::uint64_t kernelAverages() const noexcept { return kernelCount; }
    std::uint64_t referenceAverages() const noexcept { return referenceCount; }

private:
    // One voice's requests of one kind: their points, and per request and
    // component its shape and g(b).
    struct Group
    {
        int size = 0;
        std::array<std::int32_t, capacity> request {};
        std::array<double, capacity * 3> x {}, f {};
        std::array<double, capacity> spread {};
        std::array<double, capacity> mean {}, m2 {}, m3 {}, m4 {}; // the hat's moments
        std::array<std::array<AdaaWaveshapers::ComponentShape, capacity>, 2> parts {};
        std::array<std::array<double, capacity>, 2> offsetValue {}; // g(b) of each part
    };

    void evaluateVoice (int voice, CurveKernel curves, TaylorKernel taylorTerms) noexcept;
    void addToGroup (Group& group, int index, const AdaaWaveshapers::VoiceShape& shape) noexcept;
    void evaluateDivided (CurveKernel kernel) noexcept;
    void evaluateTaylor (TaylorKernel kernel) noexcept;
    double offsetValue (std::size_t component, CurveBase base, double b) noexcept;

    std::array<Request, capacity> requests {};
    std::array<double, capacity> results {};
    int count = 0;
    std::uint64_t kernelCount = 0, referenceCount = 0;
    std::uint32_t voicesPresent = 0;
    static constexpr std::uint32_t otherVoices = 1u << 31; // out of range: the reference's fallback voice

    Group divided, taylor;
    std::array<double, capacity * 3> lanes {};
    std::array<double, capacity> scale {}, weight {}, sums {};

    // g(b) moves only with the bias, so the last few stay at hand.
    struct OffsetValue
    {
        CurveBase base = CurveBase::tanh;
        double b = std::numeric_limits<double>::quiet_NaN(), value = 0;
    };
    std::array<OffsetValue, 8> offsetCache {};
    std::size_t nextOffset = 0;
    std::array<std::size_t, 2> lastOffsets {};
};

} // namespace tesk::dsp
