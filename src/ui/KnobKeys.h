#pragma once

#include "state/ParameterRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::ui
{
/** What a key does to the knob that has the keyboard: the arrows move it by
    its fine step (the smallest change its label shows: 0.1 dB, 1 %, 1 Hz
    below 1 kHz, 10 Hz below 10 kHz, 100 Hz above), Page Up/Down by ten fine
    steps, Home/End to the ends of its range, Delete/Backspace back to its
    default. A step lands on the step's grid, so a value typed between two
    steps moves to the next one. Plain maths, any thread. */
struct KnobKeys
{
    enum class Action
    {
        none,
        fineUp,
        fineDown,
        coarseUp,
        coarseDown,
        lowest,
        highest,
        reset,
    };

    static Action actionFor (const juce::KeyPress&) noexcept;

    /** The value `action` leads to from `value`, within the parameter's range. */
    static double target (const state::ParameterRegistry::Definition&, double value, Action) noexcept;

    /** The fine step from `value` upwards or downwards. */
    static double fineStep (const state::ParameterRegistry::Definition&, double value, bool up) noexcept;
};
} // namespace tesk::ui
