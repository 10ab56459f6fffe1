#pragma once

#include "dsp/engine/AutoTrim.h"
#include "dsp/engine/KWeighting.h"
#include "dsp/engine/MultibandDryLane.h"
#include "dsp/engine/OversamplingSwitch.h"
#include "dsp/engine/ScopeRings.h"
#include "dsp/engine/TelemetryMeter.h"
#include "dsp/engine/TruePeakLimiter.h"
#include "state/ParameterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk::dsp
{

/** The shaped signal back to the host: AUTO-TRIM, OUTPUT gain, safety clip
    (with TRUE PEAK, its look-ahead limiter), the oversampling switch's fades,
    then MIX, DELTA and BYPASS against the latency-aligned dry (or the
    MULTIBAND dry lane), every control ramped so nothing clicks. Feeds the
    scope and the output meter. */
class OutputStage
{
public:
    static constexpr int maxChannels = 2;

    /** One sub-block's inputs, each `maxChannels` channels from sample 0. */
    struct Sources
    {
        const double* const* wet;
        const double* const* dryLane;
        const double* const* alignedDry;
        const double* const* alignedInput;
    };

    void prepare (double sampleRate) noexcept;
    /** Fades open, auto-trim from unity, the true-peak delay empty. */
    void reset() noexcept;
    /** At a switch, while nothing is heard: whether the true-peak limiter runs
        (its delay is then part of the latency), emptied. */
    void setTruePeak (bool on) noexcept;
    bool truePeakOn() const noexcept { return truePeakActive; }
    /** The delay TRUE PEAK adds at the prepared rate. */
    int truePeakLatency() const noexcept { return truePeak.latencySamples(); }
    void retarget (const state::ParameterSnapshot& targets, bool jump) noexcept;

    /** `n` host samples to `channels` from `offset`. True when the dry lane
        has started and its filters must restart before the next sub-block. */
    template <typename Sample>
    bool run (Sample* const* channels, int channelCount, int offset, int n, const Sources& sources,
              OversamplingSwitch::Flags flags, const state::ParameterSnapshot& targets, int latency, bool splitAudible,
              MultibandDryLane& dryLane, ScopeRings& scope, TelemetryMeter& meter) noexcept;

    /** 1 = processed (audible), 0 = faded to the dry for a switch. */
    double switchFade() const noexcept { return switchFadeValue; }
    /** 1 = audible, 0 = silent while a latency change waits. */
    double latencyFade() const noexcept { return latencyFadeValue; }
    const AutoTrim& autoTrim() const noexcept { return trim; }

private:
    using Ramp = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;
    Ramp mixRamp, bypassRamp, outputGainRamp, deltaRamp, ceilingRamp;
    double switchFadeValue = 1.0, latencyFadeValue = 1.0, fadeStep = 0.002;
    AutoTrim trim;
    // Dry left/right, wet left/right: what AUTO-TRIM compares when it matches loudness.
    std::array<KWeighting, 2 * maxChannels> trimWeighting;
    TruePeakLimiter truePeak;
    bool truePeakActive = false;
    int truePeakWait = 0; // samples the fades wait after the limiter starts empty
    std::array<double, TruePeakLimiter::ringSize> wetLevelDelay {};
    int wetLevelWrite = 0;
};

} // namespace tesk::dsp
