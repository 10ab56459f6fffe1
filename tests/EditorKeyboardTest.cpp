// The window without the mouse: typed values, Tab through the controls, a
// focused knob's keys, a focused button's Space and Return, Escape for the
// help; and what each control says about itself (tooltips, assistive tools).
// Keys go where a window's keys go: to the editor, or to the text field
// that has the focus.

#include "EditorFixture.h"
#include "TemporaryPresetFolder.h"
#include "state/WindowSettings.h"
#include "ui/Palette.h"
#include "x11/XErrors.h"

#include <set>

#include <optional>

using tesk::test::EditorFixture;
using Editor = tesk::plugin::ZavodEruzezadadAudioProcessorEditor;
using juce::KeyPress;

namespace
{
/** Counts the begin/end pairs a host sees. */
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int begins = 0, ends = 0;
};

class Keyboard : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->addListener (&gestures);
    }
    void TearDown() override
    {
        processor->removeListener (&gestures);
        EditorFixture::TearDown();
    }

    bool press (const KeyPress& key) { return editor->keyPressed (key); }

    juce::String focusedId() const
    {
        auto* focused = editor->getKeyboardFocusedControl();
        return focused != nullptr ? focused->getComponentID() : juce::String ("(none)");
    }

    /** Tab until `id` has the focus; false when a whole round never reaches it. */
    bool tabTo (const juce::String& id)
    {
        for (int i = 0; i < 100; ++i)
        {
            if (focusedId() == id)
                return true;
            press (KeyPress (KeyPress::tabKey));
        }
        return false;
    }

    /** Types into the open field over its selected text, then presses `key`. */
    void type (const juce::String& text, int key = KeyPress::returnKey)
    {
        auto& field = editor->getValueEntry().editor();
        field.insertTextAtCaret (text);
        field.keyPressed (KeyPress (key));
        pump(); // a text field posts its Return and Escape to the message loop
    }

    GestureCounter gestures;
};

bool onTheAdvancedPage (const juce::String& id)
{
    for (const auto& row : Editor::kAdvKnobMeta)
        if (id == row.paramId)
            return true;
    return false;
}
} // namespace

