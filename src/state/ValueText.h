#pragma once

#include "state/ParameterRegistry.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tesk::state
{
/** A parameter's value as an engineer types it, in the parameter's own unit:
    "2.5", "2.5 dB", "+2.5dB", "-3", "85 %", "1.5k", "1500 Hz", "1.5 kHz"; the
    unit is optional and any case, "k" multiplies a frequency by 1000, a
    ceiling takes "dB" for "dBFS", and a wet cut takes "off" for the end of its
    range where it does nothing. A choice by name or number, a toggle as
    on/off, true/false or 1/0. Range is the caller's to check: the typed
    field clamps, the command line refuses. Any thread. */
struct ValueText
{
    static std::optional<double> read (const ParameterRegistry::Definition& definition, const juce::String& text);
};
} // namespace tesk::state
