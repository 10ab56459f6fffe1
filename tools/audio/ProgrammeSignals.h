#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk::tools
{

/** Two more programmes beside the demo, different in spectrum and dynamics,
    each eight seconds of stereo at `rate`, the same every time. */

/** Soft and bright: a piano-like progression (struck, decaying partials,
    slightly inharmonic), a sustained string pad and breathy noise, -6 dBFS peak. */
juce::AudioBuffer<float> makeBalladSignal (double rate);

/** Loud and dense: a band-limited sawtooth power chord riff, kick, snare and
    an open hi-hat, a root-note bass, -1 dBFS peak. */
juce::AudioBuffer<float> makeRockSignal (double rate);

} // namespace tesk::tools
