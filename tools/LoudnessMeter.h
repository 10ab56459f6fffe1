#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk::tools
{

/** What a mastering engineer reads off a file: programme loudness, loudness
    range and true peak per ITU-R BS.1770-4 / EBU R128 (measured by
    libebur128), and the plain sample peak. Silence reads -inf. */
struct LoudnessFigures
{
    double integratedLufs = -HUGE_VAL;
    double loudnessRangeLu = 0.0;
    double truePeakDbtp = -HUGE_VAL;
    double samplePeakDbfs = -HUGE_VAL;
};

class LoudnessMeter
{
public:
    /** Measures a whole mono or stereo buffer at `sampleRate`. */
    static LoudnessFigures measure (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** "-23.0", or "-inf" below the measurable range. */
    static juce::String format (double value, int decimals = 1);
};

} // namespace tesk::tools
