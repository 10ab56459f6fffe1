#pragma once

#include "dsp/SlotLayout.h"

#include "dsp/CircuitVoices.h"
#include "dsp/CurveKernels.h"
#include "dsp/ShaperLanes.h"
#include "dsp/SteadyStateSineResponse.h"
#include "state/ParameterSnapshot.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cstdint>

namespace tesk::dsp
{

/** The shaper of every slot: the circuit voices (CircuitVoices) shaped
    without aliasing by second-order antiderivative anti-aliasing (ADAA2),
    with the legacy and wide-range sound models, their crossfades and each
    slot's conditioning and DC-blocking state.

    ADAA2 delays the shaped signal by exactly one sample; processSample mixes
    it with the input of one sample before, so its output is one sample late
    as a whole. */
class AdaaWaveshapers
{
public:
    static constexpr int numSlots = dsp::numSlots;

    static constexpr int numVoices = CircuitVoices::numVoices;

    // The voices' maths under the names the shaper's interface gives them;
    // CircuitVoices and SteadyStateSineResponse hold it.
    static inline const auto& kWideRangeProfiles = CircuitVoices::kWideRangeProfiles;
    static double evalF0 (int voice, double x, double curvature, double bias) noexcept { return CircuitVoices::evalF0 (voice, x, curvature, bias); }
    static double evalF1 (int voice, double x, double curvature, double bias) noexcept { return CircuitVoices::evalF1 (voice, x, curvature, bias); }
    static double evalF2 (int voice, double x, double curvature, double bias) noexcept { return CircuitVoices::evalF2 (voice, x, curvature, bias); }
    static double evalAdaa2 (int voice, double x0, double x1, double x2, double curvature, double bias) noexcept
    {
        return CircuitVoices::evalAdaa2 (voice, x0, x1, x2, curvature, bias);
    }
    static double shaperCurvature (double drive) noexcept { return CircuitVoices::shaperCurvature (drive); }
    static double saturationDepth (double drive, double bias) noexcept { return CircuitVoices::saturationDepth (drive, bias); }
    static double driveMakeupGain (double depth, double curvature) noexcept { return CircuitVoices::driveMakeupGain (depth, curvature); }
    static double tapeHfBlend (double drive) noexcept { return CircuitVoices::tapeHfBlend (drive); }
    static double ironLfBlend (double drive) noexcept { return CircuitVoices::ironLfBlend (drive); }
    static void steadyStateSineResponse (int voice, double drive, double bias, double amplitude, double frequencyHz,
                                         double sampleRate, double* input, double* output, int count)
    {
        SteadyStateSineResponse::compute (voice, drive, bias, amplitude, frequencyHz, sampleRate, input, output, count);
    }
    static void steadyStateSineResponse (int voice, double drive, double driveDb, state::SoundModel soundModel, double bias,
                                         double amplitude, double frequencyHz, double sampleRate, double* input,
                                         double* output, int count)
    {
        SteadyStateSineResponse::compute (voice, drive, driveDb, soundModel, bias, amplitude, frequencyHz, sampleRate,
                                          input, output, count);
    }

    /** A slot's voice, model and their crossfades; its signal state is in lanes(). */
    struct ShaperSlot
    {
        double smoothedDrive = 1;
        bool initialised = false;
        std::int32_t voice = 0, fadingVoice = 0;
        double voiceFade = 1;
        std::int32_t model = 1, fadingModel = 1;
        double modelFade = 1;
    };

    /** Computes the coefficients (rate raised to at least 8000 Hz) and resets. */
    void prepare (double sampleRate) noexcept;

    /** Clears every slot; coefficients stay. */
    void reset() noexcept;

    /** Audio thread: one output sample of slot (channel, band). `drive` is the
        linear drive gain, `driveDb` the Drive setting that selects the model
        behaviour, `bias` the asymmetry in -1..1. */
    double processSample (int channel, int band, int voice, double x, double drive, double driveDb,
                          state::SoundModel soundModel, double bias) noexcept;

    /** One ADAA2 average to compute: the arguments of evalAdaa2. */
    struct Adaa2Request
    {
        double x0 = 0, x1 = 0, x2 = 0, curvature = 1, bias = 0;
        std::int32_t voice = 0;
    };

    /** Where requests go as arrays, one per quantity (the batch keeps them
        so, and the uniform stretch writes them so): request i is
        { x0[i], x1[i], x2[i], curvature[i], bias[i], voice[i] }. */
    struct Adaa2Columns
    {
        double *x0 = nullptr, *x1 = nullptr, *x2 = nullptr, *curvature = nullptr, *bias = nullptr;
        std::int32_t* voice = nullptr;
    };

    /** At most this many ADAA2 requests per slot and sample. */
    static constexpr int maxRequests = 4;

