/*
 * Drives a real plug-in processor through program changes, user preset files, undo and redo, the
 * A/B slots and session restore, then reads the outcome back through its public calls. Settings go
 * in through the host-facing parameters and come out through a captured snapshot, so a check
 * covers the path between the two as well. Refused actions are bracketed by a fingerprint taken
 * before and compared after. Undo counts and slot contents build up inside a test, so the order of
 * its blocks matters. The last test runs the same actions while a second thread processes audio.
 */
#include "TemporaryPresetFolder.h"
#include "UndoSteps.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "state/StateCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using tesk::plugin::ZavodEruzezadadAudioProcessor;
using namespace tesk::state;

namespace
{
// The processor is built in SetUp, after the presets member, and released in TearDown, before that
// member goes, so the temporary folder outlives the processor that uses it.
class PresetActions : public ::testing::Test
{
protected:
    void SetUp() override { p = std::make_unique<ZavodEruzezadadAudioProcessor>(); }
    void TearDown() override { p.reset(); }

    // The id must name an existing parameter, because the pointer from the lookup is dereferenced
    // directly.
    juce::RangedAudioParameter& param (const char* id) { return *p->getParameterTree().getParameter (id); }
    // Reads from a fresh snapshot and not from the parameter, so choices come back as their index
    // and switches as 0 or 1.
    double value (const char* id) { return ParameterRegistry::findField (id)->get (p->captureCurrentSnapshot()); }

