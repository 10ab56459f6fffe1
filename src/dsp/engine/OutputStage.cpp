#include "dsp/engine/OutputStage.h"

#include "dsp/DspMath.h"
#include "dsp/engine/SafetyClip.h"

#include <algorithm>
#include <array>

namespace tesk::dsp
{
namespace
{
// A target that is approximately the current one starts no new ramp.
void retargetRamp (juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>& ramp, double target, bool jump) noexcept
{
    if (jump)
        ramp.setCurrentAndTargetValue (target);
    else if (! juce::approximatelyEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);
}
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    // A switch fades over 12 ms (at least 32 samples) so it never clicks.
    fadeStep = 1.0 / std::max (0.012 * sampleRate, 32.0);
    trim.prepare (sampleRate);
    for (auto& weighting : trimWeighting)
        weighting.prepare (sampleRate);
    truePeak.prepare (sampleRate);
    mixRamp.reset (sampleRate, 0.010);
    bypassRamp.reset (sampleRate, 0.010);
    for (auto* ramp : { &outputGainRamp, &deltaRamp, &ceilingRamp })
        ramp->reset (sampleRate, 0.008);
}

void OutputStage::reset() noexcept
{
    switchFadeValue = latencyFadeValue = 1.0;
    trim.reset();
    for (auto& weighting : trimWeighting)
        weighting.reset();
    setTruePeak (truePeakActive);
}

void OutputStage::setTruePeak (bool on) noexcept
{
    truePeakActive = on;
    truePeakWait = on ? truePeak.latencySamples() : 0;
    truePeak.reset();
    wetLevelDelay.fill (0.0);
    wetLevelWrite = 0;
}

void OutputStage::retarget (const state::ParameterSnapshot& targets, bool jump) noexcept
{
    retargetRamp (mixRamp, std::clamp (targets.mixPct * 0.01, 0.0, 1.0), jump);
    retargetRamp (bypassRamp, targets.bypass ? 1.0 : 0.0, jump);
    retargetRamp (outputGainRamp, boundedGainOfDb (targets.outputGainDb), jump);
    retargetRamp (deltaRamp, targets.deltaListen ? 1.0 : 0.0, jump);
    retargetRamp (ceilingRamp, boundedGainOfDb (targets.ceilingDb), jump);
}

template <typename Sample>
bool OutputStage::run (Sample* const* channels, int channelCount, int offset, int n, const Sources& sources,
                       OversamplingSwitch::Flags flags, const state::ParameterSnapshot& targets, int latency,
                       bool splitAudible, MultibandDryLane& dryLane, ScopeRings& scope, TelemetryMeter& meter) noexcept
{
    const auto base = scope.beginBlock (n);
    const int meanOver = std::min (channelCount, maxChannels);
    const double channelScale = 1.0 / meanOver;
    const auto* wet = sources.wet;
    const auto* multibandDry = sources.dryLane;
    const auto* alignedDry = sources.alignedDry;
    const auto* alignedInput = sources.alignedInput;
    const bool laneRan = dryLane.running();
    bool restartLane = false;

    for (int i = 0; i < n; ++i)
    {
        const double m = mixRamp.getNextValue();
        const double b = bypassRamp.getNextValue();
        const double outputGain = outputGainRamp.getNextValue();
        const double d = deltaRamp.getNextValue();
        const SafetyClip clip (ceilingRamp.getNextValue());

        // After a switch into TRUE PEAK the shaped signal starts the limiter's
        // delay later: the fades wait for it, so it enters at the same point
        // of the fade as without the limiter (where its filters' onset is
        // still far down the fade).
        const double fadeIn = truePeakWait > 0 ? 0.0 : fadeStep;
        truePeakWait = std::max (0, truePeakWait - 1);
        switchFadeValue = flags.fadeOut ? std::max (0.0, switchFadeValue - fadeStep) : std::min (1.0, switchFadeValue + fadeIn);
        latencyFadeValue = flags.hold ? std::max (0.0, latencyFadeValue - fadeStep) : std::min (1.0, latencyFadeValue + fadeIn);

        // With MULTIBAND on, MIX, DELTA, the ADDED trace and the auto-trim take
        // the dry through the split's allpass; BYPASS and the IN trace keep the
        // plain input. While an oversampling switch fades, the dry lane (whose
        // filters restart with the switch) gives way to the plain dry.
        restartLane = dryLane.advance (targets.multibandEnabled, laneRan, splitAudible, latency) || restartLane;
        const double laneWeight = laneRan ? dryLane.weight() * switchFadeValue : 0.0;
        std::array<double, maxChannels> mixDry {};
        for (int ch = 0; ch < meanOver; ++ch)
            mixDry[(size_t) ch] = laneWeight == 0.0 ? alignedDry[ch][i]
                                                    : alignedDry[ch][i] + laneWeight * (multibandDry[ch][i] - alignedDry[ch][i]);

        // AUTO-TRIM compares the two levels plainly (RMS) or as a loudness
        // meter hears them (K-weighted); either way the same servo follows.
        double dryMS = 0.0, wetMS = 0.0;
        const bool matchLoudness = targets.autoTrimMatch == 1;
        for (int ch = 0; ch < meanOver; ++ch)
        {
            double dryLevel = mixDry[(size_t) ch], wetLevel = wet[ch][i];
            if (matchLoudness)
            {
                dryLevel = trimWeighting[(size_t) ch].process (dryLevel);
                wetLevel = trimWeighting[(size_t) (maxChannels + ch)].process (wetLevel);
            }
            dryMS += dryLevel * dryLevel;
            wetMS += wetLevel * wetLevel;
        }
        dryMS *= channelScale;
        wetMS *= channelScale;
        if (truePeakActive)
        {
            // The shaped signal is here the limiter's delay early: its level is
            // compared with the dry's once it is level with it.
            wetLevelDelay[(size_t) wetLevelWrite] = wetMS;
            wetMS = wetLevelDelay[(size_t) ((wetLevelWrite - truePeak.latencySamples()) & (TruePeakLimiter::ringSize - 1))];
            wetLevelWrite = (wetLevelWrite + 1) & (TruePeakLimiter::ringSize - 1);
        }
        const double trimGain = trim.advance (dryMS, wetMS, switchFadeValue >= 1.0 && latencyFadeValue >= 1.0,
                                              targets.autoTrim, matchLoudness);

        std::array<double, maxChannels> shaped {};
        for (int ch = 0; ch < meanOver; ++ch)
        {
            double w = wet[ch][i] * trimGain * outputGain;
            if (targets.safetyClipOn)
                w = clip.apply (w);
            shaped[(size_t) ch] = w;
        }
        // The shaped signal arrives the limiter's delay early and leaves it aligned with the dry.
        if (truePeakActive)
            truePeak.process (shaped, meanOver, clip.ceiling(), targets.safetyClipOn);

        double drySum = 0.0, outSum = 0.0, addedSum = 0.0;
        for (int ch = 0; ch < meanOver; ++ch)
        {
            if (channels[ch] == nullptr)
                continue;

            const double dry = mixDry[(size_t) ch];
            const double raw = alignedInput[ch][i];
            const double w = shaped[(size_t) ch];

            const double faded = dry + switchFadeValue * (w - dry);
            const double added = faded - dry;
            const double out = sanitiseSample (((((1.0 - m) * dry + m * faded) * (1.0 - d) + d * added) * (1.0 - b) + b * raw)
                                               * latencyFadeValue);

            meter.noteOutput (out);
            channels[ch][offset + i] = static_cast<Sample> (out);
            drySum += alignedDry[ch][i];
            outSum += out;
            addedSum += added;
        }

        scope.write (base, i, drySum * channelScale, outSum * channelScale, addedSum * channelScale);
    }

    scope.endBlock (base, n);
    return restartLane;
}

template bool OutputStage::run<float> (float* const*, int, int, int, const Sources&, OversamplingSwitch::Flags,
                                       const state::ParameterSnapshot&, int, bool, MultibandDryLane&, ScopeRings&,
                                       TelemetryMeter&) noexcept;
template bool OutputStage::run<double> (double* const*, int, int, int, const Sources&, OversamplingSwitch::Flags,
                                        const state::ParameterSnapshot&, int, bool, MultibandDryLane&, ScopeRings&,
                                        TelemetryMeter&) noexcept;

} // namespace tesk::dsp
