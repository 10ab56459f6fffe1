#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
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

/** Measures a stream block by block, in memory that does not grow with its
    length (but for one value per 100 ms for the loudness range). */
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** Samples start..start+n of every channel of `audio`. */
    void add (const juce::AudioBuffer<float>& audio, int start, int n);

    /** The figures of everything added. */
    LoudnessFigures finish();

    /** Measures a whole mono or stereo buffer at `sampleRate`. */
    static LoudnessFigures measure (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** The loudness range in LU of a programme's short-term (3 s) window
        energies, one per 100 ms (EBU Tech 3342's gating and percentiles). */
    static double loudnessRange (const std::vector<double>& shortTermEnergies);

    /** "-23.0", or "-inf" below the measurable range. */
    static juce::String format (double value, int decimals = 1);

private:
    int channels = 0, step = 1;
    void* state = nullptr; // the libebur128 meter (kept out of this header)
    std::vector<float> pending; // the step being filled, interleaved
    int filled = 0;
    std::array<double, 30> lastSteps {};
    std::size_t stepCount = 0;
    std::vector<double> shortTerm;
};

} // namespace tesk::tools