// A table of inputs per kind of parameter, typed into the field of a knob on
// either page: each readable one is one undo step and one gesture, a value
// past the range is clamped, an unreadable one changes nothing and keeps
// the field open in its warning colour.
TEST_F (Keyboard, TypedValuesAreReadClampedOrRefused)
{
    const struct { const char* id; const char* typed; std::optional<double> result; } cases[] {
        { "global.driveDb", "12.5", 12.5 },           { "global.driveDb", "+2.5dB", 2.5 },       { "global.driveDb", "40 dB", 36.0 },
        { "global.driveDb", "-3", 0.0 },              { "global.driveDb", "abc", std::nullopt }, { "global.driveDb", "1.5k", std::nullopt },
        { "global.evenHarmonics", "85 %", 85.0 },     { "global.evenHarmonics", "85", 85.0 },    { "global.evenHarmonics", "85 dB", std::nullopt },
        { "global.biasAsymmetry", "-250%", -100.0 },  { "tone.subAnchorHz", "1.5k", 160.0 },      { "mband.midHighHz", "1.5 kHz", 1500.0 },
        { "mband.midHighHz", "1500 Hz", 1500.0 },     { "tone.lowCutHz", "off", 20.0 },           { "tone.highCutHz", "12k", 12000.0 },
        { "out.ceilingDb", "-1 dB", -1.0 },           { "out.ceilingDb", "+3", 0.0 },             { "out.mixPct", "50", 50.0 },
        { "tone.deharshPct", "", std::nullopt },      { "out.outputGainDb", "-2.5", -2.5 },
    };
    for (const auto& c : cases)
    {
        editor->setAdvancedPageVisible (onTheAdvancedPage (c.id));
        const double before = value (c.id);
        const int steps = undoSteps(), begins = gestures.begins;
        editor->openValueEntry (c.id);
        auto& entry = editor->getValueEntry();
        ASSERT_TRUE (entry.isOpen()) << c.id;
        EXPECT_EQ (entry.editor().getBounds(), editor->valueEntryArea (c.id).getHeight() >= 20
                                                   ? editor->valueEntryArea (c.id)
                                                   : editor->valueEntryArea (c.id).withSizeKeepingCentre (editor->valueEntryArea (c.id).getWidth(), 20))
            << "over the knob's read-out";
        type (c.typed);
        if (c.result)
        {
            EXPECT_NEAR (value (c.id), *c.result, 1e-3) << c.id << " '" << c.typed << "'";
            EXPECT_FALSE (entry.isOpen()) << c.id << " '" << c.typed << "'";
            EXPECT_EQ (undoSteps(), steps + (std::abs (*c.result - before) > 1e-6 ? 1 : 0)) << c.id << " '" << c.typed << "'";
            EXPECT_EQ (gestures.begins, begins + 1) << c.id;
            EXPECT_EQ (gestures.ends, gestures.begins);
        }
        else
        {
            EXPECT_EQ (value (c.id), before) << c.id << " '" << c.typed << "'";
            EXPECT_TRUE (entry.isOpen()) << "the field stays for a correction";
            EXPECT_TRUE (entry.showsUnreadable());
            EXPECT_EQ (entry.editor().findColour (juce::TextEditor::textColourId), juce::Colour (tesk::ui::palette::fieldUnreadable));
            EXPECT_EQ (undoSteps(), steps);
            EXPECT_EQ (gestures.begins, begins);
            entry.editor().insertTextAtCaret ("x");
            pump();
            EXPECT_FALSE (entry.showsUnreadable()) << "editing takes the warning away";
            entry.editor().keyPressed (KeyPress (KeyPress::escapeKey));
            pump();
            EXPECT_FALSE (entry.isOpen());
        }
    }

    // A clamped value is what the label shows; Escape writes nothing.
    editor->setAdvancedPageVisible (false);
    editor->openValueEntry ("global.evenHarmonics");
    type ("140");
    EXPECT_EQ (label ("value:global.evenHarmonics").getText(), "100%");
    editor->openValueEntry ("global.evenHarmonics");
    type ("20", KeyPress::escapeKey);
    EXPECT_EQ (value ("global.evenHarmonics"), 100.0);
    EXPECT_FALSE (editor->getValueEntry().isOpen());
    // The field opens only for a knob on the page shown, and shows the value as the label does.
    editor->openValueEntry ("tone.tiltDb");
    EXPECT_FALSE (editor->getValueEntry().isOpen());
    editor->openValueEntry ("global.driveDb");
    EXPECT_EQ (editor->getValueEntry().editor().getText(), "0.0 dB") << "the value, as its label would show it";
}

