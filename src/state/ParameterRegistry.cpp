/*
 * Holds the one table that defines the plugin's parameters and derives the rest from it. The rows
 * are built at compile time, and their field parts are copied to a second array with the same
 * indices. createParameterLayout turns the rows into JUCE parameters, readSnapshot collects the
 * live values into a ParameterSnapshot, and sameSettings compares two snapshots. All of them walk
 * the same rows, so a parameter added to the table reaches the host, the reading and the
 * comparison together.
 */
#include "state/ParameterRegistry.h"
#include "state/ParameterIds.h"

#include <cmath>
#include <cstring>

namespace tesk::state
{
namespace
{
using S = ParameterSnapshot;
using Def = ParameterRegistry::Definition;

// A choice is held as its index, and the factory presets refer to it that way, so the order must
// stay: a name put in the middle would turn a stored 3 from Iron Xfmr into another voice.
constexpr const char* kCircuitVoices[] { "Silk Triode", "Pentode", "Oxide Tape", "Iron Xfmr", "Germanium", "Wavefold" };
constexpr const char* kStereoModes[] { "Stereo", "Mid Only", "Side Only", "M/S Split" };
constexpr const char* kOversampling[] { "Off", "2x", "4x", "8x", "16x" };
constexpr const char* kPhaseModes[] { "Minimum Phase", "Linear Phase" };
constexpr const char* kRenderQuality[] { "Same", "2x", "4x", "8x", "16x" };
constexpr const char* kTrimMatch[] { "RMS", "Loudness" };

// A row for a continuous value. The centre is the value placed halfway along the control, with 0
// meaning a linear range; the fallback is what readSnapshot uses for a value that is not finite.
// The null pointers stand for the choice and toggle members.
constexpr Def real (const char* id, const char* name, double minValue, double maxValue, double interval,
                    double defaultValue, double centre, const char* label, double S::*member, double fallback)
{
    return { { id, SnapshotFieldKind::real, minValue, maxValue, member, nullptr, nullptr },
             name, interval, defaultValue, centre, label, fallback, nullptr, 0 };
}

constexpr Def real (const char* id, const char* name, double minValue, double maxValue, double interval,
                    double defaultValue, double centre, const char* label, double S::*member)
{
    return real (id, name, minValue, maxValue, interval, defaultValue, centre, label, member, defaultValue);
}

// N comes from the array, so the range cannot disagree with the names: the six voices give 0 to 5
// in steps of 1.
template <std::size_t N>
constexpr Def choice (const char* id, const char* name, const char* const (&names)[N], int defaultIndex, std::int32_t S::*member)
{
    return { { id, SnapshotFieldKind::choice, 0.0, double (N - 1), nullptr, member, nullptr },
             name, 1.0, double (defaultIndex), 0.0, "", double (defaultIndex), names, static_cast<int> (N) };
}

constexpr Def toggle (const char* id, const char* name, bool defaultOn, bool S::*member)
{
    return { { id, SnapshotFieldKind::toggle, 0.0, 1.0, nullptr, nullptr, member },
             name, 1.0, defaultOn ? 1.0 : 0.0, 0.0, "", defaultOn ? 1.0 : 0.0, nullptr, 0 };
}

// Host order. Drive, the two harmonic amounts and sustain drive fall back to
// livelier values than their defaults when a stored value is unreadable.
constexpr std::array<Def, ParameterRegistry::numParameters> kDefinitions {
    real (ids::driveDb, "Drive", 0, 36, 0.1, 2.4, 8, "dB", &S::driveDb, 6),
    choice (ids::circuitVoice, "Circuit Voice", kCircuitVoices, 0, &S::circuitVoice),
    real (ids::evenHarmonics, "Even (2nd/4th)", 0, 100, 0.1, 14, 0, "%", &S::evenHarmonics, 20),
    real (ids::oddHarmonics, "Odd (3rd/5th)", 0, 100, 0.1, 8, 0, "%", &S::oddHarmonics, 15),
    real (ids::biasAsymmetry, "Asymmetry Bias", -100, 100, 0.1, 0, 0, "%", &S::biasAsymmetry),
    real (ids::transientDriveDb, "Transient Drive", -18, 18, 0.1, 0, 0, "dB", &S::transientDriveDb),
    real (ids::sustainDriveDb, "Sustain Drive", -18, 18, 0.1, 0.5, 0, "dB", &S::sustainDriveDb, 3),
    real (ids::dynamicsBiasPct, "Dynamics", -100, 100, 0.1, 0, 0, "%", &S::dynamicsBiasPct),
    real (ids::crestTargetDb, "Crest Sculpt", -12, 6, 0.1, 0, 0, "dB", &S::crestTargetDb),
    real (ids::deharshPct, "De-Harsh", 0, 100, 0.1, 35, 0, "%", &S::deharshPct),
    real (ids::tiltDb, "Harmonic Tilt", -12, 12, 0.1, 0, 0, "dB", &S::tiltDb),
    real (ids::lowCutHz, "Wet Low Cut", 20, 400, 0.5, 20, 80, "Hz", &S::lowCutHz),
    real (ids::highCutHz, "Wet High Cut", 2000, 22000, 1, 20000, 8000, "Hz", &S::highCutHz),
    real (ids::subAnchorHz, "Sub Anchor", 20, 160, 0.5, 80, 70, "Hz", &S::subAnchorHz),
    real (ids::subCleanPct, "Sub Clean Keep", 0, 100, 0.1, 50, 0, "%", &S::subCleanPct),
    toggle (ids::multibandEnabled, "Multiband Split", false, &S::multibandEnabled),
    real (ids::lowMidHz, "Low/Mid Xover", 40, 500, 1, 140, 140, "Hz", &S::lowMidHz),
    real (ids::midHighHz, "Mid/High Xover", 800, 8000, 1, 2800, 2500, "Hz", &S::midHighHz),
    real (ids::lowDriveOffsetDb, "Low Band Drive", -18, 18, 0.1, 0, 0, "dB", &S::lowDriveOffsetDb),
    real (ids::midDriveOffsetDb, "Mid Band Drive", -18, 18, 0.1, 0, 0, "dB", &S::midDriveOffsetDb),
    real (ids::highDriveOffsetDb, "High Band Drive", -18, 18, 0.1, 0, 0, "dB", &S::highDriveOffsetDb),
    choice (ids::stereoMode, "Stereo Mode", kStereoModes, 0, &S::stereoMode),
    real (ids::sideDriveOffsetDb, "Side Drive Offset", -12, 12, 0.1, 0, 0, "dB", &S::sideDriveOffsetDb),
    real (ids::harmonicWidthPct, "Harmonic Width", 0, 200, 0.1, 100, 0, "%", &S::harmonicWidthPct),
    real (ids::inputGainDb, "Input Gain", -24, 24, 0.1, 0, 0, "dB", &S::inputGainDb),
    real (ids::outputGainDb, "Output Gain", -24, 24, 0.1, 0, 0, "dB", &S::outputGainDb),
    toggle (ids::autoTrim, "Auto-Trim", true, &S::autoTrim),
    toggle (ids::safetyClipOn, "Safety Clip", true, &S::safetyClipOn),
    real (ids::ceilingDb, "Safety Ceiling", -6, 0, 0.1, -0.1, 0, "dBFS", &S::ceilingDb),
    real (ids::mixPct, "Mix", 0, 100, 0.1, 100, 0, "%", &S::mixPct),
    toggle (ids::deltaListen, "Delta Listen", false, &S::deltaListen),
    toggle (ids::bypass, "Bypass", false, &S::bypass),
    choice (ids::oversamplingIndex, "Oversampling", kOversampling, 2, &S::oversamplingIndex),
    choice (ids::phaseMode, "Phase Mode", kPhaseModes, 1, &S::phaseMode),
    choice (ids::renderQualityIndex, "Render Quality", kRenderQuality, 0, &S::renderQualityIndex),
    toggle (ids::truePeak, "True Peak", false, &S::truePeak),
    choice (ids::autoTrimMatch, "Auto-Trim Match", kTrimMatch, 0, &S::autoTrimMatch),
};

// Keeps the index of each row the same as in kDefinitions, which findField depends on. kFields is
// constexpr, so the copy happens during compilation and needs no start-up order.
constexpr std::array<SnapshotField, ParameterRegistry::numParameters> makeFields()
{
    std::array<SnapshotField, ParameterRegistry::numParameters> result {};
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = kDefinitions[i].field;
    return result;
}

constexpr auto kFields = makeFields();

template <std::size_t N>
juce::StringArray toStringArray (const char* const (&names)[N])
{
    return juce::StringArray (names, static_cast<int> (N));
}

} // namespace

const std::array<ParameterRegistry::Definition, ParameterRegistry::numParameters>& ParameterRegistry::definitions() noexcept
{
    return kDefinitions;
}

const std::array<SnapshotField, ParameterRegistry::numParameters>& ParameterRegistry::fields() noexcept
{
    return kFields;
}

// Compares the text of the IDs, not the pointers, so an ID read from a document matches too. An
// unknown ID gives a null pointer, which callers must check.
const ParameterRegistry::Definition* ParameterRegistry::findDefinition (juce::StringRef id) noexcept
{
    for (const auto& def : kDefinitions)
        if (id == juce::StringRef (def.field.id))
            return &def;
    return nullptr;
}

const SnapshotField* ParameterRegistry::findField (juce::StringRef id) noexcept
{
    const auto* def = findDefinition (id);
    // The distance of the found row from the table's start is its index, valid in kFields because
    // both arrays have the same order. For Circuit Voice, the second row, it is 1.
    return def != nullptr ? &kFields[(std::size_t) (def - kDefinitions.data())] : nullptr;
}

// JUCE raises a value's proportion of the range to the skew to get the control's position. Solving
// for position 0.5 gives ln 0.5 / ln proportion. Drive, 0 to 36 with centre 8, has proportion
// 0.222 and so a skew of about 0.46, which gives low drive more travel.
float ParameterRegistry::skewForCentre (double minValue, double maxValue, double centre) noexcept
{
    // Written as a negated test so that a NaN lands here too. A centre at or beyond either end has
    // no usable logarithm below, so the range stays linear.
    if (! (centre > minValue && centre < maxValue))
        return 1.0f;

    const auto proportion = static_cast<float> ((centre - minValue) / (maxValue - minValue));
    return -0.6931472f / std::log (proportion);
}

juce::AudioProcessorValueTreeState::ParameterLayout ParameterRegistry::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto makeFloat = [] (const char* id, const char* name, const char* label, double minValue, double maxValue,
                               double interval, double defaultValue, double centre)
    {
        // A centre of 0 in the table means no skew, even where 0 lies inside the range: Crest
        // Sculpt, -12 to 6, stays linear with -3 in the middle.
        const auto skew = centre != 0.0 ? skewForCentre (minValue, maxValue, centre) : 1.0f;
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name,
            juce::NormalisableRange<float> ((float) minValue, (float) maxValue, (float) interval, skew),
            (float) defaultValue,
            juce::AudioParameterFloatAttributes().withLabel (label));
    };

    for (const auto& def : kDefinitions)
    {
        const auto& f = def.field;
        switch (f.kind)
        {
            case SnapshotFieldKind::real:
                layout.add (makeFloat (f.id, def.name, def.label, f.minValue, f.maxValue,
                                       def.interval, def.defaultValue, def.centre));
                break;
            case SnapshotFieldKind::choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (
                    juce::ParameterID { f.id, 1 }, def.name,
                    juce::StringArray (def.choices, def.numChoices), (int) def.defaultValue));
                break;
            case SnapshotFieldKind::toggle:
                layout.add (std::make_unique<juce::AudioParameterBool> (
                    juce::ParameterID { f.id, 1 }, def.name, def.defaultValue >= 0.5));
                break;
        }
    }

    return layout;
}

