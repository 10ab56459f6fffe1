/*
 * Compares a written-out table of parameters with what the processor shows to a host and with the
 * registry's own field records. Table, processor and registry are matched by index, so their order
 * is part of what is tested. Further tests follow values from the parameter tree through
 * readSnapshot into a ParameterSnapshot, whose members a field reads and writes as doubles with
 * get and set. sameSettings is tested on pairs of snapshots, with its tolerance and its switch for
 * the monitoring parameters. The last test uses a second table, from ID to snapshot member, that
 * does not go through the registry's fields.
 */
#include "plugin/PluginProcessor.h"
#include "state/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

using tesk::state::ParameterRegistry;
using tesk::state::ParameterSnapshot;
using tesk::state::SnapshotFieldKind;
using tesk::state::SoundModel;

namespace
{
// One row of the expected list. For a choice or a toggle the bounds are the lowest and highest
// index. centre is the value that must sit in the middle of the normalised range; 0 stands for a
// linear range, which is unambiguous here because no skewed parameter has its centre at 0.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    SnapshotFieldKind kind;
    double minValue, maxValue, interval, defaultValue, centre;
    const char* label;
    std::vector<const char*> choices;
};

constexpr auto R = SnapshotFieldKind::real;
constexpr auto C = SnapshotFieldKind::choice;
constexpr auto T = SnapshotFieldKind::toggle;

// The host-visible parameter list, in host order, as the product documents it.
const std::vector<ExpectedParameter> kExpected {
    { "global.driveDb", "Drive", R, 0, 36, 0.1, 2.4, 8, "dB", {} },
    { "global.circuitVoice", "Circuit Voice", C, 0, 5, 1, 0, 0, "", { "Silk Triode", "Pentode", "Oxide Tape", "Iron Xfmr", "Germanium", "Wavefold" } },
    { "global.evenHarmonics", "Even (2nd/4th)", R, 0, 100, 0.1, 14, 0, "%", {} },
    { "global.oddHarmonics", "Odd (3rd/5th)", R, 0, 100, 0.1, 8, 0, "%", {} },
    { "global.biasAsymmetry", "Asymmetry Bias", R, -100, 100, 0.1, 0, 0, "%", {} },
    { "dyn.transientDriveDb", "Transient Drive", R, -18, 18, 0.1, 0, 0, "dB", {} },
    { "dyn.sustainDriveDb", "Sustain Drive", R, -18, 18, 0.1, 0.5, 0, "dB", {} },
    { "dyn.dynamicsBiasPct", "Dynamics", R, -100, 100, 0.1, 0, 0, "%", {} },
    { "dyn.crestTargetDb", "Crest Sculpt", R, -12, 6, 0.1, 0, 0, "dB", {} },
    { "tone.deharshPct", "De-Harsh", R, 0, 100, 0.1, 35, 0, "%", {} },
    { "tone.tiltDb", "Harmonic Tilt", R, -12, 12, 0.1, 0, 0, "dB", {} },
    { "tone.lowCutHz", "Wet Low Cut", R, 20, 400, 0.5, 20, 80, "Hz", {} },
    { "tone.highCutHz", "Wet High Cut", R, 2000, 22000, 1, 20000, 8000, "Hz", {} },
    { "tone.subAnchorHz", "Sub Anchor", R, 20, 160, 0.5, 80, 70, "Hz", {} },
    { "tone.subCleanPct", "Sub Clean Keep", R, 0, 100, 0.1, 50, 0, "%", {} },
    { "mband.enabled", "Multiband Split", T, 0, 1, 1, 0, 0, "", {} },
    { "mband.lowMidHz", "Low/Mid Xover", R, 40, 500, 1, 140, 140, "Hz", {} },
    { "mband.midHighHz", "Mid/High Xover", R, 800, 8000, 1, 2800, 2500, "Hz", {} },
    { "mband.lowDriveOffsetDb", "Low Band Drive", R, -18, 18, 0.1, 0, 0, "dB", {} },
    { "mband.midDriveOffsetDb", "Mid Band Drive", R, -18, 18, 0.1, 0, 0, "dB", {} },
    { "mband.highDriveOffsetDb", "High Band Drive", R, -18, 18, 0.1, 0, 0, "dB", {} },
    { "stereo.mode", "Stereo Mode", C, 0, 3, 1, 0, 0, "", { "Stereo", "Mid Only", "Side Only", "M/S Split" } },
    { "stereo.sideDriveOffsetDb", "Side Drive Offset", R, -12, 12, 0.1, 0, 0, "dB", {} },
    { "stereo.harmonicWidthPct", "Harmonic Width", R, 0, 200, 0.1, 100, 0, "%", {} },
    { "out.inputGainDb", "Input Gain", R, -24, 24, 0.1, 0, 0, "dB", {} },
    { "out.outputGainDb", "Output Gain", R, -24, 24, 0.1, 0, 0, "dB", {} },
    { "out.autoTrim", "Auto-Trim", T, 0, 1, 1, 1, 0, "", {} },
    { "out.safetyClipOn", "Safety Clip", T, 0, 1, 1, 1, 0, "", {} },
    { "out.ceilingDb", "Safety Ceiling", R, -6, 0, 0.1, -0.1, 0, "dBFS", {} },
    { "out.mixPct", "Mix", R, 0, 100, 0.1, 100, 0, "%", {} },
    { "out.deltaListen", "Delta Listen", T, 0, 1, 1, 0, 0, "", {} },
    { "out.bypass", "Bypass", T, 0, 1, 1, 0, 0, "", {} },
    { "qual.oversampling", "Oversampling", C, 0, 4, 1, 2, 0, "", { "Off", "2x", "4x", "8x", "16x" } },
    { "qual.phaseMode", "Phase Mode", C, 0, 1, 1, 1, 0, "", { "Minimum Phase", "Linear Phase" } },
    { "qual.renderQuality", "Render Quality", C, 0, 4, 1, 0, 0, "", { "Same", "2x", "4x", "8x", "16x" } },
    { "out.truePeak", "True Peak", T, 0, 1, 1, 0, 0, "", {} },
    { "out.autoTrimMatch", "Auto-Trim Match", C, 0, 1, 1, 0, 0, "", { "RMS", "Loudness" } },
};

