// ovik_host state: settings, a program change and a session restore as a
// host makes them, then the values and the session block it would save.

#include "host/Commands.h"

#include "audio/OutputFile.h"
#include "host/Failure.h"
#include "host/ParameterMapping.h"
#include "host/PluginLoader.h"
#include "host/SessionWrapping.h"
#include "state/StateCodec.h"

#include <iostream>

namespace tesk::host
{

int runState (const Options& options)
{
    // The session read is the user's file: a save never goes over it, not through a link either.
    if (options.saveBlock != juce::File() && options.restoreBlock != juce::File()
        && (options.saveBlock == options.restoreBlock || tesk::tools::OutputFile::sameFile (options.saveBlock, options.restoreBlock)))
        fail ("the saved state would overwrite the restored one, " + options.restoreBlock.getFullPathName());
    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, 48000.0, 512, desc);
    for (const auto& setting : options.settings)
        applySetting (*plugin, setting);

    const auto playSilence = [&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            pumpMessages (20);
        }
    };

    // A host that plays, stops, and then changes the program through the
    // plug-in's "Program" parameter before it restores a session.
    if (options.programFirst > 0)
    {
        plugin->prepareToPlay (48000.0, 512);
        playSilence();
        plugin->releaseResources();

        if (options.programFirst > plugin->getNumPrograms())
            fail ("no program " + juce::String (options.programFirst) + " to set");
        // An LV2 host changes the program by loading the plug-in's preset.
        juce::AudioProcessorParameter* program = nullptr;
        for (auto* p : plugin->getParameters())
            if (p->getName (64) == "Program")
                program = p;
        if (isLv2 (*plugin))
            plugin->setCurrentProgram (hostProgram (*plugin, options.programFirst - 1));
        else if (program == nullptr)
            fail ("no program " + juce::String (options.programFirst) + " to set");
        else
            program->setValueNotifyingHost ((float) (options.programFirst - 1) / (float) (plugin->getNumPrograms() - 1));
        pumpMessages (200);
    }

    if (options.restoreBlock != juce::File())
    {
        const auto block = readSmallFile (options.restoreBlock, "session state", (std::size_t) tesk::state::StateCodec::maxSessionBytes);
        const auto wrapped = wrapForHost (*plugin, block);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }
    pumpMessages (100);

    // A host plays before it shows or saves anything; an LV2 host also learns
    // the plug-in's values only from what it reports while playing.
    plugin->prepareToPlay (48000.0, 512);
    playSilence();
    playSilence();
    plugin->releaseResources();
    pumpMessages (100);

    for (const auto& [d, p] : ourParameters (*plugin))
        std::cout << "parameter: " << d->field.id << " = " << unitsText (*d, unitsOf (*plugin, *p, *d)) << "\n";

    // The plug-in's session block, as the host would store it now.
    juce::MemoryBlock wrapped;
    plugin->getStateInformation (wrapped);
    const auto block = unwrapFromHost (*plugin, wrapped);
    if (isLv2 (*plugin))
    {
        // LV2 presets have no current program or order: the plug-in's own
        // record of its preset says which one it is on.
        const auto decoded = tesk::state::StateCodec::decodeBinary (block.getData(), (int) block.getSize());
        std::cout << "program: " << (decoded.metadata.presetIndex + 1) << ". " << decoded.metadata.activePresetTitle << std::endl;
    }
    else
        std::cout << "program: " << (plugin->getCurrentProgram() + 1) << ". " << plugin->getProgramName (plugin->getCurrentProgram())
                  << std::endl;

    if (options.saveBlock != juce::File())
    {
        // Written like a render's output: checked, on disk, then moved into place.
        tesk::tools::OutputFile file (options.saveBlock);
        juce::String error;
        auto stream = file.open (error);
        if (stream == nullptr)
            fail (error);
        const bool written = stream->write (block.getData(), block.getSize());
        stream.reset();
        if (! written || ! file.commit (error))
            fail (error.isNotEmpty() ? error : "cannot write " + options.saveBlock.getFullPathName());
        std::cout << "saved: " << block.getSize() << " bytes" << std::endl;
    }
    return 0;
}
} // namespace tesk::host
