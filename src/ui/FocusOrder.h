#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tesk::ui
{
/** Which control has the keyboard, and where Tab and Shift+Tab take it: the
    controls in reading order, skipping those hidden or disabled, around from
    the last to the first. The window keeps the keys itself (so its
    shortcuts work wherever the focus is) and acts on the control named here;
    a text field in the order is handed the real focus, since it types.
    Message thread only. */
class FocusOrder
{
public:
    /** The controls Tab visits, in order; the focus stays on a control that is still among them. */
    void setControls (std::vector<juce::Component*> inOrder);

    /** The focused control: null when none has been chosen or it is hidden or disabled now. */
    juce::Component* current() const noexcept;

    /** Moves to the next (or previous) control that can take the focus, and returns it (null when none can). */
    juce::Component* move (bool forward);

    /** Puts the focus on `control` (one of the controls) or on none. */
    void focus (juce::Component* control) noexcept;

    static bool canTakeFocus (const juce::Component& c) noexcept { return c.isVisible() && c.isEnabled(); }

private:
    std::vector<juce::Component*> order;
    juce::Component* focused = nullptr;
};
} // namespace tesk::ui
