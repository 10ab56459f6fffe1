#pragma once

#include "state/FactoryPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tesk::ui
{

/** The preset menu as data: built from the preset in use and the user
    presets on disk, and a chosen item decoded into what to do. Showing the
    menu and doing it are the editor's. */
class PresetMenuModel
{
public:
    static constexpr int saveAsNewItem = 1001, overwriteItem = 1002, deleteItem = 1003, revealFolderItem = 1004,
                         openGuideItem = 1005, noUserPresetsItem = 1999, firstUserPresetItem = 2000,
                         firstFactoryPresetItem = 3000;

    /** The preset in use, as the header shows it. */
    struct Current
    {
        int presetIndex = 0;
        juce::String presetTitle;
        bool isUserPreset = false;
        juce::File presetFile;
    };

    /** The menu and the user preset list its items 2000 + i refer to. */
    struct Built
    {
        juce::PopupMenu menu;
        std::vector<state::UserPresetInfo> userPresets;
    };

    enum class Action { none, saveAsNew, overwrite, deleteUserPreset, revealFolder, openGuide, loadUserPreset, loadFactoryPreset };

    struct Choice
    {
        Action action = Action::none;
        juce::File file; // loadUserPreset
        int index = -1;  // loadFactoryPreset
    };

    /** Reads the user presets folder now. */
    static Built build (const Current& current);

    /** What menu item `result` asks for, against the list taken when the menu opened. */
    static Choice decode (int result, const std::vector<state::UserPresetInfo>& userPresets);
};

} // namespace tesk::ui
