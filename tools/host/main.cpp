// Our own host for "Ovik's Saturation": loads the built VST3 or LV2 bundle
// through JUCE's hosting of that format, headless, the way a DAW does.
//
//   ovik_host info    what a host sees: identity, buses, parameters, latency,
//                     float and double processing, a state round trip
//   ovik_host render  processes an audio file (or a built-in demo) into a file
//   ovik_host presets the host's program list
//   ovik_host state   restores and saves the plug-in's session block
//   ovik_host window  opens the plug-in's editor in a real window (needs an X
//                     display) while audio runs, and clicks it through the X
//                     server: a voice button, the preset menu, the help
//
// Errors are one line on stderr and a non-zero exit status: 1 for what the
// run could not take, 2 for a command line that is not this tool's.

#include "host/Commands.h"
#include "host/Failure.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
using namespace tesk::host;

struct Command
{
    const char* name;
    int (*run) (const Options&);
};

const Command kCommands[] {
    { "info", runInfo },     { "presets", runPresets }, { "state", runState },
    { "window", runWindow }, { "render", runRender },
};

int runHelp (const Options&)
{
    std::cout << usage();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    bool jsonRender = false; // a single render with --json answers on stdout even when it fails
    try
    {
        const auto options = parseOptions (argc, argv);
        jsonRender = options.command == "render" && options.json && options.batchInputs.isEmpty();
        for (const auto& command : kCommands)
            if (options.command == command.name)
                return command.run (options);
        return runHelp (options);
    }
    catch (const Failure& failure)
    {
        if (jsonRender)
            std::cout << "{\"status\": \"failed\", \"error\": " << juce::JSON::toString (failure.message.trimEnd()) << "}" << std::endl;
        std::cerr << "ovik_host: " << failure.message.trimEnd() << std::endl;
        return (int) failure.kind;
    }
}
