/*
 * Turns a compile-time table of factory presets into the list the plugin serves. Each row packs
 * its numbers into short arrays, and snapshotOf spreads them by position over a ParameterSnapshot.
 * The list is built on the first call to all(), which also resolves the category index to its text
 * and adds the band settings of the one multiband preset, since the table has no columns for them.
 * After that, callers share the same read-only list by reference.
 */
#include "state/FactoryPresets.h"

namespace tesk::state
{
namespace
{
// One factory preset as it is written down: everything not listed here is the
// layout default (no input or output gain, 4x linear phase, monitoring off).
struct Row
{
    // Points to a string literal, so the FactoryPreset built from it can keep the bare pointer for
    // the life of the program.
    const char* name;
    // Index into kCategories, 0 to 5; it is used unchecked, so a new category needs its name there
    // before a row may use it.
    int category;
    // Copied to pendingListeningApproval; false for the first twelve rows and true for the others.
    bool pending;
    // Drive dB, voice, even %, odd %, bias %, transient dB, sustain dB, dynamics %, crest dB
    double drive[9];
    // De-harsh %, tilt dB, low cut Hz, high cut Hz, sub anchor Hz, sub clean %
    double tone[6];
    // True in one row. The crossovers and band offsets have no column here, so all() sets them for
    // that row after the copy.
    bool multiband;
    // Index into the registry's stereo mode names: 0 is Stereo and 3 is M/S Split, the two values
    // the table uses.
    int stereoMode;
    double sideDriveOffsetDb, harmonicWidthPct;
    bool autoTrim, safetyClipOn;
    double ceilingDb, mixPct;
};

// Entries 37 to 48 use the wide drive range, up to the full 36 dB.
constexpr Row kRows[] {
    { "Master Analog Glue", 0, false, { 2.4, 0, 14, 8, 4, -0.5, 0.6, -10, 0.3 }, { 35, 0, 20, 20000, 80, 55 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Oxide Tape 15 IPS Master", 0, false, { 3.2, 2, 10, 16, 3, -0.8, 1, -10, -0.4 }, { 42, 0, 20, 20000, 65, 45 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Upward Silk Density", 4, false, { 2.8, 0, 18, 6, 8, -1.2, 1.4, -40, 0.4 }, { 45, 0, 20, 20000, 85, 65 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Wide M/S Mastering Air", 0, false, { 2.2, 0, 15, 10, 5, 0, 0.5, 0, 0 }, { 45, 0.8, 20, 20000, 80, 50 }, false, 3, 1.5, 118, true, true, -0.1, 100 },
    { "Drum Bus Punch & Iron", 1, false, { 3.6, 3, 12, 18, 4, -1.5, 1.5, 10, 1 }, { 40, 0, 20, 20000, 70, 60 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Pentode Snare Snap & Sustain", 1, false, { 4, 1, 10, 20, 0, -1.2, 1.8, 15, 0.8 }, { 50, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Crest Clipper (Limiter Prep)", 1, false, { 3, 2, 6, 14, 0, 1.5, 0, 0, -1.2 }, { 35, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.2, 100 },
    { "Vocal Triode Velvet", 2, false, { 3, 0, 20, 5, 10, -1.2, 1.2, -25, 0 }, { 65, 0, 65, 20000, 80, 40 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "808 & Sub Fundamental Anchor", 3, false, { 4.2, 3, 18, 20, 8, 0, 0.5, 0, 0 }, { 35, 0, 20, 20000, 95, 85 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Germanium Parallel Bite", 5, false, { 4.5, 4, 14, 22, 12, 0, 0.5, 0, 0 }, { 55, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 40 },
    { "West-Coast Harmonic Wavefolder", 5, false, { 4, 5, 16, 16, 8, 0, 0.5, -20, 0 }, { 50, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 45 },
    { "Clean Calibration Unity", 0, false, { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, { 0, 0, 20, 20000, 80, 0 }, false, 0, 0, 100, false, false, -0.1, 100 },
    { "Pentode Bus Cohesion", 0, true, { 2.6, 1, 8, 12, 0, -0.4, 0.8, 0, 0.2 }, { 40, 0, 20, 20000, 80, 55 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Iron Low-End Master", 0, true, { 2, 3, 12, 6, 2, 0, 0.5, 0, 0 }, { 40, 0, 20, 20000, 60, 60 }, true, 0, 0, 100, true, true, -0.1, 100 },
    { "Kick Weight & Click", 1, true, { 3.8, 3, 14, 12, 4, 1, 0.6, 10, 0.6 }, { 35, 0, 20, 20000, 55, 70 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Room Mic Crush (Parallel)", 1, true, { 6, 1, 10, 22, 0, -3, 3, 20, -1 }, { 55, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 45 },
    { "Hi-Hat Silk Taming", 1, true, { 2.4, 2, 8, 6, 0, -1.5, 0.4, 0, 0 }, { 70, -1.5, 120, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Lead Vocal Presence", 2, true, { 3.2, 1, 16, 8, 4, -0.8, 1, -15, 0 }, { 60, 1, 80, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Breathy Air Lift", 2, true, { 2.2, 0, 18, 4, 6, 0, 0.5, -30, 0 }, { 55, 2, 150, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Rap Vocal Grit", 2, true, { 4.4, 4, 12, 16, 6, -0.6, 1.2, 0, 0 }, { 60, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 70 },
    { "Background Vocal Blend", 2, true, { 2.8, 2, 14, 6, 0, 0, 1, -20, 0 }, { 65, -1, 120, 20000, 80, 50 }, false, 0, 0, 115, true, true, -0.1, 100 },
    { "Podcast Voice Warmth", 2, true, { 2.6, 0, 16, 4, 6, 0, 0.5, -20, 0 }, { 70, 0, 70, 14000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "DI Bass Tube Growl", 3, true, { 4, 1, 16, 14, 6, -0.5, 1.2, 0, 0 }, { 40, 0, 20, 20000, 70, 70 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Synth Bass Harmonic Reach", 3, true, { 3.6, 0, 22, 12, 10, 0, 0.5, 0, 0 }, { 45, 0, 20, 20000, 90, 80 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "808 Small-Speaker Translation", 3, true, { 4.8, 3, 20, 18, 8, 0, 0.5, 0, 0 }, { 40, 0, 20, 20000, 100, 90 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Upright Bass Wood", 3, true, { 2.6, 2, 14, 6, 0, -0.6, 0.8, -10, 0 }, { 45, 0, 20, 20000, 65, 60 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Reese Bass Width Control", 3, true, { 3.4, 1, 12, 16, 0, 0, 0.5, 0, 0 }, { 45, 0, 20, 20000, 85, 75 }, false, 3, -3, 80, true, true, -0.1, 100 },
    { "Quiet Detail Lift (Mix)", 4, true, { 2.6, 0, 14, 6, 4, -1, 1.6, -50, 0.4 }, { 45, 0, 20, 20000, 80, 60 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Acoustic Guitar Body", 4, true, { 2.4, 2, 16, 6, 0, 0, 1.2, -30, 0 }, { 50, 0.5, 70, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Piano Felt Density", 4, true, { 2.2, 0, 12, 4, 0, 0, 1, -35, 0 }, { 50, -0.5, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Strings & Pads Bloom", 4, true, { 2.8, 2, 14, 8, 0, -1.2, 1.8, -40, 0 }, { 55, 0, 20, 20000, 80, 50 }, false, 0, 0, 120, true, true, -0.1, 100 },
    { "Ambient Tail Thickener", 4, true, { 3, 0, 16, 6, 0, -1.5, 2, -60, 0 }, { 60, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 60 },
    { "Germanium Fuzz Edge (Parallel)", 5, true, { 6, 4, 18, 24, 20, 0, 0.5, 0, 0 }, { 60, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 30 },
    { "Wavefold Shimmer Air", 5, true, { 4.5, 5, 10, 18, 6, 0, 0.5, 0, 0 }, { 50, 2, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 35 },
    { "Lo-Fi Tape Grit", 5, true, { 5, 2, 18, 20, 10, 0, 0.5, 0, 0 }, { 60, 0, 20, 9000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 50 },
    { "Asymmetric Diode Crunch", 5, true, { 5.5, 4, 22, 14, 35, 0, 0.5, 0, 0 }, { 55, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 40 },
    { "Transparent Warm Master", 0, true, { 3.5, 0, 10, 4, 2, -0.4, 0.6, 0, 0 }, { 40, 0, 20, 20000, 75, 60 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Warm Tape Master", 0, true, { 5, 2, 10, 8, 2, -0.8, 0.8, 0, 0 }, { 48, 0, 20, 20000, 70, 55 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Tube Density", 4, true, { 10, 0, 18, 8, 8, -0.8, 1.2, -20, 0 }, { 45, 0, 20, 20000, 80, 55 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Pentode Bus Saturation", 0, true, { 14, 1, 8, 16, 2, -1, 1, 0, 0.5 }, { 45, 0, 20, 20000, 80, 55 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Tape Crunch", 5, true, { 22, 2, 12, 20, 8, -1.5, 1.8, 0, 0 }, { 55, 0, 20, 14000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Transformer Stress", 5, true, { 24, 3, 16, 14, 12, -1, 1.5, 0, 0 }, { 48, 0, 20, 20000, 75, 65 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Germanium Overdrive", 5, true, { 20, 4, 12, 20, 20, 0, 0.5, 0, 0 }, { 50, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, false, true, -0.1, 100 },
    { "Germanium Fuzz", 5, true, { 32, 4, 12, 20, 20, 0, 0.5, 0, 0 }, { 50, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, false, true, -0.1, 100 },
    { "Wavefold Colour", 5, true, { 18, 5, 8, 14, 4, 0, 0.5, 0, 0 }, { 45, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 75 },
    { "Wavefold Extreme", 5, true, { 34, 5, 10, 24, 10, 0, 0.5, 0, 0 }, { 55, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
    { "Parallel Room Crush", 1, true, { 28, 1, 10, 22, 0, -3, 3, 20, -1 }, { 55, 0, 20, 20000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 35 },
    { "Heavy Digital Edge", 5, true, { 36, 5, 0, 10, 16, 0, 0.5, 0, 0 }, { 45, 0, 20, 16000, 80, 50 }, false, 0, 0, 100, true, true, -0.1, 100 },
};

// The order carries meaning: rows refer to a name by its position, and categories() returns the
// names in this order. Moving an entry would relabel presets without a compile error; a row with
// category 3 is listed under Bass & 808 Weight.
constexpr const char* kCategories[] { "Mastering Glue", "Drum & Transient Punch", "Vocal Warmth & Air",
                                      "Bass & 808 Weight", "Upward Density", "Creative Fold" };

// Copies by position, so the indices must agree with the column order given at Row. In the first
// row drive[0] is 2.4 for driveDb, drive[8] is 0.3 for crestTargetDb and tone[4] is 80 for
// subAnchorHz. Members not assigned here, such as the gains and the band settings, stay as
// ParameterSnapshot starts them.
ParameterSnapshot snapshotOf (const Row& row)
{
    ParameterSnapshot s;
    // Set outright rather than left to the struct's default, because sameSettings treats snapshots
    // with different sound models as different whatever their parameters say.
    s.soundModel = SoundModel::wideRange;
    s.driveDb = row.drive[0];
    // The voice sits among the doubles to keep the row compact. It is a small whole number, so the
    // cast is exact: 3 selects Iron Xfmr in the registry's list.
    s.circuitVoice = static_cast<std::int32_t> (row.drive[1]);
    s.evenHarmonics = row.drive[2];
    s.oddHarmonics = row.drive[3];
    s.biasAsymmetry = row.drive[4];
    s.transientDriveDb = row.drive[5];
    s.sustainDriveDb = row.drive[6];
    s.dynamicsBiasPct = row.drive[7];
    s.crestTargetDb = row.drive[8];
    s.deharshPct = row.tone[0];
    s.tiltDb = row.tone[1];
    s.lowCutHz = row.tone[2];
    s.highCutHz = row.tone[3];
    s.subAnchorHz = row.tone[4];
    s.subCleanPct = row.tone[5];
    s.multibandEnabled = row.multiband;
    s.stereoMode = row.stereoMode;
    s.sideDriveOffsetDb = row.sideDriveOffsetDb;
    s.harmonicWidthPct = row.harmonicWidthPct;
    s.autoTrim = row.autoTrim;
    s.safetyClipOn = row.safetyClipOn;
    s.ceilingDb = row.ceilingDb;
    s.mixPct = row.mixPct;
    return s;
}
} // namespace

const juce::StringArray& FactoryPresets::categories()
{
    // Built on the first call; C++ makes the initialisation of a function's static thread-safe, so
    // two threads asking at once get the one array. The count comes from the table and follows it
    // when a name is added.
    static const juce::StringArray names (kCategories, (int) std::size (kCategories));
    return names;
}

const std::vector<FactoryPreset>& FactoryPresets::all()
{
    // The lambda runs once, under the same guarantee for statics. The vector is const from then
    // on, so references and pointers to its elements stay valid and may be kept.
    static const std::vector<FactoryPreset> presets = []
    {
        std::vector<FactoryPreset> list;
        // Keeps the table's order, which is the host's program order: a row inserted in the middle
        // would shift the number of every later preset.
        for (const auto& row : kRows)
            list.push_back ({ row.name, kCategories[row.category], snapshotOf (row), row.pending });

        // "Iron Low-End Master" is the one multiband preset.
        auto& iron = list[13].snapshot;
        // The row is found by position, so the index 13 must follow if rows are added or removed
        // before it. These four values replace the snapshot's defaults, with the low band at +1.5
        // dB and the high band at -1.5 dB; the mid band's offset is left as it was.
        iron.lowMidHz = 160.0;
        iron.midHighHz = 3200.0;
        iron.lowDriveOffsetDb = 1.5;
        iron.highDriveOffsetDb = -1.5;
        return list;
    }();
    return presets;
}

} // namespace tesk::state
