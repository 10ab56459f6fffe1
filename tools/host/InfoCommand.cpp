// ovik_host info: what a host sees (identity, buses, parameters, latency
// while playing and bouncing, both precisions, a state round trip).

#include "host/Commands.h"

#include "host/ParameterMapping.h"
#include "host/PluginLoader.h"
#include "host/RenderStream.h"

namespace tesk::host
{

// The order of steps matters: defaults are listed before any setting is applied, the settings then
// hold for every measurement, and the state is saved last. Loading errors and bad settings end the
// run with a Failure, but non-finite output or a differing state is only printed and still returns
// 0, so a script has to read the text.
int runInfo (const Options& options)
{
    const double rate = options.sampleRate.value_or (48000.0);
    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, rate, options.blockSize, desc);

    std::cout << "bundle: " << options.bundle.getFullPathName() << "\n"
              << "name: " << plugin->getName() << "\n"
              << "vendor: " << desc.manufacturerName << "\n"
              << "version: " << desc.version << "\n"
              << "category: " << desc.category << "\n"
              << (options.lv2 ? "uri: " + juce::String (kLv2Uri) : "class id: " + classIdOf (options.bundle)) << "\n"
              << "buses: " << plugin->getBusesLayout().getMainInputChannelSet().getDescription() << " in, "
              << plugin->getBusesLayout().getMainOutputChannelSet().getDescription() << " out\n"
              << "double precision: " << (plugin->supportsDoublePrecisionProcessing() ? "yes" : "no") << "\n";

    // The VST3 wrapper may add parameters of its own (program, bypass); list only ours.
    juce::StringArray lines;
    for (const auto& [d, p] : ourParameters (*plugin))
    {
        // An LV2 host's normalised value is linear over the range, so it is scaled to units first:
        // a default of 0.5 on a range of -24 to 24 gives 0. A VST3 parameter supplies its own
        // text.
        const auto text = isLv2 (*plugin) ? unitsText (*d, d->field.minValue + p->getDefaultValue() * (d->field.maxValue - d->field.minValue))
                                          : p->getText (p->getDefaultValue(), 64);
        lines.add ("  " + juce::String (d->field.id) + " | " + p->getName (64) + " | " + text
                   + (juce::String (d->label).isNotEmpty() ? " " + juce::String (d->label) : juce::String()));
    }
    std::cout << "parameters: " << lines.size() << "\n" << lines.joinIntoString ("\n") << std::endl;

    // Applied before prepare, because an LV2 plug-in receives its settings with the empty runs
    // made there. A bad setting ends the run after the identity and parameters have been printed.
    for (const auto& setting : options.settings)
        applySetting (*plugin, setting);
    prepare (*plugin, rate, options.blockSize);
    // Gives the message loop time to deliver a latency change before the figure is read.
    pumpMessages (200);
    std::cout << "latency: " << plugin->getLatencySamples() << " samples at " << rate << " Hz" << std::endl;

    // Two seconds of a -6 dBFS tone pair through both precisions.
    auto tone = juce::AudioBuffer<float> (2, (int) (2.0 * rate));
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        tone.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate)));
        tone.setSample (1, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 1499.0 * i / rate)));
    }
    const auto ignore = [] (const juce::AudioBuffer<float>&, int) {};
    const auto discard = [] (const juce::AudioBuffer<float>&, int, int) { return true; };

    // What a DAW does around a bounce, without preparing again: it plays, says
    // it processes offline, then plays again. The latency it compensated for
    // while playing must still hold in the bounce and after it.
    juce::StringArray modeLatencies;
    // Refers to the first half second of the tone without copying it, 24000 samples at 48 kHz, so
    // tone must outlive this buffer and keep its storage.
    const juce::AudioBuffer<float> halfSecond (tone.getArrayOfWritePointers(), 2, (int) (0.5 * rate));
    for (const bool offline : { false, true, false })
    {
        plugin->setNonRealtime (offline);
        auto input = tesk::tools::AudioInput::fromBuffer (halfSecond, rate);
        juce::String unused;
        renderStream<float> (*plugin, *input, options.blockSize, 0, 0, false, ignore, discard, unused);
        pumpMessages (200);
        // Read after the messages have been pumped, once per mode; three equal figures mean the
        // latency held through the bounce.
        modeLatencies.add (juce::String (plugin->getLatencySamples()));
    }
    std::cout << "latency playing, bouncing, playing again: " << modeLatencies.joinIntoString (", ") << " samples" << std::endl;
    Levels in;
    in.add (tone, 0, tone.getNumSamples());
    for (const bool useDouble : { false, true })
    {
        // Asking for double precision from a plug-in without it is not allowed, so such a plug-in
        // gets the float line alone.
        if (useDouble && ! plugin->supportsDoublePrecisionProcessing())
            continue;
        // The precision is changed between release and prepare, so that the plug-in is prepared
        // for the sample type it will be given. The mode loop above ended with offline off, so
        // both of these passes run as playback.
        plugin->releaseResources();
        plugin->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        prepare (*plugin, rate, options.blockSize);
        juce::AudioBuffer<float> out (2, tone.getNumSamples());
        auto input = tesk::tools::AudioInput::fromBuffer (tone, rate);
        int written = 0;
        // Joins the blocks into one buffer: start is the offset inside the block, written the
        // position in the whole output. Blocks arrive as float in both passes, so the double
        // result is also measured in single precision.
        const auto keep = [&] (const juce::AudioBuffer<float>& block, int start, int n)
        {
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, written, block, ch, start, n);
            written += n;
            return true;
        };
        juce::String unused;
        if (useDouble)
            renderStream<double> (*plugin, *input, options.blockSize, 0, 0, false, ignore, keep, unused);
        else
            renderStream<float> (*plugin, *input, options.blockSize, 0, 0, false, ignore, keep, unused);
        Levels levels;
        levels.add (out, 0, out.getNumSamples());
        // A single NaN or infinity in either channel makes this false, and no later sample can
        // turn it back.
        bool finite = true;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                finite = finite && std::isfinite (out.getSample (ch, i));
        std::cout << (useDouble ? "double" : "float") << ": " << tone.getNumSamples() << " samples x 2 channels, blocks of "
                  << options.blockSize << ", input " << in.describe() << ", output " << levels.describe() << ", "
                  << (finite ? "all finite" : "NON-FINITE OUTPUT") << std::endl;
    }
    plugin->releaseResources();

    juce::MemoryBlock saved, restored;
    plugin->getStateInformation (saved);
    // The state goes back into the same instance and is saved again. The comparison is byte by
    // byte, so a state with equal values written differently also counts as DIFFERENT.
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    plugin->getStateInformation (restored);
    std::cout << "state: " << saved.getSize() << " bytes, round trip " << (saved == restored ? "identical" : "DIFFERENT")
              << std::endl;
    return 0;
}
} // namespace tesk::host
