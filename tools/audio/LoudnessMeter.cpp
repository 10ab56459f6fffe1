#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tesk::tools
{
namespace
{
ebur128_state* meterOf (void* state) { return static_cast<ebur128_state*> (state); }
} // namespace

double LoudnessMeter::loudnessRange (const std::vector<double>& shortTermEnergies)
{
    // EBU Tech 3342: windows above -70 LUFS, then those above the relative
    // gate 20 LU below their mean energy; the range is the 95th percentile
    // less the 10th (nearest rank).
    const auto lufs = [] (double energy) { return -0.691 + 10.0 * std::log10 (energy); };
    const double absoluteGate = std::pow (10.0, (-70.0 + 0.691) / 10.0);
    double sum = 0.0;
    size_t count = 0;
    for (const double e : shortTermEnergies)
        if (e > absoluteGate)
        {
            sum += e;
            ++count;
        }
    if (count == 0)
        return 0.0;
    const double relativeGate = sum / (double) count * std::pow (10.0, -20.0 / 10.0);

    std::vector<double> gated;
    for (const double e : shortTermEnergies)
        if (e > absoluteGate && e > relativeGate)
            gated.push_back (lufs (e));
    if (gated.empty())
        return 0.0;
    std::sort (gated.begin(), gated.end());
    const auto at = [&] (double fraction) { return gated[(size_t) std::lround ((double) (gated.size() - 1) * fraction)]; };
    return at (0.95) - at (0.10);
}

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate)
    : channels (numChannels),
      // Fed 100 ms at a time (as libebur128 counts 100 ms): after each step
      // its energy is read, and the short-term loudness of every 3 s window
      // ending on a step (EBU Tech 3342: a 3 s window moved by 100 ms) is the
      // mean of the last thirty. libebur128's own range moves its window by a second.
      step ((int) ((sampleRate + 5.0) / 10.0))
{
    if (channels >= 1 && sampleRate > 0.0)
        state = ebur128_init ((unsigned int) channels, (unsigned long) sampleRate,
                              EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    pending.resize ((size_t) std::max (1, step * channels));
}

LoudnessMeter::~LoudnessMeter()
{
    if (auto* meter = meterOf (state))
        ebur128_destroy (&meter);
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& audio, int start, int n)
{
    if (state == nullptr)
        return;
    for (int i = start; i < start + n; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            pending[(size_t) (filled * channels + ch)] = audio.getSample (std::min (ch, audio.getNumChannels() - 1), i);
        if (++filled < step)
            continue;

        ebur128_add_frames_float (meterOf (state), pending.data(), (size_t) step);
        filled = 0;
        double loudness = 0.0;
        const bool measured = ebur128_loudness_window (meterOf (state), 100, &loudness) == EBUR128_SUCCESS;
        lastSteps[stepCount % 30] = measured && std::isfinite (loudness) ? std::pow (10.0, (loudness + 0.691) / 10.0) : 0.0;
        if (++stepCount >= 30)
        {
            double sum = 0.0;
            for (const double e : lastSteps)
                sum += e;
            shortTerm.push_back (sum / 30.0);
        }
    }
}

LoudnessFigures LoudnessMeter::finish()
{
    LoudnessFigures figures;
    if (state == nullptr)
        return figures;
    // A last part of a step counts for loudness and peaks, but ends no window.
    if (filled > 0)
        ebur128_add_frames_float (meterOf (state), pending.data(), (size_t) filled);
    filled = 0;

    double value = 0.0;
    if (ebur128_loudness_global (meterOf (state), &value) == EBUR128_SUCCESS)
        figures.integratedLufs = value;
    figures.loudnessRangeLu = loudnessRange (shortTerm);

    double truePeak = 0.0, samplePeak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_true_peak (meterOf (state), (unsigned int) ch, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
        if (ebur128_sample_peak (meterOf (state), (unsigned int) ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }
    figures.truePeakDbtp = truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : -HUGE_VAL;
    figures.samplePeakDbfs = samplePeak > 0.0 ? 20.0 * std::log10 (samplePeak) : -HUGE_VAL;
    return figures;
}

LoudnessFigures LoudnessMeter::measure (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        return {};
    LoudnessMeter meter (audio.getNumChannels(), sampleRate);
    meter.add (audio, 0, audio.getNumSamples());
    return meter.finish();
}

juce::String LoudnessMeter::format (double value, int decimals)
{
    return std::isfinite (value) && value > -200.0 ? juce::String (value, decimals) : juce::String ("-inf");
}

} // namespace tesk::tools
