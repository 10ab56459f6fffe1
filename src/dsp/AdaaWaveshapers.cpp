/*
 * Shapes audio per channel and band slot by asking for antiderivative averages, leaving their
 * evaluation to the caller, and turning the results into output. smoothDrives() comes first and
 * leaves each sample's drive and its logarithm in work. Then either beginStretch() and
 * finishStretch() handle many settled slots through the stretch kernels, or beginSample() and
 * finishSample() handle one slot's sample, including the first one and fades. Both routes share
 * the filter and history state in lanes and the voice and model state in slots, so a slot's
 * samples must go through in order.
 */
#include "dsp/AdaaWaveshapers.h"

#include "dsp/DspMath.h"

#include <cmath>
#include <limits>

namespace tesk::dsp
{
namespace
{
double sanitiseShaperInput (double x) noexcept
{
    // Infinities and NaN become 0, not the limit 16; a clamp alone would let NaN through into the
    // filter states, where it would stay.
    return std::isfinite (x) ? std::clamp (x, -16.0, 16.0) : 0.0;
}

// Advances a voice or model crossfade; a request that arrives mid-fade waits.
void requestFade (std::int32_t& current, std::int32_t& fading, double& fade, std::int32_t request, double step) noexcept
{
    // A waiting request is not stored: the caller passes it again with each sample, and it starts
    // once the running fade has reached 1. The sample that starts a fade also takes its first
    // step, so a step of 0.25 gives 0.25, 0.5, 0.75 and 1.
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

const AdaaWaveshapers::ShaperSlot& AdaaWaveshapers::slot (int channel, int band) const noexcept
{
    return slots[channelBandSlot (channel, band)];
}

// Derives the coefficients and fade steps from the rate, held at 8 kHz or more, and ends in a full
// reset, so the running sound state is lost.
void AdaaWaveshapers::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 8000.0);
    lanes.dcPole = std::exp (-2.0 * kPi * 5.0 / sampleRate);
    lanes.ironLowpassCoeff = 1.0 - std::exp (-2.0 * kPi * 140.0 / sampleRate);
    lanes.tapeLowpassCoeff = 1.0 - std::exp (-2.0 * kPi * 5200.0 / sampleRate);
    lanes.smoothingCoeff = onePoleCoeff (0.006, sampleRate);
    // A fade lasts 12 ms: at 48 kHz the step is 1 / 576, so 576 samples.
    voiceFadeStep = 1.0 / (0.012 * sampleRate);
    modelFadeStep = voiceFadeStep;
    reset();
}

void AdaaWaveshapers::reset() noexcept
{
    slots.fill (ShaperSlot {});
    // The next drive of each slot is then taken as it is instead of being approached from the
    // default.
    driveStarted.fill (false);
    // lanes holds coefficients beside signal state, so the four from prepare() are saved around
    // the wipe; without this a reset would need another prepare().
    const auto coefficients = lanes;
    lanes = ShaperLanes {};
    lanes.dcPole = coefficients.dcPole;
    lanes.ironLowpassCoeff = coefficients.ironLowpassCoeff;
    lanes.tapeLowpassCoeff = coefficients.tapeLowpassCoeff;
    lanes.smoothingCoeff = coefficients.smoothingCoeff;
}

// Smooths the drives of a whole stretch ahead of the samples. Afterwards the slot holds the drive
// of its last active sample, while work holds the one for each sample, which is what beginSample()
// reads back.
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
            // The first drive sets the smoother directly, so a slot does not start with a glide.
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
            // Held at 1 or more, so a drive below unity has logarithm 0, never a negative one. The
            // values lie without gaps, whatever slots are active, so one vector call covers them
            // all.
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

// Starts a stretch on the kernels and returns how many requests it wrote. It returns -1 when a
// running slot is new, fading or on another voice or model, or when exact controls are asked for;
// the refusal comes before work or lanes is touched, so the caller can still take the samples one
// by one. The columns need room for up to two requests per active slot and sample.
int AdaaWaveshapers::beginStretch (const std::array<SlotValues, maxStretch>& x,
                                   const std::array<std::uint8_t, maxStretch>& active, int length, const double* driveDb,
                                   const double* bias, int voice, state::SoundModel soundModel, const Adaa2Columns& requests) noexcept
{
    length = std::clamp (length, 0, maxStretch);
    voice = std::clamp (voice, 0, numVoices - 1);
    const bool wideModel = soundModel == state::SoundModel::wideRange;
    // A slot active in any one sample of the stretch has to pass the check.
    unsigned running = 0;
    for (int k = 0; k < length; ++k)
        running |= active[(std::size_t) k];
    for (const auto i : SlotBits { running })
    {
        const auto& s = slots[i];
        // Model 2 is the wide-range one and 1 the legacy one, as beginSample() stores them.
        if (! s.initialised || s.voice != voice || s.voiceFade < 1.0 || s.model != (wideModel ? 2 : 1) || s.modelFade < 1.0)
            return -1;
    }
    if (exactControls)
        return -1;

    auto& w = work;
    // finishStretch() takes the length, the active slots and the controls from work, so these must
    // stay as they are until it has run.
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
        // Rises from 0 at 12 dB to 1 at 36 dB, while wideWeight below goes from 0 at 6 dB to 1 at
        // 12 dB.
        c.s12 = smoothstep ((db - 12.0) * (1.0 / 24.0));
        c.wideWeight = smoothstep ((db - 6.0) * (1.0 / 6.0));
        c.settingGain = settingGainOf (db);
        c.wide = wideModel && db > 6.0;
        // From 12 dB on the wide model owns the output: the legacy shaping has weight 0 and is not computed.
        c.legacy = ! (c.wide && c.wideWeight >= 1.0);
        c.legacyOutput = db <= 6.0 || ! wideModel;
        // The same targets conditionedInput() blends towards, 0.36 for voice 3 and 0.58 for voice
        // 2.
        c.conditioningTarget = voice == 3 ? 0.36 : 0.58;
        c.biasScale = CircuitVoices::kBiasScale[voice];
        c.biasOffset = voice == 4 ? 0.18 * c.s12 : 0.0;
        // The wide profile is filled in only for samples that use it; in the others these two
        // fields mean nothing.
        if (c.wide)
        {
            const double e = std::clamp (db, 6.0, 36.0);
            c.profileCurvature = CircuitVoices::wideProfileCurvature (voice, e);
            c.profileDepth = CircuitVoices::wideProfileDepth (voice, e);
        }
    }