    // Takes a plain value and converts it to the 0 to 1 range that the host call expects. No
    // gesture surrounds it, so the change makes no undo step of its own; several tests use this to
    // prepare settings without touching the history.
    void set (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // A knob turn as the editor sends it: start, values, end.
    void turn (const char* id, float v)
    {
        // The value has to change between the two gesture calls, since a step is recorded from the
        // difference between the state at the start and the state at the end.
        param (id).beginChangeGesture();
        set (id, v);
        param (id).endChangeGesture();
    }

    int undoSteps() { return tesk::test::undoSteps (*p); }

    // Everything a restore or a refused action must leave alone.
    struct Fingerprint
    {
        ParameterSnapshot snapshot;
        tesk::plugin::PresetMeta meta;
        // 0 is slot A and 1 is slot B.
        int activeSlot;
        // These tell whether a step exists, not how many there are.
        bool canUndo, canRedo;
    };

    // The values follow the member order of the struct, so a new member needs its value at the
    // same position here.
    Fingerprint fingerprint() { return { p->captureCurrentSnapshot(), p->currentMeta(), p->getActiveSlot(), p->canUndo(), p->canRedo() }; }

    // Uses EXPECT throughout, so one run reports all the differences of a case, with its label
    // beside them.
    void expectUnchanged (const Fingerprint& before, const char* what)
    {
        const auto now = fingerprint();
        EXPECT_TRUE (ParameterRegistry::sameSettings (now.snapshot, before.snapshot, true, 0.0)) << what;
        EXPECT_EQ (now.meta.presetTitle, before.meta.presetTitle) << what;
        EXPECT_EQ (now.meta.presetIndex, before.meta.presetIndex) << what;
        EXPECT_EQ (now.meta.isUserPreset, before.meta.isUserPreset) << what;
        EXPECT_EQ (now.activeSlot, before.activeSlot) << what;
        EXPECT_EQ (now.canUndo, before.canUndo) << what;
        EXPECT_EQ (now.canRedo, before.canRedo) << what;
    }

    tesk::test::TemporaryPresetFolder presets;
    // Initialised from presets, so it has to stay declared below it.
    const juce::File& folder = presets.folder;
    std::unique_ptr<ZavodEruzezadadAudioProcessor> p;
};
} // namespace

// Valid programs run from 0 to 47; 48 is the first index past the end and gives an empty name. The
// two values checked after the title show that the preset's settings were applied at construction
// as well as its name, and that this left no undo step.
TEST_F (PresetActions, StartsOnTheFirstFactoryPreset)
{
    EXPECT_EQ (p->getNumPrograms(), 48);
    EXPECT_EQ (p->getProgramName (0), "Master Analog Glue");
    EXPECT_EQ (p->getProgramName (47), "Heavy Digital Edge");
    EXPECT_EQ (p->getProgramName (48), "");
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_EQ (p->currentMeta().presetTitle, "Master Analog Glue");
    EXPECT_NEAR (value ("global.biasAsymmetry"), 4.0, 1e-4);
    // An index into the oversampling choices, not a factor.
    EXPECT_EQ (value ("qual.oversampling"), 2.0);
    EXPECT_FALSE (p->canUndo());
}

// Loading a factory preset treats the settings in three ways: quality settings stay, monitoring
// switches go off, and the sound model returns to wide range. The test first moves all of them
// away from where it expects them to land, or to values a careless load would overwrite.
TEST_F (PresetActions, FactoryPresetKeepsQualityAndTurnsMonitoringOff)
{
    set ("qual.oversampling", 4.0f);
    set ("qual.phaseMode", 0.0f);
    set ("out.bypass", 1.0f);
    set ("out.deltaListen", 1.0f);
    // This switch is an undo step of its own and lies below the one made by the program change.
    // The single undo further down must therefore land on legacy, not on wide range.
    p->setSoundModel (SoundModel::legacy);

    p->setCurrentProgram (40);
    EXPECT_EQ (p->getCurrentProgram(), 40);
    EXPECT_EQ (p->currentMeta().presetTitle, "Tape Crunch");
    EXPECT_EQ (value ("qual.oversampling"), 4.0);
    EXPECT_EQ (value ("qual.phaseMode"), 0.0);
    EXPECT_EQ (value ("out.bypass"), 0.0);
    EXPECT_EQ (value ("out.deltaListen"), 0.0);
    EXPECT_EQ (p->getSoundModel(), SoundModel::wideRange);
    // A small tolerance is needed because the value passes through single-precision floats and the
    // 0 to 1 range.
    EXPECT_NEAR (value ("global.driveDb"), 22.0, 1e-4);

    // Undo brings back the settings, the model and the title.
    ASSERT_TRUE (p->undo());
    EXPECT_EQ (p->getSoundModel(), SoundModel::legacy);
    EXPECT_EQ (p->currentMeta().presetTitle, "Master Analog Glue");
    // 2.4 dB is the drive of the starting preset, which nothing changed before the load.
    EXPECT_NEAR (value ("global.driveDb"), 2.4, 1e-4);
    EXPECT_EQ (value ("qual.oversampling"), 4.0);
    EXPECT_EQ (value ("out.bypass"), 0.0) << "monitoring is never undone";
}

TEST_F (PresetActions, ProgramChangesRecordOnlyRealChanges)
{
    // -1 and 48 lie just outside the two ends of 0 to 47; both are ignored and leave no step.
    p->setCurrentProgram (-1);
    p->setCurrentProgram (48);
    EXPECT_FALSE (p->canUndo());
    p->setCurrentProgram (0);
    EXPECT_FALSE (p->canUndo()) << "the current preset again, unchanged";

    turn ("global.driveDb", 9.0f);
    ASSERT_EQ (undoSteps(), 1);
    // Drive stands at 9 dB here, so going back to preset 0 changes the settings although the
    // program index stays the same.
    p->setCurrentProgram (0);
    EXPECT_EQ (undoSteps(), 2) << "reloading after a knob change is a step";
}

// Unlike a factory preset, a user preset carries its quality settings and its sound model and puts
// both back when loaded.
TEST_F (PresetActions, UserPresetRestoresItsQualityAndModel)
{
    set ("qual.oversampling", 1.0f);
    set ("qual.phaseMode", 0.0f);
    set ("global.driveDb", 13.0f);
    p->setSoundModel (SoundModel::legacy);
    // The title is trimmed before use. A title of nothing but spaces is empty after that, so the
    // save further down is refused.
    ASSERT_TRUE (p->saveUserPreset ("  Two X Legacy  "));
    EXPECT_EQ (p->currentMeta().presetTitle, "Two X Legacy");
    EXPECT_TRUE (p->currentMeta().isUserPreset);
    EXPECT_FALSE (p->saveUserPreset ("   "));

    // The program change sets the model to wide range and the next line moves oversampling to 3,
    // so finding legacy and 1 after the load shows they came from the file and were not left over.
    p->setCurrentProgram (5);
    set ("qual.oversampling", 3.0f);
    ASSERT_TRUE (p->loadUserPreset (FactoryPresets::userPresetFile ("Two X Legacy")));
    EXPECT_EQ (value ("qual.oversampling"), 1.0);
    EXPECT_EQ (value ("qual.phaseMode"), 0.0);
    EXPECT_NEAR (value ("global.driveDb"), 13.0, 1e-4);
    EXPECT_EQ (p->getSoundModel(), SoundModel::legacy);
    EXPECT_EQ (p->getCurrentProgram(), 5) << "the factory index stays";
    EXPECT_EQ (p->currentMeta().presetTitle, "Two X Legacy");

    const auto before = fingerprint();
    const auto outside = folder.getSiblingFile ("outside.tesk");
    // The content is the codec's own output for a default state, so that the refusal comes from
    // the file's place beside the preset folder and not from what it holds.
    outside.replaceWithText (StateCodec::encodeXmlText ({}, {}));
    EXPECT_FALSE (p->loadUserPreset (outside));
    EXPECT_FALSE (p->loadUserPreset (folder.getChildFile ("missing.tesk")));
    expectUnchanged (before, "refused user preset");
    // This file lies beside the temporary folder, not in it, so the test removes it itself.
    outside.deleteFile();
}

// Factory and user presets form one ring: positions 0 to 47 are the factory table, and user
// presets follow from 48. A step adds its delta to the current position and wraps at both ends.
TEST_F (PresetActions, StepsThroughFactoryThenUserPresetsBothWays)
{
    struct Step { int delta; juce::String title; };
    const auto walk = [this] (std::initializer_list<Step> steps)
    {
        for (const auto& s : steps)
        {
            p->stepPreset (s.delta);
            EXPECT_EQ (p->currentMeta().presetTitle, s.title) << "step " << s.delta;
        }
    };

    // Without user presets the ring has 48 places, so -1 from 0 arrives at 47.
    walk ({ { -1, "Heavy Digital Edge" }, { 1, "Master Analog Glue" } }); // no user presets

    ASSERT_TRUE (p->saveUserPreset ("beta"));
    ASSERT_TRUE (p->saveUserPreset ("Alpha"));
    // Saving makes the new preset the current one, so the walk has to be put back on the last
    // factory preset first.
    p->setCurrentProgram (47);
    // The ring now has 50 places, with Alpha at 48 and beta at 49, ordered by name and not by time
    // of saving. From 0, -1 gives 49; -2 then gives 47; 3 more makes 50, which wraps to 0. A step
    // of 50 is a full turn, and -51 ends at 49 again.
    walk ({ { 1, "Alpha" }, { 1, "beta" }, { 1, "Master Analog Glue" }, { -1, "beta" }, { -2, "Heavy Digital Edge" },
            { 3, "Master Analog Glue" }, { 50, "Master Analog Glue" }, { -51, "beta" } });

    // The current user preset file is gone: start from the first user position.
    p->setCurrentProgram (47);
    p->stepPreset (2);
    ASSERT_EQ (p->currentMeta().presetTitle, "beta");
    FactoryPresets::userPresetFile ("beta").deleteFile();
    // Only Alpha is left, at 48, in a ring of 49. The missing beta counts as position 48, so one
    // step makes 49 and wraps to 0.
    walk ({ { 1, "Master Analog Glue" } });
    ASSERT_TRUE (p->loadUserPreset (FactoryPresets::userPresetFile ("Alpha")));
    // The renamed file still fills position 48, but the current preset's own file can no longer be
    // found in the list, so the same rule applies.
    FactoryPresets::userPresetFile ("Alpha").moveFileTo (folder.getChildFile ("Renamed.tesk"));
    walk ({ { 1, "Master Analog Glue" } });
}

TEST_F (PresetActions, GesturesBecomeUndoSteps)
{
    turn ("global.driveDb", 9.0f);
    EXPECT_EQ (undoSteps(), 1);

    // A drag that comes back to where it started records nothing.
    param ("tone.tiltDb").beginChangeGesture();
    // Tilt starts at 0, so the second value ends the drag where it began.
    set ("tone.tiltDb", 5.0f);
    set ("tone.tiltDb", 0.0f);
    param ("tone.tiltDb").endChangeGesture();
    EXPECT_EQ (undoSteps(), 1);

    // Two overlapping gestures (a plot node) are one step, holding the state before the first.
    param ("tone.lowCutHz").beginChangeGesture();
    param ("tone.highCutHz").beginChangeGesture();
    set ("tone.lowCutHz", 100.0f);
    set ("tone.highCutHz", 9000.0f);
    // One gesture is still open after this call, so the step is recorded at the next one, when the
    // last gesture closes.
    param ("tone.lowCutHz").endChangeGesture();
    param ("tone.highCutHz").endChangeGesture();
    EXPECT_EQ (undoSteps(), 2);
    ASSERT_TRUE (p->undo());
    EXPECT_NEAR (value ("tone.lowCutHz"), 20.0, 1e-3);
    // The tolerance is wider here because float rounding grows with the size of the value.
    EXPECT_NEAR (value ("tone.highCutHz"), 20000.0, 0.1);
    // Puts the step back, so that the count stands at two for the checks that follow.
    ASSERT_TRUE (p->redo());

    // An end without a start, monitoring switches and automation record nothing.
    param ("global.oddHarmonics").endChangeGesture();
    turn ("out.bypass", 1.0f);
    turn ("out.deltaListen", 1.0f);
    // A value without a gesture around it, which is how automation arrives.
    set ("global.evenHarmonics", 40.0f);
    EXPECT_EQ (undoSteps(), 2);
    // Uses the same parameter as the stray end above, so that end must not have upset the count of
    // open gestures.
    turn ("global.oddHarmonics", 30.0f);
    EXPECT_EQ (undoSteps(), 3);

    // Undo and redo leave the monitoring switches alone.
    ASSERT_TRUE (p->undo());
    EXPECT_EQ (value ("out.bypass"), 1.0);
    EXPECT_EQ (value ("out.deltaListen"), 1.0);

    // A new step after an undo empties the redo history.
    EXPECT_TRUE (p->canRedo());
    // The undo above left a step to redo, and this new change has to drop it.
    turn ("global.driveDb", 3.0f);
    EXPECT_FALSE (p->canRedo());
}

// Every setting a user can turn is one undo step, undone to its old value and
// redone to its new one; only the monitoring switches are never undone.
TEST_F (PresetActions, EveryParameterIsUndoneAndRedone)
{
    // Each pass ends with a redo, so the steps pile up and the last count equals the number of
    // settings visited. The 35 of them stay below the 100 that the history keeps.
    int steps = 0;
    for (const auto& d : ParameterRegistry::definitions())
    {
        const juce::String id (d.field.id);
        if (id == "out.bypass" || id == "out.deltaListen")
            continue;
        // A numeric setting goes to its minimum, or to a third of its range if it already stands
        // there: with a range of 0 to 36, a value of 2.4 moves to 0 and a value of 0 moves to 12.
        // A choice goes to index 0, or to 1 if it is at 0.
        const double before = value (d.field.id);
        // Somewhere else in the range: the other end for a switch, a third of the way otherwise.
        const double other = d.field.kind == SnapshotFieldKind::toggle ? 1.0 - before
                           : d.field.kind == SnapshotFieldKind::choice ? (before >= 1.0 ? 0.0 : 1.0)
                                                                        : (std::abs (before - d.field.minValue) > 1e-6 ? d.field.minValue
                                                                                                                       : d.field.minValue + (d.field.maxValue - d.field.minValue) / 3.0);
        turn (d.field.id, (float) other);
        // Read back and not taken from the requested number, because a parameter may round it; the
        // redo is measured against what was really held.
        const double after = value (d.field.id);
        // Stops the test if nothing moved. Without a change there would be no step, and the undo
        // below would take back the previous setting instead.
        ASSERT_GT (std::abs (after - before), 1e-6) << id;
        EXPECT_EQ (undoSteps(), ++steps) << id << " makes one step";
        ASSERT_TRUE (p->undo()) << id;
        // The tolerance is relative for large values and absolute for small ones: 0.02 at 20000,
        // but 1e-6 at 0.5.
        EXPECT_NEAR (value (d.field.id), before, 1e-6 * std::max (1.0, std::abs (before))) << id << " undone";
        ASSERT_TRUE (p->redo()) << id;
        EXPECT_NEAR (value (d.field.id), after, 1e-6 * std::max (1.0, std::abs (after))) << id << " redone";
    }
    // This number has to follow when an undoable parameter is added or removed.
    EXPECT_EQ (steps, 35);
}

TEST_F (PresetActions, HistoryKeepsTheLatestHundredSteps)
{
    // The values run from 0.3 to 30.3 and each differs from the one before, so each turn makes a
    // step. With 101 steps the oldest, from 2.4 to 0.3, is dropped, and undoing the other 100 ends
    // at 0.3 and not at 2.4.
    for (int i = 1; i <= 101; ++i)
        turn ("global.driveDb", (float) (i * 0.3));
    int undone = 0;
    while (p->undo())
        ++undone;
    EXPECT_EQ (undone, 100);
    EXPECT_NEAR (value ("global.driveDb"), 0.3, 1e-4) << "the first change is out of reach";
    EXPECT_FALSE (p->undo());
}

TEST_F (PresetActions, SoundModelSwitchesAreUndoable)
{
    const auto before = p->captureCurrentSnapshot();
    p->setSoundModel (SoundModel::legacy);
    p->setSoundModel (SoundModel::legacy); // no change, no step
    p->setSoundModel (SoundModel::wideRange);
    p->setSoundModel (SoundModel::legacy);
    // The steps are wide range to legacy, back to wide range, and to legacy again. Two undos
    // therefore end on legacy, and the third on wide range.
    EXPECT_EQ (undoSteps(), 3);
    ASSERT_TRUE (p->undo());
    ASSERT_TRUE (p->undo());
    EXPECT_EQ (p->getSoundModel(), SoundModel::legacy);
    ASSERT_TRUE (p->undo());
    EXPECT_EQ (p->getSoundModel(), SoundModel::wideRange);
    EXPECT_TRUE (ParameterRegistry::sameSettings (p->captureCurrentSnapshot(), before, true, 0.0));
}

TEST_F (PresetActions, SlotsKeepTheirOwnSettingsAndHistories)
{
    turn ("global.driveDb", 5.0f);
    p->toggleAB();
    EXPECT_EQ (p->getActiveSlot(), 1);
    EXPECT_NEAR (value ("global.driveDb"), 2.4, 1e-4) << "B still holds the start";
    EXPECT_FALSE (p->canUndo()) << "A's step is not B's";

    // Slot B is active now, so this turn and the program change below it are B's two steps, while
    // A keeps its one.
    turn ("global.driveDb", 7.0f);
    p->setCurrentProgram (3);
    EXPECT_EQ (undoSteps(), 2);
    p->toggleAB();
    EXPECT_NEAR (value ("global.driveDb"), 5.0, 1e-4);
    EXPECT_EQ (p->currentMeta().presetTitle, "Master Analog Glue");
    EXPECT_EQ (undoSteps(), 1);
    p->toggleAB();
    EXPECT_EQ (p->currentMeta().presetTitle, "Wide M/S Mastering Air");
    EXPECT_EQ (undoSteps(), 2);

    // B > A: A's previous state becomes an undo step of A.
    p->copyActiveSlotToOther();
    p->copyActiveSlotToOther(); // A already equals B: nothing more
    p->toggleAB();
    EXPECT_EQ (p->currentMeta().presetTitle, "Wide M/S Mastering Air");
    // The earlier knob turn plus one step for the copy; the second copy changed nothing and added
    // none.
    EXPECT_EQ (undoSteps(), 2);
    ASSERT_TRUE (p->undo());
    EXPECT_NEAR (value ("global.driveDb"), 5.0, 1e-4);
    EXPECT_EQ (p->currentMeta().presetTitle, "Master Analog Glue");
}

TEST_F (PresetActions, SessionRestoreBringsBackEverythingButDelta)
{
    set ("qual.oversampling", 3.0f);
    set ("qual.phaseMode", 0.0f);
    set ("out.deltaListen", 1.0f);
    set ("out.bypass", 1.0f);
    set ("global.driveDb", 17.0f);
    p->setSoundModel (SoundModel::legacy);
    ASSERT_TRUE (p->saveUserPreset ("Session Mine"));
    juce::MemoryBlock block;
    p->getStateInformation (block);

    // Starts from defaults, so the values checked below have to come from the block.
    ZavodEruzezadadAudioProcessor fresh;
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    const auto s = fresh.captureCurrentSnapshot();
    EXPECT_EQ (s.oversamplingIndex, 3);
    EXPECT_EQ (s.phaseMode, 0);
    EXPECT_EQ (s.soundModel, SoundModel::legacy);
    EXPECT_TRUE (s.bypass);
    EXPECT_FALSE (s.deltaListen);
    EXPECT_NEAR (s.driveDb, 17.0, 1e-4);
    EXPECT_EQ (fresh.currentMeta().presetTitle, "Session Mine");
    EXPECT_TRUE (fresh.currentMeta().isUserPreset);
    EXPECT_EQ (fresh.currentMeta().presetFile, FactoryPresets::userPresetFile ("Session Mine"));

    // Restoring twice is restoring once.
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (ParameterRegistry::sameSettings (fresh.captureCurrentSnapshot(), s, true, 0.0));

    // The file was deleted since: title and flag come back, the file does not.
    FactoryPresets::userPresetFile ("Session Mine").deleteFile();
    // A new processor is used because the one above already holds the file in its metadata.
    ZavodEruzezadadAudioProcessor later;
    later.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (later.currentMeta().isUserPreset);
    EXPECT_EQ (later.currentMeta().presetTitle, "Session Mine");
    EXPECT_EQ (later.currentMeta().presetFile, juce::File());
}

TEST_F (PresetActions, RestoreStartsAFreshCompareAndUndoContext)
{
    turn ("global.driveDb", 5.0f);
    p->toggleAB();
    // Slot A holds 5 dB and B holds 8 dB when the state is saved, with B active. The restore makes
    // A active and puts B's 8 dB in both slots.
    turn ("global.driveDb", 8.0f);
    param ("tone.tiltDb").beginChangeGesture(); // left open across the restore
    juce::MemoryBlock block;
    p->getStateInformation (block);

    p->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p->getActiveSlot(), 0);
    EXPECT_FALSE (p->canUndo());
    EXPECT_FALSE (p->canRedo());
    p->toggleAB();
    EXPECT_FALSE (p->canUndo());
    EXPECT_NEAR (value ("global.driveDb"), 8.0, 1e-4) << "both slots hold the restored settings";

