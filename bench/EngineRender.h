#pragma once

// The engine over a whole stereo buffer, as a renderer runs it: blocks of 512,
// the latency's worth of silence after the input, the output aligned with it.

#include "dsp/SaturationEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace tesk::bench
{

inline juce::AudioBuffer<float> renderAligned (const juce::AudioBuffer<float>& input, double rate, const state::ParameterSnapshot& settings)
{
    constexpr int block = 512;
    dsp::SaturationEngine engine;
    engine.prepare (rate, 2, block);
    engine.setParameters (settings);
    const int latency = engine.computeLatencySamples();

    juce::AudioBuffer<float> audio (2, input.getNumSamples() + latency);
    audio.clear();
    for (int ch = 0; ch < 2; ++ch)
        audio.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        const int n = std::min (block, audio.getNumSamples() - start);
        float* channels[] { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
        engine.process (channels, 2, n);
    }
    juce::AudioBuffer<float> aligned (2, input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        aligned.copyFrom (ch, 0, audio, ch, latency, input.getNumSamples());
    return aligned;
}

} // namespace tesk::bench