// Tab visits every control the page shows once, in reading order (the
// header, the voices, the page, the bottom bar) and comes round again;
// Shift+Tab walks back. Disabled ones (UNDO and REDO with nothing to undo)
// and the hidden page's are passed over.
TEST_F (Keyboard, TabVisitsEveryVisibleControlOnceInReadingOrder)
{
    const auto visibleControls = [this]
    {
        std::set<juce::String> ids;
        for (auto* child : editor->getChildren())
            if ((dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                 || dynamic_cast<juce::TextEditor*> (child) != nullptr)
                && child->isVisible() && child->isEnabled())
                ids.insert (child->getComponentID());
        return ids;
    };
    const auto round = [this] (int count, bool forward)
    {
        juce::StringArray visited;
        for (int i = 0; i < count; ++i)
        {
            press (KeyPress (KeyPress::tabKey, forward ? juce::ModifierKeys() : juce::ModifierKeys::shiftModifier, 0));
            visited.add (focusedId());
        }
        return visited;
    };

    EXPECT_EQ (focusedId(), "(none)");
    const auto controls = visibleControls();
    const auto visited = round ((int) controls.size(), true);
    EXPECT_EQ (std::set<juce::String> (visited.begin(), visited.end()), controls) << visited.joinIntoString (" ").toStdString();
    const juce::StringArray expected {
        "prevPreset", "preset", "nextPreset", "save", "ab", "copyAb", "out.deltaListen", "out.autoTrim", "out.bypass", "help",
        "voice0", "voice1", "voice2", "voice3", "voice4", "voice5",
        "global.evenHarmonics", "global.oddHarmonics", "global.biasAsymmetry", "tone.subAnchorHz", "global.driveDb",
        "dyn.transientDriveDb", "dyn.sustainDriveDb", "dyn.dynamicsBiasPct", "dyn.crestTargetDb",
        "oversampling0", "oversampling1", "oversampling2", "oversampling3", "oversampling4",
        "renderQuality0", "renderQuality1", "renderQuality2", "renderQuality3", "renderQuality4",
        "advanced", "tone.deharshPct", "out.safetyClipOn", "out.truePeak", "out.mixPct",
    };
    EXPECT_EQ (visited, expected);
    EXPECT_EQ (round (1, true)[0], "prevPreset") << "round again";
    EXPECT_EQ (round (2, false), juce::StringArray ({ "out.mixPct", "out.truePeak" })) << "and back";

    // The advanced page, once something can be undone.
    click ("voice2");
    editor->setAdvancedPageVisible (true);
    const auto advancedControls = visibleControls();
    EXPECT_TRUE (advancedControls.count ("undo") == 1 && advancedControls.count ("tone.tiltDb") == 1);
    EXPECT_EQ (advancedControls.count ("global.driveDb"), 0u);
    const auto advancedRound = round ((int) advancedControls.size(), true);
    EXPECT_EQ (std::set<juce::String> (advancedRound.begin(), advancedRound.end()), advancedControls)
        << advancedRound.joinIntoString (" ").toStdString();
}

// On a focused knob the arrows, Page Up/Down, Home, End and Delete move its
// own parameter, each press one undo step; Return opens its field, and
// after the field the keys and the focus are back on the knob.
TEST_F (Keyboard, AFocusedKnobsKeysMoveItsParameter)
{
    ASSERT_TRUE (tabTo ("global.driveDb"));
    EXPECT_TRUE (editor->isFocusMarkShown());
    const struct { int key; double drive; } steps[] {
        { KeyPress::upKey, 2.5 },     { KeyPress::rightKey, 2.6 },   { KeyPress::downKey, 2.5 }, { KeyPress::pageUpKey, 3.5 },
        { KeyPress::pageDownKey, 2.5 }, { KeyPress::endKey, 36.0 },  { KeyPress::homeKey, 0.0 }, { KeyPress::deleteKey, 2.4 },
    };
    int expectedSteps = 0;
    for (const auto& s : steps)
    {
        EXPECT_TRUE (press (KeyPress (s.key)));
        EXPECT_NEAR (value ("global.driveDb"), s.drive, 1e-4) << KeyPress (s.key).getTextDescription();
        EXPECT_EQ (undoSteps(), ++expectedSteps);
    }
    EXPECT_EQ (gestures.begins, expectedSteps);
    EXPECT_EQ (value ("global.evenHarmonics"), 14.0) << "only the focused knob moves";

    EXPECT_TRUE (press (KeyPress (KeyPress::returnKey)));
    ASSERT_TRUE (editor->getValueEntry().isOpen());
    EXPECT_EQ (editor->getValueEntry().parameterId(), "global.driveDb");
    EXPECT_EQ (editor->getValueEntry().editor().getBounds(), tesk::ui::geometry::driveValueBadge.expanded (8, 0)) << "over the cap's read-out";
    type ("12.5");
    EXPECT_NEAR (value ("global.driveDb"), 12.5, 1e-4);
    EXPECT_EQ (focusedId(), "global.driveDb");
    EXPECT_TRUE (press (KeyPress ('z', juce::ModifierKeys::commandModifier, 0))) << "Ctrl+Z with the knob focused";
    EXPECT_NEAR (value ("global.driveDb"), 2.4, 1e-4);
    EXPECT_TRUE (press (KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (value ("global.driveDb"), 12.5, 1e-4);

    // Typing a number on the focused knob starts its field with it.
    EXPECT_TRUE (press (KeyPress ('7', {}, '7')));
    ASSERT_TRUE (editor->getValueEntry().isOpen());
    type (".5");
    EXPECT_NEAR (value ("global.driveDb"), 7.5, 1e-4);
    press (KeyPress ('z', juce::ModifierKeys::commandModifier, 0));

    // The same keys on a frequency knob step by what its label shows.
    ASSERT_TRUE (tabTo ("tone.subAnchorHz"));
    press (KeyPress (KeyPress::pageUpKey));
    EXPECT_NEAR (value ("tone.subAnchorHz"), 90.0, 1e-3);
    EXPECT_EQ (label ("value:tone.subAnchorHz").getText(), "90 Hz");

    // A click hides the mark (the focus stays where the click landed).
    auto& even = control<juce::Slider> ("global.evenHarmonics");
    editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                                         0.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), juce::Time::getCurrentTime(), {},
                                         juce::Time::getCurrentTime(), 1, false));
    (void) even;
}

