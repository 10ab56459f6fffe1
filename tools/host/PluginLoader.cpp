#include "host/PluginLoader.h"

#include "host/Failure.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

#include <dlfcn.h>

#include <regex>

namespace tesk::host
{

namespace
{
// The plug-in's programs in its own order, as the LV2 bundle declares them
// (<URI:presetN> with its label): an LV2 host lists presets in an order of
// its own, which may differ from one run to the next.
juce::StringArray& declaredLv2Programs()
{
    static juce::StringArray names;
    return names;
}

void readDeclaredLv2Programs (const juce::File& bundle)
{
    auto& names = declaredLv2Programs();
    names.clear();
    static const std::regex subject (R"re(^<.*:preset([0-9]+)>\s*$)re"), label (R"re(^\s*rdfs:label "(.*)" ;\s*$)re");
    int number = 0;
    for (const auto& line : juce::StringArray::fromLines (bundle.getChildFile ("manifest.ttl").loadFileAsString()))
    {
        std::smatch match;
        const auto text = line.toStdString();
        if (std::regex_match (text, match, subject))
            number = std::stoi (match[1].str());
        else if (number > 0 && std::regex_match (text, match, label))
        {
            names.ensureStorageAllocated (number);
            while (names.size() < number)
                names.add ({});
            names.set (number - 1, juce::String::fromUTF8 (match[1].str().c_str()));
            number = 0;
        }
    }
}
} // namespace

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Options& options, double sampleRate, int blockSize,
                                                       juce::PluginDescription& description)
{
    const auto& bundle = options.bundle;
    const juce::String kind = options.lv2 ? "LV2" : "VST3";
    if (! bundle.isDirectory())
        fail ("no " + kind + " bundle at " + bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (options.lv2)
    {
        // An LV2 host finds a plug-in by its URI among the bundles on its
        // search path: here the folder that holds this bundle. The bundle
        // must be the one that declares our URI, not another copy of it.
        if (! bundle.getChildFile ("manifest.ttl").loadFileAsString().contains (juce::String ("<") + kLv2Uri + ">"))
            fail ("no LV2 bundle of this plug-in at " + bundle.getFullPathName());
        readDeclaredLv2Programs (bundle);
        format = std::make_unique<juce::LV2PluginFormat>();
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
        format->findAllTypesForFile (types, kLv2Uri);
    }
    else
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (types, bundle.getFullPathName());
    }
    if (types.isEmpty())
        fail ("no plug-in found in " + bundle.getFullPathName());

    juce::String error;
    auto plugin = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        fail ("could not load the plug-in: " + error);
    description = *types[0];
    return plugin;
}

bool isLv2 (const juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == "LV2";
}

// The host's index of the plug-in's program `number` (from 0).
int hostProgram (juce::AudioPluginInstance& plugin, int number)
{
    if (! isLv2 (plugin))
        return number;
    const auto name = declaredLv2Programs()[number];
    for (int i = 0; name.isNotEmpty() && i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    return -1;
}

// The class ID a host stores in its projects to find the plug-in again, read
// from the bundle's own factory: 32 hex digits, or empty.
juce::String classIdOf (const juce::File& bundle)
{
    const auto binaries = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    if (binaries.isEmpty())
        return {};
    auto* library = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return {};

    juce::String id;
    using GetFactory = Steinberg::IPluginFactory* (*)();
    if (auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory")))
        if (auto* factory = getFactory())
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses() && id.isEmpty(); ++i)
            {
                Steinberg::PClassInfo info {};
                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && juce::String (info.category) == "Audio Module Class")
                    id = juce::String::toHexString (reinterpret_cast<const std::uint8_t*> (info.cid), 16, 0).toUpperCase();
            }
            factory->release();
        }
    dlclose (library);
    return id;
}

// Prepared as a host prepares it. An LV2 host hands the plug-in its settings
// as messages with a run, and reads the latency from an output port that
// holds a value only after a run: runs of no samples do both and process
// nothing, with the message loop in between for the latency to be reported.
void prepare (juce::AudioPluginInstance& plugin, double rate, int blockSize)
{
    plugin.prepareToPlay (rate, blockSize);
    if (! isLv2 (plugin))
        return;

    juce::AudioBuffer<float> none (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 0);
    juce::MidiBuffer midi;
    plugin.processBlock (none, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    plugin.processBlock (none, midi);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace tesk::host
