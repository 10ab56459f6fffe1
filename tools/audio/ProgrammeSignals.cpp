/*
 * Synthesises two stereo test programmes sample by sample, each a sum of oscillators and noise
 * under envelopes timed from the last strike or beat. Both are built at whatever level the sums
 * reach and then scaled as a whole to their peak, so changing the gain of one part shifts the
 * level of all the others. The noise comes from generators with fixed seeds, so the number and
 * order of random draws are part of the result.
 */
#include "ProgrammeSignals.h"

#include <cmath>

namespace tesk::tools
{
namespace
{
constexpr double twoPi = 6.283185307179586;

void normalise (juce::AudioBuffer<float>& audio, double peakDb)
{
    // One peak is taken over both channels, which keeps their balance. The floor avoids dividing
    // by zero on silence.
    const float peak = std::max (audio.getMagnitude (0, audio.getNumSamples()), 1e-6f);
    audio.applyGain ((float) std::pow (10.0, peakDb / 20.0) / peak);
}

// A sawtooth from its harmonics below the Nyquist frequency, so nothing folds.
double bandLimitedSaw (double phase, double frequency, double rate)
{
    // The phase is the fundamental's, in radians, and the frequency only decides where to stop. A
    // 330 Hz tone at 48 kHz reaches the cap of 60 harmonics (19800 Hz, under the 21600 limit); at
    // 8 kHz the limit is 3600 and it stops after 10.
    double sum = 0.0;
    for (int h = 1; h * frequency < 0.45 * rate && h <= 60; ++h)
        sum += std::sin (h * phase) / h;
    return sum * (2.0 / juce::MathConstants<double>::pi);
}
} // namespace

juce::AudioBuffer<float> makeBalladSignal (double rate)
{
    const int length = (int) (8.0 * rate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    juce::Random random (77);

    // Four chords of three notes, struck every second; each partial decays
    // faster the higher it is, and sits a little sharp as a string's do.
    const double chords[4][3] { { 261.63, 329.63, 392.0 }, { 220.0, 261.63, 329.63 },
                                { 174.61, 220.0, 261.63 }, { 196.0, 246.94, 293.66 } };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // Whole seconds count the strikes, so eight seconds play the four chords twice.
        const int strike = (int) t;
        const double since = t - strike;
        double left = 0.0, right = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            // The first note of each chord drops an octave, as a bass.
            const double f = chords[strike % 4][k] * (k == 0 ? 0.5 : 1.0);
            for (int h = 1; h <= 12; ++h)
            {
                const double partial = f * h * std::sqrt (1.0 + 0.0004 * h * h);
                if (partial > 0.45 * rate)
                    break;
                // The first partial decays at 1.7 per second, the twelfth at 7.2. The 2 ms ramp
                // lets each strike start from silence.
                const double envelope = std::exp (-since * (1.2 + 0.5 * h)) * std::min (1.0, since / 0.002);
                const double v = envelope * std::sin (twoPi * partial * since) / (h * 1.5);
                // The lowest note leans left (1.0 against 0.7), the middle one is centred and the
                // highest leans right.
                left += v * (1.0 - 0.15 * k);
                right += v * (0.7 + 0.15 * k);
            }
        }
        // The pad: slow strings a fifth apart, gently swelling.
        const double swell = 0.5 + 0.5 * std::sin (twoPi * 0.125 * t);
        const double pad = 0.08 * swell * (std::sin (twoPi * 130.81 * t) + 0.5 * std::sin (twoPi * 196.0 * t + 0.3));
        const double breath = 0.02 * (random.nextDouble() * 2.0 - 1.0);
        // The breath has opposite signs in the two channels, so it cancels in a mono sum.
        audio.setSample (0, i, (float) (left + pad + breath));
        audio.setSample (1, i, (float) (right + pad - breath));
    }
    normalise (audio, -6.0);
    return audio;
}

juce::AudioBuffer<float> makeRockSignal (double rate)
{
    const int length = (int) (8.0 * rate);
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    juce::Random random (4242);
    const double beat = 0.375; // 160 bpm

    // Power chords (root and fifth) in eighths: E, G, A, G per bar.
    const double roots[] { 82.41, 98.0, 110.0, 98.0 };
    double guitarPhase[2] {}, fifthPhase[2] {}, kickPhase = 0.0, hat = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const int beatIndex = (int) (t / beat);
        const double sinceBeat = t - beatIndex * beat;
        const double root = roots[(beatIndex / 4) % 4];

        const double eighth = std::fmod (t, beat / 2.0);
        const double chug = 0.55 + 0.45 * std::exp (-eighth / 0.05);
        double guitar[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const double detune = ch == 0 ? 0.997 : 1.003;
            // Phases are accumulated, not computed from t, so a change of root bends the pitch
            // without a jump in the wave. Twice and three times the root are a fifth apart, and
            // the opposite detuning of the channels gives width.
            guitarPhase[ch] += twoPi * 2.0 * root * detune / rate;
            fifthPhase[ch] += twoPi * 3.0 * root * detune / rate;
            guitar[ch] = 0.3 * chug * (bandLimitedSaw (guitarPhase[ch], 2.0 * root, rate)
                                       + bandLimitedSaw (fifthPhase[ch], 3.0 * root, rate));
        }

        // Computed from t, so its phase does jump when the root changes; the 5 ms ramp brings each
        // beat in from zero.
        const double bass = 0.35 * std::sin (twoPi * root * t) * std::min (1.0, sinceBeat / 0.005);

        // The pitch falls from 140 Hz towards 50 within each beat, which is why the phase has to
        // be summed step by step.
        const double kickFreq = 50.0 + 90.0 * std::exp (-sinceBeat / 0.02);
        kickPhase += twoPi * kickFreq / rate;
        const double kick = beatIndex % 2 == 0 ? 0.8 * std::sin (kickPhase) * std::exp (-sinceBeat / 0.12) : 0.0;
        // Draws a random number only on odd beats, ahead of the hat's draw from the same
        // generator; drawing on every beat would change the hat's noise too.
        const double snare = beatIndex % 2 == 1 ? 0.45 * (random.nextDouble() * 2.0 - 1.0) * std::exp (-sinceBeat / 0.09) : 0.0;

        // The hat: noise through a first difference (bright), on every eighth.
        const double noise = random.nextDouble() * 2.0 - 1.0;
        const double bright = noise - hat;
        hat = noise;
        const double hats = 0.08 * bright * std::exp (-eighth / 0.04);

        const double centre = bass + kick + snare;
        audio.setSample (0, i, (float) (centre + guitar[0] + hats));
        audio.setSample (1, i, (float) (centre + guitar[1] + 0.7 * hats));
    }
    normalise (audio, -1.0);
    return audio;
}

} // namespace tesk::tools
