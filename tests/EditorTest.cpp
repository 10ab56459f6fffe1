// The editor driven like a user drives it: clicks, slider moves and keys on the
// real controls of a real processor, read back through the parameters and the
// processor's preset, undo and A/B state.

#include "EditorFixture.h"
#include "state/FactoryPresets.h"

using tesk::test::EditorFixture;
using Editor = tesk::plugin::ZavodEruzezadadAudioProcessorEditor;

namespace
{
// Ties a component id to its bounds inside the editor. The id goes into the failure message, so a
// wrong rectangle names its control.
struct Placement
{
    juce::String id;
    juce::Rectangle<int> bounds;
};

// Every control's rectangle at 1060 x 640, from the window's layout drawing.
std::vector<Placement> expectedPlacements()
{
    // Some rectangles overlap on purpose, because their controls are shown in turn. The name field
    // with its OK and X buttons covers the preset buttons, the help panel covers the middle of the
    // window, and the drive knob of the main page shares its area with the multiband switch of the
    // advanced page.
    std::vector<Placement> rows {
        { "undo", { 244, 13, 42, 30 } },          { "redo", { 288, 13, 42, 30 } },
        { "prevPreset", { 342, 15, 26, 26 } },    { "preset", { 371, 13, 192, 30 } },
        { "nextPreset", { 566, 15, 26, 26 } },    { "save", { 596, 15, 52, 26 } },
        { "presetName", { 344, 13, 232, 30 } },   { "presetOk", { 580, 15, 42, 26 } },
        { "presetCancel", { 624, 15, 28, 26 } },  { "ab", { 662, 13, 44, 30 } },
        { "copyAb", { 708, 13, 44, 30 } },        { "out.deltaListen", { 756, 13, 60, 30 } },
        { "out.autoTrim", { 820, 13, 88, 30 } },  { "out.bypass", { 912, 13, 70, 30 } },
        { "help", { 986, 13, 60, 30 } },
        { "helpBackdrop", { 28, 66, 1004, 518 } }, { "openManual", { 637, 75, 240, 28 } },
        { "closeHelp", { 887, 75, 130, 28 } },     { "helpSearch", { 42, 110, 976, 28 } },
        { "helpText", { 42, 146, 976, 426 } },
        { "global.driveDb", { 438, 368, 184, 184 } },
        { "advanced", { 448, 603, 140, 28 } },     { "tone.deharshPct", { 700, 599, 36, 36 } },
        { "out.safetyClipOn", { 752, 597, 108, 19 } }, { "out.truePeak", { 752, 618, 108, 19 } },
        { "mixLabel", { 870, 604, 78, 26 } },
        { "out.mixPct", { 952, 599, 36, 36 } },
        { "engine", { 240, 365, 188, 18 } },       { "mband.enabled", { 464, 408, 118, 30 } },
        { "out.autoTrimMatch", { 844, 483, 188, 18 } },
        { "stereo0", { 32, 512, 80, 30 } },        { "stereo1", { 118, 512, 80, 30 } },
        { "stereo2", { 32, 548, 80, 30 } },        { "stereo3", { 118, 548, 80, 30 } },
        { "minPhase", { 870, 512, 156, 30 } },     { "linPhase", { 870, 548, 156, 30 } },
    };

    // Six voice buttons, 158 wide at a pitch of 170, so 12 pixels apart; voice5 starts at 26 + 850
    // = 876 and ends at 1034.
    for (int i = 0; i < 6; ++i)
        rows.push_back ({ "voice" + juce::String (i), { 26 + 170 * i, 309, 158, 36 } });
    for (int i = 0; i < 5; ++i)
    {
        // The render row sits under the live row, column for column.
        rows.push_back ({ "oversampling" + juce::String (i), { 202 + 44 * i, 597, 40, 19 } });
        // The live row ends at 597 + 19 = 616, so two pixels separate the rows.
        rows.push_back ({ "renderQuality" + juce::String (i), { 202 + 44 * i, 618, 40, 19 } });
    }

    // Main page: four knobs on each copper plate (plates at x 18 and 646, y 368).
    for (int j = 0; j < 4; ++j)
        for (const auto& [row, plateX] : { std::pair { j, 18 }, std::pair { 4 + j, 646 } })
        {
            // The order of kMainKnobMeta is part of the layout: entries 0 to 3 fill the left plate
            // and 4 to 7 the right, left to right. For j = 2 on the right plate, row 6 gets its
            // name at x = 646 + 10 + 188 = 844 and its knob at 848.
            const juce::String id = Editor::kMainKnobMeta[(size_t) row].paramId;
            rows.push_back ({ "name:" + id, { plateX + 10 + 94 * j, 378, 92, 32 } });
            rows.push_back ({ id, { plateX + 14 + 94 * j, 414, 84, 84 } });
            rows.push_back ({ "value:" + id, { plateX + 10 + 94 * j, 504, 92, 22 } });
        }

    // Advanced page: name label x and top of each small knob column.
    const std::pair<int, int> columns[] {
        { 34, 384 }, { 134, 384 }, { 234, 384 }, { 334, 384 },                 // tone
        { 592, 384 }, { 682, 384 }, { 772, 384 }, { 862, 384 }, { 952, 384 }, // multiband
        { 264, 502 }, { 384, 502 },                                            // side drive, width
        { 556, 502 }, { 652, 502 }, { 748, 502 },                              // input, output, ceiling
    };
    // Entry i of kAdvKnobMeta takes entry i of columns, so the two must keep the same order and
    // length. A knob added to the table without a column here would read past the end of the
    // array.
    for (size_t i = 0; i < Editor::kAdvKnobMeta.size(); ++i)
    {
        const juce::String id = Editor::kAdvKnobMeta[i].paramId;
        const auto [x, y] = columns[i];
        rows.push_back ({ "name:" + id, { x, y, 88, 14 } });
        // A 54 pixel knob is centred in the 88 pixel column by the offset of 17. Its lower edge is
        // y + 68, one pixel below the top of the value label.
        rows.push_back ({ id, { x + 17, y + 14, 54, 54 } });
        rows.push_back ({ "value:" + id, { x, y + 67, 88, 16 } });
    }
    return rows;
}
} // namespace

