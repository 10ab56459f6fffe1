#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::plugin
{
/** The editor's sizes: the layout's aspect ratio within the zoom range, and
    who asked. While the resize corner is dragged (between resizeStart and
    resizeEnd) JUCE's own rule keeps the ratio. Any other size is a host's
    (an LV2 host's window, through JUCE's wrapper): JUCE's rule kept the
    width of a wide area and grew the height past it (the bottom bar out of
    view); here the layout takes the largest size that fits the area, at its
    top left, the rest left to the host's background. Message thread. */
class ZoomConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom, bool isStretchingRight) override;

    /** True once after a size the user dragged (the corner), so the editor
        remembers it; a size a host imposes is shown, never remembered. */
    bool takeUserSizing() noexcept;

    void resizeStart() override { dragging = true; }
    void resizeEnd() override { dragging = false; }

    /** The largest size of the constrainer's aspect ratio and limits inside `area`. */
    juce::Rectangle<int> fittedInside (juce::Rectangle<int> area) const noexcept;

private:
    bool dragging = false, userSizing = false;
};
} // namespace tesk::plugin
