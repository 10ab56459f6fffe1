#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk::plugin
{
/** Writes `value` (in the parameter's own units) as one begin/end gesture:
    one undo step for the processor, one touch for the host's automation.
    Message thread. */
inline void writeAsOneGesture (juce::RangedAudioParameter& parameter, double value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) value));
    parameter.endChangeGesture();
}
} // namespace tesk::plugin
