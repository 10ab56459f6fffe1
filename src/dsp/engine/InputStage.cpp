/*
 * Feeds each host sample through the input gain into the wet buffer and, gained and raw, into ring
 * buffers read `latency` samples back; one write index serves all four lines and carries over
 * between calls.
 */
#include "dsp/engine/InputStage.h"

#include "dsp/DspMath.h"

namespace tesk::dsp
{

void InputStage::prepare (double sampleRate) noexcept
{
    inputGainRamp.reset (sampleRate, 0.008);
}

void InputStage::clear() noexcept
{
    for (auto& line : dryDelay)
        line.fill (0.0);
    writeIndex = 0;
}

void InputStage::retarget (double inputGainDb, bool jump) noexcept
{
    // Repeating an unchanged gain without `jump` leaves a ramp in progress alone.
    const double target = boundedGainOfDb (inputGainDb);
    if (jump)
        inputGainRamp.setCurrentAndTargetValue (target);
    else if (! juce::approximatelyEqual (target, inputGainRamp.getTargetValue()))
        inputGainRamp.setTargetValue (target);
}

template <typename Sample>
void InputStage::run (Sample* const* channels, int channelCount, int offset, int n, int latency, double* const* wet,
                      double* const* alignedDry, double* const* alignedInput, TelemetryMeter& meter) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto g = inputGainRamp.getNextValue();
        // Adding delaySize keeps the dividend from going negative: writeIndex 2 with latency 5
        // reads slot 4093. Latency must stay within 0..4095, as 4096 would land on the current
        // sample.
        const auto r = (size_t) ((writeIndex - latency + delaySize) % delaySize);
        const auto w = (size_t) writeIndex;

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            // A missing channel runs as silence, so both lanes are still filled.
            const Sample* host = ch < channelCount ? channels[ch] : nullptr;
            const auto x = host != nullptr ? sanitiseSample (static_cast<double> (host[offset + i])) : 0.0;
            auto& gained = dryDelay[(size_t) ch];
            auto& raw = dryDelay[(size_t) ch + 2];

            wet[ch][i] = g * x;
            gained[w] = g * x;
            raw[w] = x;
            // Read after the write, so a latency of 0 returns this same sample.
            alignedDry[ch][i] = gained[r];
            alignedInput[ch][i] = raw[r];
            meter.noteInput (x);
        }

        writeIndex = (writeIndex + 1) % delaySize;
    }
}

// The template's body is in this source file, so each sample type needs its instantiation here.
template void InputStage::run<float> (float* const*, int, int, int, int, double* const*, double* const*, double* const*,
                                      TelemetryMeter&) noexcept;
template void InputStage::run<double> (double* const*, int, int, int, int, double* const*, double* const*, double* const*,
                                       TelemetryMeter&) noexcept;

} // namespace tesk::dsp
