// Every cell of the factory preset library against a transcription of the
// product's preset sheet, kept here as data of its own: the presets are what a
// mastering engineer reaches for by name, so a cell typed wrong in the code
// must not pass.

#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <variant>

using tesk::state::FactoryPresets;
using tesk::state::ParameterSnapshot;

namespace
{
// Number | name | category (1-6) | pending | driveDb | circuitVoice | evenHarmonics | oddHarmonics |
// biasAsymmetry | transientDriveDb | sustainDriveDb | dynamicsBiasPct | crestTargetDb
const char* const kSheetFirstHalf = R"(
    1|Master Analog Glue|1|no|2.4|0|14|8|4|-0.5|0.6|-10|0.3
    2|Oxide Tape 15 IPS Master|1|no|3.2|2|10|16|3|-0.8|1|-10|-0.4
    3|Upward Silk Density|5|no|2.8|0|18|6|8|-1.2|1.4|-40|0.4
    4|Wide M/S Mastering Air|1|no|2.2|0|15|10|5|0|0.5|0|0
    5|Drum Bus Punch & Iron|2|no|3.6|3|12|18|4|-1.5|1.5|10|1
    6|Pentode Snare Snap & Sustain|2|no|4|1|10|20|0|-1.2|1.8|15|0.8
    7|Crest Clipper (Limiter Prep)|2|no|3|2|6|14|0|1.5|0|0|-1.2
    8|Vocal Triode Velvet|3|no|3|0|20|5|10|-1.2|1.2|-25|0
    9|808 & Sub Fundamental Anchor|4|no|4.2|3|18|20|8|0|0.5|0|0
    10|Germanium Parallel Bite|6|no|4.5|4|14|22|12|0|0.5|0|0
    11|West-Coast Harmonic Wavefolder|6|no|4|5|16|16|8|0|0.5|-20|0
    12|Clean Calibration Unity|1|no|0|0|0|0|0|0|0|0|0
    13|Pentode Bus Cohesion|1|yes|2.6|1|8|12|0|-0.4|0.8|0|0.2
    14|Iron Low-End Master|1|yes|2|3|12|6|2|0|0.5|0|0
    15|Kick Weight & Click|2|yes|3.8|3|14|12|4|1|0.6|10|0.6
    16|Room Mic Crush (Parallel)|2|yes|6|1|10|22|0|-3|3|20|-1
    17|Hi-Hat Silk Taming|2|yes|2.4|2|8|6|0|-1.5|0.4|0|0
    18|Lead Vocal Presence|3|yes|3.2|1|16|8|4|-0.8|1|-15|0
    19|Breathy Air Lift|3|yes|2.2|0|18|4|6|0|0.5|-30|0
    20|Rap Vocal Grit|3|yes|4.4|4|12|16|6|-0.6|1.2|0|0
    21|Background Vocal Blend|3|yes|2.8|2|14|6|0|0|1|-20|0
    22|Podcast Voice Warmth|3|yes|2.6|0|16|4|6|0|0.5|-20|0
    23|DI Bass Tube Growl|4|yes|4|1|16|14|6|-0.5|1.2|0|0
    24|Synth Bass Harmonic Reach|4|yes|3.6|0|22|12|10|0|0.5|0|0
    25|808 Small-Speaker Translation|4|yes|4.8|3|20|18|8|0|0.5|0|0
    26|Upright Bass Wood|4|yes|2.6|2|14|6|0|-0.6|0.8|-10|0
    27|Reese Bass Width Control|4|yes|3.4|1|12|16|0|0|0.5|0|0
    28|Quiet Detail Lift (Mix)|5|yes|2.6|0|14|6|4|-1|1.6|-50|0.4
    29|Acoustic Guitar Body|5|yes|2.4|2|16|6|0|0|1.2|-30|0
    30|Piano Felt Density|5|yes|2.2|0|12|4|0|0|1|-35|0
    31|Strings & Pads Bloom|5|yes|2.8|2|14|8|0|-1.2|1.8|-40|0
    32|Ambient Tail Thickener|5|yes|3|0|16|6|0|-1.5|2|-60|0
    33|Germanium Fuzz Edge (Parallel)|6|yes|6|4|18|24|20|0|0.5|0|0
    34|Wavefold Shimmer Air|6|yes|4.5|5|10|18|6|0|0.5|0|0
    35|Lo-Fi Tape Grit|6|yes|5|2|18|20|10|0|0.5|0|0
    36|Asymmetric Diode Crunch|6|yes|5.5|4|22|14|35|0|0.5|0|0
    37|Transparent Warm Master|1|yes|3.5|0|10|4|2|-0.4|0.6|0|0
    38|Warm Tape Master|1|yes|5|2|10|8|2|-0.8|0.8|0|0
    39|Tube Density|5|yes|10|0|18|8|8|-0.8|1.2|-20|0
    40|Pentode Bus Saturation|1|yes|14|1|8|16|2|-1|1|0|0.5
    41|Tape Crunch|6|yes|22|2|12|20|8|-1.5|1.8|0|0
    42|Transformer Stress|6|yes|24|3|16|14|12|-1|1.5|0|0
    43|Germanium Overdrive|6|yes|20|4|12|20|20|0|0.5|0|0
    44|Germanium Fuzz|6|yes|32|4|12|20|20|0|0.5|0|0
    45|Wavefold Colour|6|yes|18|5|8|14|4|0|0.5|0|0
    46|Wavefold Extreme|6|yes|34|5|10|24|10|0|0.5|0|0
    47|Parallel Room Crush|2|yes|28|1|10|22|0|-3|3|20|-1
    48|Heavy Digital Edge|6|yes|36|5|0|10|16|0|0.5|0|0
)";