// The tree keeps values as normalised floats: a round trip is exact to a few
// single-precision steps of the value.
double singlePrecision (double value)
{
    // The step grows with the value but has a floor: 22000 gives 0.022, while 0.5 and 0 both give
    // 0.000001.
    return 1e-6 * std::max (1.0, std::abs (value));
}

// GoogleTest builds a new fixture for each test, so values changed in one processor never reach
// another test.
class ParameterRegistryTest : public ::testing::Test
{
protected:
    // Must stay declared before tree, which is bound to a reference obtained from it.
    tesk::plugin::ZavodEruzezadadAudioProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();
};
} // namespace

TEST_F (ParameterRegistryTest, HostSeesTheDocumentedParametersInOrder)
{
    const auto& params = processor.getParameters();
    // The loop indexes the processor's list by table row, so a difference in length has to end the
    // test here.
    ASSERT_EQ (params.size(), (int) kExpected.size());

    for (size_t i = 0; i < kExpected.size(); ++i)
    {
        const auto& e = kExpected[i];
        SCOPED_TRACE (e.id);
        // The cast gives null for a parameter without a range, and the assertion then stops before
        // it is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        // 100 is the maximum length of the returned name, longer than all names in the table, so
        // none is cut short.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, (float) e.minValue);
        EXPECT_FLOAT_EQ (range.end, (float) e.maxValue);
        // JUCE reports the default in normalised form, so it is converted back to the parameter's
        // own units before the comparison.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue, singlePrecision (e.defaultValue));

        // The interval is compared for real parameters only; the table's 1 for choices and toggles
        // is not checked against the range.
        if (e.kind == R)
        {
            EXPECT_FLOAT_EQ (range.interval, (float) e.interval);
        }

        // A skewed range must put its centre at one half: for Drive, 8 dB in 0 to 36 has to
        // convert to 0.5.
        if (e.centre != 0.0)
        {
            EXPECT_NEAR (range.convertTo0to1 ((float) e.centre), 0.5f, 1e-4f);
        }
        else
        {
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
        }

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            ASSERT_EQ (e.kind, C);
            EXPECT_EQ (choice->choices, juce::StringArray (e.choices.data(), (int) e.choices.size()));
        }
        // Compares two truths, so it fails both for a toggle that is not a bool parameter and for
        // a bool parameter not listed as a toggle.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr, e.kind == T);

        // The registry is read with the same index, which ties the order of its fields to the
        // host's order.
        const auto& field = ParameterRegistry::fields()[i];
        EXPECT_STREQ (field.id, e.id);
        EXPECT_EQ (field.kind, e.kind);
        EXPECT_EQ (field.minValue, e.minValue);
        EXPECT_EQ (field.maxValue, e.maxValue);
        // Adds three comparisons as 0 or 1: exactly one member pointer may be set, whatever the
        // kind.
        EXPECT_EQ ((field.realMember != nullptr) + (field.choiceMember != nullptr) + (field.toggleMember != nullptr), 1);
        // No float is involved here, so a default-constructed snapshot must hold the default to
        // double precision, unlike the value read through the tree.
        EXPECT_DOUBLE_EQ (field.get (ParameterSnapshot {}), e.defaultValue);
    }

    // The row numbers 1, 21, 32 and 33 in these four lines are positions in kExpected and must
    // move if a row is inserted ahead of them.
    EXPECT_EQ (ParameterRegistry::circuitVoiceNames(), juce::StringArray (kExpected[1].choices.data(), 6));
    EXPECT_EQ (ParameterRegistry::stereoModeNames(), juce::StringArray (kExpected[21].choices.data(), 4));
    EXPECT_EQ (ParameterRegistry::oversamplingNames(), juce::StringArray (kExpected[32].choices.data(), 5));
    EXPECT_EQ (ParameterRegistry::phaseModeNames(), juce::StringArray (kExpected[33].choices.data(), 2));
}

