// ovik_host presets: the host's program list in the plug-in's own order.

#include "host/Commands.h"

#include "host/PluginLoader.h"

#include <iostream>

namespace tesk::host
{

int runPresets (const Options& options)
{
    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, 48000.0, 512, desc);
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        std::cout << (i + 1) << ". " << plugin->getProgramName (hostProgram (*plugin, i)) << "\n";
    return 0;
}
} // namespace tesk::host
