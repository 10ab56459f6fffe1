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
// The four curves and the Silk Triode's even term, each with its first and
// second antiderivative.
enum class Base
{
    tanh,
    algebraic, // v / sqrt(1 + v^2)
    atan,
    sine,
    evenRoot   // sqrt(1 + v^2) - 1
};

// G(v) / v^3 below |v| = 0.45: Maclaurin coefficients of the integral of ln cosh.
constexpr double kLnCoshIntegralSeries[] {
    0.16666666666666666,    -0.016666666666666666,  0.0031746031746031746,  -0.0007495590828924162,
    0.00019881353214686547, -5.6815612371167925e-05, 1.71053716027261e-05,  -5.352332305335729e-06,
    1.7252264355134092e-06, -5.693550339132201e-07, 1.9153237069030535e-07, -6.546387313886139e-08,
    2.2676502947762058e-08, -7.94543006854117e-09,  2.8115818831083384e-09, -1.0035291969796074e-09,
    3.6091689733393327e-10,
};

// B(2n) / (2n + 1)! for n = 1..8: the dilogarithm's Bernoulli series.
constexpr double kDilogSeries[] {
    0.027777777777777776,  -0.0002777777777777778, 4.72411186696901e-06,   -9.185773074661964e-08,
    1.8978869988971e-09,   -4.0647616451442256e-11, 8.921691020456452e-13, -1.9939295860721074e-14,
};

constexpr double kPiSquaredOver24 = 0.4112335167120566;

double lnCosh (double v) noexcept
{
    const double a = std::abs (v);
    return a + std::log1p (std::exp (-2.0 * a)) - kLn2;
}

// G(v) = integral from 0 to v of ln cosh t dt (odd). The series and the
// closed form agree at |v| = 0.45 to rounding.
double lnCoshIntegral (double v) noexcept
{
    const double a = std::abs (v);
    if (a < 0.45)
    {
        const double v2 = v * v;
        double p = 0.0;
        for (int n = 16; n >= 0; --n)
            p = p * v2 + kLnCoshIntegralSeries[n];
        return v * v2 * p;
    }

    const double t = std::log1p (std::exp (-2.0 * a));
    const double t2 = t * t;
    double p = 0.0;
    for (int n = 7; n >= 0; --n)
        p = p * t2 + kDilogSeries[n];
    const double dilog = -t - 0.25 * t2 - t * t2 * p; // Li2(-exp(-2|v|))
    return std::copysign (0.5 * a * a - kLn2 * a + kPiSquaredOver24 + 0.5 * dilog, v);
}

double baseFunction (Base base, int order, double v) noexcept
{
    switch (base)
    {
        case Base::tanh:
            return order == 0 ? std::tanh (v) : order == 1 ? lnCosh (v) : lnCoshIntegral (v);

        case Base::algebraic:
        {
            const double root = std::sqrt (1.0 + v * v);
            if (order == 0) return v / root;
            if (order == 1) return v * v / (root + 1.0);
            return 0.5 * (v * root + std::asinh (v)) - v;
        }

        case Base::atan:
        {
            const double at = std::atan (v);
            if (order == 0) return at;
            if (order == 1) return v * at - 0.5 * std::log1p (v * v);
            return 0.5 * (v * v - 1.0) * at - 0.5 * v * std::log1p (v * v) + 0.5 * v;
        }

        case Base::sine:
            return order == 0 ? std::sin (v) : order == 1 ? -std::cos (v) : -std::sin (v);

        case Base::evenRoot:
        {
            const double v2 = v * v;
            const double root = std::sqrt (1.0 + v2);
            if (order == 0) return v2 / (root + 1.0);
            if (order == 1) return 0.5 * (v * root + std::asinh (v)) - v;
            return 0.5 * (v * std::asinh (v) - root + 1.0) + (root * root * root - 1.0) / 6.0 - 0.5 * v2;
        }
    }
    return 0.0;
}

// weight x component(g, s, b) with s = min(scaleMul * k, scaleCap) and
// b = offsetMul * c0 + offsetAdd; a bias-weighted component's weight is
// also multiplied by c0.
struct Component
{
    Base base;
    double weight;
    bool biasWeighted;
    double scaleMul, scaleCap;
    double offsetMul, offsetAdd;
};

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

