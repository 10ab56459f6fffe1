#pragma once

#include <array>

namespace tesk::dsp
{

/** Delays the shaped signal (and the MULTIBAND dry lane beside it) by whole
    host samples, so a setting whose own latency is shorter than the one
    reported plays aligned with it: with a render setting beside the live
    one, both report the larger latency and the smaller is padded. */
class WetPadDelay
{
public:
    static constexpr int size = 4096;
    static constexpr int numLanes = 4; // wet left/right, dry lane left/right

    /** Not while processing: the delay from now on (0 to size - 1), emptied. */
    void setPad (int samples) noexcept;
    int pad() const noexcept { return padSamples; }
    /** Empties the delay. */
    void reset() noexcept;
    /** Empties the dry lane's part (a lane that starts again). */
    void resetDryLane() noexcept;

    /** Delays `n` samples of each lane in place; a null lane is skipped. */
    void process (const std::array<double*, numLanes>& lanes, int n) noexcept;

private:
    std::array<std::array<double, size>, numLanes> rings {};
    int writeIndex = 0, padSamples = 0;
};

} // namespace tesk::dsp
