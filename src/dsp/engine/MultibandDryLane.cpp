#include "dsp/engine/MultibandDryLane.h"

#include <algorithm>

namespace tesk::dsp
{

void MultibandDryLane::prepare (double sampleRate) noexcept
{
    riseStep = 1.0 / std::max (0.003 * sampleRate, 1.0);
    fallStep = 1.0 / std::max (0.010 * sampleRate, 1.0);
}

void MultibandDryLane::snap (bool enabled) noexcept
{
    isEngaged = isRunning = enabled;
    laneWeight = enabled ? 1.0 : 0.0;
    holdSamples = warmupSamples = 0;
}

bool MultibandDryLane::advance (bool enabled, bool laneRan, bool splitFading, int latency) noexcept
{
    // The dry lane blends the plain and the split dry exactly as the wet
    // blends single and multiband, so they switch in order. Turning on: the
    // lane starts, its resampling filters fill with signal, the mixed dry moves
    // over to it (then still the plain dry through those filters) in 3 ms, and
    // the split fades in. Turning off: the split fades out, and once that has
    // left the resampling filters the mixed dry moves back in 10 ms and the
    // lane stops, costing nothing.
    const int settleSamples = 2 * latency + 16;
    if (enabled)
    {
        bool restart = false;
        if (! isRunning)
        {
            isRunning = true; // from the next sub-block on
            warmupSamples = settleSamples;
            restart = true;
        }
        else if (laneRan && warmupSamples > 0)
            --warmupSamples;
        else if (laneRan)
            laneWeight = std::min (1.0, laneWeight + riseStep);
        isEngaged = isEngaged || laneWeight >= 1.0;
        holdSamples = settleSamples;
        return restart;
    }

    isEngaged = false;
    if (splitFading)
        holdSamples = settleSamples;
    else if (holdSamples > 0)
        --holdSamples;
    else
        laneWeight = std::max (0.0, laneWeight - fallStep);
    isRunning = isRunning && (laneWeight > 0.0 || holdSamples > 0);
    return false;
}

} // namespace tesk::dsp