    // The forgotten gesture's end records nothing; a new one works normally.
    param ("tone.tiltDb").endChangeGesture();
    EXPECT_FALSE (p->canUndo());
    // Opens and closes its own gesture right after the stray end, so it records a step only if the
    // count of open gestures is back at zero.
    turn ("tone.tiltDb", 2.0f);
    EXPECT_TRUE (p->canUndo());
}

TEST_F (PresetActions, RestoreMetadataRules)
{
    // An index beyond the table is clamped, so 99 becomes 47. An empty title is replaced by the
    // factory name at the resulting index, while a given title wins over that name.
    struct Case { int index; juce::String title; int expectedIndex; juce::String expectedTitle; };
    for (const auto& c : { Case { 99, "", 47, "Heavy Digital Edge" }, Case { 5, "", 5, "Pentode Snare Snap & Sustain" },
                           Case { 2, "My Title", 2, "My Title" } })
    {
        juce::MemoryBlock block;
        StateCodec::encodeBinary ({}, { c.index, c.title, false }, block);
        p->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (p->getCurrentProgram(), c.expectedIndex);
        EXPECT_EQ (p->currentMeta().presetTitle, c.expectedTitle);
    }
}

TEST_F (PresetActions, DamagedBlocksChangeNothingAtAll)
{
    // Leaves A with a step to undo and B with one to redo but none to undo, so a block that
    // cleared or added history in the active slot would show in the fingerprint.
    turn ("global.driveDb", 5.0f);
    p->toggleAB();
    turn ("global.driveDb", 6.0f);
    ASSERT_TRUE (p->undo());
    const auto before = fingerprint();

    juce::MemoryBlock good;
    p->getStateInformation (good);
    // "VC2!", the text's length in bytes, the text.
    const auto block = [] (const juce::String& text)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        // The integer is written low byte first, so 0x21324356 becomes the bytes 56 43 32 21,
        // which read V, C, 2 and !.
        out.writeInt (0x21324356);
        // The length counts bytes and not characters, which differ as soon as the text leaves
        // ASCII.
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        return b;
    };
    // Depends on the exact text that the encoder writes. If the schema number moves on, this
    // replacement has to follow, or it matches nothing and the block stays decodable.
    const auto future = block (StateCodec::encodeXmlText ({}, {}).replace ("schemaVersion=\"2\"", "schemaVersion=\"3\""));
    const auto nested = block ("<ZavodEruzezadadState>" + juce::String::repeatedString ("<a>", 30000)); // 90 KB

    struct Case { const char* what; const void* data; int size; };
    // Eight bytes are just the marker and the length, with no text after them. The 24 of the
    // garbage case is the length of its string without the terminating zero.
    const Case cases[] { { "empty", good.getData(), 0 }, { "null", nullptr, 10 }, { "short", good.getData(), 8 },
                         { "truncated", good.getData(), (int) good.getSize() / 2 }, { "future", future.getData(), (int) future.getSize() },
                         { "garbage", "not a state block at all", 24 },
                         { "30,000 nested elements", nested.getData(), (int) nested.getSize() } };
    for (const auto& c : cases)
    {
        p->setStateInformation (c.data, c.size);
        expectUnchanged (before, c.what);
    }
    // The fingerprint sees the active slot, which is B, so A has to be checked by switching to it.
    p->toggleAB();
    EXPECT_NEAR (value ("global.driveDb"), 5.0, 1e-4) << "slot A untouched";
}

