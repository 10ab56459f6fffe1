#pragma once

#include "dsp/engine/TelemetryMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace tesk::dsp
{

/** The host's samples into the engine: INPUT gain (ramped), the wet copy the
    chain shapes, and the dry delayed by the reported latency twice over,
    gained (for MIX and DELTA) and raw (for BYPASS and the IN trace). */
class InputStage
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int delaySize = 4096;

    void prepare (double sampleRate) noexcept;
    /** Empties the dry delay. */
    void clear() noexcept;
    void retarget (double inputGainDb, bool jump) noexcept;

    /** `n` host samples from `offset` into `wet`, `alignedDry` and `alignedInput` (from 0). */
    template <typename Sample>
    void run (Sample* const* channels, int channelCount, int offset, int n, int latency, double* const* wet,
              double* const* alignedDry, double* const* alignedInput, TelemetryMeter& meter) noexcept;

private:
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> inputGainRamp;
    // Gained left/right, raw left/right
    std::array<std::array<double, delaySize>, 2 * maxChannels> dryDelay {};
    int writeIndex = 0;
};

} // namespace tesk::dsp
