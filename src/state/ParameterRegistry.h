#pragma once

#include "state/ParameterSnapshot.h"
#include "state/SnapshotField.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstddef>

namespace tesk::state
{

/** The one place where the 37 host parameters are defined, and the bridge
    between the live parameter tree and plain ParameterSnapshots. */
class ParameterRegistry
{
public:
    static constexpr std::size_t numParameters = 37;

    /** Everything the layout needs about one parameter. A centre of 0 means a
        linear range; `choices` is set only for choice parameters. */
    struct Definition
    {
        SnapshotField field;
        const char* name;
        double interval;
        double defaultValue;
        double centre;
        const char* label;
        double fallback;
        const char* const* choices;
        int numChoices;
    };

    /** The parameters in host order. */
    static const std::array<Definition, numParameters>& definitions() noexcept;

    /** One descriptor per parameter, in host order. */
    static const std::array<SnapshotField, numParameters>& fields() noexcept;

    /** The definition (or just the descriptor) with this ID, or null. */
    static const Definition* findDefinition (juce::StringRef id) noexcept;
    static const SnapshotField* findField (juce::StringRef id) noexcept;

    /** The skew that puts `centre` at normalised 0.5 (1 when the centre is
        not strictly inside the range). Computed in single precision. */
    static float skewForCentre (double minValue, double maxValue, double centre) noexcept;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    static juce::StringArray circuitVoiceNames();
    static juce::StringArray stereoModeNames();
    static juce::StringArray oversamplingNames();
    static juce::StringArray phaseModeNames();

    /** Reads every raw parameter value into a snapshot; a missing or non-finite
        value reads as the parameter's fallback. `soundModel` is left at
        wideRange for the caller to stamp. Any thread; no allocation. */
    static ParameterSnapshot readSnapshot (const juce::AudioProcessorValueTreeState& tree) noexcept;

    /** Whether two snapshots are the same settings: the sound model must match
        and no field may differ by strictly more than `tolerance`. The monitoring
        switches (bypass, delta) count only when `includeMonitoring`. */
    static bool sameSettings (const ParameterSnapshot& a, const ParameterSnapshot& b,
                              bool includeMonitoring, double tolerance) noexcept;

    /** True for "out.bypass" and "out.deltaListen". */
    static bool isMonitoringId (const char* id) noexcept;
};

} // namespace tesk::state
