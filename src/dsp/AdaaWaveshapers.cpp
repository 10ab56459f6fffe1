#include "dsp/AdaaWaveshapers.h"

#include "dsp/DspMath.h"

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace tesk::dsp
{
namespace
{
using Base = CurveBase;

using Component = AdaaWaveshapers::ComponentRule;

constexpr double kNoCap = std::numeric_limits<double>::infinity();

struct VoiceRow
{
    Component parts[2];
};

constexpr VoiceRow kVoices[] {
    // Silk Triode: tanh plus an even term that only the bias brings in
    { { { Base::tanh, 1.0, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::evenRoot, 0.14, true, 1.0, kNoCap, 0.0, 0.0 } } },
    // Pentode
    { { { Base::tanh, 0.18, false, 1.35, kNoCap, 0.0, 0.0 }, { Base::algebraic, 0.82, false, 1.0, kNoCap, 1.0, 0.0 } } },
    // Oxide Tape
    { { { Base::atan, 0.7, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::tanh, 0.3, false, 1.0, kNoCap, 1.0, 0.0 } } },
    // Iron Xfmr
    { { { Base::tanh, 0.65, false, 0.85, kNoCap, 0.85, 0.0 }, { Base::algebraic, 0.35, false, 1.25, kNoCap, 1.25, 0.0 } } },
    // Germanium
    { { { Base::tanh, 0.4, false, 1.8, kNoCap, 0.0, 0.0 }, { Base::algebraic, 0.6, false, 1.45, kNoCap, 1.0, 0.16 } } },
    // Wavefold
    { { { Base::tanh, 0.52, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::sine, 0.48, false, 1.15, 18.0, 0.5, 0.0 } } },
};

constexpr VoiceRow kFallbackVoice { { { Base::tanh, 1.0, false, 1.0, kNoCap, 1.0, 0.0 }, { Base::tanh, 0.0, false, 1.0, kNoCap, 0.0, 0.0 } } };

// A voice at one curvature and bias with each component's g(b): these stay
// the same for the three evaluations of an ADAA2 step, so they are worked out
// once per step.
struct PreparedVoice
{
    AdaaWaveshapers::VoiceShape shape;
    double gb[2];
};

PreparedVoice prepareVoice (int voice, double curvature, double bias) noexcept
{
    PreparedVoice prepared { AdaaWaveshapers::voiceShape (voice, curvature, bias), {} };
    for (int i = 0; i < 2; ++i)
    {
        const auto& c = prepared.shape.parts[i];
        prepared.gb[i] = c.weight == 0.0 ? 0.0 : evaluateCurve (c.base, 0, c.b);
    }
    return prepared;
}

double evalComponent (const PreparedVoice& voice, int i, int order, double x) noexcept
{
    const auto& c = voice.shape.parts[i];
    if (c.weight == 0.0)
        return 0.0;
    return AdaaWaveshapers::componentValue (c, voice.gb[i], order, x, evaluateCurve (c.base, order, c.s * x + c.b));
}

double evalVoice (const PreparedVoice& voice, int order, double x) noexcept
{
    return evalComponent (voice, 0, order, x) + evalComponent (voice, 1, order, x);
}

double evalVoice (int order, int voice, double x, double curvature, double bias) noexcept
{
    return evalVoice (prepareVoice (voice, curvature, bias), order, x);
}

// The legacy depth from ln(max(drive, 1)), which the per-sample path has already.
double depthFromLogDrive (double logDrive, double bias) noexcept
{
    return std::clamp (0.28 * logDrive + 0.35 * std::abs (bias), 0.0, 1.0);
}

// Piecewise smoothstep between the 18, 28 and 36 dB anchors of a profile,
// starting from `at6` at 6 dB.
double interpolateProfile (double at6, double at18, double at28, double at36, double e) noexcept
{
    if (e <= 18.0) return at6 + (at18 - at6) * smoothstep ((e - 6.0) / 12.0);
    if (e <= 28.0) return at18 + (at28 - at18) * smoothstep ((e - 18.0) / 10.0);
    return at28 + (at36 - at28) * smoothstep ((e - 28.0) / 8.0);
}

// How much the wide model's bias grows with Drive, per voice.
constexpr double kBiasScale[] { 0.15, -0.2, 0.08, 0.12, 0.25, 0.0 };

// shaperCurvature at 6 dB Drive, where the wide-range profiles start.
constexpr double kCurvatureAt6Db = 0.4057861266955713;

double sanitiseShaperInput (double x) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -16.0, 16.0) : 0.0;
}

