/*
 * Names the strings that tie the parameter table, the host's parameters and saved projects
 * together. The registry pairs each constant with a snapshot member and a range, creates the
 * host's parameters under these strings and looks them up by the same text. The text is the
 * identity, so the order of the lines here has no effect.
 */
#pragma once

namespace tesk::state
{
/** The 37 parameter IDs, named after their snapshot members. Hosts store
    these strings in their projects and automation: they never change. Code
    refers to a parameter through these names, so a misspelt ID is a compile
    error, not a control that silently does nothing. */
namespace ids
{
inline constexpr const char* driveDb = "global.driveDb";
inline constexpr const char* circuitVoice = "global.circuitVoice";
inline constexpr const char* evenHarmonics = "global.evenHarmonics";
inline constexpr const char* oddHarmonics = "global.oddHarmonics";
inline constexpr const char* biasAsymmetry = "global.biasAsymmetry";
inline constexpr const char* transientDriveDb = "dyn.transientDriveDb";
inline constexpr const char* sustainDriveDb = "dyn.sustainDriveDb";
inline constexpr const char* dynamicsBiasPct = "dyn.dynamicsBiasPct";
inline constexpr const char* crestTargetDb = "dyn.crestTargetDb";
inline constexpr const char* deharshPct = "tone.deharshPct";
inline constexpr const char* tiltDb = "tone.tiltDb";
inline constexpr const char* lowCutHz = "tone.lowCutHz";
inline constexpr const char* highCutHz = "tone.highCutHz";
inline constexpr const char* subAnchorHz = "tone.subAnchorHz";
inline constexpr const char* subCleanPct = "tone.subCleanPct";
inline constexpr const char* multibandEnabled = "mband.enabled";
inline constexpr const char* lowMidHz = "mband.lowMidHz";
inline constexpr const char* midHighHz = "mband.midHighHz";
inline constexpr const char* lowDriveOffsetDb = "mband.lowDriveOffsetDb";
inline constexpr const char* midDriveOffsetDb = "mband.midDriveOffsetDb";
inline constexpr const char* highDriveOffsetDb = "mband.highDriveOffsetDb";
inline constexpr const char* stereoMode = "stereo.mode";
inline constexpr const char* sideDriveOffsetDb = "stereo.sideDriveOffsetDb";
inline constexpr const char* harmonicWidthPct = "stereo.harmonicWidthPct";
inline constexpr const char* inputGainDb = "out.inputGainDb";
inline constexpr const char* outputGainDb = "out.outputGainDb";
inline constexpr const char* autoTrim = "out.autoTrim";
inline constexpr const char* safetyClipOn = "out.safetyClipOn";
inline constexpr const char* ceilingDb = "out.ceilingDb";
inline constexpr const char* mixPct = "out.mixPct";
inline constexpr const char* deltaListen = "out.deltaListen";
// Matched by text in isMonitoringId, together with deltaListen, so that both can be left out when
// two settings are compared.
inline constexpr const char* bypass = "out.bypass";
// Here the string lacks the "Index" that ends the constant and the snapshot member. Those two may
// be renamed in code, but the string must stay.
inline constexpr const char* oversamplingIndex = "qual.oversampling";
inline constexpr const char* phaseMode = "qual.phaseMode";
inline constexpr const char* renderQualityIndex = "qual.renderQuality";
inline constexpr const char* truePeak = "out.truePeak";
inline constexpr const char* autoTrimMatch = "out.autoTrimMatch";
} // namespace ids
} // namespace tesk::state