// Compares geometry only and ignores visibility, so the controls of the closed page, the help
// panel and the preset name field are checked while hidden.
TEST_F (EditorFixture, EveryControlSitsWhereTheLayoutPutsIt)
{
    EXPECT_EQ (editor->getWidth(), 1060);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_EQ (editor->getDisplayArea(), juce::Rectangle<int> (16, 64, 1028, 228));

    // Every child has its place in the table but JUCE's resize corner, the
    // tooltip (beside the pointer) and the typed-value field (over the
    // read-out it was opened from).
    const auto rows = expectedPlacements();
    // The corner and the tooltip are recognised by type, since they have no row in the table.
    // Exactly one of each is required, because the child count below allows for just one.
    int corners = 0, tooltips = 0;
    for (auto* child : editor->getChildren())
    {
        corners += dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr ? 1 : 0;
        tooltips += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    }
    EXPECT_EQ (corners, 1);
    EXPECT_EQ (tooltips, 1);
    EXPECT_FALSE (control ("valueEntry").isVisible());
    // The 3 stands for the resize corner, the tooltip window and valueEntry. With 36 single rows,
    // 6 voices, 10 quality buttons, 24 main rows and 42 advanced rows the table has 118 entries,
    // so the editor must have 121 children. A new control fails here until it gets a row.
    EXPECT_EQ (rows.size() + 3, (size_t) editor->getNumChildComponents()) << "a control without a place in the table";
    for (const auto& row : rows)
        EXPECT_EQ (control (row.id).getBounds(), row.bounds) << row.id;
}

// For every button of a group the parameter is first moved elsewhere, then the button is clicked
// and checked for four things: the index written, one new undo step, one complete gesture, and a
// light on that button alone.
TEST_F (EditorFixture, ChoiceButtonsWriteTheirIndexAsOneUndoableGesture)
{
    // Gestures opened and closed, and values written while one is open.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        // A gesture is open while more have begun than ended. Values that arrive outside one are
        // dropped, and v is the normalised value from 0 to 1, not the choice index.
        void parameterValueChanged (int, float v) override
        {
            if (begins > ends)
                writesInGesture.push_back (v);
        }
        // The conditional yields the counter itself, not a copy, so the increment lands on begins
        // or ends.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int begins = 0, ends = 0;
        // Normalised values in order of arrival, so a test can check how often a click wrote as
        // well as what it wrote.
        std::vector<float> writesInGesture;
    };

    // The prefix followed by an index gives a button's id, and count is both the number of buttons
    // and the modulus for picking a different start value.
    struct Choice { const char* prefix; const char* paramId; int count; };
    for (const auto& [prefix, paramId, count] : { Choice { "voice", "global.circuitVoice", 6 },
                                                  Choice { "oversampling", "qual.oversampling", 5 },
                                                  Choice { "renderQuality", "qual.renderQuality", 5 },
                                                  Choice { "stereo", "stereo.mode", 4 } })
    {
        for (int i = 0; i < count; ++i)
        {
            // For the last of six voices this sets (5 + 1) % 6 = 0. Had the parameter already held
            // i, the click would change nothing and add no undo step, and the count below would
            // fail.
            set (paramId, (i + 1) % count); // somewhere else first, outside any gesture
            const int stepsBefore = undoSteps();
            GestureCounter gestures;
            param (paramId).addListener (&gestures);
            click (prefix + juce::String (i));
            // The listener lives on the stack of this pass, so it has to be detached before the
            // pass ends; doing it straight after the click also keeps later changes out of the
            // counts.
            param (paramId).removeListener (&gestures);

            EXPECT_EQ (value (paramId), i) << prefix << i;
            EXPECT_EQ (undoSteps(), stepsBefore + 1) << prefix << i;
            EXPECT_EQ (gestures.begins, 1) << prefix << i;
            EXPECT_EQ (gestures.ends, 1) << prefix << i;
            EXPECT_TRUE (button (prefix + juce::String (i)).getToggleState()) << prefix << i << " lights";
            // The group must act as radio buttons: when one lights, the others go dark.
            for (int other = 0; other < count; ++other)
            {
                if (other == i)
                    continue;
                EXPECT_FALSE (button (prefix + juce::String (other)).getToggleState()) << prefix << other;
            }
        }
    }

    // The two phase buttons have names instead of numbered ids, so they are checked apart from the
    // groups above. 1 - index starts each from the opposite mode.
    for (const auto& [id, index] : { std::pair { "minPhase", 0 }, std::pair { "linPhase", 1 } })
    {
        set ("qual.phaseMode", 1 - index);
        const int stepsBefore = undoSteps();
        click (id);
        EXPECT_EQ (value ("qual.phaseMode"), index) << id;
        EXPECT_EQ (undoSteps(), stepsBefore + 1) << id;
        EXPECT_TRUE (button (id).getToggleState()) << id;
    }

    // A lit voice clicked again writes the same value inside one gesture: it
    // stays lit, and there is nothing new to undo.
    set ("global.circuitVoice", 5);
    const int stepsBefore = undoSteps();
    // This click goes from 5 to 0, a real change that adds a step. The second click finds 0
    // already set, so the step count must stay where this one left it.
    click ("voice0");
    EXPECT_EQ (undoSteps(), stepsBefore + 1);
    GestureCounter again;
    param ("global.circuitVoice").addListener (&again);
    click ("voice0");
    param ("global.circuitVoice").removeListener (&again);
    EXPECT_EQ (again.begins, 1);
    EXPECT_EQ (again.ends, 1);
    // Choice 0 is exactly 0.0 in normalised form, so an exact float comparison holds. Comparing
    // the whole vector also catches a second write or a missing one.
    EXPECT_EQ (again.writesInGesture, std::vector<float> { 0.0f }) << "voice 0 written once, inside the gesture";
    EXPECT_EQ (undoSteps(), stepsBefore + 1);
    EXPECT_EQ (value ("global.circuitVoice"), 0);
    EXPECT_TRUE (button ("voice0").getToggleState());
}