// Advances a voice or model crossfade; a request that arrives mid-fade waits.
void requestFade (std::int32_t& current, std::int32_t& fading, double& fade, std::int32_t request, double step) noexcept
{
    if (request != current && fade >= 1.0)
    {
        fading = current;
        current = request;
        fade = 0.0;
    }
    // Snap the last step so a fade lasts exactly ceil(1 / step) samples,
    // whatever the rounding of the sum.
    if (fade < 1.0)
        fade = fade + step >= 1.0 - 1e-9 ? 1.0 : fade + step;
}
} // namespace

const std::array<std::array<double, 6>, AdaaWaveshapers::numVoices> AdaaWaveshapers::kWideRangeProfiles { {
    { 1.15, 2.2, 3.4, 0.55, 0.82, 1.0 },
    { 1.35, 2.8, 4.8, 0.62, 0.95, 1.18 },
    { 1.05, 2.0, 3.2, 0.6, 0.88, 1.08 },
    { 1.2, 2.5, 4.0, 0.6, 0.92, 1.12 },
    { 1.6, 3.8, 6.5, 0.72, 1.1, 1.4 },
    { 1.4, 4.2, 8.0, 0.65, 1.12, 1.5 },
} };

const AdaaWaveshapers::ComponentRule* AdaaWaveshapers::voiceRule (int voice) noexcept
{
    return (voice >= 0 && voice < numVoices ? kVoices[voice] : kFallbackVoice).parts;
}

AdaaWaveshapers::VoiceShape AdaaWaveshapers::voiceShape (int voice, double curvature, double bias) noexcept
{
    const double k = std::clamp (curvature, 0.25, 64.0);
    const double c0 = 0.38 * std::clamp (bias, -1.0, 1.0);
    const auto& row = voice >= 0 && voice < numVoices ? kVoices[voice] : kFallbackVoice;

    VoiceShape shape;
    for (int i = 0; i < 2; ++i)
    {
        const auto& c = row.parts[i];
        shape.parts[i] = { c.base, c.biasWeighted ? c.weight * c0 : c.weight, std::min (c.scaleMul * k, c.scaleCap),
                           c.offsetMul * c0 + c.offsetAdd };
    }
    return shape;
}

double AdaaWaveshapers::componentValue (const ComponentShape& c, double gb, int order, double x, double g) noexcept
{
    if (c.weight == 0.0)
        return 0.0;

    const double sx = c.s * x;
    switch (order)
    {
        case 0:  return c.weight * (g - gb) / c.s;
        case 1:  return c.weight * (g - gb * sx) / (c.s * c.s);
        default: return c.weight * (g - 0.5 * gb * sx * sx) / (c.s * c.s * c.s);
    }
}

double AdaaWaveshapers::evalF0 (int voice, double x, double curvature, double bias) noexcept { return evalVoice (0, voice, x, curvature, bias); }
double AdaaWaveshapers::evalF1 (int voice, double x, double curvature, double bias) noexcept { return evalVoice (1, voice, x, curvature, bias); }
double AdaaWaveshapers::evalF2 (int voice, double x, double curvature, double bias) noexcept { return evalVoice (2, voice, x, curvature, bias); }

double AdaaWaveshapers::evalAdaa2 (int voice, double x0, double x1, double x2, double curvature, double bias) noexcept
{
    double lo = x0, mid = x1, hi = x2;
    if (lo > mid) std::swap (lo, mid);
    if (mid > hi) std::swap (mid, hi);
    if (lo > mid) std::swap (lo, mid);

    const auto prepared = prepareVoice (voice, curvature, bias);
    const auto& shape = prepared.shape;
    const auto curvesAt = [&] (double x, double* g, double* a)
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto& c = shape.parts[i];
            const double v = c.s * x + c.b;
            g[i] = c.weight == 0.0 ? 0.0 : evaluateCurve (c.base, 0, v);
            a[i] = c.weight != 0.0 && c.base == CurveBase::sine ? evaluateCurve (c.base, 1, v) : 0.0;
        }
    };

    if (withinTaylorLimit (shape, hi - lo))
    {
        // Three equal inputs: their mean can round away from them.
        const auto m = hi == lo ? HatMoments { lo } : hatMoments (x0, x1, x2);
        // The series one component at a time, in plain C++.
        const auto series = taylorKernel (InstructionSet::reference);
        double sum = 0.0;
        for (int i = 0; i < 2; ++i)
            if (const auto& c = shape.parts[i]; c.weight != 0.0)
            {
                const double v = c.s * m.mean + c.b;
                series (c.base, { &v, &c.s, &c.weight, &prepared.gb[i], &m.m2, &m.m3, &m.m4 }, &sum, 1);
            }
        return sum;
    }

    // [from, to] F2, the mean of F1 between two inputs.
    const double scale = largestScale (shape);
    const auto divided = [&] (double from, double to)
    {
        const double gap = to - from;
        if (scale * gap > closeGap)
            return (evalVoice (prepared, 2, to) - evalVoice (prepared, 2, from)) / gap;
        // F1 at the midpoint plus gap^2 / 24 F1'', i.e. F0': the next term is 1e-15 below.
        const double centre = 0.5 * (from + to);
        double g[2], a[2], slope = 0.0;
        curvesAt (centre, g, a);
        for (int i = 0; i < 2; ++i)
            if (const auto& c = shape.parts[i]; c.weight != 0.0)
            {
                double d[4];
                curveDerivatives (c.base, c.s * centre + c.b, g[i], a[i], d);
                slope += c.weight * d[0];
            }
        return evalVoice (prepared, 1, centre) + gap * gap / 24.0 * slope;
    };
    return 2.0 * (divided (mid, hi) - divided (lo, mid)) / (hi - lo);
}

