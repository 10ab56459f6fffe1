#pragma once

#include "state/ParameterRegistry.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tesk::state
{
/** "ID=VALUE" as the tools take it on their command lines: a parameter by
    its ID and a value as the editor's typed field reads it (ValueText: a
    number in the parameter's own unit, the unit optional, a choice by name
    or number, a toggle as on/off), refused when out of range. One reading
    for every tool, so none accepts what another refuses. Any thread. */
struct SettingParser
{
    struct Result
    {
        const ParameterRegistry::Definition* definition = nullptr; // null when refused
        double units = 0.0;  // the value in the parameter's unit (a choice's index, a toggle's 0 or 1)
        juce::String error;  // why it was refused, for the user
    };

    static Result parse (const juce::String& setting);

    /** A decimal number written out in full ("-3", "6.5", ".5", "1e-3"), or
        nothing: "e", "-", ".", "+-3", "1-2", "6.0.0", "inf" and "nan" are not. */
    static std::optional<double> decimalNumber (const juce::String& text);
};
} // namespace tesk::state