// The same 30,000 levels as a preset file: listed, refused when opened, nothing changed.
TEST_F (PresetActions, DeeplyNestedPresetFileIsRefused)
{
    const auto file = FactoryPresets::userPresetsDirectory().getChildFile ("Nested.tesk");
    ASSERT_TRUE (file.replaceWithText ("<ZavodEruzezadadState>" + juce::String::repeatedString ("<a>", 30000)));
    // Listing does not leave out a file that cannot be decoded; the refusal comes when it is read.
    ASSERT_EQ (FactoryPresets::listUserPresets().size(), 1u);
    EXPECT_EQ (FactoryPresets::readUserPreset (file).status, DecodeStatus::Malformed);

    const auto before = fingerprint();
    EXPECT_FALSE (p->loadUserPreset (file));
    expectUnchanged (before, "nested preset");
}

// A title of 128 characters may take up to 512 bytes of UTF-8; its file name
// is shortened to fit the file system's 255 bytes with the save's suffixes,
// the title itself is kept whole, and titles alike up to the cut keep files of
// their own.
TEST_F (PresetActions, LongWideTitlesSaveLoadAndStayApart)
{
    // These characters take two and three bytes in UTF-8. The four titles below come to 256, 270,
    // 268 and 255 bytes, so each is too long for a file name once the extension and the save
    // suffix are added.
    const juce::String e (juce::CharPointer_UTF8 ("\xc3\xa9")), yin (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"));
    const juce::String titles[] { juce::String::repeatedString (e, 128), juce::String::repeatedString (yin, 90),
                                  juce::String::repeatedString (yin, 89) + "A", juce::String::repeatedString (e, 127) + "B" };
    juce::StringArray fileNames;
    for (const auto& title : titles)
    {
        // Gives each title its own drive, 3 dB plus its position, so a load can be traced to the
        // file it read.
        set ("global.driveDb", 3.0f + (float) fileNames.size());
        ASSERT_TRUE (p->saveUserPreset (title)) << title.getNumBytesAsUTF8() << " bytes";
        EXPECT_EQ (p->currentMeta().presetTitle, title);
        const auto file = FactoryPresets::userPresetFile (title);
        ASSERT_TRUE (file.existsAsFile());
        // The save suffix takes 7 bytes, which leaves at most 248 for the name with its extension.
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8() + std::strlen (".saving"), 255u);
        // Two titles shortened to the same name would be added once, and the count below would
        // fall short of four.
        fileNames.addIfNotAlreadyThere (file.getFileName());
    }
    EXPECT_EQ (fileNames.size(), 4) << "one file each";
    EXPECT_EQ (FactoryPresets::listUserPresets().size(), 4u);

    // Saved again: the same file, overwritten.
    set ("global.driveDb", 20.0f);
    ASSERT_TRUE (p->saveUserPreset (titles[0]));
    EXPECT_EQ (FactoryPresets::listUserPresets().size(), 4u);

    // Title 1 still holds the 4 dB from the loop above, and title 0 the 20 dB of its second save.
    // Title 0 is loaded last so that it is the current preset when the session is saved.
    for (int i : { 1, 0 })
    {
        // 0 dB is in neither file, so a load that did nothing would be noticed.
        set ("global.driveDb", 0.0f);
        ASSERT_TRUE (p->loadUserPreset (FactoryPresets::userPresetFile (titles[i])));
        EXPECT_EQ (p->currentMeta().presetTitle, titles[i]) << "the whole title, not the file name";
        EXPECT_NEAR (value ("global.driveDb"), i == 0 ? 20.0 : 4.0, 1e-4);
    }

    // A session remembers the title and finds its file again.
    juce::MemoryBlock session;
    p->getStateInformation (session);
    ZavodEruzezadadAudioProcessor restored;
    restored.setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_EQ (restored.currentMeta().presetTitle, titles[0]);
    EXPECT_EQ (restored.currentMeta().presetFile, FactoryPresets::userPresetFile (titles[0]));
}