double AdaaWaveshapers::shaperCurvature (double drive) noexcept
{
    return 0.24 + 0.24 * std::log (std::max (drive, 1.0));
}

double AdaaWaveshapers::saturationDepth (double drive, double bias) noexcept
{
    return depthFromLogDrive (std::log (std::max (drive, 1.0)), bias);
}


double AdaaWaveshapers::tapeHfBlend (double drive) noexcept
{
    return std::clamp (0.08 * (drive - 1.0), 0.0, 0.35);
}

double AdaaWaveshapers::ironLfBlend (double drive) noexcept
{
    return std::clamp (0.1 * (drive - 1.0), 0.0, 0.28);
}

double AdaaWaveshapers::wideProfileCurvature (int voice, double e) noexcept
{
    const auto& p = kWideRangeProfiles[(std::size_t) std::clamp (voice, 0, numVoices - 1)];
    return interpolateProfile (kCurvatureAt6Db, p[0], p[1], p[2], e);
}

double AdaaWaveshapers::wideProfileDepth (int voice, double e) noexcept
{
    const auto& p = kWideRangeProfiles[(std::size_t) std::clamp (voice, 0, numVoices - 1)];
    return interpolateProfile (1.25 * p[3], p[3], p[4], p[5], e);
}

double AdaaWaveshapers::wideBias (int voice, double bias, double s12) noexcept
{
    const double shaped = bias * (1.0 + kBiasScale[std::clamp (voice, 0, numVoices - 1)] * s12)
                        + (voice == 4 ? 0.18 * s12 : 0.0);
    return std::clamp (shaped, -1.0, 1.0);
}

const AdaaWaveshapers::ShaperSlot& AdaaWaveshapers::slot (int channel, int band) const noexcept
{
    return slots[channelBandSlot (channel, band)];
}

void AdaaWaveshapers::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 8000.0);
    lanes.dcPole = std::exp (-2.0 * kPi * 5.0 / sampleRate);
    lanes.ironLowpassCoeff = 1.0 - std::exp (-2.0 * kPi * 140.0 / sampleRate);
    lanes.tapeLowpassCoeff = 1.0 - std::exp (-2.0 * kPi * 5200.0 / sampleRate);
    lanes.smoothingCoeff = onePoleCoeff (0.006, sampleRate);
    voiceFadeStep = 1.0 / (0.012 * sampleRate);
    modelFadeStep = voiceFadeStep;
    reset();
}

void AdaaWaveshapers::reset() noexcept
{
    slots.fill (ShaperSlot {});
    driveStarted.fill (false);
    const auto coefficients = lanes;
    lanes = ShaperLanes {};
    lanes.dcPole = coefficients.dcPole;
    lanes.ironLowpassCoeff = coefficients.ironLowpassCoeff;
    lanes.tapeLowpassCoeff = coefficients.tapeLowpassCoeff;
    lanes.smoothingCoeff = coefficients.smoothingCoeff;
}

