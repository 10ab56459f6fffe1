#pragma once

// The session block as the plug-in writes it travels inside the host's own
// wrapper: put in before a restore, taken out after a save.

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk::host
{

juce::MemoryBlock wrapForHost (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block);
juce::MemoryBlock unwrapFromHost (const juce::AudioPluginInstance& plugin, const juce::MemoryBlock& wrapped);

} // namespace tesk::host
