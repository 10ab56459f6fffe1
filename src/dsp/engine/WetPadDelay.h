#pragma once

#include <array>

namespace tesk::dsp
{

/** Delays the shaped signal (and the MULTIBAND dry lane beside it) by whole
    host samples, so a setting whose own latency is shorter than the one
    reported plays aligned with it: with a render setting beside the live
    one, both report the larger latency and the smaller is padded. The
    shaped signal's pad is shorter by the true-peak look-ahead it passes
    through afterwards. */
class WetPadDelay
{
public:
    static constexpr int size = 4096;
    static constexpr int numLanes = 4; // wet left/right, dry lane left/right

    /** Not while processing: the delays from now on (0 to size - 1), emptied. */
    void setPad (int wetSamples, int laneSamples) noexcept;
    int wetPad() const noexcept { return pads[0]; }
    int lanePad() const noexcept { return pads[2]; }
    /** Empties the delay. */
    void reset() noexcept;
    /** Empties the dry lane's part (a lane that starts again). */
    void resetDryLane() noexcept;

    /** Delays `n` samples of each lane in place; a null lane is skipped. */
    void process (const std::array<double*, numLanes>& lanes, int n) noexcept;

private:
    std::array<std::array<double, size>, numLanes> rings {};
    std::array<int, numLanes> pads {};
    int writeIndex = 0;
};

} // namespace tesk::dsp