void AdaaWaveshapers::smoothDrives (const std::array<SlotValues, maxStretch>& drives,
                                    const std::array<std::uint8_t, maxStretch>& active, int length) noexcept
{
    length = std::clamp (length, 0, maxStretch);
    int n = 0;
    for (int k = 0; k < length; ++k)
        for (const auto i : SlotBits { active[(std::size_t) k] })
        {
            auto& s = slots[i];
            const double drive = std::clamp (drives[(std::size_t) k][i], 0.25, 64.0);
            if (! driveStarted[i])
            {
                s.smoothedDrive = drive;
                driveStarted[i] = true;
            }
            else
            {
                s.smoothedDrive += (drive - s.smoothedDrive) * lanes.smoothingCoeff;
            }
            work.drive[(std::size_t) k][i] = s.smoothedDrive;
            packedLogs[(std::size_t) n++] = std::max (s.smoothedDrive, 1.0);
        }

    if (exactControls)
        for (int j = 0; j < n; ++j)
            packedLogs[(std::size_t) j] = naturalLog (packedLogs[(std::size_t) j], true);
    else
        maths (MathFunction::log, packedLogs.data(), packedLogs.data(), n);

    // The same order again: every log back to its sample and slot.
    n = 0;
    for (int k = 0; k < length; ++k)
        for (const auto i : SlotBits { active[(std::size_t) k] })
            work.logDrive[(std::size_t) k][i] = packedLogs[(std::size_t) n++];
}

int AdaaWaveshapers::beginStretch (const std::array<SlotValues, maxStretch>& x,
                                   const std::array<std::uint8_t, maxStretch>& active, int length, const double* driveDb,
                                   const double* bias, int voice, state::SoundModel soundModel, Adaa2Request* requests) noexcept
{
    length = std::clamp (length, 0, maxStretch);
    voice = std::clamp (voice, 0, numVoices - 1);
    const bool wideModel = soundModel == state::SoundModel::wideRange;
    unsigned running = 0;
    for (int k = 0; k < length; ++k)
        running |= active[(std::size_t) k];
    for (const auto i : SlotBits { running })
    {
        const auto& s = slots[i];
        if (! s.initialised || s.voice != voice || s.voiceFade < 1.0 || s.model != (wideModel ? 2 : 1) || s.modelFade < 1.0)
            return -1;
    }
    if (exactControls)
        return -1;

    auto& w = work;
    w.length = length;
    w.voice = voice;
    w.wideModel = wideModel;
    for (int k = 0; k < length; ++k)
    {
        const auto j = (std::size_t) k;
        w.active[j] = active[j];
        w.x[j] = x[j];

        const double db = driveDb[k];
        auto& c = w.controls[j];
        c.bias = std::clamp (bias[k], -1.0, 1.0);
        c.s12 = smoothstep ((db - 12.0) * (1.0 / 24.0));
        c.wideWeight = smoothstep ((db - 6.0) * (1.0 / 6.0));
        c.settingGain = settingGainOf (db);
        c.wide = wideModel && db > 6.0;
        // From 12 dB on the wide model owns the output: the legacy shaping has weight 0 and is not computed.
        c.legacy = ! (c.wide && c.wideWeight >= 1.0);
        c.legacyOutput = db <= 6.0 || ! wideModel;
        c.conditioningTarget = voice == 3 ? 0.36 : 0.58;
        c.biasScale = kBiasScale[voice];
        c.biasOffset = voice == 4 ? 0.18 * c.s12 : 0.0;
        if (c.wide)
        {
            const double e = std::clamp (db, 6.0, 36.0);
            c.profileCurvature = wideProfileCurvature (voice, e);
            c.profileDepth = wideProfileDepth (voice, e);
        }
    }

    stretchKernels.front (lanes, w);

    int n = 0;
    for (int k = 0; k < length; ++k)
    {
        const auto j = (std::size_t) k;
        const auto& c = w.controls[j];
        for (const auto i : SlotBits { active[j] })
        {
            if (c.legacy)
                requests[n++] = { w.u[j][i], w.lastU[j][i], w.prevU[j][i], w.legacyCurvature[j][i], w.legacyBias[j][i], voice };
            if (c.wide)
                requests[n++] = { w.u[j][i], w.lastU[j][i], w.prevU[j][i], w.wideCurvature[j][i], w.wideBias[j][i], voice };
        }
    }
    return n;
}

void AdaaWaveshapers::finishStretch (const double* results) noexcept
{
    auto& w = work;
    int n = 0;
    for (int k = 0; k < w.length; ++k)
    {
        const auto j = (std::size_t) k;
        const auto& c = w.controls[j];
        for (const auto i : SlotBits { w.active[j] })
        {
            if (c.legacy)
                w.legacyAverage[j][i] = results[n++];
            if (c.wide)
                w.wideAverage[j][i] = results[n++];
        }
    }
    stretchKernels.tail (lanes, w);
}

