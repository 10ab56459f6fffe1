#pragma once

#include <cstdint>

namespace tesk::state
{

/** The engine's sound model. Not a host parameter: the processor keeps it beside
    the parameter tree and stamps it into every snapshot. Any stored value other
    than 2 reads as legacy. */
enum class SoundModel : std::int32_t
{
    legacy = 1,
    wideRange = 2
};

/** Every setting of the plug-in as one plain value, in each parameter's own unit
    (dB, %, Hz, dBFS, index). Copied with a byte copy; the defaults are the
    parameter layout's defaults. */
struct ParameterSnapshot
{
    SoundModel soundModel = SoundModel::wideRange;
    double driveDb = 2.4;
    std::int32_t circuitVoice = 0;
    double evenHarmonics = 14.0;
    double oddHarmonics = 8.0;
    double biasAsymmetry = 0.0;
    double transientDriveDb = 0.0;
    double sustainDriveDb = 0.5;
    double dynamicsBiasPct = 0.0;
    double crestTargetDb = 0.0;
    double deharshPct = 35.0;
    double tiltDb = 0.0;
    double lowCutHz = 20.0;
    double highCutHz = 20000.0;
    double subAnchorHz = 80.0;
    double subCleanPct = 50.0;
    bool multibandEnabled = false;
    double lowMidHz = 140.0;
    double midHighHz = 2800.0;
    double lowDriveOffsetDb = 0.0;
    double midDriveOffsetDb = 0.0;
    double highDriveOffsetDb = 0.0;
    std::int32_t stereoMode = 0;
    double sideDriveOffsetDb = 0.0;
    double harmonicWidthPct = 100.0;
    double inputGainDb = 0.0;
    double outputGainDb = 0.0;
    bool autoTrim = true;
    bool safetyClipOn = true;
    double ceilingDb = -0.1;
    double mixPct = 100.0;
    bool deltaListen = false;
    bool bypass = false;
    std::int32_t oversamplingIndex = 2;
    std::int32_t phaseMode = 1;
    /** The oversampling setting an offline render runs at: 0 the live one,
        1 to 4 the settings 2x to 16x. */
    std::int32_t renderQualityIndex = 0;
    /** The safety clip's ceiling holds for the true peak (between the samples) too. */
    bool truePeak = false;
    /** What AUTO-TRIM matches: 0 the RMS level, 1 the loudness (K-weighted). */
    std::int32_t autoTrimMatch = 0;
};

} // namespace tesk::state