// A component at one curvature and bias: its weight, scale s, offset b and
// g(b). These stay the same for the three evaluations of an ADAA2 step, so
// they are worked out once per step.
struct PreparedComponent
{
    Base base;
    double weight, s, b, gb;
};

struct PreparedVoice
{
    PreparedComponent parts[2];
};

PreparedVoice prepareVoice (int voice, double curvature, double bias) noexcept
{
    const double k = std::clamp (curvature, 0.25, 64.0);
    const double c0 = 0.38 * std::clamp (bias, -1.0, 1.0);
    const auto& row = voice >= 0 && voice < AdaaWaveshapers::numVoices ? kVoices[voice] : kFallbackVoice;

    PreparedVoice prepared {};
    for (int i = 0; i < 2; ++i)
    {
        const auto& c = row.parts[i];
        auto& p = prepared.parts[i];
        p.base = c.base;
        p.weight = c.biasWeighted ? c.weight * c0 : c.weight;
        p.s = std::min (c.scaleMul * k, c.scaleCap);
        p.b = c.offsetMul * c0 + c.offsetAdd;
        p.gb = p.weight == 0.0 ? 0.0 : baseFunction (c.base, 0, p.b);
    }
    return prepared;
}

// C0 = (g(sx + b) - g(b)) / s, C1 = (g1(sx + b) - g(b) s x) / s^2,
// C2 = (g2(sx + b) - g(b) s^2 x^2 / 2) / s^3: C2' = C1 and C1' = C0 exactly.
double evalComponent (const PreparedComponent& c, int order, double x) noexcept
{
    if (c.weight == 0.0)
        return 0.0;

    const double sx = c.s * x;
    const double g = baseFunction (c.base, order, sx + c.b);
    switch (order)
    {
        case 0:  return c.weight * (g - c.gb) / c.s;
        case 1:  return c.weight * (g - c.gb * sx) / (c.s * c.s);
        default: return c.weight * (g - 0.5 * c.gb * sx * sx) / (c.s * c.s * c.s);
    }
}

double evalVoice (const PreparedVoice& voice, int order, double x) noexcept
{
    return evalComponent (voice.parts[0], order, x) + evalComponent (voice.parts[1], order, x);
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
    const auto f0 = [&] (double x) { return evalVoice (prepared, 0, x); };
    const auto f1 = [&] (double x) { return evalVoice (prepared, 1, x); };
    const auto f2 = [&] (double x) { return evalVoice (prepared, 2, x); };

    if (hi == lo)
        return f0 (lo); // the mean of three equal values can round away from them

    if (hi - lo < 0.001)
    {
        // Nearly equal inputs: F0 at the mean, corrected by the spread.
        const double a = (x0 + x1 + x2) / 3.0;
        const double v = ((x0 - x2) * (x0 - x2) + (x0 - x1) * (x0 - x1) + (x1 - x2) * (x1 - x2)) / 36.0;
        const double f = f0 (a);
        if (v < 1e-30)
            return f;
        const double h = 0.001;
        const double second = (f0 (a + h) - 2.0 * f + f0 (a - h)) / (h * h);
        return f + 0.5 * v * second;
    }

    const double f2Mid = f2 (mid);
    const double d1 = hi - mid > 1.5e-5 ? (f2 (hi) - f2Mid) / (hi - mid) : f1 (0.5 * (hi + mid));
    const double d0 = mid - lo > 1.5e-5 ? (f2Mid - f2 (lo)) / (mid - lo) : f1 (0.5 * (lo + mid));
    return 2.0 * (d1 - d0) / (hi - lo);
}

double AdaaWaveshapers::shaperCurvature (double drive) noexcept
{
    return 0.24 + 0.24 * std::log (std::max (drive, 1.0));
}

double AdaaWaveshapers::saturationDepth (double drive, double bias) noexcept
{
    return depthFromLogDrive (std::log (std::max (drive, 1.0)), bias);
}

