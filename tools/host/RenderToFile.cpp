/*
 * Sets the plug-in up for one file and streams the input through it into the output.
 * prepareForRender has to run first, with the same options, since renderToFile relies on the
 * precision and block size set there. The audio itself moves in renderStream, which hands each
 * block to two callbacks: one meters the input, the other writes and meters the output. The file's
 * name and expected size are worked out here too, so a caller can check them before rendering.
 */
#include "host/RenderToFile.h"

#include "audio/AudioFiles.h"
#include "host/ParameterMapping.h"
#include "host/PluginLoader.h"
#include "host/RenderStream.h"
#include "host/SessionWrapping.h"

#include <cmath>

namespace tesk::host
{

// Buses, preset, settings and precision as asked, then prepared at `rate`.
// Settings that are wrong end the run (they are wrong for every file); what
// the plug-in refuses for this file comes back as a message.
juce::String prepareForRender (juce::AudioPluginInstance& plugin, int channels, double rate, const Options& options)
{
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! plugin.setBusesLayout (buses))
        return "the plug-in refused a " + layout.getDescription() + " layout";

    // A session takes the place of a preset. The single settings are applied after either, so they
    // win over both.
    if (! options.sessionState.isEmpty())
    {
        // A hosted plug-in takes its state in the host's wrapper, not as the bare session block.
        const auto wrapped = wrapForHost (plugin, options.sessionState);
        plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }
    else if (options.preset.isNotEmpty())
        plugin.setCurrentProgram (presetNumber (plugin, options.preset));
    for (const auto& setting : options.settings)
        applySetting (plugin, setting);
    // Precision and offline mode are set before prepare(), so the plug-in is prepared for the way
    // it will run. The precision has to match the sample type renderToFile picks.
    plugin.setProcessingPrecision (options.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                           : juce::AudioProcessor::singlePrecision);
    // A file render is an offline bounce: the plug-in's render setting runs.
    plugin.setNonRealtime (true);
    prepare (plugin, rate, options.blockSize);
    return {};
}

std::int64_t expectedBytes (const juce::File& output, const tesk::tools::AudioInput& input,
                            const tesk::tools::OutputEncoding& encoding, const Options& options)
{
    // The compressed size can't be known beforehand, so 0 leaves the size out of the check.
    if (output.hasFileExtension (".flac"))
        return 0;
    const auto frames = input.length() + (std::int64_t) std::llround (options.tailSeconds * input.sampleRate());
    // Ten seconds of 24-bit stereo at 48000 Hz without a tail is 480000 * 2 * 3 + 4096 = 2884096
    // bytes.
    return frames * input.channels() * (encoding.bits / 8) + 4096;
}

std::optional<RenderedFile> renderToFile (juce::AudioPluginInstance& plugin, tesk::tools::AudioInput& input, const juce::File& output,
                                          const tesk::tools::OutputEncoding& encoding, const Options& options, int latency,
                                          bool progress, juce::String& error)
{
    const int channels = input.channels();
    const double rate = input.sampleRate();
    auto file = tesk::tools::AudioOutput::create (output, channels, rate, encoding, error);
    if (file == nullptr)
        return std::nullopt;
    tesk::tools::LoudnessMeter inMeter (channels, rate), outMeter (channels, rate);
    const auto source = [&] (const juce::AudioBuffer<float>& block, int n) { inMeter.add (block, 0, n); };
    // Measured after it is written: an integer file's peaks are its clipped samples.
    const auto sink = [&] (juce::AudioBuffer<float>& block, int start, int n)
    {
        const bool written = file->write (block, start, n);
        outMeter.add (block, start, n);
        // False stops renderStream, which still returns true; the error then comes from finish()
        // below.
        return written;
    };
    const auto tail = (std::int64_t) std::llround (options.tailSeconds * rate);
    // The sample type is a template argument, so the option picks between two instantiations here.
    const bool rendered = options.doublePrecision
                            ? renderStream<double> (plugin, input, options.blockSize, latency, tail, progress, source, sink, error)
                            : renderStream<float> (plugin, input, options.blockSize, latency, tail, progress, source, sink, error);
    if (! rendered)
        return std::nullopt;
    // Has to be checked even after a completed stream, as this is where a failed write shows up.
    const auto clipped = file->finish (error);
    if (! clipped)
        return std::nullopt;
    return RenderedFile { inMeter.finish(), outMeter.finish(), *clipped };
}
juce::File batchOutputFor (const juce::File& input, const juce::File& folder)
{
    const auto extension = tesk::tools::AudioFiles::canWrite (input) ? input.getFileExtension() : juce::String (".wav");
    const auto name = input.getFileNameWithoutExtension() + "_saturated" + extension;
    // An empty folder means beside the input: take.wav gives take_saturated.wav in the same place.
    return folder != juce::File() ? folder.getChildFile (name) : input.getSiblingFile (name);
}

} // namespace tesk::host
