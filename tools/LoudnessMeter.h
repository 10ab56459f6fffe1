#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tesk::tools
{

/** What a mastering engineer reads off a file: programme loudness, loudness
    range and true peak per ITU-R BS.1770-4 / EBU R128 (measured by
    libebur128), and the plain sample peak. Silence reads -inf. */
struct LoudnessFigures
{
    double integratedLufs = -HUGE_VAL;
    double loudnessRangeLu = 0.0; // EBU Tech 3342, 3 s windows every 100 ms
    double truePeakDbtp = -HUGE_VAL;
    double samplePeakDbfs = -HUGE_VAL;
};

class LoudnessMeter
{
public:
    /** Measures a whole mono or stereo buffer at `sampleRate`. */
    static LoudnessFigures measure (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** The loudness range in LU of a programme's short-term (3 s) window
        energies, one per 100 ms (EBU Tech 3342's gating and percentiles). */
    static double loudnessRange (const std::vector<double>& shortTermEnergies);

    /** "-23.0", or "-inf" below the measurable range. */
    static juce::String format (double value, int decimals = 1);
};

} // namespace tesk::tools
