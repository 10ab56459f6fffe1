/*
 * Gives each test a fresh processor and editor, driven by component ID and parameter ID. Control
 * lookups go through the editor's children, while parameter reads and writes go through the
 * processor's tree in real units. Clicks take effect only once the message loop runs.
 */
#pragma once

#include "TemporaryPresetFolder.h"
#include "UndoSteps.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

namespace tesk::test
{
/** A real processor with its real editor, and a preset folder of its own. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<plugin::ZavodEruzezadadAudioProcessor>();
        editor.reset (dynamic_cast<plugin::ZavodEruzezadadAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // The editor works on the processor, so it must be destroyed first.
        editor.reset();
        processor.reset();
    }

    template <typename ComponentType = juce::Component>
    ComponentType& control (const juce::String& id)
    {
        auto* found = dynamic_cast<ComponentType*> (editor->findChildWithID (id));
        // Also reached when the ID exists but the component has another type.
        if (found == nullptr)
            throw std::runtime_error (("no control " + id).toStdString());
        return *found;
    }

    juce::TextButton& button (const juce::String& id) { return control<juce::TextButton> (id); }
    juce::Label& label (const juce::String& id) { return control<juce::Label> (id); }

    /** Lets posted clicks, key callbacks and timers run. */
    static void pump (int milliseconds = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    void click (const juce::String& id)
    {
        // triggerClick only posts the click; without the pump, its handler would not have run yet.
        button (id).triggerClick();
        pump();
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor->getParameterTree().getParameter (id); }
    double value (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }
    // Hosts see 0 to 1, so v, say 14.0 dB, is normalised first.
    void set (const char* id, double v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 ((float) v)); }

    int undoSteps() { return tesk::test::undoSteps (*processor); }

    // Declared first, so it exists before the processor and outlives it.
    TemporaryPresetFolder presets;
    std::unique_ptr<plugin::ZavodEruzezadadAudioProcessor> processor;
    std::unique_ptr<plugin::ZavodEruzezadadAudioProcessorEditor> editor;
};
} // namespace tesk::test