// Number | deharshPct | tiltDb | lowCutHz | highCutHz | subAnchorHz | subCleanPct | multiband | stereoMode |
// sideDriveOffsetDb | harmonicWidthPct | autoTrim | safetyClipOn | ceilingDb | mixPct
const char* const kSheetSecondHalf = R"(
    1|35|0|20|20000|80|55|off|0|0|100|on|on|-0.1|100
    2|42|0|20|20000|65|45|off|0|0|100|on|on|-0.1|100
    3|45|0|20|20000|85|65|off|0|0|100|on|on|-0.1|100
    4|45|0.8|20|20000|80|50|off|3|1.5|118|on|on|-0.1|100
    5|40|0|20|20000|70|60|off|0|0|100|on|on|-0.1|100
    6|50|0|20|20000|80|50|off|0|0|100|on|on|-0.1|100
    7|35|0|20|20000|80|50|off|0|0|100|on|on|-0.2|100
    8|65|0|65|20000|80|40|off|0|0|100|on|on|-0.1|100
    9|35|0|20|20000|95|85|off|0|0|100|on|on|-0.1|100
    10|55|0|20|20000|80|50|off|0|0|100|on|on|-0.1|40
    11|50|0|20|20000|80|50|off|0|0|100|on|on|-0.1|45
    12|0|0|20|20000|80|0|off|0|0|100|off|off|-0.1|100
    13|40|0|20|20000|80|55|off|0|0|100|on|on|-0.1|100
    14|40|0|20|20000|60|60|on|0|0|100|on|on|-0.1|100
    15|35|0|20|20000|55|70|off|0|0|100|on|on|-0.1|100
    16|55|0|20|20000|80|50|off|0|0|100|on|on|-0.1|45
    17|70|-1.5|120|20000|80|50|off|0|0|100|on|on|-0.1|100
    18|60|1|80|20000|80|50|off|0|0|100|on|on|-0.1|100
    19|55|2|150|20000|80|50|off|0|0|100|on|on|-0.1|100
    20|60|0|20|20000|80|50|off|0|0|100|on|on|-0.1|70
    21|65|-1|120|20000|80|50|off|0|0|115|on|on|-0.1|100
    22|70|0|70|14000|80|50|off|0|0|100|on|on|-0.1|100
    23|40|0|20|20000|70|70|off|0|0|100|on|on|-0.1|100
    24|45|0|20|20000|90|80|off|0|0|100|on|on|-0.1|100
    25|40|0|20|20000|100|90|off|0|0|100|on|on|-0.1|100
    26|45|0|20|20000|65|60|off|0|0|100|on|on|-0.1|100
    27|45|0|20|20000|85|75|off|3|-3|80|on|on|-0.1|100
    28|45|0|20|20000|80|60|off|0|0|100|on|on|-0.1|100
    29|50|0.5|70|20000|80|50|off|0|0|100|on|on|-0.1|100
    30|50|-0.5|20|20000|80|50|off|0|0|100|on|on|-0.1|100
    31|55|0|20|20000|80|50|off|0|0|120|on|on|-0.1|100
    32|60|0|20|20000|80|50|off|0|0|100|on|on|-0.1|60
    33|60|0|20|20000|80|50|off|0|0|100|on|on|-0.1|30
    34|50|2|20|20000|80|50|off|0|0|100|on|on|-0.1|35
    35|60|0|20|9000|80|50|off|0|0|100|on|on|-0.1|50
    36|55|0|20|20000|80|50|off|0|0|100|on|on|-0.1|40
    37|40|0|20|20000|75|60|off|0|0|100|on|on|-0.1|100
    38|48|0|20|20000|70|55|off|0|0|100|on|on|-0.1|100
    39|45|0|20|20000|80|55|off|0|0|100|on|on|-0.1|100
    40|45|0|20|20000|80|55|off|0|0|100|on|on|-0.1|100
    41|55|0|20|14000|80|50|off|0|0|100|on|on|-0.1|100
    42|48|0|20|20000|75|65|off|0|0|100|on|on|-0.1|100
    43|50|0|20|20000|80|50|off|0|0|100|off|on|-0.1|100
    44|50|0|20|20000|80|50|off|0|0|100|off|on|-0.1|100
    45|45|0|20|20000|80|50|off|0|0|100|on|on|-0.1|75
    46|55|0|20|20000|80|50|off|0|0|100|on|on|-0.1|100
    47|55|0|20|20000|80|50|off|0|0|100|on|on|-0.1|35
    48|45|0|20|16000|80|50|off|0|0|100|on|on|-0.1|100
)";

