// Loads the built "Ovik's Saturation" VST3 bundle through JUCE's own VST3
// hosting, headless, and reports what a host sees: identity, buses, the
// parameters, the latency, float and double processing and a state round trip.

#include "state/ParameterRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace
{
struct Options
{
    juce::File bundle;
    double sampleRate = 48000.0;
    int blockSize = 512;
};

[[noreturn]] void fail (const juce::String& message)
{
    std::cerr << "ovik_host: " << message << std::endl;
    std::exit (1);
}

// The bundle is the folder ending in ".vst3"; accept any path inside it too.
juce::File bundleFolderFor (juce::File file)
{
    for (auto f = file; f != f.getParentDirectory(); f = f.getParentDirectory())
        if (f.getFileExtension() == ".vst3" && f.isDirectory())
            return f;
    return file;
}

juce::File defaultBundle()
{
    // <build>/ovik_host_artefacts/<Config>/ovik_host next to <build>/OviksSaturation_artefacts/<Config>/VST3
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto config = exe.getParentDirectory().getFileName();
    return exe.getParentDirectory().getParentDirectory().getParentDirectory()
        .getChildFile ("OviksSaturation_artefacts").getChildFile (config)
        .getChildFile ("VST3").getChildFile ("Ovik's Saturation.vst3");
}

Options parseOptions (int argc, char** argv)
{
    Options options;
    options.bundle = defaultBundle();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto needValue = [&]
        {
            if (i + 1 >= argc)
                fail ("option " + arg + " needs a value");
            return juce::String (argv[++i]);
        };

        if (arg == "--rate")
        {
            options.sampleRate = needValue().getDoubleValue();
            if (options.sampleRate < 8000.0 || options.sampleRate > 768000.0)
                fail ("sample rate must be between 8000 and 768000 Hz");
        }
        else if (arg == "--block")
        {
            options.blockSize = needValue().getIntValue();
            if (options.blockSize < 1 || options.blockSize > 65536)
                fail ("block size must be between 1 and 65536");
        }
        else if (arg.startsWith ("--"))
            fail ("unknown option " + arg);
        else
            options.bundle = bundleFolderFor (juce::File::getCurrentWorkingDirectory().getChildFile (arg));
    }
    return options;
}

double dbfs (double x)
{
    return x > 1e-6 ? 20.0 * std::log10 (x) : -96.0;
}

// A VST3 host sees numeric parameter IDs; JUCE's VST3 wrapper derives them from
// the string IDs (hash code with the sign bit cleared), so map them back.
juce::String paramId (juce::AudioProcessorParameter& p)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p);
    if (hosted == nullptr)
        return juce::String (p.getParameterIndex());

    const auto hostId = hosted->getParameterID();
    for (const auto& field : tesk::state::ParameterRegistry::fields())
    {
        const auto hash = static_cast<juce::uint32> (juce::String (field.id).hashCode()) & 0x7fffffffu;
        if (juce::String (hash) == hostId)
            return field.id;
    }
    return hostId;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Two seconds of a -6 dBFS 997 Hz sine (left) and 1499 Hz sine (right).
template <typename Sample>
void process (juce::AudioPluginInstance& plugin, const Options& options, const char* label)
{
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int total = (int) (2.0 * options.sampleRate);
    juce::AudioBuffer<Sample> block (channels, options.blockSize);
    juce::MidiBuffer midi;
    double inPeak = 0.0, outPeak = 0.0;
    bool finite = true;

    for (int start = 0; start < total; start += options.blockSize)
    {
        const int n = std::min (options.blockSize, total - start);
        block.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double f = ch == 0 ? 997.0 : 1499.0;
                const double x = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * f * (start + i) / options.sampleRate);
                block.setSample (ch, i, (Sample) x);
                inPeak = std::max (inPeak, std::abs (x));
            }

        plugin.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const double y = block.getSample (ch, i);
                finite = finite && std::isfinite (y);
                outPeak = std::max (outPeak, std::abs (y));
            }
    }

    std::cout << label << ": " << total << " samples x " << channels << " channels, blocks of " << options.blockSize
              << ", input peak " << juce::String (dbfs (inPeak), 2) << " dBFS, output peak "
              << juce::String (dbfs (outPeak), 2) << " dBFS, " << (finite ? "all finite" : "NON-FINITE OUTPUT")
              << std::endl;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto options = parseOptions (argc, argv);

    if (! options.bundle.isDirectory())
        fail ("no VST3 bundle at " + options.bundle.getFullPathName());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, options.bundle.getFullPathName());
    if (types.isEmpty())
        fail ("no plug-in found in " + options.bundle.getFullPathName());

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], options.sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        fail ("could not load the plug-in: " + error);

    const auto& desc = *types[0];
    std::cout << "bundle: " << options.bundle.getFullPathName() << "\n"
              << "name: " << plugin->getName() << "\n"
              << "vendor: " << desc.manufacturerName << "\n"
              << "version: " << desc.version << "\n"
              << "category: " << desc.category << "\n"
              << "buses: " << plugin->getBusesLayout().getMainInputChannelSet().getDescription() << " in, "
              << plugin->getBusesLayout().getMainOutputChannelSet().getDescription() << " out\n"
              << "double precision: " << (plugin->supportsDoublePrecisionProcessing() ? "yes" : "no") << "\n";

    // The VST3 wrapper may add parameters of its own (program, bypass); list only ours.
    juce::StringArray lines;
    for (auto* p : plugin->getParameters())
    {
        const auto id = paramId (*p);
        if (! id.containsChar ('.'))
            continue;
        lines.add ("  " + id + " | " + p->getName (64) + " | " + p->getText (p->getDefaultValue(), 64)
                   + (p->getLabel().isNotEmpty() ? " " + p->getLabel() : juce::String()));
    }
    std::cout << "parameters: " << lines.size() << "\n" << lines.joinIntoString ("\n") << std::endl;

    plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    plugin->prepareToPlay (options.sampleRate, options.blockSize);
    pumpMessages (200);
    std::cout << "latency: " << plugin->getLatencySamples() << " samples at " << options.sampleRate << " Hz" << std::endl;

    process<float> (*plugin, options, "float");
    plugin->releaseResources();

    if (plugin->supportsDoublePrecisionProcessing())
    {
        plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        plugin->prepareToPlay (options.sampleRate, options.blockSize);
        process<double> (*plugin, options, "double");
        plugin->releaseResources();
    }

    juce::MemoryBlock saved, restored;
    plugin->getStateInformation (saved);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    plugin->getStateInformation (restored);
    std::cout << "state: " << saved.getSize() << " bytes, round trip "
              << (saved == restored ? "identical" : "DIFFERENT") << std::endl;

    plugin.reset();
    return 0;
}