// Moves each slider and reads the result from the parameter, which proves that the knob is
// attached to the parameter its id names.
TEST_F (EditorFixture, EveryKnobMovesItsParameter)
{
    // These three knobs have no row in either table, so they are listed by hand.
    std::vector<juce::String> ids { "global.driveDb", "tone.deharshPct", "out.mixPct" };
    for (const auto& meta : Editor::kMainKnobMeta)
        ids.push_back (meta.paramId);
    for (const auto& meta : Editor::kAdvKnobMeta)
        ids.push_back (meta.paramId);
    // The 3 knobs above plus 22 from the tables. A knob added to or dropped from a table stops the
    // test here until the number is brought up to date.
    ASSERT_EQ (ids.size(), 25u);

    for (const auto& id : ids)
    {
        auto& slider = control<juce::Slider> (id);
        auto& parameter = param (id.toRawUTF8());
        const auto range = parameter.getNormalisableRange();
        // Three tenths of the normalised range, converted to the parameter's own units, gives a
        // valid target for every knob whatever its limits or skew.
        const double target = parameter.convertFrom0to1 (0.3f);
        // Synchronous notification runs the slider's listeners before setValue returns, so the
        // parameter can be read on the next line.
        slider.setValue (target, juce::sendNotificationSync);
        // The parameter may snap to its step, so the result can differ by up to one interval. The
        // extra 1e-6 leaves room for rounding when the interval is zero.
        EXPECT_NEAR (value (id.toRawUTF8()), target, range.interval + 1e-6) << id;

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << id;
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox) << id;
    }
    // A property that was never set reads as false, so the last of these checks passes for a
    // missing flag as well as for one set to false.
    EXPECT_TRUE ((bool) control ("global.driveDb").getProperties()["isHero"]);
    EXPECT_TRUE ((bool) control ("dyn.transientDriveDb").getProperties()["isBipolar"]);
    EXPECT_FALSE ((bool) control ("global.evenHarmonics").getProperties()["isBipolar"]);
}

// A real double-click on a knob (press, release, press, double-click,
// release, as JUCE delivers them) returns it to its default as one undo step.
TEST_F (EditorFixture, DoubleClickingAKnobResetsItAsOneUndoStep)
{
    // Values are in the parameters' own units. Each moved value differs from its default,
    // otherwise the reset would change nothing and leave no step to count.
    const struct { const char* id; double moved, defaultValue; } knobs[] {
        { "global.driveDb", 20.0, 2.4 }, { "out.mixPct", 40.0, 100.0 }, { "tone.tiltDb", -6.0, 0.0 },
        { "tone.lowCutHz", 150.0, 20.0 }, { "tone.deharshPct", 80.0, 35.0 },
    };
    for (const auto& k : knobs)
    {
        set (k.id, k.moved);
        auto& knob = control<juce::Slider> (k.id);
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        // Press position and current position are both the knob's centre and both times are equal,
        // so the slider sees no movement; the events differ in the click count alone.
        const auto event = [&] (int clicks)
        {
            const auto now = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, centre, now,
                                     clicks, false);
        };
        // Taken after the knob was moved away from its default, so that move is not counted. The
        // sequence below presses twice, yet the whole of it may add just one step.
        const int stepsBefore = undoSteps();
        knob.mouseDown (event (1));
        knob.mouseUp (event (1));
        knob.mouseDown (event (2));
        knob.mouseDoubleClick (event (2));
        knob.mouseUp (event (2));
        pump();
        EXPECT_NEAR (value (k.id), k.defaultValue, 1e-4) << k.id;
        EXPECT_EQ (undoSteps(), stepsBefore + 1) << k.id;
    }
}

