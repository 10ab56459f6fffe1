#pragma once

#include "state/FactoryPresets.h"

namespace tesk::test
{
/** Points the user preset store at a fresh temporary folder (not yet
    created) for the lifetime of the object, then removes it. */
struct TemporaryPresetFolder
{
    TemporaryPresetFolder()
    {
        state::FactoryPresets::setUserPresetsDirectoryOverride (folder);
    }

    ~TemporaryPresetFolder()
    {
        state::FactoryPresets::setUserPresetsDirectoryOverride ({});
        root.deleteRecursively();
    }

    const juce::File root = juce::File::createTempFile ("ovik_presets");
    const juce::File folder = root.getChildFile ("Ovik Audio/Zavod Eruzezadad");
};
} // namespace tesk::test
