#include "dsp/engine/WetPadDelay.h"

#include <algorithm>

namespace tesk::dsp
{

void WetPadDelay::setPad (int samples) noexcept
{
    padSamples = std::clamp (samples, 0, size - 1);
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
    if (padSamples == 0)
        return;
    for (int i = 0; i < n; ++i)
    {
        const auto w = (std::size_t) writeIndex;
        const auto r = (std::size_t) ((writeIndex - padSamples + size) % size);
        for (std::size_t lane = 0; lane < (std::size_t) numLanes; ++lane)
        {
            if (lanes[lane] == nullptr)
                continue;
            rings[lane][w] = lanes[lane][i];
            lanes[lane][i] = rings[lane][r];
        }
        writeIndex = (writeIndex + 1) % size;
    }
}

} // namespace tesk::dsp