TEST_F (EditorFixture, DraggingTheDriveKnobIsOneUndoStep)
{
    auto& drive = control<juce::Slider> ("global.driveDb");
    const double before = value ("global.driveDb");
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        // Every event carries the same press position of 92, 120, so the moves all belong to one
        // press.
        return juce::MouseEvent (source, at, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &drive, &drive, now,
                                 juce::Point<float> { 92.0f, 120.0f }, now, 1, false);
    };

    const auto held = juce::ModifierKeys::leftButtonModifier;
    drive.mouseDown (event ({ 92.0f, 120.0f }, held));
    // Sixteen moves, from y = 115 up to y = 40 in steps of 5; y shrinks towards the top. With that
    // many changes, recording a step per change would show up at once in the undo count.
    for (float y = 115.0f; y >= 40.0f; y -= 5.0f)
        drive.mouseDrag (event ({ 92.0f, y }, held));
    // The release has no modifiers, since the button is no longer held.
    drive.mouseUp (event ({ 92.0f, 40.0f }, {}));

    // The margin of 3 dB checks the direction and a noticeable travel without fixing the exact
    // drag sensitivity.
    EXPECT_GT (value ("global.driveDb"), before + 3.0) << "dragging up raises the drive";
    // The absolute count works because the test starts with an empty history. One undo must then
    // take back the whole drag, not just its last move.
    EXPECT_EQ (undoSteps(), 1);
    processor->undo();
    EXPECT_NEAR (value ("global.driveDb"), before, 1e-4);
}

// Walks one processor through change, undo, redo, slot switch and copy. The steps build on each
// other: slot A must end the first part at voice 3 for the later checks to tell the slots apart.
TEST_F (EditorFixture, HeaderButtonsFollowTheProcessor)
{
    EXPECT_FALSE (button ("undo").isEnabled());
    EXPECT_FALSE (button ("redo").isEnabled());

    click ("voice3");
    EXPECT_TRUE (button ("undo").isEnabled());
    EXPECT_FALSE (button ("redo").isEnabled());

    click ("undo");
    EXPECT_EQ (value ("global.circuitVoice"), 0);
    EXPECT_FALSE (button ("undo").isEnabled());
    EXPECT_TRUE (button ("redo").isEnabled());
    // Redo brings slot A back to voice 3, which leaves it different from the untouched slot B
    // before the switch.
    click ("redo");
    EXPECT_EQ (value ("global.circuitVoice"), 3);

    // Slot B has its own (empty) history.
    click ("ab");
    EXPECT_EQ (processor->getActiveSlot(), 1);
    EXPECT_TRUE (button ("ab").getToggleState());
    // The text names the copy direction as seen from the active slot, so it turns round with every
    // switch.
    EXPECT_EQ (button ("copyAb").getButtonText(), "B>A");
    EXPECT_FALSE (button ("undo").isEnabled());
    EXPECT_EQ (value ("global.circuitVoice"), 0) << "slot B still holds the start settings";

    // Whatever state the click toggles the light into, it shows the real slot.
    button ("ab").setToggleState (false, juce::dontSendNotification);
    // The light was forced off while B is active, so the button's own toggle would switch it on.
    // The processor goes to slot A, and the light must end up off all the same.
    click ("ab");
    EXPECT_EQ (processor->getActiveSlot(), 0);
    EXPECT_FALSE (button ("ab").getToggleState());
    EXPECT_EQ (button ("copyAb").getButtonText(), "A>B");
    EXPECT_EQ (value ("global.circuitVoice"), 3);

    // Slot A is active here, so the copy writes into B; the next click switches to B to look at
    // the result.
    click ("copyAb");
    click ("ab");
    EXPECT_EQ (value ("global.circuitVoice"), 3) << "A>B copied slot A into B";
    EXPECT_TRUE (button ("undo").isEnabled()) << "the copy is an undo step of slot B";
}

TEST_F (EditorFixture, EngineButtonFlipsTheSoundModel)
{
    using tesk::state::SoundModel;
    // The rest of the test depends on the starting model, so a different one ends it here.
    ASSERT_EQ (processor->getSoundModel(), SoundModel::wideRange);
    EXPECT_EQ (button ("engine").getButtonText(), "ENGINE: WIDE RANGE");
    click ("engine");
    EXPECT_EQ (processor->getSoundModel(), SoundModel::legacy);
    EXPECT_EQ (button ("engine").getButtonText(), "ENGINE: LEGACY");
    click ("engine");
    EXPECT_EQ (processor->getSoundModel(), SoundModel::wideRange);
    // Two clicks lead back to the first model but still count as two steps.
    EXPECT_EQ (undoSteps(), 2);
}