TEST_F (ParameterRegistryTest, SkewValuesMatchTheirCentres)
{
    // ln(0.5) / ln((centre - min) / (max - min))
    EXPECT_NEAR (ParameterRegistry::skewForCentre (0, 36, 8), 0.4608, 1e-4);
    // Worked through: (80 - 20) / (400 - 20) = 0.158, and ln(0.5) / ln(0.158) = 0.3755.
    EXPECT_NEAR (ParameterRegistry::skewForCentre (20, 400, 80), 0.3755, 1e-4);
    EXPECT_NEAR (ParameterRegistry::skewForCentre (2000, 22000, 8000), 0.5757, 1e-4);
    EXPECT_NEAR (ParameterRegistry::skewForCentre (20, 160, 70), 0.6732, 1e-4);
    EXPECT_NEAR (ParameterRegistry::skewForCentre (40, 500, 140), 0.4542, 1e-4);
    EXPECT_NEAR (ParameterRegistry::skewForCentre (800, 8000, 2500), 0.4802, 1e-4);
    // A centre on either end has no usable skew: the ratio becomes 0 or 1, whose logarithm is
    // minus infinity or 0, the latter a zero divisor. The result is then 1, a linear range.
    EXPECT_EQ (ParameterRegistry::skewForCentre (0, 10, 0), 1.0f);
    EXPECT_EQ (ParameterRegistry::skewForCentre (0, 10, 10), 1.0f);
}

TEST_F (ParameterRegistryTest, TreeAtItsDefaultsReadsTheDefaults)
{
    // The processor starts on a factory preset: put every parameter back first.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    const auto snapshot = ParameterRegistry::readSnapshot (tree);
    const ParameterSnapshot defaults;
    // The sound model is not among the registry's fields, so the loop below would not notice it.
    EXPECT_EQ (snapshot.soundModel, SoundModel::wideRange);
    for (const auto& field : ParameterRegistry::fields())
        EXPECT_NEAR (field.get (snapshot), field.get (defaults), singlePrecision (field.get (defaults))) << field.id;
}

// The fallback is not always the default: drive falls back to 6 although its default is 2.4, and
// even harmonics to 20 instead of 14.
TEST_F (ParameterRegistryTest, UnreadableRawValueReadsTheFallback)
{
    struct Case { const char* id; double fallback; };
    const Case cases[] { { "global.driveDb", 6 }, { "global.evenHarmonics", 20 }, { "global.oddHarmonics", 15 },
                         { "dyn.sustainDriveDb", 3 }, { "tone.highCutHz", 20000 }, { "qual.oversampling", 2 },
                         { "out.autoTrim", 1 } };

    // Stores straight into the tree's raw value, past the parameter's own range conversion, which
    // is how a NaN gets as far as readSnapshot.
    for (const auto& c : cases)
        tree.getRawParameterValue (c.id)->store (std::numeric_limits<float>::quiet_NaN());
    tree.getRawParameterValue ("out.mixPct")->store (std::numeric_limits<float>::infinity());

    const auto snapshot = ParameterRegistry::readSnapshot (tree);
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (ParameterRegistry::findField (c.id)->get (snapshot), c.fallback) << c.id;
    // Infinity also has to give a finite value; 100 is both the default of the mix and the top of
    // its range.
    EXPECT_DOUBLE_EQ (snapshot.mixPct, 100.0);
}

