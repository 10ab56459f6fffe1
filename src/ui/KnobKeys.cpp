#include "ui/KnobKeys.h"

#include <algorithm>
#include <cmath>

namespace tesk::ui
{
KnobKeys::Action KnobKeys::actionFor (const juce::KeyPress& key) noexcept
{
    // Shift changes nothing (some keyboards need it); Ctrl and Alt keys belong to the host.
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return Action::none;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return Action::fineUp;
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return Action::fineDown;
    if (code == juce::KeyPress::pageUpKey)
        return Action::coarseUp;
    if (code == juce::KeyPress::pageDownKey)
        return Action::coarseDown;
    if (code == juce::KeyPress::homeKey)
        return Action::lowest;
    if (code == juce::KeyPress::endKey)
        return Action::highest;
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return Action::reset;
    return Action::none;
}

double KnobKeys::fineStep (const state::ParameterRegistry::Definition& definition, double value, bool up) noexcept
{
    const juce::String unit (definition.label);
    if (unit == "%")
        return 1.0;
    if (unit != "Hz")
        return 0.1;
    // The label's precision where the value moves to: 80 Hz, 2.80 kHz, 12.0 kHz.
    const double towards = up ? value : std::nextafter (value, -1.0);
    return towards < 1000.0 ? 1.0 : towards < 10000.0 ? 10.0 : 100.0;
}

double KnobKeys::target (const state::ParameterRegistry::Definition& definition, double value, Action action) noexcept
{
    const auto& field = definition.field;
    const auto stepped = [&] (bool up, double steps)
    {
        // So many fine steps to the next points of the fine grid in that
        // direction (a tolerance for values a float parameter holds: 2.6 is
        // on the 0.1 grid although it reads back as 2.6000001).
        const double fine = fineStep (definition, value, up);
        const double position = value / fine;
        const double next = (up ? std::floor (position + 1e-3) + steps : std::ceil (position - 1e-3) - steps) * fine;
        // A frequency that crossed into another decade lands on that decade's grid.
        const double there = fineStep (definition, next, up);
        return std::round (next / there) * there;
    };
    double result = value;
    switch (action)
    {
        case Action::none: break;
        case Action::fineUp: result = stepped (true, 1.0); break;
        case Action::fineDown: result = stepped (false, 1.0); break;
        case Action::coarseUp: result = stepped (true, 10.0); break;
        case Action::coarseDown: result = stepped (false, 10.0); break;
        case Action::lowest: result = field.minValue; break;
        case Action::highest: result = field.maxValue; break;
        case Action::reset: result = definition.defaultValue; break;
    }
    return std::clamp (result, field.minValue, field.maxValue);
}
} // namespace tesk::ui
