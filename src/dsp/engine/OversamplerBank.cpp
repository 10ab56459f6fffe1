#include "dsp/engine/OversamplerBank.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{

bool OversamplerBank::prepare (int channels, int maxBlock)
{
    try
    {
        for (int k = 1; k < numIndices; ++k)
        {
            const Oversampler::FilterType types[] { Oversampler::filterHalfBandPolyphaseIIR,
                                                    Oversampler::filterHalfBandFIREquiripple };
            for (int slot = 0; slot < 2; ++slot)
            {
                for (auto* set : { &wet, &dryLane })
                {
                    auto os = std::make_unique<Oversampler> ((size_t) channels, (size_t) k, types[slot], true, false);
                    os->initProcessing ((size_t) maxBlock);
                    (*set)[(size_t) k][(size_t) slot] = std::move (os);
                }
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    for (int k = 0; k < numIndices; ++k)
    {
        const int f = 1 << k;
        for (int slot = 0; slot < 2; ++slot)
        {
            const auto& os = wet[(size_t) k][(size_t) slot];
            const double oversampledLatency = os != nullptr ? os->getLatencyInSamples() * f : 0.0;
            const auto l = (int) std::lround (oversampledLatency);
            // One more oversampled sample for the shaping stage's own delay,
            // then rounded up to whole host samples; the pad makes up the rest.
            const int h = (l + f) / f;
            latencyTable[(size_t) k][(size_t) slot] = std::clamp (h, 0, maxLatency);
            padTable[(size_t) k][(size_t) slot] = std::clamp (f * h - l - 1, 0, maxPad);
        }
    }
    return true;
}

void OversamplerBank::reset() noexcept
{
    for (auto* set : { &wet, &dryLane })
        for (auto& row : *set)
            for (auto& os : row)
                if (os != nullptr)
                    os->reset();
}

void OversamplerBank::resetWet() noexcept
{
    for (auto& row : wet)
        for (auto& os : row)
            if (os != nullptr)
                os->reset();
}

void OversamplerBank::resetDryLane (int index, int phase) noexcept
{
    if (auto& os = dryLane[(size_t) index][(size_t) phase]; os != nullptr)
        os->reset();
}

OversamplerBank::Lanes OversamplerBank::up (int index, int phase, juce::dsp::AudioBlock<double>& host, bool lane,
                                            int& length) noexcept
{
    auto upsampled = wet[(size_t) index][(size_t) phase]->processSamplesUp (juce::dsp::AudioBlock<const double> (host));
    length = (int) upsampled.getNumSamples();
    Lanes lanes { upsampled.getChannelPointer (0), upsampled.getChannelPointer (1), nullptr, nullptr };
    if (lane)
    {
        // The dry lane is made at the high rate and only comes down, through
        // resampling filters of its own. An up pass of one sample hands over
        // their high-rate buffer, which the down pass reads; JUCE offers no
        // other way to it, and the up filters' state is never heard.
        const auto first = dryLane[(size_t) index][(size_t) phase]->processSamplesUp (
            juce::dsp::AudioBlock<const double> (host).getSubBlock (0, 1));
        lanes[2] = first.getChannelPointer (0);
        lanes[3] = first.getChannelPointer (1);
    }
    return lanes;
}

void OversamplerBank::down (int index, int phase, juce::dsp::AudioBlock<double>& host,
                            juce::dsp::AudioBlock<double>& laneHost, bool lane) noexcept
{
    wet[(size_t) index][(size_t) phase]->processSamplesDown (host);
    if (lane)
        dryLane[(size_t) index][(size_t) phase]->processSamplesDown (laneHost);
}

} // namespace tesk::dsp