TEST (SnapshotField, SetClampsAndRounds)
{
    struct Case { const char* id; double value; double stored; };
    // Choices round to the nearest index with 2.5 going up to 3, and stay within the list: 7.3
    // gives 4 and -1 gives 0. Toggles turn on from 0.5. Real values are limited to their range but
    // not snapped to the interval, so 12.34 is kept although drive moves in steps of 0.1.
    const Case cases[] {
        { "qual.oversampling", 7.3, 4 },  { "qual.oversampling", 2.5, 3 }, { "qual.oversampling", -1, 0 },
        { "qual.oversampling", 1.49, 1 }, { "out.bypass", 0.5, 1 },         { "out.bypass", 0.49, 0 },
        { "out.bypass", 3, 1 },           { "out.ceilingDb", 2, 0 },         { "out.ceilingDb", -7, -6 },
        { "global.driveDb", 12.34, 12.34 }, { "stereo.mode", -0.5, 0 },      { "global.circuitVoice", 4.5, 5 },
    };

    for (const auto& c : cases)
    {
        ParameterSnapshot snapshot;
        const auto* field = ParameterRegistry::findField (c.id);
        ASSERT_NE (field, nullptr) << c.id;
        field->set (snapshot, c.value);
        EXPECT_DOUBLE_EQ (field->get (snapshot), c.stored) << c.id << " <- " << c.value;
    }
}

TEST (SameSettings, MonitoringSwitchesCountOnlyWhenAskedFor)
{
    for (const auto* id : { "out.bypass", "out.deltaListen" })
    {
        ParameterSnapshot a, b;
        // Only b is changed, so the two snapshots differ in this one switch; the third argument of
        // sameSettings decides whether that counts.
        ParameterRegistry::findField (id)->set (b, 1.0);
        EXPECT_TRUE (ParameterRegistry::sameSettings (a, b, false, 1e-6)) << id;
        EXPECT_FALSE (ParameterRegistry::sameSettings (a, b, true, 1e-6)) << id;
    }
}

TEST (SameSettings, ToleranceIsStrictlyGreater)
{
    ParameterSnapshot a, b, c;
    a.driveDb = 1.0;
    b.driveDb = 1.5;
    c.driveDb = 1.75;
    // A difference equal to the tolerance still counts as the same: 1.5 - 1.0 is exactly 0.5, and
    // 1.75 - 1.0 is over it. These numbers have exact binary forms, so the limit is hit without
    // rounding.
    EXPECT_TRUE (ParameterRegistry::sameSettings (a, b, false, 0.5));
    EXPECT_FALSE (ParameterRegistry::sameSettings (a, c, false, 0.5));

    ParameterSnapshot d;
    // The default is 1, linear phase, so this differs by a whole step.
    d.phaseMode = 0;
    EXPECT_FALSE (ParameterRegistry::sameSettings (ParameterSnapshot {}, d, false, 1e-6));
}

TEST (SameSettings, SoundModelAloneMakesADifference)
{
    ParameterSnapshot a, b;
    b.soundModel = SoundModel::legacy;
    EXPECT_FALSE (ParameterRegistry::sameSettings (a, b, false, 1e-6));
    // A tolerance of 1e9 is larger than any parameter's range, so the sound model has to be
    // compared apart from it.
    EXPECT_FALSE (ParameterRegistry::sameSettings (a, b, true, 1e9));
    // With no tolerance at all, identical snapshots still match, because a difference of 0 is not
    // greater than 0.
    EXPECT_TRUE (ParameterRegistry::sameSettings (a, a, true, 0.0));
}