    // Has to run before the requests are written, since they read the inputs, curvatures and
    // biases in work.
    stretchKernels.front (lanes, w);

    // Straight into the batch's columns: the legacy request, then the wide
    // one, of each running slot of each sample.
    // The columns' addresses held in locals: read through the struct, every
    // store would make the compiler load all six again.
    int n = 0;
    double* const x0s = requests.x0;
    double* const x1s = requests.x1;
    double* const x2s = requests.x2;
    double* const curvatures = requests.curvature;
    double* const biases = requests.bias;
    std::int32_t* const voices = requests.voice;
    const auto write = [&] (double x0, double x1, double x2, double curvature, double b)
    {
        x0s[n] = x0;
        x1s[n] = x1;
        x2s[n] = x2;
        curvatures[n] = curvature;
        biases[n] = b;
        voices[n] = voice;
        ++n;
    };
    for (int k = 0; k < length; ++k)
    {
        const auto j = (std::size_t) k;
        const auto& c = w.controls[j];
        // The order is sample, slot, then legacy before wide, and finishStretch() relies on it. In
        // the wide model at 9 dB, slots 0 and 3 give four requests: 0 legacy, 0 wide, 3 legacy, 3
        // wide. At 12 dB each gives only the wide one, at 6 dB only the legacy one.
        for (const auto i : SlotBits { active[j] })
        {
            if (c.legacy)
                write (w.u[j][i], w.lastU[j][i], w.prevU[j][i], w.legacyCurvature[j][i], w.legacyBias[j][i]);
            if (c.wide)
                write (w.u[j][i], w.lastU[j][i], w.prevU[j][i], w.wideCurvature[j][i], w.wideBias[j][i]);
        }
    }
    return n;
}

// Walks samples, slots and flags just as beginStretch() did, so results must point at the
// stretch's first average. A change to one loop needs the same change in the other.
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

// Voice 3 adds some of the low-passed signal, voice 2 blends towards it. The low-pass states must
// already include x, and the slot's smoothed drive must be this sample's.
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
        // The wide model pulls the blend towards a fixed value as the setting rises: at 24 dB s12
        // is 0.5, so a blend of 0.2 becomes 0.28.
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
    // The gain is kept for the last setting, so the conversion runs again only when the dB value
    // changes. Settings below 0 dB give 1, those above 36 dB the gain at 36.
    if (driveDb != settingDb)
    {
        settingDb = driveDb;
        settingGain = std::max (driveDb < 0.0 ? 1.0 : gainOfDb (std::min (driveDb, 36.0), exactControls), 1.0);
    }
    return settingGain;
}