// Space and Return press the focused button: a voice, a switch, the preset
// button (which opens its menu; without a screen there is none to show).
TEST_F (Keyboard, SpaceAndReturnPressTheFocusedButton)
{
    ASSERT_TRUE (tabTo ("voice3"));
    EXPECT_TRUE (press (KeyPress (KeyPress::spaceKey)));
    pump();
    EXPECT_EQ (value ("global.circuitVoice"), 3.0);
    ASSERT_TRUE (tabTo ("out.safetyClipOn"));
    EXPECT_TRUE (press (KeyPress (KeyPress::returnKey)));
    pump();
    EXPECT_EQ (value ("out.safetyClipOn"), 0.0);
    EXPECT_EQ (undoSteps(), 2);
    ASSERT_TRUE (tabTo ("advanced"));
    EXPECT_TRUE (press (KeyPress (KeyPress::spaceKey)));
    pump();
    EXPECT_TRUE (editor->isAdvancedPageVisible());
    EXPECT_FALSE (press (KeyPress ('q'))) << "other keys are the host's";
}

// Escape clears the help's search first, then closes the help; Tab inside the
// help visits only its controls, and the focus comes back to HELP.
TEST_F (Keyboard, EscapeClearsTheHelpSearchThenClosesIt)
{
    ASSERT_TRUE (tabTo ("help"));
    press (KeyPress (KeyPress::returnKey));
    pump();
    ASSERT_TRUE (editor->isHelpOverlayVisible());
    juce::StringArray visited;
    for (int i = 0; i < 4; ++i)
    {
        press (KeyPress (KeyPress::tabKey));
        visited.add (focusedId());
    }
    EXPECT_EQ (visited, juce::StringArray ({ "helpSearch", "openManual", "closeHelp", "helpSearch" }));

    editor->setHelpSearchText ("delta");
    EXPECT_TRUE (press (KeyPress (KeyPress::escapeKey)));
    EXPECT_TRUE (editor->isHelpOverlayVisible());
    EXPECT_EQ (control<juce::TextEditor> ("helpSearch").getText(), "");
    EXPECT_TRUE (press (KeyPress (KeyPress::escapeKey)));
    EXPECT_FALSE (editor->isHelpOverlayVisible());
    EXPECT_EQ (focusedId(), "help");
    EXPECT_TRUE (editor->isFocusMarkShown());

    // Escape in the search field itself does the same.
    click ("help");
    auto& search = control<juce::TextEditor> ("helpSearch");
    search.setText ("latency", true);
    search.keyPressed (KeyPress (KeyPress::escapeKey));
    pump();
    EXPECT_EQ (search.getText(), "");
    search.keyPressed (KeyPress (KeyPress::escapeKey));
    pump();
    EXPECT_FALSE (editor->isHelpOverlayVisible());
}