double AdaaWaveshapers::conditionedInput (std::size_t slot, double x, double driveDb) const noexcept
{
    const auto& s = slots[slot];
    if (s.voice != 2 && s.voice != 3)
        return x; // the other voices take the input as it is

    const bool wide = s.model == 2;
    const double s12 = smoothstep ((driveDb - 12.0) * (1.0 / 24.0));

    if (s.voice == 3)
    {
        double g = ironLfBlend (s.smoothedDrive);
        if (wide)
            g += (0.36 - g) * s12;
        return x + g * lanes.ironLowpass[slot];
    }
    double g = tapeHfBlend (s.smoothedDrive);
    if (wide)
        g += (0.58 - g) * s12;
    return (1.0 - g) * x + g * lanes.tapeLowpass[slot];
}

// Requests the wide-range model's ADAA2 for a voice; returns its residual depth.
double AdaaWaveshapers::settingGainOf (double driveDb) noexcept
{
    if (driveDb != settingDb)
    {
        settingDb = driveDb;
        settingGain = std::max (driveDb < 0.0 ? 1.0 : gainOfDb (std::min (driveDb, 36.0), exactControls), 1.0);
    }
    return settingGain;
}

double AdaaWaveshapers::requestWideResidual (ShaperSlot& s, int voice, double driveDb, Adaa2Request* requests,
                                             PendingSample& p) noexcept
{
    const double e = std::clamp (driveDb, 6.0, 36.0);
    // q: what the caller adds on top of the Drive setting (transient/sustain, offsets), within +-12 dB
    const double q = s.smoothedDrive / settingGainOf (driveDb);
    const double k = std::clamp (std::clamp (q, 0.25, 4.0) * wideProfileCurvature (voice, e), 0.24, 18.0);
    const auto i = (std::size_t) p.slot;
    const double bias = wideBias (voice, lanes.smoothedBias[i], smoothstep ((driveDb - 12.0) * (1.0 / 24.0)));

    requests[p.numRequests++] = { p.u, lanes.lastConditioned[i], lanes.prevConditioned[i], k, bias, voice };
    return wideProfileDepth (voice, e);
}

double AdaaWaveshapers::processSample (int channel, int band, int voice, double x, double drive, double bias) noexcept
{
    return processSample (channel, band, voice, x, drive, 20.0 * std::log10 (std::max (drive, 1.0)),
                          state::SoundModel::legacy, bias);
}

double AdaaWaveshapers::processSample (int channel, int band, int voice, double x, double drive, double driveDb,
                                       state::SoundModel soundModel, double bias) noexcept
{
    const auto slot = channelBandSlot (channel, band);
    singleDrive[0][slot] = drive;
    singleActive[0] = (std::uint8_t) (1u << slot);
    smoothDrives (singleDrive, singleActive, 1);
    PendingSample pending;
    std::array<Adaa2Request, maxRequests> requests {};
    beginSample (0, channel, band, voice, x, driveDb, soundModel, bias, requests.data(), pending);
    std::array<double, maxRequests> results {};
    for (int i = 0; i < pending.numRequests; ++i)
    {
        const auto& r = requests[(std::size_t) i];
        results[(std::size_t) i] = evalAdaa2 (r.voice, r.x0, r.x1, r.x2, r.curvature, r.bias);
    }
    return finishSample (pending, results.data());
}

