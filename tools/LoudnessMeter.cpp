#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tesk::tools
{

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

LoudnessFigures LoudnessMeter::measure (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessFigures figures;
    const int channels = audio.getNumChannels();
    const int length = audio.getNumSamples();
    if (channels < 1 || length < 1 || sampleRate <= 0.0)
        return figures;

    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    if (state == nullptr)
        return figures;

    // Fed 100 ms at a time, interleaved: after each step the energy of that
    // step is read, and the short-term loudness of every 3 s window ending on
    // a step (EBU Tech 3342: a 3 s window moved by 100 ms) is the mean of the
    // last thirty. libebur128's own range moves its window by a whole second.
    const int step = (int) ((sampleRate + 5.0) / 10.0); // as libebur128 counts 100 ms
    std::vector<float> interleaved ((size_t) (step * channels));
    std::vector<double> stepEnergy, shortTerm;
    for (int start = 0; start < length; start += step)
    {
        const int n = std::min (step, length - start);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (i * channels + ch)] = audio.getSample (ch, start + i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
        if (n < step)
            break; // a last part of a step ends no window

        double loudness = 0.0;
        const bool measured = ebur128_loudness_window (state, 100, &loudness) == EBUR128_SUCCESS;
        stepEnergy.push_back (measured && std::isfinite (loudness) ? std::pow (10.0, (loudness + 0.691) / 10.0) : 0.0);
        if (stepEnergy.size() >= 30)
        {
            double sum = 0.0;
            for (size_t k = stepEnergy.size() - 30; k < stepEnergy.size(); ++k)
                sum += stepEnergy[k];
            shortTerm.push_back (sum / 30.0);
        }
    }

    double value = 0.0;
    if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS)
        figures.integratedLufs = value;
    figures.loudnessRangeLu = loudnessRange (shortTerm);

    double truePeak = 0.0, samplePeak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        if (ebur128_true_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, value);
        if (ebur128_sample_peak (state, (unsigned int) ch, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);
    }
    figures.truePeakDbtp = truePeak > 0.0 ? 20.0 * std::log10 (truePeak) : -HUGE_VAL;
    figures.samplePeakDbfs = samplePeak > 0.0 ? 20.0 * std::log10 (samplePeak) : -HUGE_VAL;

    ebur128_destroy (&state);
    return figures;
}

juce::String LoudnessMeter::format (double value, int decimals)
{
    return std::isfinite (value) && value > -200.0 ? juce::String (value, decimals) : juce::String ("-inf");
}

} // namespace tesk::tools
