#include "DemoSignal.h"

#include <cmath>

namespace tesk::tools
{

// A few seconds of something to saturate: a kick and a snare-like burst on the
// beat, a bass line, and a quiet A minor chord spread across the stereo field.
juce::AudioBuffer<float> makeDemoSignal (double rate)
{
    const int length = (int) (6.0 * rate);
    juce::AudioBuffer<float> demo (2, length);
    demo.clear();
    juce::Random random (1234);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double beat = 0.5 * rate;

    double kickPhase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double sinceBeat = std::fmod ((double) i, beat) / rate;
        const int beatIndex = (int) (i / beat);

        // Kick: a falling sine on every beat.
        const double kickFreq = 45.0 + 75.0 * std::exp (-sinceBeat / 0.03);
        kickPhase += twoPi * kickFreq / rate;
        const double kick = 0.9 * std::sin (kickPhase) * std::exp (-sinceBeat / 0.15);

        // Snare: a noise burst on every other beat.
        const double snare = (beatIndex % 2 == 1) ? 0.35 * (random.nextDouble() * 2.0 - 1.0) * std::exp (-sinceBeat / 0.06) : 0.0;

        // Bass: one note a beat and a half, with a touch of second harmonic.
        const double notes[] { 55.0, 65.41, 73.42, 82.41 };
        const double note = notes[(int) (t / 0.75) % 4];
        const double noteTime = std::fmod (t, 0.75);
        const double bassEnvelope = std::min (1.0, noteTime / 0.01) * std::exp (-noteTime / 0.6);
        const double bass = 0.45 * bassEnvelope * (std::sin (twoPi * note * t) + 0.25 * std::sin (twoPi * 2.0 * note * t));

        // Chord: three voices with a few harmonics, detuned slightly left and right.
        double left = 0.0, right = 0.0;
        for (const double f : { 220.0, 261.63, 329.63 })
            for (int h = 1; h <= 4; ++h)
            {
                left += std::sin (twoPi * f * h * 0.999 * t) / (h * 12.0);
                right += std::sin (twoPi * f * h * 1.001 * t) / (h * 12.0);
            }

        const double centre = kick + snare + bass;
        demo.setSample (0, i, (float) (centre + left));
        demo.setSample (1, i, (float) (centre + right));
    }

    demo.applyGain (0.708f / std::max (demo.getMagnitude (0, length), 1e-6f)); // -3 dBFS peak
    return demo;
}

} // namespace tesk::tools
