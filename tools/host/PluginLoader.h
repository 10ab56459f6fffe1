#pragma once

// Loading the built bundle as a host does (VST3 or LV2, by JUCE's hosting),
// preparing it, and what a host reads of the bundle beside the plug-in: the
// VST3 class ID and the LV2 presets' own order.

#include "host/CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tesk::host
{

// The plug-in's LV2 URI: what an LV2 host stores in its sessions to find it again.
const char* const kLv2Uri = "https://harvenlo.github.io/lv2/oviks-saturation";

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Options& options, double sampleRate, int blockSize,
                                                       juce::PluginDescription& description);
bool isLv2 (const juce::AudioPluginInstance& plugin);
/** The host's index of the plug-in's program `number` (from 0), or -1. */
int hostProgram (juce::AudioPluginInstance& plugin, int number);
/** The class ID a host stores in its projects: 32 hex digits, or empty. */
juce::String classIdOf (const juce::File& bundle);
/** Prepared as a host prepares it (an LV2 host also runs it for no samples). */
void prepare (juce::AudioPluginInstance& plugin, double rate, int blockSize);
void pumpMessages (int milliseconds);

} // namespace tesk::host