void AdaaWaveshapers::beginSample (int stretchIndex, int channel, int band, int voice, double x, double driveDb,
                                   state::SoundModel soundModel, double bias, Adaa2Request* requests,
                                   PendingSample& p) noexcept
{
    p.slot = (std::int32_t) channelBandSlot (channel, band);
    const auto i = (std::size_t) p.slot;
    auto& s = slots[i];
    auto& l = lanes;
    const auto place = (std::size_t) std::clamp (stretchIndex, 0, maxStretch - 1);
    s.smoothedDrive = work.drive[place][(std::size_t) p.slot];
    const double logDrive = work.logDrive[place][(std::size_t) p.slot];
    x = sanitiseShaperInput (x);
    voice = std::clamp (voice, 0, numVoices - 1);
    bias = std::clamp (bias, -1.0, 1.0);
    const std::int32_t model = soundModel == state::SoundModel::wideRange ? 2 : 1;

    if (! s.initialised)
    {
        l.smoothedBias[i] = bias;
        s.voice = s.fadingVoice = voice;
        s.voiceFade = 1.0;
        s.model = s.fadingModel = model;
        s.modelFade = 1.0;
        l.ironLowpass[i] = l.tapeLowpass[i] = x;
        l.lastInput[i] = l.prevInput[i] = x;
        l.lastConditioned[i] = l.prevConditioned[i] = conditionedInput (i, x, driveDb);
        s.initialised = true;
    }
    else
    {
        l.smoothedBias[i] += (bias - l.smoothedBias[i]) * lanes.smoothingCoeff;
        requestFade (s.voice, s.fadingVoice, s.voiceFade, voice, voiceFadeStep);
        requestFade (s.model, s.fadingModel, s.modelFade, model, modelFadeStep);
    }

    l.ironLowpass[i] += (x - l.ironLowpass[i]) * l.ironLowpassCoeff;
    l.tapeLowpass[i] += (x - l.tapeLowpass[i]) * l.tapeLowpassCoeff;

    p.u = conditionedInput (i, x, driveDb);
    p.a3 = (x + l.lastInput[i] + l.prevInput[i]) * (1.0 / 3.0);
    p.voice = s.voice;
    p.fadingVoice = s.fadingVoice;
    p.voiceFading = s.voiceFade < 1.0 && s.fadingVoice != s.voice;
    p.voiceMix = smoothstep (s.voiceFade);
    const bool wideActive = driveDb > 6.0;
    p.currentIsWide = s.model == 2 && wideActive;
    p.modelFading = s.modelFade < 1.0 && s.fadingModel != s.model;
    p.oldIsWide = s.fadingModel == 2 && wideActive;
    p.wideWeight = smoothstep ((driveDb - 6.0) * (1.0 / 6.0));
    p.modelMix = smoothstep (s.modelFade);
    p.legacyOutput = driveDb <= 6.0 || (s.model == 1 && s.modelFade >= 1.0);
    p.numRequests = 0;
    p.legacy = p.legacyFading = p.wide = p.wideFading = -1;
    p.m = 0.0;
    p.makeup = 1.0;

    // From 12 dB on the wide model owns the output: the legacy shaping has
    // weight 0 and is not computed at all.
    p.wideOnly = p.currentIsWide && p.wideWeight >= 1.0 && ! p.modelFading;
    if (! p.wideOnly)
    {
        const double k = 0.24 + 0.24 * logDrive;
        p.legacy = p.numRequests;
        requests[p.numRequests++] = { p.u, l.lastConditioned[i], l.prevConditioned[i], k, l.smoothedBias[i], s.voice };
        if (p.voiceFading)
        {
            p.legacyFading = p.numRequests;
            requests[p.numRequests++] = { p.u, l.lastConditioned[i], l.prevConditioned[i], k, l.smoothedBias[i], s.fadingVoice };
        }
        p.m = depthFromLogDrive (logDrive, l.smoothedBias[i]);
        p.makeup = driveMakeupGain (p.m, k);
    }

    const bool needsWide = p.currentIsWide || (p.modelFading && p.oldIsWide);
    if (needsWide)
    {
        p.wide = p.numRequests;
        p.depth = requestWideResidual (s, s.voice, driveDb, requests, p);
        if (p.voiceFading)
        {
            p.wideFading = p.numRequests;
            p.fadingDepth = requestWideResidual (s, s.fadingVoice, driveDb, requests, p);
        }
    }

    // The slot moves on now, so the next sample can begin before this one finishes.
    p.xd = l.lastInput[i];
    p.previousU = l.lastConditioned[i];
    l.prevInput[i] = l.lastInput[i];
    l.lastInput[i] = x;
    l.prevConditioned[i] = l.lastConditioned[i];
    l.lastConditioned[i] = p.u;
}

