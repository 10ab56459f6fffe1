#include "LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>
#include <vector>

namespace tesk::tools
{

LoudnessFigures LoudnessMeter::measure (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessFigures figures;
    const int channels = audio.getNumChannels();
    const int length = audio.getNumSamples();
    if (channels < 1 || length < 1 || sampleRate <= 0.0)
        return figures;

    auto* state = ebur128_init ((unsigned int) channels, (unsigned long) sampleRate,
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
    if (state == nullptr)
        return figures;

    // Interleaved, in slices, so a long file needs no second full copy.
    constexpr int slice = 65536;
    std::vector<float> interleaved ((size_t) (slice * channels));
    for (int start = 0; start < length; start += slice)
    {
        const int n = std::min (slice, length - start);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[(size_t) (i * channels + ch)] = audio.getSample (ch, start + i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t) n);
    }

    double value = 0.0;
    if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS)
        figures.integratedLufs = value;
    if (ebur128_loudness_range (state, &value) == EBUR128_SUCCESS)
        figures.loudnessRangeLu = value;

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