// Each parameter drives its own snapshot member: set one at a time to a value
// of its own and only that member moves. The member of each ID is written out
// here, apart from the registry, so two swapped fields with equal defaults
// cannot go unnoticed.
TEST (ParameterBinding, EveryParameterMovesExactlyItsOwnMember)
{
    using S = tesk::state::ParameterSnapshot;
    using Member = std::variant<double S::*, std::int32_t S::*, bool S::*>;
    // value is a double for all three member types; choices give their index and toggles 0 or 1.
    struct Row { const char* id; Member member; double value; };
    // The values lie on their parameters' intervals, such as 133.5 on the 0.5 Hz steps of the low
    // cut, so snapping to a step does not move them out of tolerance.
    const Row rows[] {
        { "global.driveDb", &S::driveDb, 17.3 },               { "global.circuitVoice", &S::circuitVoice, 4 },
        { "global.evenHarmonics", &S::evenHarmonics, 61.2 },   { "global.oddHarmonics", &S::oddHarmonics, 44.4 },
        { "global.biasAsymmetry", &S::biasAsymmetry, -33.3 },  { "dyn.transientDriveDb", &S::transientDriveDb, 7.7 },
        { "dyn.sustainDriveDb", &S::sustainDriveDb, -5.5 },    { "dyn.dynamicsBiasPct", &S::dynamicsBiasPct, 27.1 },
        { "dyn.crestTargetDb", &S::crestTargetDb, -8.8 },      { "tone.deharshPct", &S::deharshPct, 72.4 },
        { "tone.tiltDb", &S::tiltDb, 3.9 },                    { "tone.lowCutHz", &S::lowCutHz, 133.5 },
        { "tone.highCutHz", &S::highCutHz, 6543.0 },           { "tone.subAnchorHz", &S::subAnchorHz, 111.5 },
        { "tone.subCleanPct", &S::subCleanPct, 12.6 },         { "mband.enabled", &S::multibandEnabled, 1 },
        { "mband.lowMidHz", &S::lowMidHz, 321.0 },             { "mband.midHighHz", &S::midHighHz, 5432.0 },
        { "mband.lowDriveOffsetDb", &S::lowDriveOffsetDb, -11.1 }, { "mband.midDriveOffsetDb", &S::midDriveOffsetDb, 12.2 },
        { "mband.highDriveOffsetDb", &S::highDriveOffsetDb, -13.3 }, { "stereo.mode", &S::stereoMode, 2 },
        { "stereo.sideDriveOffsetDb", &S::sideDriveOffsetDb, 9.4 }, { "stereo.harmonicWidthPct", &S::harmonicWidthPct, 155.5 },
        { "out.inputGainDb", &S::inputGainDb, -19.6 },         { "out.outputGainDb", &S::outputGainDb, 21.7 },
        { "out.autoTrim", &S::autoTrim, 0 },                   { "out.safetyClipOn", &S::safetyClipOn, 0 },
        { "out.ceilingDb", &S::ceilingDb, -4.2 },              { "out.mixPct", &S::mixPct, 38.8 },
        { "out.deltaListen", &S::deltaListen, 1 },             { "out.bypass", &S::bypass, 1 },
        { "qual.oversampling", &S::oversamplingIndex, 4 },     { "qual.phaseMode", &S::phaseMode, 0 },
        { "qual.renderQuality", &S::renderQualityIndex, 4 },     { "out.truePeak", &S::truePeak, 1 },
        { "out.autoTrimMatch", &S::autoTrimMatch, 1 },
    };
    // A parameter without a row would otherwise go untested, so adding one to the registry fails
    // here until its member is written down.
    ASSERT_EQ (std::size (rows), tesk::state::ParameterRegistry::numParameters);

    const auto read = [] (const S& s, const Member& m)
    {
        // visit calls the lambda with whichever member pointer the row holds, and the cast turns a
        // double, an index or a bool into one comparable number.
        return std::visit ([&] (auto member) { return (double) (s.*member); }, m);
    };

    for (const auto& row : rows)
    {
        // A new processor per row keeps earlier changes out. The comparison is with its own first
        // snapshot, not with the defaults, because the processor starts on a factory preset.
        tesk::plugin::ZavodEruzezadadAudioProcessor processor;
        auto& tree = processor.getParameterTree();
        const auto before = tesk::state::ParameterRegistry::readSnapshot (tree);
        auto* parameter = tree.getParameter (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        // The tree's parameters take normalised values: -4.2 for the ceiling, in a range of -6 to
        // 0, becomes 1.8 / 6 = 0.3.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) row.value));
        const auto after = tesk::state::ParameterRegistry::readSnapshot (tree);

        EXPECT_NEAR (read (after, row.member), row.value, 1e-3) << row.id;
        for (const auto& other : rows)
        {
            // Both references point into the same array, so comparing addresses is enough to
            // recognise the row under test.
            if (&other == &row)
                continue;
            // Compared exactly, since a parameter that was not touched must read the same value
            // twice; the message names both the parameter set and the one that moved.
            EXPECT_EQ (read (after, other.member), read (before, other.member)) << row.id << " moved " << other.id;
        }
    }
}
