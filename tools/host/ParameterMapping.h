#pragma once

// The plug-in's parameters as the host sees them, mapped back to our IDs and
// units: read, shown as the plug-in shows them, and set from --set.

#include "state/ParameterRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace tesk::host
{

using Definition = tesk::state::ParameterRegistry::Definition;

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);
/** A parameter's value in its own units (dB, Hz, %, a choice's index, 0 or 1). */
double unitsOf (const juce::AudioPluginInstance& plugin, const juce::AudioProcessorParameter& p, const Definition& d);
/** What the plug-in's own parameter shows for that value. */
juce::String unitsText (const Definition& d, double units);
/** Our parameters in the plug-in's order, whatever order the host lists them in. */
std::vector<std::pair<const Definition*, juce::AudioProcessorParameter*>> ourParameters (juce::AudioPluginInstance& plugin);
/** What parameter `id` shows now, as `state` prints it. */
juce::String settingText (juce::AudioPluginInstance& plugin, const char* id);
/** --set ID=VALUE; anything unknown or out of range ends the run. */
void applySetting (juce::AudioPluginInstance& plugin, const juce::String& setting);
/** The host's program index of a factory preset given by name or number from 1. */
int presetNumber (juce::AudioPluginInstance& plugin, const juce::String& preset);

} // namespace tesk::host
