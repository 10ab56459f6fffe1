/*
 * Checks the factory preset library by its structure, by rules that hold across entries and by a
 * handful of sampled values. The tests read the one list that FactoryPresets::all() returns, and
 * the rules test also passes each snapshot through the fields of ParameterRegistry to prove that
 * its values are storable. Position carries meaning throughout: index i is entry i + 1, and some
 * rules depend on it, so inserting or reordering presets means revising the indices here.
 */
#include "state/FactoryPresets.h"
#include "state/ParameterRegistry.h"

#include <gtest/gtest.h>

using namespace tesk::state;

TEST (FactoryPresets, FortyEightPresetsInSixCategories)
{
    const auto& presets = FactoryPresets::all();
    const auto& categories = FactoryPresets::categories();
    ASSERT_EQ (presets.size(), 48u);
    EXPECT_EQ (categories, juce::StringArray ({ "Mastering Glue", "Drum & Transient Punch", "Vocal Warmth & Air",
                                                "Bass & 808 Weight", "Upward Density", "Creative Fold" }));
    // Compares addresses, not contents: a second call must return the same object.
    EXPECT_EQ (&presets, &FactoryPresets::all()) << "built once";

    juce::StringArray names;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        EXPECT_TRUE (categories.contains (p.category)) << p.name;
        // The first twelve entries, indices 0 to 11, must not be pending, and the rest must be.
        EXPECT_EQ (p.pendingListeningApproval, i >= 12) << p.name;
        // A repeated name is not added again, so one duplicate would leave 47 names and fail the
        // count below.
        names.addIfNotAlreadyThere (p.name);
    }
    EXPECT_EQ (names.size(), 48) << "names are unique";
}

TEST (FactoryPresets, EveryPresetObeysTheLibraryRules)
{
    const ParameterSnapshot defaults;
    for (size_t i = 0; i < FactoryPresets::all().size(); ++i)
    {
        const auto& p = FactoryPresets::all()[i];
        const auto& s = p.snapshot;
        SCOPED_TRACE (p.name);

        // Inside every bound: storing each value through its field changes nothing.
        ParameterSnapshot copy = s;
        for (const auto& field : ParameterRegistry::fields())
        {
            // The copy already equals the preset, so a difference can only come from `set`
            // altering the value, as it would by limiting or rounding it.
            field.set (copy, field.get (s));
            EXPECT_EQ (field.get (copy), field.get (s)) << field.id;
        }

        EXPECT_EQ (s.soundModel, SoundModel::wideRange);
        EXPECT_EQ (s.midDriveOffsetDb, 0.0);
        EXPECT_EQ (s.inputGainDb, 0.0);
        EXPECT_EQ (s.outputGainDb, 0.0);
        EXPECT_FALSE (s.deltaListen);
        EXPECT_FALSE (s.bypass);
        EXPECT_EQ (s.oversamplingIndex, 2);
        EXPECT_EQ (s.phaseMode, 1);

        // Index 13 is "Iron Low-End Master", the one entry exempt from the default multiband
        // settings; SampleEntries checks its own values.
        if (i != 13)
        {
            EXPECT_FALSE (s.multibandEnabled);
            EXPECT_EQ (s.lowMidHz, defaults.lowMidHz);
            EXPECT_EQ (s.midHighHz, defaults.midHighHz);
            EXPECT_EQ (s.lowDriveOffsetDb, 0.0);
            EXPECT_EQ (s.highDriveOffsetDb, 0.0);
        }
        // Index 36 is entry 37, so this covers the last twelve presets.
        if (i >= 36)
        {
            EXPECT_GE (s.driveDb, 3.5) << "the wide-range bank";
        }
    }
}

TEST (FactoryPresets, SampleEntries)
{
    const auto& all = FactoryPresets::all();

    const auto& glue = all[0];
    EXPECT_STREQ (glue.name, "Master Analog Glue");
    EXPECT_STREQ (glue.category, "Mastering Glue");
    EXPECT_EQ (glue.snapshot.driveDb, 2.4);
    EXPECT_EQ (glue.snapshot.biasAsymmetry, 4.0);
    EXPECT_EQ (glue.snapshot.dynamicsBiasPct, -10.0);
    EXPECT_EQ (glue.snapshot.subCleanPct, 55.0);

    const auto& unity = all[11];
    EXPECT_STREQ (unity.name, "Clean Calibration Unity");
    EXPECT_EQ (unity.snapshot.driveDb, 0.0);
    EXPECT_EQ (unity.snapshot.evenHarmonics, 0.0);
    EXPECT_EQ (unity.snapshot.oddHarmonics, 0.0);
    EXPECT_EQ (unity.snapshot.subCleanPct, 0.0);
    EXPECT_EQ (unity.snapshot.deharshPct, 0.0);
    EXPECT_FALSE (unity.snapshot.autoTrim);
    EXPECT_FALSE (unity.snapshot.safetyClipOn);

    const auto& iron = all[13];
    EXPECT_STREQ (iron.name, "Iron Low-End Master");
    EXPECT_TRUE (iron.snapshot.multibandEnabled);
    EXPECT_EQ (iron.snapshot.lowMidHz, 160.0);
    EXPECT_EQ (iron.snapshot.midHighHz, 3200.0);
    EXPECT_EQ (iron.snapshot.lowDriveOffsetDb, 1.5);
    EXPECT_EQ (iron.snapshot.highDriveOffsetDb, -1.5);
    EXPECT_EQ (iron.snapshot.subAnchorHz, 60.0);

    const auto& reese = all[26];
    EXPECT_STREQ (reese.name, "Reese Bass Width Control");
    EXPECT_STREQ (reese.category, "Bass & 808 Weight");
    EXPECT_EQ (reese.snapshot.stereoMode, 3);
    EXPECT_EQ (reese.snapshot.sideDriveOffsetDb, -3.0);
    EXPECT_EQ (reese.snapshot.harmonicWidthPct, 80.0);

    const auto& edge = all[47];
    EXPECT_STREQ (edge.name, "Heavy Digital Edge");
    EXPECT_STREQ (edge.category, "Creative Fold");
    EXPECT_EQ (edge.snapshot.driveDb, 36.0);
    EXPECT_EQ (edge.snapshot.circuitVoice, 5);
    EXPECT_EQ (edge.snapshot.highCutHz, 16000.0);
    EXPECT_EQ (edge.snapshot.biasAsymmetry, 16.0);

    // The remaining lines each pin a single setting that departs from the usual one, such as a
    // ceiling of -0.2 at index 6, which is entry 7.
    EXPECT_EQ (all[6].snapshot.ceilingDb, -0.2) << "Crest Clipper";
    EXPECT_FALSE (all[42].snapshot.autoTrim) << "Germanium Overdrive";
    EXPECT_EQ (all[9].snapshot.mixPct, 40.0) << "Germanium Parallel Bite";
}
