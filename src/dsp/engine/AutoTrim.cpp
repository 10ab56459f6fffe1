/*
 * Steers a gain that brings the wet level to the dry one: gated averages of both give a ratio, and
 * two one-pole glides in a row smooth it into the returned gain.
 */
#include "dsp/engine/AutoTrim.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{

void AutoTrim::prepare (double sampleRate) noexcept
{
    gateCoeff = onePoleCoeff (0.004, sampleRate);
    averageCoeff = onePoleCoeff (0.2, sampleRate);
    loudnessAverageCoeff = onePoleCoeff (0.4, sampleRate);
    gainCoeff = onePoleCoeff (0.025, sampleRate);
}

void AutoTrim::reset() noexcept
{
    gateEnvelope = 0.0;
    dryLevel = wetLevel = 0.0001;
    trimTarget = trimGain = 1.0;
    // The next followed sample seeds both averages and sets `followed` to 1, so the count needs no
    // clearing here.
    initialised = false;
}

double AutoTrim::advance (double dryMS, double wetMS, bool settled, bool enabled, bool loudness) noexcept
{
    gateEnvelope += gateCoeff * (dryMS - gateEnvelope);
    if (gateEnvelope > 1e-6 && settled)
    {
        if (! initialised)
        {
            dryLevel = std::max (dryMS, 1e-5);
            wetLevel = std::max (wetMS, 1e-5);
            initialised = true;
            followed = 1.0;
        }
        else if (loudness)
        {
            // The running mean until the average's own memory is longer.
            followed += 1.0;
            // 1/2 at the second sample, 1/3 at the third: a plain mean until the fixed coefficient
            // is larger.
            const double c = std::max (loudnessAverageCoeff, 1.0 / followed);
            dryLevel += c * (dryMS - dryLevel);
            wetLevel += c * (wetMS - wetLevel);
        }
        else
        {
            dryLevel += averageCoeff * (dryMS - dryLevel);
            wetLevel += averageCoeff * (wetMS - wetLevel);
        }
        if (wetLevel > 1e-8)
        {
            // The levels are powers, so the root gives a gain: dry 0.04 over wet 0.01 makes 2.
            const double ratio = std::clamp (std::sqrt (dryLevel / wetLevel), 0.2, 4.0);
            trimTarget += gainCoeff * (ratio - trimTarget);
        }
    }
    // The target keeps following while disabled, so enabling glides towards the current match.
    trimGain += gainCoeff * ((enabled ? trimTarget : 1.0) - trimGain);
    return trimGain;
}

} // namespace tesk::dsp
