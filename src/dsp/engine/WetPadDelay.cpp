/*
 * Delays four lanes in place through fixed rings that share one write position; lanes 0 and 1 have
 * one pad, lanes 2 and 3 another.
 */
#include "dsp/engine/WetPadDelay.h"

#include <algorithm>

namespace tesk::dsp
{

void WetPadDelay::setPad (int wetSamples, int laneSamples) noexcept
{
    const int wet = std::clamp (wetSamples, 0, size - 1), lane = std::clamp (laneSamples, 0, size - 1);
    pads = { wet, wet, lane, lane };
    reset();
}

void WetPadDelay::reset() noexcept
{
    for (auto& ring : rings)
        ring.fill (0.0);
    writeIndex = 0;
}

void WetPadDelay::resetDryLane() noexcept
{
    rings[2].fill (0.0);
    rings[3].fill (0.0);
}

void WetPadDelay::process (const std::array<double*, numLanes>& lanes, int n) noexcept
{
    if (pads[0] == 0 && pads[2] == 0)
        return;
    for (int i = 0; i < n; ++i)
    {
        const auto w = (std::size_t) writeIndex;
        for (std::size_t lane = 0; lane < (std::size_t) numLanes; ++lane)
        {
            if (lanes[lane] == nullptr)
                continue;
            rings[lane][w] = lanes[lane][i];
            // Read after the write, so a pad of 0 returns the sample just stored. Adding size
            // keeps the index from going negative: position 10 with a pad of 100 reads 4006.
            lanes[lane][i] = rings[lane][(std::size_t) ((writeIndex - pads[lane] + size) % size)];
        }
        writeIndex = (writeIndex + 1) % size;
    }
}

} // namespace tesk::dsp