double AdaaWaveshapers::driveMakeupGain (double depth, double curvature) noexcept
{
    return 1.0 + 0.14 * depth * curvature * curvature;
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
    constexpr double kBiasScale[] { 0.15, -0.2, 0.08, 0.12, 0.25, 0.0 };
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
    dcPole = std::exp (-2.0 * kPi * 5.0 / sampleRate);
    ironLowpassCoeff = 1.0 - std::exp (-2.0 * kPi * 140.0 / sampleRate);
    tapeLowpassCoeff = 1.0 - std::exp (-2.0 * kPi * 5200.0 / sampleRate);
    smoothingCoeff = onePoleCoeff (0.006, sampleRate);
    voiceFadeStep = 1.0 / (0.012 * sampleRate);
    modelFadeStep = voiceFadeStep;
    reset();
}

void AdaaWaveshapers::reset() noexcept
{
    slots.fill (ShaperSlot {});
}

double AdaaWaveshapers::conditionedInput (const ShaperSlot& s, double x, double driveDb) const noexcept
{
    const bool wide = s.model == 2;
    const double s12 = smoothstep ((driveDb - 12.0) / 24.0);

    if (s.voice == 3)
    {
        double g = ironLfBlend (s.smoothedDrive);
        if (wide)
            g += (0.36 - g) * s12;
        return x + g * s.ironLowpass;
    }
    if (s.voice == 2)
    {
        double g = tapeHfBlend (s.smoothedDrive);
        if (wide)
            g += (0.58 - g) * s12;
        return (1.0 - g) * x + g * s.tapeLowpass;
    }
    return x;
}

double AdaaWaveshapers::wideResidual (ShaperSlot& s, int voice, double u, double a3, double driveDb) const noexcept
{
    const double e = std::clamp (driveDb, 6.0, 36.0);
    // The Drive setting moves only while it is being turned: its gain is kept per slot.
    if (driveDb != s.settingGainDriveDb)
    {
        s.settingGainDriveDb = driveDb;
        s.settingGain = driveDb < 0.0 ? 1.0 : std::pow (10.0, std::min (driveDb, 36.0) / 20.0);
    }
    const double settingGain = s.settingGain;
    // q: what the caller adds on top of the Drive setting (transient/sustain, offsets), within +-12 dB
    const double q = s.smoothedDrive / std::max (settingGain, 1.0);
    const double k = std::clamp (std::clamp (q, 0.25, 4.0) * wideProfileCurvature (voice, e), 0.24, 18.0);
    const double bias = wideBias (voice, s.smoothedBias, smoothstep ((driveDb - 12.0) / 24.0));

    double b = evalAdaa2 (voice, u, s.lastConditioned, s.prevConditioned, k, bias);
    if (! std::isfinite (b))
        b = a3;

    const double depth = wideProfileDepth (voice, e);
    double x = (b - a3) * depth;
    if (voice == 0)
        x += 0.04 * depth * u * s.lastConditioned;
    else if (voice == 2)
        x += 0.1 * depth * u * s.lastConditioned;
    return x;
}

double AdaaWaveshapers::processSample (int channel, int band, int voice, double x, double drive, double bias) noexcept
{
    return processSample (channel, band, voice, x, drive, 20.0 * std::log10 (std::max (drive, 1.0)),
                          state::SoundModel::legacy, bias);
}

