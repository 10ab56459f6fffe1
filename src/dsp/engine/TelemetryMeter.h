#pragma once

#include "dsp/EngineTelemetry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace tesk::dsp
{

/** The engine's read-outs for the editor: one process call's peaks, energies
    and transient share gathered on the audio thread, then published as
    atomics the message thread reads without a lock. */
class TelemetryMeter
{
public:
    /** Audio thread: a new process call starts from nothing. */
    void beginCall() noexcept
    {
        inputPeak = outputPeak = addedPeak = 0.0;
        transientSum = addedEnergy = inputEnergy = 0.0;
        channelSamples = 0;
    }

    void noteInput (double x) noexcept { inputPeak = std::max (inputPeak, std::abs (x)); }
    void noteOutput (double out) noexcept { outputPeak = std::max (outputPeak, std::abs (out)); }

    /** One channel's shaped sample: what the chain added, the transient weight and its input. */
    void noteShaped (double added, double transient, double input) noexcept
    {
        ++channelSamples;
        addedPeak = std::max (addedPeak, std::abs (added));
        transientSum += transient;
        addedEnergy += added * added;
        inputEnergy += input * input;
    }

    /** Audio thread, at the end of a call: the peaks rise, the rest is replaced. */
    void publish (double trimGain, double wetMeanSquare, double dryMeanSquare) noexcept;
    void publishLatency (int latency) noexcept { latencySamples.store (latency); }

    /** Message thread: the peaks since the previous read and the last call's figures. */
    EngineTelemetry read() const noexcept;

private:
    double inputPeak = 0.0, outputPeak = 0.0, addedPeak = 0.0;
    double transientSum = 0.0, addedEnergy = 0.0, inputEnergy = 0.0;
    long channelSamples = 0;

    // Peaks only rise on the audio thread; readers exchange them.
    mutable std::atomic<float> inputPeakDb { -96.0f };
    mutable std::atomic<float> outputPeakDb { -96.0f };
    mutable std::atomic<float> addedPeakDb { -96.0f };
    std::atomic<float> crestChangeDb { 0.0f };
    std::atomic<float> harmonicPercent { 0.0f };
    std::atomic<float> transientShare { 0.0f };
    std::atomic<float> sustainShare { 1.0f };
    std::atomic<float> autoTrimDb { 0.0f };
    std::atomic<std::int32_t> latencySamples { 0 };
};

} // namespace tesk::dsp
