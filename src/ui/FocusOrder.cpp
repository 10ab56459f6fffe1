/*
 * Tracks the chosen control by pointer, dropping it when it leaves the list; current hides it
 * while it can't take focus but keeps the pointer, so the choice returns once the control is shown
 * and enabled again.
 */
#include "ui/FocusOrder.h"

#include <algorithm>

namespace tesk::ui
{
void FocusOrder::setControls (std::vector<juce::Component*> inOrder)
{
    order = std::move (inOrder);
    if (std::find (order.begin(), order.end(), focused) == order.end())
        focused = nullptr;
}

juce::Component* FocusOrder::current() const noexcept
{
    return focused != nullptr && canTakeFocus (*focused) ? focused : nullptr;
}

juce::Component* FocusOrder::move (bool forward)
{
    const int count = (int) order.size();
    const auto at = std::find (order.begin(), order.end(), focused);
    // From nowhere, Tab starts at the first control and Shift+Tab at the last.
    int index = at != order.end() ? (int) (at - order.begin()) : (forward ? -1 : count);
    for (int tried = 0; tried < count; ++tried)
    {
        // Adding count keeps the remainder from going negative: with three controls, stepping back
        // from 0 gives (-1 + 3) % 3 = 2.
        index = ((forward ? index + 1 : index - 1) + count) % count;
        if (canTakeFocus (*order[(size_t) index]))
        {
            focused = order[(size_t) index];
            return focused;
        }
    }
    return nullptr;
}

void FocusOrder::focus (juce::Component* control) noexcept
{
    focused = std::find (order.begin(), order.end(), control) != order.end() ? control : nullptr;
}
} // namespace tesk::ui
