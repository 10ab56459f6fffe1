#pragma once

// One file's render: the plug-in set up for it, the input streamed through
// into the output file, both measured on the way.

#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "audio/LoudnessMeter.h"
#include "host/CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>

namespace tesk::host
{

/** Buses, preset, settings and precision as asked, then prepared at `rate`;
    a message when the plug-in refuses the layout. */
juce::String prepareForRender (juce::AudioPluginInstance& plugin, int channels, double rate, const Options& options);

/** What an output will take on disk where its size is known beforehand; 0 for FLAC. */
std::int64_t expectedBytes (const juce::File& output, const tesk::tools::AudioInput& input,
                            const tesk::tools::OutputEncoding& encoding, const Options& options);

struct RenderedFile
{
    tesk::tools::LoudnessFigures in, out;
    std::int64_t clipped = 0;
};

/** Streams `input` through `plugin` (prepared, reporting `latency`) into
    `output`; nothing, with `error` set and no file written, on a failure. */
std::optional<RenderedFile> renderToFile (juce::AudioPluginInstance& plugin, tesk::tools::AudioInput& input, const juce::File& output,
                                          const tesk::tools::OutputEncoding& encoding, const Options& options, int latency,
                                          bool progress, juce::String& error);

/** NAME_saturated with the input's format where it can be written (WAV otherwise),
    into `folder` or beside the input. */
juce::File batchOutputFor (const juce::File& input, const juce::File& folder);

} // namespace tesk::host