// TRUE PEAK under SAFETY CLIP and the trim's match on the advanced page: a
// click is one undo step, and each shows what it does.
TEST_F (EditorFixture, TruePeakAndTrimMatchButtonsWriteTheirParameters)
{
    // The trim match button belongs to the advanced page; TRUE PEAK shows on both.
    click ("advanced");
    // Both parameters start at 0, go to 1 and come back, so the text and light checks below begin
    // from 0 again.
    for (const auto* id : { "out.truePeak", "out.autoTrimMatch" })
        for (const int expected : { 1, 0 })
        {
            const int stepsBefore = undoSteps();
            click (id);
            EXPECT_EQ (value (id), expected) << id;
            EXPECT_EQ (undoSteps(), stepsBefore + 1) << id;
        }

    EXPECT_EQ (button ("out.autoTrimMatch").getButtonText(), "AUTO-TRIM: RMS");
    click ("out.autoTrimMatch");
    EXPECT_EQ (button ("out.autoTrimMatch").getButtonText(), "AUTO-TRIM: LOUDNESS");
    click ("out.truePeak");
    EXPECT_TRUE (button ("out.truePeak").getToggleState());

    // Each acts through the control beside it: dimmed (still usable) without it.
    constexpr float dim = 0.42f;
    // Syncs the editor before reading, so the alpha reflects a parameter set just before the call.
    const auto alpha = [&] (const juce::String& id) { editor->syncUiFromParameters(); return control (id).getAlpha(); };
    for (const int on : { 0, 1 })
    {
        set ("out.safetyClipOn", on);
        // JUCE keeps a component's alpha in 8 bits, so 0.42 is stored as 107 / 255 = 0.4196. The
        // tolerance of one 255th allows for that rounding.
        EXPECT_NEAR (alpha ("out.truePeak"), on ? 1.0f : dim, 1.0f / 255.0f);
        set ("out.autoTrim", on);
        EXPECT_NEAR (alpha ("out.autoTrimMatch"), on ? 1.0f : dim, 1.0f / 255.0f);
    }
}

TEST_F (EditorFixture, PresetStepButtonsWalkTheList)
{
    const auto& factory = tesk::state::FactoryPresets::all();
    EXPECT_EQ (button ("preset").getButtonText(), juce::String (factory[0].name) + "  v");
    click ("nextPreset");
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (button ("preset").getButtonText(), juce::String (factory[1].name) + "  v");
    // From program 1 the first click reaches 0 and the second wraps to 47, the last of 48 factory
    // presets.
    click ("prevPreset");
    click ("prevPreset");
    EXPECT_EQ (processor->getCurrentProgram(), 47) << "wraps to the last factory preset";

    // Saved through the processor and not through a button, so the editor is synced by hand before
    // its text is read.
    ASSERT_TRUE (processor->saveUserPreset ("Mine"));
    editor->syncUiFromParameters();
    EXPECT_EQ (button ("preset").getButtonText(), "[USER] Mine  v");
}

TEST_F (EditorFixture, ValueLabelsUseTheDisplayFormats)
{
    struct Case { const char* paramId; double value; const char* text; };
    // Many values sit on an edge of the format. 37.5 rounds up to 38, and -0.4 rounds to a zero
    // without a sign. A low cut of 20.5 still reads OFF while 21 shows a number, and a high cut of
    // 19999 is OFF too. 9999 gets two decimals and reads 10.00 kHz, but 10000 gets one and reads
    // 10.0 kHz.
    const Case cases[] {
        { "global.evenHarmonics", 14.2, "14%" },  { "global.biasAsymmetry", 37.5, "+38%" },
        { "global.biasAsymmetry", -0.4, "0%" },   { "global.biasAsymmetry", -12.0, "-12%" },
        { "tone.subAnchorHz", 80.0, "80 Hz" },     { "mband.midHighHz", 2800.0, "2.80 kHz" },
        { "dyn.transientDriveDb", 0.5, "+0.5 dB" }, { "dyn.sustainDriveDb", 0.0, "0.0 dB" },
        { "tone.lowCutHz", 20.0, "OFF" },          { "tone.lowCutHz", 20.5, "OFF" },
        { "tone.lowCutHz", 21.0, "21 Hz" },        { "tone.highCutHz", 20000.0, "OFF" },
        { "tone.highCutHz", 19999.0, "OFF" },      { "tone.highCutHz", 10000.0, "10.0 kHz" },
        { "tone.highCutHz", 9999.0, "10.00 kHz" }, { "tone.highCutHz", 12000.0, "12.0 kHz" },
        { "out.ceilingDb", -0.1, "-0.1 dBFS" },    { "out.ceilingDb", -6.0, "-6.0 dBFS" },
        { "stereo.harmonicWidthPct", 200.0, "200%" }, { "tone.tiltDb", -12.0, "-12.0 dB" },
    };
    for (const auto& c : cases)
    {
        set (c.paramId, c.value);
        editor->syncUiFromParameters();
        EXPECT_EQ (label ("value:" + juce::String (c.paramId)).getText(), c.text) << c.paramId << " = " << c.value;
    }

    EXPECT_EQ (label ("mixLabel").getText(), "MIX 100%");
    // Only refreshDisplays is called after this change, so the label has to follow without
    // syncUiFromParameters. 37.4 rounds down to 37.
    set ("out.mixPct", 37.4);
    editor->refreshDisplays(); // the 30 Hz tick picks up host automation too
    EXPECT_EQ (label ("mixLabel").getText(), "MIX 37%");
    // Main page names may hold a line break, as their labels are 32 pixels high against 14 on the
    // advanced page.
    EXPECT_EQ (label ("name:global.evenHarmonics").getText(), "EVEN\n(2nd/4th)");
}