// Appends one request and moves p.numRequests on, so the caller notes the index beforehand. The
// return value is the depth that finishSample() later applies to the average.
double AdaaWaveshapers::requestWideResidual (ShaperSlot& s, int voice, double driveDb, Adaa2Request* requests,
                                             PendingSample& p) noexcept
{
    const double e = std::clamp (driveDb, 6.0, 36.0);
    // q: what the caller adds on top of the Drive setting (transient/sustain, offsets), within +-12 dB
    const double q = s.smoothedDrive / settingGainOf (driveDb);
    // A smoothed drive of 8 at a setting gain of 4 gives q = 2 and doubles the profile's
    // curvature. The outer limits then hold the product within 0.24 to 18.
    const double k = std::clamp (std::clamp (q, 0.25, 4.0) * CircuitVoices::wideProfileCurvature (voice, e), 0.24, 18.0);
    const auto i = (std::size_t) p.slot;
    const double bias = CircuitVoices::wideBias (voice, lanes.smoothedBias[i], smoothstep ((driveDb - 12.0) * (1.0 / 24.0)));

    // Takes the two previous conditioned inputs from lanes, so it must run before beginSample()
    // shifts that history.
    requests[p.numRequests++] = { p.u, lanes.lastConditioned[i], lanes.prevConditioned[i], k, bias, voice };
    return CircuitVoices::wideProfileDepth (voice, e);
}

double AdaaWaveshapers::processSample (int channel, int band, int voice, double x, double drive, double bias) noexcept
{
    // The dB value comes from the drive itself: 2 gives about 6.02 dB, and anything below 1 counts
    // as 0 dB.
    return processSample (channel, band, voice, x, drive, 20.0 * std::log10 (std::max (drive, 1.0)),
                          state::SoundModel::legacy, bias);
}

// Runs the whole chain for one sample, with the averages evaluated one at a time. It uses place 0
// of the shared work arrays, so it must not come between smoothDrives() and the samples of a
// stretch.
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

// Does everything up to the averages: moves the filters and fades on, writes up to maxRequests
// requests and leaves in p what finishSample() needs. smoothDrives() must have covered this slot
// at stretchIndex.
void AdaaWaveshapers::beginSample (int stretchIndex, int channel, int band, int voice, double x, double driveDb,
                                   state::SoundModel soundModel, double bias, Adaa2Request* requests,
                                   PendingSample& p) noexcept
{
    p.slot = (std::int32_t) channelBandSlot (channel, band);
    const auto i = (std::size_t) p.slot;
    auto& s = slots[i];
    auto& l = lanes;
    const auto place = (std::size_t) std::clamp (stretchIndex, 0, maxStretch - 1);
    // smoothDrives() left the slot at the end of the stretch, so it is set back to this sample's
    // drive for conditionedInput() and requestWideResidual().
    s.smoothedDrive = work.drive[place][(std::size_t) p.slot];
    const double logDrive = work.logDrive[place][(std::size_t) p.slot];
    x = sanitiseShaperInput (x);
    voice = std::clamp (voice, 0, numVoices - 1);
    bias = std::clamp (bias, -1.0, 1.0);
    const std::int32_t model = soundModel == state::SoundModel::wideRange ? 2 : 1;

    // The first sample adopts its voice, model and bias without a fade and fills the history with
    // its own input, so nothing jumps from zero. The low-passes are set before conditionedInput(),
    // which reads them.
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

    // Both low-passes run whatever the voice, so a change to voice 2 or 3 finds them settled. They
    // come before conditionedInput(), which uses the new values.
    l.ironLowpass[i] += (x - l.ironLowpass[i]) * l.ironLowpassCoeff;
    l.tapeLowpass[i] += (x - l.tapeLowpass[i]) * l.tapeLowpassCoeff;

    p.u = conditionedInput (i, x, driveDb);
    // The plain average of the same three inputs. Subtracting it from the shaped average leaves
    // what the shaping added.
    p.a3 = (x + l.lastInput[i] + l.prevInput[i]) * (1.0 / 3.0);
    p.voice = s.voice;
    p.fadingVoice = s.fadingVoice;
    // Without a different old voice there is nothing to blend, so no second request is made.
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
    // -1 means no such request; finishSample() uses an index only under the flag that goes with
    // it.
    p.legacy = p.legacyFading = p.wide = p.wideFading = -1;
    p.m = 0.0;
    p.makeup = 1.0;

    // From 12 dB on the wide model owns the output: the legacy shaping has
    // weight 0 and is not computed at all.
    p.wideOnly = p.currentIsWide && p.wideWeight >= 1.0 && ! p.modelFading;
    if (! p.wideOnly)
    {
        // Grows with the logarithm of the drive: 0.24 at a drive of 1 or less, about 0.74 at 8.
        const double k = 0.24 + 0.24 * logDrive;
        p.legacy = p.numRequests;
        requests[p.numRequests++] = { p.u, l.lastConditioned[i], l.prevConditioned[i], k, l.smoothedBias[i], s.voice };
        if (p.voiceFading)
        {
            p.legacyFading = p.numRequests;
            // Same inputs and curvature, only the voice differs. The conditioning follows the
            // current voice alone.
            requests[p.numRequests++] = { p.u, l.lastConditioned[i], l.prevConditioned[i], k, l.smoothedBias[i], s.fadingVoice };
        }
        p.m = CircuitVoices::depthFromLogDrive (logDrive, l.smoothedBias[i]);
        p.makeup = driveMakeupGain (p.m, k);
    }

    // While fading from wide to legacy the old side still needs its wide average.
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
    // Kept before the shift below, because finishSample() may run after later samples have moved
    // the history on.
    p.previousU = l.lastConditioned[i];
    // The older value is overwritten first; the other way round both places would hold x.
    l.prevInput[i] = l.lastInput[i];
    l.lastInput[i] = x;
    l.prevConditioned[i] = l.lastConditioned[i];
    l.lastConditioned[i] = p.u;
}

