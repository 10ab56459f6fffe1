#pragma once

#include "dsp/SlotLayout.h"

#include "dsp/CurveKernels.h"
#include "dsp/ShaperLanes.h"
#include "state/ParameterSnapshot.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cstdint>

namespace tesk::dsp
{

/** The six circuit voices: closed-form curves with first and second
    antiderivatives, shaped without aliasing by second-order antiderivative
    anti-aliasing (ADAA2), plus the stateful per-slot processor.

    ADAA2 delays the shaped signal by exactly one sample; processSample mixes
    it with the input of one sample before, so its output is one sample late
    as a whole. */
class AdaaWaveshapers
{
public:
    static constexpr int numVoices = 6;
    static constexpr int numSlots = dsp::numSlots;

    /** Curvature at 18/28/36 dB Drive, then residual depth at 18/28/36 dB, per voice. */
    static const std::array<std::array<double, 6>, numVoices> kWideRangeProfiles;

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

    // Pure functions, callable from any thread.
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

    /** Where the hat of three inputs puts its weight: their mean and the
        central moments 2 to 4 (the first is 0 at the mean). */
    struct HatMoments
    {
        double mean = 0, m2 = 0, m3 = 0, m4 = 0;
    };
    static HatMoments hatMoments (double x0, double x1, double x2) noexcept
    {
        // The hat is the linear B-spline on the three inputs: its moment of
        // order n about the mean is 2 h_n / ((n + 1)(n + 2)), h_n the complete
        // symmetric polynomial of the distances, which Newton's identities
        // give from their power sums (the first is 0).
        const double mean = (x0 + x1 + x2) * (1.0 / 3.0);
        const double d0 = x0 - mean, d1 = x1 - mean, d2 = x2 - mean;
        const double q0 = d0 * d0, q1 = d1 * d1, q2 = d2 * d2;
        const double p2 = q0 + q1 + q2;
        const double p3 = q0 * d0 + q1 * d1 + q2 * d2;
        const double p4 = q0 * q0 + q1 * q1 + q2 * q2;
        return { mean, p2 * (1.0 / 12.0), p3 * (1.0 / 30.0), (0.5 * p2 * p2 + p4) * (1.0 / 60.0) };
    }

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
    static double driveMakeupGain (double depth, double curvature) noexcept { return 1.0 + 0.14 * depth * curvature * curvature; }
    static double tapeHfBlend (double drive) noexcept;
    static double ironLfBlend (double drive) noexcept;

    /** The wide-range model's curvature and residual depth at Drive e (6..36 dB). */
    static double wideProfileCurvature (int voice, double e) noexcept;
    static double wideProfileDepth (int voice, double e) noexcept;
    /** The wide-range model's bias for a voice, s12 = S((driveDb - 12) / 24). */
    static double wideBias (int voice, double bias, double s12) noexcept;

    /** One period of what the shaper settles into on a steady sine, legacy model.
        Writes min(count, 4096) values to input and output; nothing when a
        pointer is null or count < 8. Message thread; allocates scratch. */
    static void steadyStateSineResponse (int voice, double drive, double bias, double amplitude, double frequencyHz,
                                         double sampleRate, double* input, double* output, int count);

    /** The same for either sound model. */
    static void steadyStateSineResponse (int voice, double drive, double driveDb, state::SoundModel soundModel, double bias,
                                         double amplitude, double frequencyHz, double sampleRate,
                                         double* input, double* output, int count);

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
                      Adaa2Request* requests) noexcept;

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