// A label is chosen by its row's parameter, never by its place in a table:
// moving one knob's parameter to its far end changes that knob's label and
// no other.
TEST_F (EditorFixture, EachValueLabelFollowsOnlyItsOwnParameter)
{
    juce::StringArray ids;
    for (const auto& row : Editor::kMainKnobMeta)
        ids.add (row.paramId);
    for (const auto& row : Editor::kAdvKnobMeta)
        ids.add (row.paramId);
    // The drive, de-harsh and mix knobs are left out because they have no "value:" label.
    ASSERT_EQ (ids.size(), 22);

    // Syncs first, then reads all labels in the order of ids, so two snapshots can be compared
    // index by index.
    const auto labels = [&]
    {
        editor->syncUiFromParameters();
        juce::StringArray texts;
        for (const auto& id : ids)
            texts.add (label ("value:" + id).getText());
        return texts;
    };
    for (int moved = 0; moved < ids.size(); ++moved)
    {
        auto& p = param (ids[moved].toRawUTF8());
        const float start = p.getValue();
        const auto before = labels();
        // Jumps to the end farther from the start value, at least half the range away. A knob
        // already resting at one end therefore still moves, and its text can change.
        p.setValueNotifyingHost (start < 0.5f ? 1.0f : 0.0f);
        const auto after = labels();
        for (int i = 0; i < ids.size(); ++i)
            if (i == moved)
                EXPECT_NE (after[i], before[i]) << ids[i] << " did not follow its own parameter";
            else
                EXPECT_EQ (after[i], before[i]) << ids[i] << " changed with " << ids[moved];
        // Puts the parameter back, so every pass differs from the start settings by one knob only.
        p.setValueNotifyingHost (start);
    }
}

// Covers each rule that dims a control: multiband off, a stereo mode without side drive, safety
// clip off, no oversampling, and a render choice equal to the live one.
TEST_F (EditorFixture, InactiveControlsAreDimmedButNamesAreNot)
{
    constexpr float dim = 0.42f;
    const auto alpha = [&] (const juce::String& id) { editor->syncUiFromParameters(); return control (id).getAlpha(); };
    const char* multiband[] { "mband.lowMidHz", "mband.midHighHz", "mband.lowDriveOffsetDb", "mband.midDriveOffsetDb", "mband.highDriveOffsetDb" };

    set ("mband.enabled", 0);
    for (const auto* id : multiband)
    {
        EXPECT_NEAR (alpha (id), dim, 1.0f / 255.0f) << id;
        EXPECT_NEAR (alpha ("value:" + juce::String (id)), dim, 1.0f / 255.0f) << id;
        EXPECT_NEAR (alpha ("name:" + juce::String (id)), 1.0f, 1.0f / 255.0f) << id;
        // Dimming changes the alpha alone; the control must remain enabled.
        EXPECT_TRUE (control (id).isEnabled()) << id << " stays usable";
    }
    set ("mband.enabled", 1);
    for (const auto* id : multiband)
        EXPECT_NEAR (alpha (id), 1.0f, 1.0f / 255.0f) << id;
    // No sync is needed here, because the last alpha call has already refreshed the editor. The
    // next change has no such call behind it and syncs explicitly.
    EXPECT_EQ (button ("mband.enabled").getButtonText(), "MULTIBAND ON");
    set ("mband.enabled", 0);
    editor->syncUiFromParameters();
    EXPECT_EQ (button ("mband.enabled").getButtonText(), "MULTIBAND OFF");

    for (int mode = 0; mode < 4; ++mode)
    {
        set ("stereo.mode", mode);
        // Mode 3 is the one stereo mode in which the side drive knob and its read-out are at full
        // strength.
        EXPECT_NEAR (alpha ("stereo.sideDriveOffsetDb"), mode == 3 ? 1.0f : dim, 1.0f / 255.0f) << mode;
        EXPECT_NEAR (alpha ("value:stereo.sideDriveOffsetDb"), mode == 3 ? 1.0f : dim, 1.0f / 255.0f) << mode;
    }

    set ("out.safetyClipOn", 0);
    EXPECT_NEAR (alpha ("out.ceilingDb"), dim, 1.0f / 255.0f);
    set ("out.safetyClipOn", 1);
    EXPECT_NEAR (alpha ("out.ceilingDb"), 1.0f, 1.0f / 255.0f);

    for (int os = 0; os < 5; ++os)
    {
        set ("qual.oversampling", os);
        // Index 0 dims both phase buttons; every other oversampling choice lights them.
        EXPECT_NEAR (alpha ("minPhase"), os == 0 ? dim : 1.0f, 1.0f / 255.0f) << os;
        EXPECT_NEAR (alpha ("linPhase"), os == 0 ? dim : 1.0f, 1.0f / 255.0f) << os;

        // Only the render setting that equals the live one is dimmed (SAME never is).
        for (int rq = 0; rq < 5; ++rq)
            EXPECT_NEAR (alpha ("renderQuality" + juce::String (rq)), rq > 0 && rq == os ? dim : 1.0f, 1.0f / 255.0f)
                << "live " << os << ", render " << rq;
    }
}

