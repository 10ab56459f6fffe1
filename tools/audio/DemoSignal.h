#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tesk::tools
{

/** Six seconds of stereo music-like material at `rate`, -3 dBFS peak: kick,
    snare, bass line and a chord. The same every time. */
juce::AudioBuffer<float> makeDemoSignal (double rate);

} // namespace tesk::tools