double AdaaWaveshapers::finishSample (const PendingSample& p, const double* results) noexcept
{
    const auto i = (std::size_t) p.slot;
    auto& l = lanes;

    const auto wideResidual = [&] (int request, int voice, double depth)
    {
        double b = results[request];
        if (! std::isfinite (b))
            b = p.a3;
        double x = (b - p.a3) * depth;
        if (voice == 0)
            x += 0.04 * depth * p.u * p.previousU;
        else if (voice == 2)
            x += 0.1 * depth * p.u * p.previousU;
        return x;
    };

    const auto wideResidualMixed = [&]
    {
        double wx = wideResidual (p.wide, p.voice, p.depth);
        if (p.voiceFading)
        {
            const double xf = wideResidual (p.wideFading, p.fadingVoice, p.fadingDepth);
            wx = xf + (wx - xf) * p.voiceMix;
        }
        return wx;
    };

    Triple current;
    if (p.wideOnly)
    {
        current = { 1.0, 1.0, wideResidualMixed() };
    }
    else
    {
        double j = results[p.legacy];
        if (p.voiceFading)
            j = p.voiceMix * j + (1.0 - p.voiceMix) * results[p.legacyFading];
        if (! std::isfinite (j))
            j = p.a3;

        const double m = p.m, makeup = p.makeup;
        const Triple legacy { (1.0 - m) + m * makeup, m * makeup, m * (j - p.a3) };

        const auto wideTriple = [&]
        {
            const double wx = wideResidualMixed();
            return Triple { legacy.dryGain + (1.0 - legacy.dryGain) * p.wideWeight,
                            legacy.wetGain + (1.0 - legacy.wetGain) * p.wideWeight,
                            legacy.residual + (wx - legacy.residual) * p.wideWeight };
        };

        current = p.currentIsWide ? wideTriple() : legacy;
        if (p.modelFading)
        {
            const Triple old = p.oldIsWide == p.currentIsWide ? current : (p.oldIsWide ? wideTriple() : legacy);
            const double t = p.modelMix;
            current = { old.dryGain + (current.dryGain - old.dryGain) * t,
                        old.wetGain + (current.wetGain - old.wetGain) * t,
                        old.residual + (current.residual - old.residual) * t };
        }
    }

    const double xd = p.xd;

    // Two-stage 5 Hz DC blocker on the residual
    const double y1 = l.dcPole * l.dcOut1[i] + current.residual - l.dcIn1[i];
    l.dcIn1[i] = current.residual;
    l.dcOut1[i] = y1;
    const double y2Raw = l.dcPole * l.dcOut2[i] + y1 - l.dcIn2[i];
    l.dcIn2[i] = y1;
    l.dcOut2[i] = y2Raw;
    const double y2 = std::isfinite (y2Raw) ? y2Raw : 0.0;

    const double y = p.legacyOutput ? (1.0 - p.m) * xd + p.makeup * p.m * (xd + y2)
                                    : current.dryGain * xd + current.wetGain * y2;
    return std::isfinite (y) ? y : 0.0;
}

//==============================================================================
// Steady-state sine response: the shaper's settled output over one period,
// computed from the curves directly (ADAA2 averaging is not modelled), with
// the conditioning filters and the two-stage DC blocker evaluated exactly.

namespace
{
struct SineSetup
{
    int n = 0;
    double fs = 8000.0;
    double omega = 0.0;
    int voice = 0;
};

SineSetup makeSineSetup (int voice, double frequencyHz, double sampleRate, int count) noexcept
{
    SineSetup s;
    s.n = std::min (count, 4096);
    s.fs = std::max (sampleRate, 8000.0);
    const double f = frequencyHz < 1.0 ? 1.0 : std::min (frequencyHz, 0.45 * s.fs);
    s.omega = 2.0 * kPi * f / s.fs;
    s.voice = std::clamp (voice, 0, AdaaWaveshapers::numVoices - 1);
    return s;
}

// The conditioning filter's complex gain at the test frequency.
std::complex<double> conditioningResponse (const SineSetup& s, double tapeBlend, double ironBlend) noexcept
{
    const auto lowpass = [&] (double cutoff)
    {
        const double a = std::exp (-2.0 * kPi * cutoff / s.fs);
        return (1.0 - a) / (1.0 - a * std::polar (1.0, -s.omega));
    };
    if (s.voice == 2) return (1.0 - tapeBlend) + tapeBlend * lowpass (5200.0);
    if (s.voice == 3) return 1.0 + ironBlend * lowpass (140.0);
    return 1.0;
}

// Removes DC from one period of `res` and passes every harmonic through the
// two-stage 5 Hz blocker at its real frequency.
std::vector<double> dcBlockPeriod (const SineSetup& s, const std::vector<double>& res)
{
    const int n = s.n;
    const double pole = std::exp (-2.0 * kPi * 5.0 / s.fs);
    std::vector<std::complex<double>> twiddle ((std::size_t) n);
    for (int j = 0; j < n; ++j)
        twiddle[(std::size_t) j] = std::polar (1.0, -2.0 * kPi * j / n);

    std::vector<double> out ((std::size_t) n, 0.0);
    for (int h = 1; h <= n / 2; ++h)
    {
        std::complex<double> y {};
        for (int j = 0; j < n; ++j)
            y += res[(std::size_t) j] * twiddle[(std::size_t) ((long long) h * j % n)];

        const auto z = std::polar (1.0, -h * s.omega);
        const auto stage = (1.0 - z) / (1.0 - pole * z);
        const auto filtered = y * stage * stage;
        const double weight = (n % 2 == 0 && h == n / 2) ? 1.0 / n : 2.0 / n;

        for (int l = 0; l < n; ++l)
            out[(std::size_t) l] += weight * (filtered * std::conj (twiddle[(std::size_t) ((long long) h * l % n)])).real();
    }
    return out;
}

struct ConditionedSine
{
    double current, previous;
};

ConditionedSine conditionedSine (const SineSetup& s, std::complex<double> h, double amplitude, int j) noexcept
{
    const double phase = 2.0 * kPi * j / s.n;
    const double gain = std::abs (h) * amplitude;
    const double shift = std::atan2 (h.imag(), h.real());
    return { gain * std::sin (shift + phase), gain * std::sin (shift + phase - s.omega) };
}
} // namespace