// Sorts controls into main page, advanced page and both, then checks the three groups after every
// switch. The help panel and the naming controls depend on other states and are in none of the
// groups.
TEST_F (EditorFixture, PagesShowTheirOwnControls)
{
    std::vector<juce::String> mainOnly { "global.driveDb" }, advancedOnly { "mband.enabled", "minPhase", "linPhase", "engine", "out.autoTrimMatch" };
    // The empty prefix gives the knob itself, the other two its name and value labels.
    for (const auto& meta : Editor::kMainKnobMeta)
        for (const auto& prefix : { "", "name:", "value:" })
            mainOnly.push_back (prefix + juce::String (meta.paramId));
    for (const auto& meta : Editor::kAdvKnobMeta)
        for (const auto& prefix : { "", "name:", "value:" })
            advancedOnly.push_back (prefix + juce::String (meta.paramId));
    for (int i = 0; i < 4; ++i)
        advancedOnly.push_back ("stereo" + juce::String (i));
    // For the voice and quality rows the first and last buttons stand in for the whole row.
    const std::vector<juce::String> always { "undo", "redo", "prevPreset", "preset", "nextPreset", "save", "ab", "copyAb",
                                             "out.deltaListen", "out.autoTrim", "out.bypass", "help", "voice0", "voice5",
                                             "oversampling0", "oversampling4", "renderQuality0", "renderQuality4", "advanced", "tone.deharshPct",
                                             "out.safetyClipOn", "out.truePeak", "mixLabel", "out.mixPct" };

    // Checks both directions: the controls of the open page are visible and those of the other
    // page are hidden.
    const auto expectPage = [&] (bool advanced)
    {
        for (const auto& id : mainOnly)
            EXPECT_EQ (control (id).isVisible(), ! advanced) << id;
        for (const auto& id : advancedOnly)
            EXPECT_EQ (control (id).isVisible(), advanced) << id;
        for (const auto& id : always)
            EXPECT_TRUE (control (id).isVisible()) << id;
        EXPECT_EQ (button ("advanced").getToggleState(), advanced);
    };

    expectPage (false);
    click ("advanced");
    expectPage (true);
    click ("advanced");
    expectPage (false);

    click ("advanced");
    // The advanced page is left open on purpose, so a main page in the new editor shows that the
    // choice is not carried over. The new editor is created before reset deletes the old one, and
    // references to the old controls are invalid afterwards.
    editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
    EXPECT_FALSE (editor->isAdvancedPageVisible()) << "the editor always opens on the main page";
    expectPage (false);
}

TEST_F (EditorFixture, InlineSaveNamesAndSavesThroughTheProcessor)
{
    const juce::StringArray presetControls { "prevPreset", "preset", "nextPreset", "save" };
    const juce::StringArray namingControls { "presetName", "presetOk", "presetCancel" };
    // The two groups share one strip of the header, so exactly one of them may be visible at a
    // time.
    const auto expectNaming = [&] (bool naming)
    {
        EXPECT_EQ (editor->isSavingPreset(), naming);
        for (const auto& id : presetControls)
            EXPECT_EQ (control (id).isVisible(), ! naming) << id;
        for (const auto& id : namingControls)
            EXPECT_EQ (control (id).isVisible(), naming) << id;
    };
    // This reference stays valid for the whole test, since the editor is not recreated here.
    auto& field = control<juce::TextEditor> ("presetName");

    expectNaming (false);
    click ("save");
    expectNaming (true);
    // From a factory preset the proposed name ends in "User"; from a user preset, further down, it
    // is the preset's own name.
    EXPECT_EQ (field.getText(), "Master Analog Glue User");

    // Enter saves the trimmed name and returns to browsing.
    field.setText ("  Bright Glue  ", false);
    // JUCE's text editor posts the return key as a message, so the commit happens later and pump
    // has to run before the result is checked. Escape below works the same way.
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    expectNaming (false);
    EXPECT_TRUE (processor->currentMeta().isUserPreset);
    EXPECT_EQ (processor->currentMeta().presetTitle, "Bright Glue");
    // The file is named after the trimmed title, without the spaces typed around it.
    EXPECT_TRUE (presets.folder.getChildFile ("Bright Glue.tesk").existsAsFile());

    // From a user preset the field proposes its own name; a blank name saves nothing.
    click ("save");
    EXPECT_EQ (field.getText(), "Bright Glue");
    field.setText ("   ", false);
    click ("presetOk");
    expectNaming (false);
    // Still the one preset saved above: the blank name closed the field without adding another.
    EXPECT_EQ (tesk::state::FactoryPresets::listUserPresets().size(), 1u);

    // Every way out that is not a commit saves nothing.
    click ("voice2"); // gives UNDO something to do
    // The order of the rows matters. UNDO comes before REDO and Ctrl+Z before Ctrl+Shift+Z, so
    // each pair cancels out and the circuit voice ends at 2 again.
    const std::vector<std::pair<const char*, std::function<void()>>> cancels {
        { "Escape", [&] { field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); pump(); } },
        { "X", [&] { click ("presetCancel"); } },
        { "UNDO", [&] { click ("undo"); } },
        { "REDO", [&] { click ("redo"); } },
        { "Ctrl+Z", [&] { EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))); } },
        { "Ctrl+Shift+Z", [&] { EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0))); } },
    };
    for (const auto& [what, cancel] : cancels)
    {
        // Each way out closes the name field, so it has to be opened anew for the next one.
        click ("save");
        field.setText ("Never Saved", false);
        cancel();
        expectNaming (false);
        EXPECT_FALSE (presets.folder.getChildFile ("Never Saved.tesk").exists()) << what;
    }
    EXPECT_EQ (value ("global.circuitVoice"), 2) << "undo then redo: back where it was";
}

