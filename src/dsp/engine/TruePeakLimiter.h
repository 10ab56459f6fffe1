#pragma once

#include <array>

namespace tesk::dsp
{

/** TRUE PEAK: keeps the signal between the samples under the ceiling too.
    A detector reads each interval between two samples twice: at 16 points
    through a long windowed-sinc interpolator (the waveform's own peak), and
    at the 3 points a BS.1770-4 true-peak meter reads (4x through a 49-tap
    Hann-windowed sinc, whose ripple reads bright material up to a few tenths
    of a dB above the waveform). The larger of the two is held under the
    ceiling, so both the waveform and a delivery meter stay there. A gain
    computer with a short look-ahead lowers the gain smoothly before an over
    and lets it back up slowly, both channels together so the image holds.
    The delay it adds is fixed per sample rate and reported with the
    plug-in's latency. */
class TruePeakLimiter
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int points = 16;     // interpolated points per sample interval
    static constexpr int halfTaps = 24;   // samples each side of an interval the interpolator reads
    static constexpr int guard = 4;       // samples each side of an over that get its gain too
    static constexpr int ringSize = 4096; // past samples kept (a power of two)
    /** The longest look-ahead (1.5 ms up to 1.33 MHz): the delay stays under
        2048 samples, well inside the engine's dry delay beside the oversamplers'. */
    static constexpr int maxLookAhead = 2000;
    static constexpr int maxLatency = halfTaps + maxLookAhead - 1 + guard;

    /** Not on the audio thread: the look-ahead, release and delay for `sampleRate`. */
    void prepare (double sampleRate) noexcept;
    /** Empties the delay and releases the gain. */
    void reset() noexcept;

    /** The delay in host samples (the same whether it limits or not). */
    int latencySamples() const noexcept { return latency; }

    /** One host sample of `channels` channels in place: delayed by
        latencySamples(), and with `limit` scaled so its true peak stays at or
        under `ceiling` (a linear gain); without `limit` the gain returns to
        1 at the release rate, so switching the limit never clicks. */
    void process (std::array<double, maxChannels>& frame, int channels, double ceiling, bool limit) noexcept;

    /** The gain applied to the last sample (1 = none). */
    double gain() const noexcept { return lastGain; }

private:
    double intervalPeak (int channels, double ceiling) const noexcept;

    static constexpr int taps = 2 * halfTaps;
    // The interpolator tap by tap across the points, in single precision (a
    // millionth of a dB is plenty to compare with a ceiling): the detector's
    // inner loop runs across the 16 points at once, four or eight to a vector
    // instruction.
    alignas (64) std::array<std::array<float, points>, taps> pointsByTap {};
    alignas (16) std::array<std::array<float, 4>, taps> quartersByTap {}; // points 4, 8, 12 (0 unused)
    static constexpr int meterPoints = 4, meterTaps = 12;
    std::array<std::array<double, meterTaps>, meterPoints> meterKernel {}; // point q reads samples c + 6 back to c - 5
    double kernelAbsSum = 1.0; // the largest sum of |coefficient| over a point: bounds the interpolated peak

    std::array<std::array<double, ringSize>, maxChannels> input {};
    std::array<double, ringSize> need {};  // each sample's gain requirement (1 = none)
    std::array<double, ringSize> held {};  // the requirement's minimum over the look-ahead, with release
    int write = 0;
    int lookAhead = 1, window = 1, latency = 0;
    double releaseCoeff = 0.0, released = 1.0, previousIntervalNeed = 1.0, heldSum = 0.0, lastGain = 1.0;
    int quietFor = 0;   // samples since a requirement below 1 last entered the gain computer
    int restingFor = 0; // samples since the released gain was last below 1
};

} // namespace tesk::dsp