// Turns the averages into the output sample. results must point at this sample's first request,
// and a slot's samples must finish in order, because the DC blocker's state moves on here.
double AdaaWaveshapers::finishSample (const PendingSample& p, const double* results) noexcept
{
    const auto i = (std::size_t) p.slot;
    auto& l = lanes;

    const auto wideResidual = [&] (int request, int voice, double depth)
    {
        // A non-finite average is replaced by the plain one, which makes the difference 0.
        double b = results[request];
        if (! std::isfinite (b))
            b = p.a3;
        double x = (b - p.a3) * depth;
        // Voices 0 and 2 add a product of two neighbouring conditioned inputs, a squared term in
        // effect; the DC blocker below takes out its constant part.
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
            // Here the finished residuals are blended and not the averages, since each voice has
            // its own depth. The legacy branch shares one depth and blends the averages.
            wx = xf + (wx - xf) * p.voiceMix;
        }
        return wx;
    };

    Triple current;
    if (p.wideOnly)
    {
        // Full gains are what the wide blend below reaches at weight 1, so crossing 12 dB makes no
        // step.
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
        // With m = 0.5 and makeup = 0.8 the dry gain is 0.9 and the wet gain 0.4.
        const Triple legacy { (1.0 - m) + m * makeup, m * makeup, m * (j - p.a3) };

        const auto wideTriple = [&]
        {
            // Gains move towards 1 and the residual towards the wide one. At 9 dB the weight is
            // 0.5, so gains of 0.9 and 0.4 become 0.95 and 0.7.
            const double wx = wideResidualMixed();
            return Triple { legacy.dryGain + (1.0 - legacy.dryGain) * p.wideWeight,
                            legacy.wetGain + (1.0 - legacy.wetGain) * p.wideWeight,
                            legacy.residual + (wx - legacy.residual) * p.wideWeight };
        };

        current = p.currentIsWide ? wideTriple() : legacy;
        if (p.modelFading)
        {
            // If both models are on the same side, as at 6 dB or less where wide is inactive, old
            // and current are equal and the fade changes nothing.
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
    // Each stage stores its input only after its output has used the previous one. The second
    // stage is fed y1, the output of the first.
    l.dcIn1[i] = current.residual;
    l.dcOut1[i] = y1;
    const double y2Raw = l.dcPole * l.dcOut2[i] + y1 - l.dcIn2[i];
    l.dcIn2[i] = y1;
    l.dcOut2[i] = y2Raw;
    const double y2 = std::isfinite (y2Raw) ? y2Raw : 0.0;

    // The dry part is the previous input, the middle one of the three averaged, so dry and
    // residual line up. The first form is the legacy gains multiplied out: (1 - m) + makeup * m on
    // xd and makeup * m on y2.
    const double y = p.legacyOutput ? (1.0 - p.m) * xd + p.makeup * p.m * (xd + y2)
                                    : current.dryGain * xd + current.wetGain * y2;
    return std::isfinite (y) ? y : 0.0;
}

} // namespace tesk::dsp