double AdaaWaveshapers::processSample (int channel, int band, int voice, double x, double drive, double driveDb,
                                       state::SoundModel soundModel, double bias) noexcept
{
    auto& s = slots[channelBandSlot (channel, band)];
    x = sanitiseShaperInput (x);
    voice = std::clamp (voice, 0, numVoices - 1);
    drive = std::clamp (drive, 0.25, 64.0);
    bias = std::clamp (bias, -1.0, 1.0);
    const std::int32_t model = soundModel == state::SoundModel::wideRange ? 2 : 1;

    if (! s.initialised)
    {
        s.smoothedDrive = drive;
        s.smoothedBias = bias;
        s.voice = s.fadingVoice = voice;
        s.voiceFade = 1.0;
        s.model = s.fadingModel = model;
        s.modelFade = 1.0;
        s.ironLowpass = s.tapeLowpass = x;
        s.lastInput = s.prevInput = x;
        s.lastConditioned = s.prevConditioned = conditionedInput (s, x, driveDb);
        s.initialised = true;
    }
    else
    {
        s.smoothedDrive += (drive - s.smoothedDrive) * smoothingCoeff;
        s.smoothedBias += (bias - s.smoothedBias) * smoothingCoeff;
        requestFade (s.voice, s.fadingVoice, s.voiceFade, voice, voiceFadeStep);
        requestFade (s.model, s.fadingModel, s.modelFade, model, modelFadeStep);
    }

    s.ironLowpass += (x - s.ironLowpass) * ironLowpassCoeff;
    s.tapeLowpass += (x - s.tapeLowpass) * tapeLowpassCoeff;
    const double u = conditionedInput (s, x, driveDb);

    const double a3 = (x + s.lastInput + s.prevInput) / 3.0;
    const bool voiceFading = s.voiceFade < 1.0 && s.fadingVoice != s.voice;
    const double voiceMix = smoothstep (s.voiceFade);
    const bool wideActive = driveDb > 6.0;
    const bool currentIsWide = s.model == 2 && wideActive;
    const bool modelFading = s.modelFade < 1.0 && s.fadingModel != s.model;
    const double wideWeight = smoothstep ((driveDb - 6.0) / 6.0);

    const auto wideResidualMixed = [&]
    {
        double wx = wideResidual (s, s.voice, u, a3, driveDb);
        if (voiceFading)
        {
            const double xf = wideResidual (s, s.fadingVoice, u, a3, driveDb);
            wx = xf + (wx - xf) * voiceMix;
        }
        return wx;
    };

    double m = 0.0, makeup = 1.0;
    Triple current;
    if (currentIsWide && wideWeight >= 1.0 && ! modelFading)
    {
        // From 12 dB on the wide model owns the output: the legacy shaping
        // has weight 0 and is not computed at all.
        current = { 1.0, 1.0, wideResidualMixed() };
    }
    else
    {
        // Legacy shaping
        const double logDrive = std::log (std::max (s.smoothedDrive, 1.0));
        const double k = 0.24 + 0.24 * logDrive;

        double j = evalAdaa2 (s.voice, u, s.lastConditioned, s.prevConditioned, k, s.smoothedBias);
        if (voiceFading)
            j = voiceMix * j + (1.0 - voiceMix) * evalAdaa2 (s.fadingVoice, u, s.lastConditioned, s.prevConditioned, k, s.smoothedBias);
        if (! std::isfinite (j))
            j = a3;

        m = depthFromLogDrive (logDrive, s.smoothedBias);
        makeup = driveMakeupGain (m, k);
        const Triple legacy { (1.0 - m) + m * makeup, m * makeup, m * (j - a3) };

        const auto wideTriple = [&]
        {
            const double wx = wideResidualMixed();
            return Triple { legacy.dryGain + (1.0 - legacy.dryGain) * wideWeight,
                            legacy.wetGain + (1.0 - legacy.wetGain) * wideWeight,
                            legacy.residual + (wx - legacy.residual) * wideWeight };
        };

        current = currentIsWide ? wideTriple() : legacy;
        if (modelFading)
        {
            const bool oldIsWide = s.fadingModel == 2 && wideActive;
            const Triple old = oldIsWide == currentIsWide ? current : (oldIsWide ? wideTriple() : legacy);
            const double t = smoothstep (s.modelFade);
            current = { old.dryGain + (current.dryGain - old.dryGain) * t,
                        old.wetGain + (current.wetGain - old.wetGain) * t,
                        old.residual + (current.residual - old.residual) * t };
        }
    }

    const double xd = s.lastInput;
    s.prevInput = s.lastInput;
    s.lastInput = x;
    s.prevConditioned = s.lastConditioned;
    s.lastConditioned = u;

    // Two-stage 5 Hz DC blocker on the residual
    const double y1 = dcPole * s.dcOut1 + current.residual - s.dcIn1;
    s.dcIn1 = current.residual;
    s.dcOut1 = y1;
    const double y2Raw = dcPole * s.dcOut2 + y1 - s.dcIn2;
    s.dcIn2 = y1;
    s.dcOut2 = y2Raw;
    const double y2 = std::isfinite (y2Raw) ? y2Raw : 0.0;

    const double y = driveDb <= 6.0 || (s.model == 1 && s.modelFade >= 1.0)
                       ? (1.0 - m) * xd + makeup * m * (xd + y2)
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
