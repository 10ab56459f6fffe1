#pragma once

namespace tesk::dsp
{

/** When the mixed dry is the MULTIBAND dry lane (the dry through the split's
    allpass) and when the plain dry: the lane's start, warm-up, crossfade and
    stop, one host sample at a time. */
class MultibandDryLane
{
public:
    void prepare (double sampleRate) noexcept;

    /** At once to the state `enabled` asks for, no fade (before the first sample). */
    void snap (bool enabled) noexcept;

    /** One host sample. `laneRan`: the lane was computed for this sample;
        `splitFading`: the wet split is still audible; `latency`: the host
        latency the filters settle over. True when the lane starts and its
        resampling filters must restart before the next sub-block. */
    bool advance (bool enabled, bool laneRan, bool splitFading, int latency) noexcept;

    bool running() const noexcept { return isRunning; }
    /** The split's crossfade target: on once the mixed dry is the lane. */
    bool engaged() const noexcept { return isEngaged; }
    /** How much of the mixed dry is the lane: exactly 0 with the split off. */
    double weight() const noexcept { return laneWeight; }

private:
    double laneWeight = 0.0, riseStep = 0.0, fallStep = 0.0;
    bool isEngaged = false, isRunning = false;
    int holdSamples = 0, warmupSamples = 0;
};

} // namespace tesk::dsp