TEST_F (PresetActions, AudioThreadSeesOnlyWholeSettingsWhilePresetsChange)
{
    // The settings every action below can produce: factory presets 0-3 as loaded.
    std::vector<ParameterSnapshot> complete;
    for (int i = 0; i < 4; ++i)
    {
        p->setCurrentProgram (i);
        // Filled before the audio thread starts and not changed afterwards, so that thread can
        // read it without a lock.
        complete.push_back (p->captureCurrentSnapshot());
    }
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    p->prepareToPlay (48000.0, 64);

    std::atomic<bool> stop { false };
    // The audio thread counts and the main thread reads, so both counters are atomic, as is the
    // stop flag.
    std::atomic<int> blocks { 0 }, mixed { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
            ++blocks;
            // Read on the audio thread right after its own block, so that this block's settings
            // are the ones compared.
            const auto& seen = p->getEngine().parameterTargets();
            // Settings put together from two presets, such as the drive of one with the tone of
            // another, would equal none of the stored snapshots.
            if (std::none_of (complete.begin(), complete.end(), [&] (const auto& s) { return ParameterRegistry::sameSettings (seen, s, true, 0.0); }))
                ++mixed;
        }
    });

    // Until both sides have done plenty: 150 rounds of actions, 1000 blocks.
    for (int round = 0; round < 150 || blocks.load() < 1000; ++round)
    {
        p->setCurrentProgram (round % 4);
        p->undo();
        p->redo();
        p->toggleAB();
        // Two programs on from the first call, so the presets loaded in the two slots differ:
        // round 1 uses 1 and 3. The toggles then really switch settings.
        p->setCurrentProgram ((round + 2) % 4);
        p->toggleAB();
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        p->stepPreset (round % 2 == 0 ? 1 : -1);
        if (p->getCurrentProgram() > 3)
            p->setCurrentProgram (1);
    }
    // Must come before the join, or the audio loop would never end. The loop above uses no ASSERT,
    // since an early return would skip the join and destroy a running std::thread, which ends the
    // program.
    stop = true;
    audio.join();
    EXPECT_EQ (mixed.load(), 0) << "out of " << blocks.load() << " blocks";
}