// These four hand out the same arrays the choice parameters are built from, so an index from a
// snapshot fits the list.
juce::StringArray ParameterRegistry::circuitVoiceNames() { return toStringArray (kCircuitVoices); }
juce::StringArray ParameterRegistry::stereoModeNames()   { return toStringArray (kStereoModes); }
juce::StringArray ParameterRegistry::oversamplingNames() { return toStringArray (kOversampling); }
juce::StringArray ParameterRegistry::phaseModeNames()    { return toStringArray (kPhaseModes); }

// The sound model is not a parameter, so the result holds the one ParameterSnapshot starts with; a
// caller that needs another must set it afterwards.
ParameterSnapshot ParameterRegistry::readSnapshot (const juce::AudioProcessorValueTreeState& tree) noexcept
{
    ParameterSnapshot snapshot;

    for (const auto& def : kDefinitions)
    {
        const auto* raw = tree.getRawParameterValue (def.field.id);
        // Acquire: a bulk write's sequence counter, read after these, cannot be read early.
        const auto value = raw != nullptr ? static_cast<double> (raw->load (std::memory_order_acquire))
                                          : std::numeric_limits<double>::quiet_NaN();
        // A missing parameter arrives here as NaN and is treated like a bad value. Drive then
        // becomes 6, its fallback, not its default of 2.4.
        def.field.set (snapshot, std::isfinite (value) ? value : def.fallback);
    }

    return snapshot;
}

bool ParameterRegistry::isMonitoringId (const char* id) noexcept
{
    // The text is compared because equal IDs need not share a pointer, and a null is answered
    // first because strcmp may not be given one.
    return id != nullptr && (std::strcmp (id, ids::bypass) == 0 || std::strcmp (id, ids::deltaListen) == 0);
}

bool ParameterRegistry::sameSettings (const ParameterSnapshot& a, const ParameterSnapshot& b,
                                      bool includeMonitoring, double tolerance) noexcept
{
    // The sound model is not among the fields, so it needs its own test; no tolerance applies.
    if (a.soundModel != b.soundModel)
        return false;

    for (const auto& field : kFields)
    {
        if (! includeMonitoring && isMonitoringId (field.id))
            continue;

        // The tolerance is absolute and in the field's own unit, so 0.05 means 0.05 dB for Drive
        // and 0.05 Hz for a crossover. A difference equal to it still counts as the same.
        if (std::abs (field.get (a) - field.get (b)) > tolerance)
            return false;
    }

    return true;
}

} // namespace tesk::state
