/*
 * Turns the preset in use and the presets known to FactoryPresets into a popup menu, and turns the
 * id picked from it back into an action. build() numbers user and factory entries by their
 * position in two lists, and decode() subtracts the range's base to find the same preset again.
 * The caller therefore has to keep the user list returned with the menu and pass that one to
 * decode(), since positions in a freshly read list may have shifted.
 */
#include "ui/PresetMenuModel.h"

#include "ui/HelpManualContent.h"

namespace tesk::ui
{

PresetMenuModel::Built PresetMenuModel::build (const Current& meta)
{
    Built built;
    auto& menu = built.menu;

    menu.addSectionHeader ("USER PRESET MANAGEMENT");
    menu.addItem (saveAsNewItem, "Save Current Settings As New Preset...");
    // The file is looked up at build time, so a user preset whose file has gone gets neither item.
    if (meta.isUserPreset && meta.presetFile.existsAsFile())
    {
        menu.addItem (overwriteItem, "Overwrite User Preset \"" + meta.presetTitle + "\"");
        menu.addItem (deleteItem, "Delete User Preset \"" + meta.presetTitle + "\"");
    }
    menu.addItem (revealFolderItem, juce::String ("Open User Presets Folder in ") + HelpManualContent::fileManagerName());
    menu.addItem (openGuideItem, "Open User Guide & Control Reference (.html)");
    menu.addSeparator();

    built.userPresets = state::FactoryPresets::listUserPresets();
    menu.addSectionHeader ("MY SAVED PRESETS (" + juce::String ((int) built.userPresets.size()) + ")");
    if (built.userPresets.empty())
        menu.addItem (noUserPresetsItem, "(No saved user presets yet - click SAVE to create one)", false);
    // Ids count up from 2000 and stay clear of the factory range for up to 1000 user presets.
    for (size_t i = 0; i < built.userPresets.size(); ++i)
        menu.addItem (firstUserPresetItem + (int) i, built.userPresets[i].name, true,
                      meta.isUserPreset && meta.presetFile == built.userPresets[i].file);
    menu.addSeparator();

    menu.addSectionHeader ("FACTORY PRESETS (* = PENDING LISTENING APPROVAL)");
    const auto& presets = state::FactoryPresets::all();
    for (const auto& category : state::FactoryPresets::categories())
    {
        juce::PopupMenu sub;
        bool anyTicked = false;
        // Scans the whole list for each category so that i remains the index into all(), which is
        // what the id carries.
        for (size_t i = 0; i < presets.size(); ++i)
        {
            if (category != presets[i].category)
                continue;
            // Only what is loaded: after a delete the header says "Unsaved
            // Settings" and the last factory index means nothing.
            const bool ticked = ! meta.isUserPreset && meta.presetIndex == (int) i && meta.presetTitle == presets[i].name;
            anyTicked = anyTicked || ticked;
            sub.addItem (firstFactoryPresetItem + (int) i,
                         juce::String (presets[i].name) + (presets[i].pendingListeningApproval ? " *" : ""), true, ticked);
        }
        // The tick on the parent entry shows which category holds the loaded preset without
        // opening it.
        menu.addSubMenu (category, sub, true, juce::Image(), anyTicked);
    }
    return built;
}

PresetMenuModel::Choice PresetMenuModel::decode (int result, const std::vector<state::UserPresetInfo>& userPresets)
{
    const int factoryCount = (int) state::FactoryPresets::all().size();
    const auto only = [] (Action action) { return Choice { action, {}, -1 }; };
    switch (result)
    {
        case saveAsNewItem:    return only (Action::saveAsNew);
        case overwriteItem:    return only (Action::overwrite);
        case deleteItem:       return only (Action::deleteUserPreset);
        case revealFolderItem: return only (Action::revealFolder);
        case openGuideItem:    return only (Action::openGuide);
        default:               break;
    }
    // With five user presets, 2003 loads entry 3, while 2005 falls through to none, as does the 0
    // of a dismissed menu.
    if (result >= firstUserPresetItem && result < firstUserPresetItem + (int) userPresets.size())
        return { Action::loadUserPreset, userPresets[(size_t) (result - firstUserPresetItem)].file, -1 };
    if (result >= firstFactoryPresetItem && result < firstFactoryPresetItem + factoryCount)
        return { Action::loadFactoryPreset, {}, result - firstFactoryPresetItem };
    return only (Action::none);
}

} // namespace tesk::ui