// Each control's tooltip: its name, value, range and default, and for the
// voices and the oversampling rows a line of what they do; they follow the
// parameters. Off and on from the window menu, kept for this user.
TEST_F (Keyboard, TooltipsSayWhatAControlIsAndHoldsAndAreKeptPerUser)
{
    set ("global.driveDb", 14.0);
    editor->syncUiFromParameters();
    const struct { const char* id; const char* text; } cases[] {
        { "global.driveDb", "Drive: +14.0 dB (0.0 dB to +36.0 dB, default +2.4 dB)" },
        { "global.evenHarmonics", "Even (2nd/4th): 14% (0% to 100%, default 14%)" },
        { "value:global.evenHarmonics", "Even (2nd/4th): 14% (0% to 100%, default 14%)" },
        { "value:tone.lowCutHz", "Wet Low Cut: OFF (OFF to 400 Hz, default OFF)" },
        { "out.safetyClipOn", "Safety Clip: On (default On)" },
        { "stereo3", "Stereo Mode: Stereo (default Stereo)" },
        { "undo", "Undo the last edit (Ctrl+Z)" },
        { "redo", "Redo the edit just undone (Ctrl+Shift+Z)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dynamic_cast<juce::TooltipClient&> (control (c.id)).getTooltip(), juce::String (c.text)) << c.id;

    const auto voice = button ("voice1").getTooltip();
    EXPECT_TRUE (voice.startsWith ("PENTODE: firm 3rd/5th push-pull punch")) << voice;
    EXPECT_TRUE (voice.endsWith ("\nCircuit Voice: Silk Triode (default Silk Triode)")) << voice;
    EXPECT_TRUE (button ("oversampling4").getTooltip().startsWith ("OFF / 2x / 4x / 8x / 16x internal oversampling"));
    EXPECT_TRUE (button ("oversampling4").getTooltip().endsWith ("Oversampling: 4x (default 4x)"));
    EXPECT_TRUE (button ("renderQuality2").getTooltip().startsWith ("RENDER QUALITY"));

    click ("oversampling4");
    EXPECT_TRUE (button ("oversampling0").getTooltip().endsWith ("Oversampling: 16x (default 4x)")) << "follows the parameter";

    // Off from the menu: no tooltip window, kept for this user and the next window.
    ASSERT_TRUE (editor->areTooltipsShown());
    editor->handleZoomMenuResult (Editor::showTooltipsItem);
    EXPECT_FALSE (editor->areTooltipsShown());
    EXPECT_FALSE (tesk::state::WindowSettings::readTooltips());
    std::unique_ptr<Editor> next (dynamic_cast<Editor*> (processor->createEditor()));
    EXPECT_FALSE (next->areTooltipsShown());
    int tooltipWindows = 0;
    for (auto* child : next->getChildren())
        tooltipWindows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (tooltipWindows, 0);
    next->handleZoomMenuResult (Editor::showTooltipsItem);
    EXPECT_TRUE (tesk::state::WindowSettings::readTooltips());
}

// The field and the mark at every zoom step: the field sits over the
// read-out, drawn at the zoom, and the mark is drawn round the focused knob.
TEST_F (Keyboard, TheFieldAndTheMarkAtEveryZoomStep)
{
    ASSERT_TRUE (tabTo ("global.driveDb"));
    for (const double zoom : tesk::state::WindowSettings::zoomSteps)
    {
        editor->setZoom (zoom, false);
        ASSERT_EQ (editor->getWidth(), juce::roundToInt (1060 * zoom));
        editor->openValueEntry ("global.evenHarmonics");
        auto& field = editor->getValueEntry().editor();
        const auto shown = editor->getLocalArea (&field, field.getLocalBounds().toFloat());
        const auto expected = tesk::ui::geometry::mainKnobColumn (0).value.toFloat() * (float) zoom;
        EXPECT_NEAR (shown.getX(), expected.getX(), 0.01) << zoom;
        EXPECT_NEAR (shown.getWidth(), expected.getWidth(), 0.01) << zoom;
        EXPECT_NEAR (shown.getHeight(), expected.getHeight(), 0.01) << zoom;
        editor->getValueEntry().cancel();

        // The mark against the same window without it: a ring round the DRIVE
        // knob (184 px, centred at 530, 460) at the zoom, and nothing else.
        const auto snapshot = [&] { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); };
        const auto marked = snapshot();
        editor->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::leftButtonModifier,
                                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), juce::Time::getCurrentTime(), {},
                                             juce::Time::getCurrentTime(), 1, false));
        EXPECT_FALSE (editor->isFocusMarkShown()) << "a click hides the mark";
        const auto plain = snapshot();
        int onTheRing = 0, elsewhere = 0;
        for (int y = 0; y < marked.getHeight(); ++y)
            for (int x = 0; x < marked.getWidth(); ++x)
                if (marked.getPixelAt (x, y) != plain.getPixelAt (x, y))
                {
                    const double r = juce::Point<double> (x + 0.5, y + 0.5).getDistanceFrom ({ 530.0 * zoom, 460.0 * zoom }) / zoom;
                    ++(r > 88.0 && r < 99.0 ? onTheRing : elsewhere);
                }
        EXPECT_GT (onTheRing, (int) (2.0 * 3.14159 * 94.0 * zoom)) << zoom << ": a whole ring at the zoom";
        EXPECT_EQ (elsewhere, 0) << zoom;
        ASSERT_TRUE (tabTo ("global.driveDb"));
    }
}

