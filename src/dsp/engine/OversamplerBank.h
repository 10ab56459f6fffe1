#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace tesk::dsp
{

/** Every oversampler the engine may switch to, built once in prepare: for
    each setting and phase mode one for the wet channels and one for the
    MULTIBAND dry lane, with the latency each reports to the host and the pad
    that rounds the oversampled delay up to whole host samples. */
class OversamplerBank
{
public:
    static constexpr int numIndices = 5;
    static constexpr int maxLatency = 4094;
    static constexpr int maxPad = 15;

    /** The up-sampled lanes: wet left/right, dry lane left/right (null when not running). */
    using Lanes = std::array<double*, 4>;

    /** Builds everything for `channels` x `maxBlock` host samples; false (nothing usable) when out of memory. */
    bool prepare (int channels, int maxBlock);
    void reset() noexcept;
    /** Only the wet oversamplers: a switch starts them afresh. */
    void resetWet() noexcept;
    /** The dry lane's resampler of one setting, for a fresh start. */
    void resetDryLane (int index, int phase) noexcept;

    int latency (int index, int phase) const noexcept { return latencyTable[(size_t) index][(size_t) phase]; }
    int pad (int index, int phase) const noexcept { return padTable[(size_t) index][(size_t) phase]; }

    /** Up-samples `host` (and, when `lane` holds a block, readies the dry lane's
        high-rate buffer) at setting `index` > 0; returns the oversampled lanes
        and their length. */
    Lanes up (int index, int phase, juce::dsp::AudioBlock<double>& host, bool lane, int& length) noexcept;
    /** Brings the lanes back to `host` and `laneHost`. */
    void down (int index, int phase, juce::dsp::AudioBlock<double>& host, juce::dsp::AudioBlock<double>& laneHost,
               bool lane) noexcept;

private:
    using Oversampler = juce::dsp::Oversampling<double>;
    std::array<std::array<std::unique_ptr<Oversampler>, 2>, numIndices> wet, dryLane;
    std::array<std::array<int, 2>, numIndices> latencyTable {};
    std::array<std::array<int, 2>, numIndices> padTable {};
};

} // namespace tesk::dsp