void AdaaWaveshapers::steadyStateSineResponse (int voice, double drive, double bias, double amplitude, double frequencyHz,
                                               double sampleRate, double* input, double* output, int count)
{
    if (input == nullptr || output == nullptr || count < 8)
        return;

    const auto s = makeSineSetup (voice, frequencyHz, sampleRate, count);
    const double d = std::clamp (drive, 0.25, 64.0);
    bias = std::clamp (bias, -1.0, 1.0);
    const double k = shaperCurvature (d);
    const double m = saturationDepth (d, bias);
    const double makeup = driveMakeupGain (m, k);
    const auto h = conditioningResponse (s, tapeHfBlend (d), ironLfBlend (d));

    std::vector<double> res ((std::size_t) s.n);
    for (int j = 0; j < s.n; ++j)
    {
        input[j] = amplitude * std::sin (2.0 * kPi * j / s.n);
        res[(std::size_t) j] = m * (evalF0 (s.voice, conditionedSine (s, h, amplitude, j).current, k, bias) - input[j]);
    }

    const auto r = dcBlockPeriod (s, res);
    for (int j = 0; j < s.n; ++j)
        output[j] = (1.0 - m) * input[j] + m * makeup * (input[j] + r[(std::size_t) j]);
}

void AdaaWaveshapers::steadyStateSineResponse (int voice, double drive, double driveDb, state::SoundModel soundModel,
                                               double bias, double amplitude, double frequencyHz, double sampleRate,
                                               double* input, double* output, int count)
{
    if (soundModel != state::SoundModel::wideRange || driveDb <= 6.0)
    {
        steadyStateSineResponse (voice, drive, bias, amplitude, frequencyHz, sampleRate, input, output, count);
        return;
    }
    if (input == nullptr || output == nullptr || count < 8)
        return;

    const auto s = makeSineSetup (voice, frequencyHz, sampleRate, count);
    bias = std::clamp (bias, -1.0, 1.0);
    const double d = std::clamp (drive, 0.25, 64.0);
    const double e = std::clamp (driveDb, 6.0, 36.0);
    const double k = shaperCurvature (d);
    const double m = saturationDepth (drive, bias);
    const double q = drive / std::max (std::pow (10.0, std::min (driveDb, 36.0) / 20.0), 1.0);
    const double wideK = std::clamp (std::clamp (q, 0.25, 4.0) * wideProfileCurvature (s.voice, e), 0.24, 18.0);
    const double depth = wideProfileDepth (s.voice, e);
    const double s12 = smoothstep ((driveDb - 12.0) / 24.0);
    const double wideB = wideBias (s.voice, bias, s12);
    const double w = smoothstep ((driveDb - 6.0) / 6.0);

    const double tape = tapeHfBlend (drive) + (0.58 - tapeHfBlend (drive)) * s12;
    const double iron = ironLfBlend (drive) + (0.36 - ironLfBlend (drive)) * s12;
    const auto h = conditioningResponse (s, tape, iron);
    const double evenTerm = s.voice == 0 ? 0.04 : s.voice == 2 ? 0.1 : 0.0;
    const double makeup = driveMakeupGain (m, k);

    std::vector<double> res ((std::size_t) s.n);
    for (int j = 0; j < s.n; ++j)
    {
        input[j] = amplitude * std::sin (2.0 * kPi * j / s.n);
        const auto c = conditionedSine (s, h, amplitude, j);
        const double legacy = m * (evalF0 (s.voice, c.current, k, bias) - input[j]);
        const double wide = depth * (evalF0 (s.voice, c.current, wideK, wideB) - input[j])
                          + evenTerm * depth * c.current * c.previous;
        res[(std::size_t) j] = legacy + (wide - legacy) * w;
    }

    const auto r = dcBlockPeriod (s, res);
    const double legacyDry = 1.0 - m + m * makeup;
    const double dryGain = legacyDry + (1.0 - legacyDry) * w;
    const double wetGain = m * makeup + (1.0 - m * makeup) * w;
    for (int j = 0; j < s.n; ++j)
        output[j] = dryGain * input[j] + wetGain * r[(std::size_t) j];
}

} // namespace tesk::dsp