TEST_F (EditorFixture, ShortcutsUndoAndRedo)
{
    click ("voice4");
    // Returning true tells JUCE that the key was used. commandModifier is Ctrl on Windows and
    // Linux and Cmd on macOS.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (value ("global.circuitVoice"), 0);
    // The key code is a capital Z here and a small z in the preset test, so redo has to accept
    // both.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('Z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (value ("global.circuitVoice"), 4);
    // An unused key must return false so that JUCE can offer it to other components. A plain z and
    // Ctrl+Y both count as unused, and neither may change the voice.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::noModifiers, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (value ("global.circuitVoice"), 4);
}

TEST_F (EditorFixture, RefreshHoldsPeaksAndTracksTheInputLevel)
{
    // 480 samples at 48 kHz are 10 ms, exactly ten cycles of the 1 kHz tone. Each cycle has 48
    // samples, so sample 12 falls on the crest and the block's peak is the full amplitude.
    processor->setPlayConfigDetails (2, 2, 48000.0, 480);
    processor->prepareToPlay (48000.0, 480);
    set ("out.inputGainDb", 6.0);

    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;
    // Refills the block on every call, because processBlock writes its output into the same
    // buffer.
    const auto playTone = [&] (float amplitude)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 480; ++i)
                block.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0));
        processor->processBlock (block, midi);
    };

    playTone (0.5f);
    editor->refreshDisplays();
    // 20 log10 (0.5) is -6.02. The 6 dB of input gain must not show in it, so this peak is taken
    // ahead of the gain.
    EXPECT_NEAR (editor->getPeakHolds()[0], -6.02f, 0.1f) << "input peak of a -6 dBFS tone";
    // 6 dB is a factor of 10^(6/20) = 1.995, which puts the level near 0.998.
    EXPECT_NEAR (editor->getTransferInputLevel(), 0.5f * 1.995f, 0.01f) << "after the 6 dB input gain";

    // Silence: the holds fall 1.5 dB per tick, the transfer level by 0.84 per tick.
    const float hold = editor->getPeakHolds()[0];
    // The falls are measured from the values just read, not from the nominal ones, so the
    // tolerances can be tight. After four ticks the hold is 6 dB lower, about -12.02, and the
    // level is down to 0.84^4 = 0.498 of its start.
    const float level = editor->getTransferInputLevel();
    for (int tick = 1; tick <= 4; ++tick)
    {
        // A silent block goes through before each refresh, so no new peak lifts the meters and
        // just the fall remains.
        playTone (0.0f);
        editor->refreshDisplays();
        EXPECT_NEAR (editor->getPeakHolds()[0], hold - 1.5f * (float) tick, 1e-3f);
        EXPECT_NEAR (editor->getTransferInputLevel(), level * std::pow (0.84f, (float) tick), 1e-4f);
    }
    processor->releaseResources();
}

// REDO with nothing to redo is drawn dimmed, face and text, so a user sees it
// is off: in the window's own pixels, its text and its face stand out from the
// header behind them at about 0.42 of the lit button's contrast.
TEST_F (EditorFixture, DisabledButtonsLookDimmed)
{
    // Bounds relative to the editor, because the snapshot is taken of the editor and has to
    // include the header beside the button.
    const auto bounds = button ("redo").getBoundsInParent();
    // Both fields are brightness differences from the header, so they measure contrast and not
    // absolute colour.
    struct Look { float text, face; };
    const auto look = [&]
    {
        // Two extra pixels on each side put header at x = 0 and the button's edge at x = 2. At
        // scale 1 an image pixel is an editor pixel.
        const auto image = editor->createComponentSnapshot (bounds.expanded (2, 0), false, 1.0f);
        const float header = image.getPixelAt (0, image.getHeight() / 2).getBrightness(); // just left of the button
        // x = 6 is four pixels inside the button, near its edge, where the face is sampled. The
        // absolute value lets the face be darker or lighter than the header.
        Look l { 0.0f, std::abs (image.getPixelAt (6, image.getHeight() / 2).getBrightness() - header) };
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 2; x < image.getWidth() - 2; ++x)
                l.text = std::max (l.text, image.getPixelAt (x, y).getBrightness() - header);
        // By now text holds the brightest pixel of the button above the header, which takes the
        // text to be lighter than its surroundings. The two margin columns on each side were
        // skipped.
        return l;
    };

    // A change and its undo leave one step to redo, which lights REDO. The click further down uses
    // it up, so the same button is compared with itself at the same place.
    click ("voice1");
    click ("undo");
    ASSERT_TRUE (button ("redo").isEnabled());
    const auto enabled = look();
    click ("redo");
    ASSERT_FALSE (button ("redo").isEnabled()) << "nothing left to redo";
    const auto disabled = look();

    // The limits of 0.25 and 0.6 bracket the expected 0.42 with some room for how the text is
    // drawn. The face has an upper limit only.
    EXPECT_LT (disabled.text, 0.6f * enabled.text) << "text dimmed";
    EXPECT_GT (disabled.text, 0.25f * enabled.text) << "but still readable";
    EXPECT_LT (disabled.face, 0.6f * enabled.face) << "face dimmed";
}