    /** What a slot's sample leaves between beginSample and finishSample:
        how many ADAA2 requests it wrote and everything the output is mixed from. */
    struct PendingSample
    {
        std::int32_t numRequests = 0;
        std::int32_t legacy = -1, legacyFading = -1, wide = -1, wideFading = -1; // into the requests
        std::int32_t slot = 0, voice = 0, fadingVoice = 0;
        bool voiceFading = false, modelFading = false, currentIsWide = false, oldIsWide = false;
        bool wideOnly = false, legacyOutput = false;
        double u = 0, a3 = 0, xd = 0, previousU = 0, voiceMix = 1, modelMix = 1, wideWeight = 0;
        double m = 0, makeup = 1, depth = 0, fadingDepth = 0;
    };

    static constexpr int maxStretch = dsp::maxStretch;
    using SlotValues = std::array<double, numSlots>;

    /** Audio thread: the drive smoothing of a stretch of samples before they
        begin. drives[k][i] is slot i's linear drive gain at sample k, for the
        slots whose bit is set in active[k]; the logs of the smoothed drives
        of the whole stretch come from one vector call. */
    void smoothDrives (const std::array<SlotValues, maxStretch>& drives, const std::array<std::uint8_t, maxStretch>& active,
                       int length) noexcept;

    /** processSample in two halves, so the ADAA2 averages of every slot of an
        oversampled sample can be evaluated together in between: begin writes
        the slot's requests (up to maxRequests) to `requests`, finish takes
        their results in the same order.
        Sample `stretchIndex` of a stretch begins after smoothDrives, with the
        drive given there. A slot may begin several samples before it finishes them, as
        long as they finish in the order they began. */
    void beginSample (int stretchIndex, int channel, int band, int voice, double x, double driveDb, state::SoundModel soundModel,
                      double bias, Adaa2Request* requests, PendingSample& pending) noexcept;
    double finishSample (const PendingSample& pending, const double* results) noexcept;

    /** Legacy model with driveDb taken from the drive gain. */
    double processSample (int channel, int band, int voice, double x, double drive, double bias) noexcept;

    const ShaperSlot& slot (int channel, int band) const noexcept;

    /** A stretch of samples for every slot at once, when every slot that
        runs in it plays `voice` in `soundModel` with neither changing (the
        usual case): after smoothDrives, x[k][i] is slot i's input at sample
        k for the slots whose bit is set in active[k], driveDb[k] and bias[k]
        the sample's Drive setting and bias. Writes the stretch's ADAA2
        requests in sample and slot order and returns how many (at most
        2 x 8 x maxStretch), or -1 with nothing done when the stretch is not
        uniform, or the maths is the exact one: then it takes beginSample. */
    int beginStretch (const std::array<SlotValues, maxStretch>& x, const std::array<std::uint8_t, maxStretch>& active,
                      int length, const double* driveDb, const double* bias, int voice, state::SoundModel soundModel,
                      const Adaa2Columns& requests) noexcept;

    /** The end of the stretch beginStretch began, from the results of its
        requests in the order it wrote them: output[k][i] of every slot that ran. */
    void finishStretch (const double* results) noexcept;
    const std::array<SlotValues, maxStretch>& stretchOutput() const noexcept { return work.out; }

    /** The front and tail beginStretch and finishStretch use (scalar until set). */
    void setShaperKernels (ShaperKernels kernels) noexcept { stretchKernels = kernels; }

    /** Powers and logs rounded once from long double: the exact maths the
        fast path is measured against. */
    void setExactControls (bool exact) noexcept
    {
        exactControls = exact;
        settingDb = std::numeric_limits<double>::quiet_NaN(); // the cached gain was rounded the other way
    }

    /** The log smoothDrives uses (the C library's until set). */
    void setMathKernel (MathKernel kernel) noexcept { maths = kernel; }

private:
    bool exactControls = false;
    MathKernel maths = mathKernel (InstructionSet::reference);

    // The stretch: the smoothed drives and their logs per sample and slot
    // (for beginSample too), and everything a uniform stretch steps through.
    ShaperStretch work {};
    // The Drive setting as a gain (at least 1): it moves only while Drive is
    // turned, and is the same for every slot, so one cache serves them all.
    double settingDb = std::numeric_limits<double>::quiet_NaN(), settingGain = 1;
    double settingGainOf (double driveDb) noexcept;
    std::array<double, maxStretch * numSlots> packedLogs {};
    std::array<bool, numSlots> driveStarted {};
    std::array<SlotValues, maxStretch> singleDrive {};
    std::array<std::uint8_t, maxStretch> singleActive {};
    struct Triple
    {
        double dryGain, wetGain, residual;
    };

    double conditionedInput (std::size_t slot, double x, double driveDb) const noexcept;
    double requestWideResidual (ShaperSlot& s, int voice, double driveDb, Adaa2Request* requests, PendingSample& p) noexcept;

    double sampleRate = 48000.0;
    double voiceFadeStep = 0, modelFadeStep = 0;
    std::array<ShaperSlot, numSlots> slots {};
    ShaperLanes lanes {};
    ShaperKernels stretchKernels = shaperKernels (InstructionSet::reference);
};

} // namespace tesk::dsp