// What assistive tools read (JUCE's accessibility handlers, which exist only
// for a window on the screen, so this runs under Xvfb): every control the
// keys reach has a title; a knob its value as the window prints it and its
// parameter's range; a button its state and, as help, its tooltip.
TEST (HostWindow, AssistiveToolsReadEachControlsNameValueAndRange)
{
    ASSERT_FALSE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()) << "run under xvfb-run";
    tesk::tools::installLenientXErrorHandler();
    tesk::test::TemporaryPresetFolder presets;
    tesk::plugin::ZavodEruzezadadAudioProcessor processor;
    std::unique_ptr<Editor> editor (dynamic_cast<Editor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    auto& drive = *processor.getParameterTree().getParameter ("global.driveDb");
    drive.setValueNotifyingHost (drive.convertTo0to1 (12.5f));
    auto& bias = *processor.getParameterTree().getParameter ("global.biasAsymmetry");
    bias.setValueNotifyingHost (bias.convertTo0to1 (-12.0f));
    editor->syncUiFromParameters();

    for (const bool advanced : { false, true })
    {
        editor->setAdvancedPageVisible (advanced);
        for (auto* control : editor->getKeyboardOrder())
        {
            if (! control->isVisible())
                continue;
            auto* handler = control->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr) << control->getComponentID();
            EXPECT_TRUE (handler->getTitle().isNotEmpty()) << control->getComponentID();
        }
    }

    const struct { const char* id; const char* title; const char* value; double low, high; } knobs[] {
        { "global.driveDb", "Drive", "+12.5 dB", 0.0, 36.0 },      { "tone.lowCutHz", "Wet Low Cut", "OFF", 20.0, 400.0 },
        { "mband.midHighHz", "Mid/High Xover", "2.80 kHz", 800.0, 8000.0 }, { "out.mixPct", "Mix", "100%", 0.0, 100.0 },
        { "global.biasAsymmetry", "Asymmetry Bias", "-12%", -100.0, 100.0 },
    };
    for (const auto& k : knobs)
    {
        auto* handler = editor->findChildWithID (k.id)->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << k.id;
        EXPECT_EQ (handler->getTitle(), k.title);
        ASSERT_NE (handler->getValueInterface(), nullptr) << k.id;
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), k.value) << k.id;
        EXPECT_EQ (handler->getValueInterface()->getRange().getMinimumValue(), k.low) << k.id;
        EXPECT_EQ (handler->getValueInterface()->getRange().getMaximumValue(), k.high) << k.id;
    }

    auto* clip = editor->findChildWithID ("out.safetyClipOn")->getAccessibilityHandler();
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getTitle(), "SAFETY CLIP");
    EXPECT_TRUE (clip->getCurrentState().isCheckable());
    EXPECT_TRUE (clip->getCurrentState().isChecked());
    EXPECT_EQ (clip->getHelp(), "Safety Clip: On (default On)");
    auto* voice = editor->findChildWithID ("voice2")->getAccessibilityHandler();
    EXPECT_EQ (voice->getTitle(), "OXIDE TAPE");
    EXPECT_TRUE (voice->getHelp().startsWith ("OXIDE TAPE: arctan tape compression"));
    editor->removeFromDesktop();
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the window's last messages
}
