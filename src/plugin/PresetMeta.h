#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tesk::plugin
{

/** The current preset record: which factory preset, the title shown, and the
    user preset file in use (if any). Never derived from parameter values. */
struct PresetMeta
{
    std::int32_t presetIndex = 0;
    juce::String presetTitle;
    bool isUserPreset = false;
    juce::File presetFile;
};

} // namespace tesk::plugin
