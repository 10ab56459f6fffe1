#pragma once

// Audio through the plug-in block by block in bounded memory, with the
// reported latency cut from the front, and the levels and progress shown on
// the way.

#include "audio/AudioInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <iostream>

namespace tesk::host
{

double dbfs (double x);

struct Levels
{
    double peak = 0.0, sumSquares = 0.0;
    juce::int64 count = 0;

    void add (const juce::AudioBuffer<float>& buffer, int start, int n)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = start; i < start + n; ++i)
            {
                const double x = buffer.getSample (ch, i);
                peak = std::max (peak, std::abs (x));
                sumSquares += x * x;
                ++count;
            }
    }

    juce::String describe() const
    {
        const double r = count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0;
        return "peak " + juce::String (dbfs (peak), 2) + " dBFS, RMS " + juce::String (dbfs (r), 2) + " dBFS";
    }
};

// Progress goes to stderr, so stdout keeps only the summary (or the JSON): a
// bar redrawn in place on a terminal, one final line when stderr is a file.
void showProgress (double fraction);

template <typename Sample>
void processBlockAs (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::AudioBuffer<Sample>& scratch,
                     juce::MidiBuffer& midi)
{
    if constexpr (std::is_same_v<Sample, float>)
    {
        juce::ignoreUnused (scratch);
        plugin.processBlock (block, midi);
    }
    else
    {
        scratch.makeCopyOf (block, true);
        plugin.processBlock (scratch, midi);
        block.makeCopyOf (scratch, true);
    }
}

// Runs the input through the plug-in block by block, in memory that does not
// grow with its length: `source` sees each input block as read, `sink` gets
// the output aligned with the input (the reported latency flushed at the end
// and cut from the front), length + tail frames in order, and returns false
// to stop.
template <typename Sample, typename Source, typename Sink>
bool renderStream (juce::AudioPluginInstance& plugin, tesk::tools::AudioInput& input, int blockSize, int latency,
                   std::int64_t tail, bool progress, Source&& source, Sink&& sink, juce::String& error)
{
    const int channels = input.channels();
    const std::int64_t total = input.length() + tail;
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::AudioBuffer<Sample> scratch (channels, blockSize);
    juce::MidiBuffer midi;
    std::int64_t fed = 0, produced = 0;
    int lastShown = -1;

    while (produced < total)
    {
        block.clear();
        const int got = input.read (block, blockSize);
        if (got < 0)
        {
            error = input.name() + " could not be read to its end";
            return false;
        }
        if (got > 0)
            source (block, got);

        processBlockAs<Sample> (plugin, block, scratch, midi);

        // Output frame fed + i belongs to input frame fed + i - latency.
        const auto first = std::max<std::int64_t> (0, latency - fed);
        const auto count = std::min<std::int64_t> (blockSize - first, total - produced);
        if (count > 0)
        {
            if (! sink (block, (int) first, (int) count))
                break; // the output failed: what it says comes from its end
            produced += count;
        }
        fed += blockSize;

        if (progress && (int) (100.0 * (double) produced / (double) total) != lastShown)
        {
            lastShown = (int) (100.0 * (double) produced / (double) total);
            showProgress ((double) produced / (double) total);
        }
    }
    if (progress)
    {
        showProgress (1.0);
        std::cerr << std::endl;
    }
    return true;
}
} // namespace tesk::host