// Indexed by the sheet's category number less one, so a row with category 5 means "Upward Density"
// at index 4. The test also compares this list position by position with
// FactoryPresets::categories(), so the order here is part of what is checked.
const char* const kCategories[] { "Mastering Glue", "Drum & Transient Punch", "Vocal Warmth & Air",
                                  "Bass & 808 Weight", "Upward Density", "Creative Fold" };

using Member = std::variant<double ParameterSnapshot::*, std::int32_t ParameterSnapshot::*, bool ParameterSnapshot::*>;

// Entry 0 is read against cell 4 of a first-half row and entry 8 against cell 12, so the order
// must follow the sheet's columns. The variant lets double, integer and flag members sit in one
// table. Adding a column means changing the sheet text, this table and the row length asserted in
// the test together.
const Member kFirstHalfColumns[] {
    &ParameterSnapshot::driveDb, &ParameterSnapshot::circuitVoice, &ParameterSnapshot::evenHarmonics,
    &ParameterSnapshot::oddHarmonics, &ParameterSnapshot::biasAsymmetry, &ParameterSnapshot::transientDriveDb,
    &ParameterSnapshot::sustainDriveDb, &ParameterSnapshot::dynamicsBiasPct, &ParameterSnapshot::crestTargetDb,
};

// The same pairing for the second half, whose rows carry only the entry number before the values:
// entry 0 meets cell 1 and entry 13 meets cell 14.
const Member kSecondHalfColumns[] {
    &ParameterSnapshot::deharshPct, &ParameterSnapshot::tiltDb, &ParameterSnapshot::lowCutHz,
    &ParameterSnapshot::highCutHz, &ParameterSnapshot::subAnchorHz, &ParameterSnapshot::subCleanPct,
    &ParameterSnapshot::multibandEnabled, &ParameterSnapshot::stereoMode, &ParameterSnapshot::sideDriveOffsetDb,
    &ParameterSnapshot::harmonicWidthPct, &ParameterSnapshot::autoTrim, &ParameterSnapshot::safetyClipOn,
    &ParameterSnapshot::ceilingDb, &ParameterSnapshot::mixPct,
};

// Splits a sheet into rows of cells and keeps each cell as text, so the caller decides whether it
// is a name, a word or a number.
std::vector<juce::StringArray> rowsOf (const char* sheet)
{
    std::vector<juce::StringArray> rows;
    // The raw strings open with a line break, so blank lines have to be skipped or they would
    // count as rows and shift the indices. Trimming removes the indent ahead of the entry number.
    // The bar is the only separator and the quote set is empty, so a name such as "Drum Bus Punch
    // & Iron" keeps its spaces and signs.
    for (const auto& line : juce::StringArray::fromLines (sheet))
        if (line.trim().isNotEmpty())
            rows.push_back (juce::StringArray::fromTokens (line.trim(), "|", ""));
    return rows;
}

// Gives a cell the same numeric form that memberValue gives a member, so flags, integers and
// decimals go through one comparison.
double cellValue (const juce::String& cell)
{
    // The words have to be tested before the numeric parse: getDoubleValue gives 0 for text that
    // does not start with a number, so "on" would read as 0 and fail against a true flag.
    if (cell == "on" || cell == "yes")
        return 1.0;
    if (cell == "off" || cell == "no")
        return 0.0;
    return cell.getDoubleValue();
}

double memberValue (const ParameterSnapshot& s, const Member& m)
{
    // std::visit needs one return type for all the alternatives, hence the cast. It loses nothing,
    // because a 32-bit integer fits a double exactly and a bool becomes 0 or 1.
    return std::visit ([&] (auto member) { return (double) (s.*member); }, m);
}

// Compares `count` consecutive cells, from `firstCell` on, with the members listed in `columns`.
// The table arrives as a bare pointer, so `count` must not exceed its length, and the caller has
// to check the row's length first.
void expectColumns (const ParameterSnapshot& s, const juce::StringArray& row, int firstCell, const Member* columns,
                    size_t count, const juce::String& preset)
{
    for (size_t c = 0; c < count; ++c)
    {
        // Each number is stored as the double nearest to the decimal shown.
        const auto& cell = row[firstCell + (int) c];
        // A mismatch does not stop the loop, so one run reports each wrong cell of the row. The
        // column in the message counts from 0 and includes the leading cells: driveDb is column 4
        // of the first half, deharshPct column 1 of the second.
        EXPECT_EQ (memberValue (s, columns[c]), cellValue (cell)) << preset << ", column " << (firstCell + (int) c) << " = " << cell;
    }
}
} // namespace

// Walks both sheet halves and the library in step, one entry per pass. Settings that have no
// column in the sheet are compared with constants at the end of each pass.
TEST (FactoryPresetSheet, EveryCellMatches)
{
    const auto first = rowsOf (kSheetFirstHalf);
    const auto second = rowsOf (kSheetSecondHalf);
    const auto& presets = FactoryPresets::all();
    // These are fatal because the loop uses one index for the presets and both halves; a shorter
    // half would be read past its end.
    ASSERT_EQ (first.size(), 48u);
    ASSERT_EQ (second.size(), 48u);
    ASSERT_EQ (presets.size(), 48u);

    const auto& categories = FactoryPresets::categories();
    ASSERT_EQ (categories.size(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ (categories[c], kCategories[c]);

    const ParameterSnapshot defaults;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        const auto& a = first[i];
        const auto& b = second[i];
        // The lengths guard the fixed cell numbers used below: 4 leading cells plus 9 table
        // entries make 13, and 1 plus 14 make 15. The index printed on failure is zero-based, so
        // 13 means entry 14.
        ASSERT_EQ (a.size(), 13) << i;
        ASSERT_EQ (b.size(), 15) << i;
        // Row i must carry the number i + 1 in both halves. A missing or swapped row then stops
        // the test here instead of causing a run of misleading cell mismatches.
        ASSERT_EQ (a[0].getIntValue(), (int) i + 1);
        ASSERT_EQ (b[0].getIntValue(), (int) i + 1);

        // Wrapping the name in juce::String makes this a comparison of text; two raw character
        // pointers under EXPECT_EQ would be compared by address.
        EXPECT_EQ (juce::String (p.name), a[1]) << i + 1;
        // The category cell counts from 1, so entry 47 with category 2 looks up index 1, "Drum &
        // Transient Punch".
        EXPECT_EQ (juce::String (p.category), kCategories[a[2].getIntValue() - 1]) << a[1];
        EXPECT_EQ (p.pendingListeningApproval, a[3] == "yes") << a[1];
        expectColumns (p.snapshot, a, 4, kFirstHalfColumns, std::size (kFirstHalfColumns), a[1]);
        expectColumns (p.snapshot, b, 1, kSecondHalfColumns, std::size (kSecondHalfColumns), a[1]);

        // The same in every entry.
        EXPECT_EQ (p.snapshot.soundModel, tesk::state::SoundModel::wideRange) << a[1];
        EXPECT_EQ (p.snapshot.midDriveOffsetDb, 0.0) << a[1];
        EXPECT_EQ (p.snapshot.inputGainDb, 0.0) << a[1];
        EXPECT_EQ (p.snapshot.outputGainDb, 0.0) << a[1];
        EXPECT_FALSE (p.snapshot.deltaListen) << a[1];
        EXPECT_FALSE (p.snapshot.bypass) << a[1];
        EXPECT_EQ (p.snapshot.oversamplingIndex, 2) << a[1];
        EXPECT_EQ (p.snapshot.phaseMode, 1) << a[1];

        // Multiband: only entry 14 uses it, with its own crossovers and band drives.
        const bool iron = i + 1 == 14;
        // The sheet has no columns for the crossovers and band drives, so both sets of values
        // stand here. Whether multiband is on at all is a sheet column and was already compared by
        // expectColumns.
        EXPECT_EQ (p.snapshot.lowMidHz, iron ? 160.0 : 140.0) << a[1];
        EXPECT_EQ (p.snapshot.midHighHz, iron ? 3200.0 : 2800.0) << a[1];
        EXPECT_EQ (p.snapshot.lowDriveOffsetDb, iron ? 1.5 : 0.0) << a[1];
        EXPECT_EQ (p.snapshot.highDriveOffsetDb, iron ? -1.5 : 0.0) << a[1];
    }
}
