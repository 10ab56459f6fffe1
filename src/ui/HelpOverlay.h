#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace tesk::ui
{

/** The help overlay's controls (panel, search field, results, OPEN FULL
    MANUAL, CLOSE HELP) as children of the editor: the search filters the
    topics as it is typed; Escape clears it, or closes the help when it is empty. The editor decides when
    it shows and what its buttons do. */
class HelpOverlay
{
public:
    HelpOverlay();

    /** Adds the controls to `parent`, hidden, in the order they stack. */
    void addTo (juce::Component& parent);
    /** Places them in the layout's help area. */
    void layOut();
    /** Shows (in front of everything) or hides them. */
    void show (bool visible);

    /** The search text, and the topics that match it in the results. */
    void setSearchText (const juce::String& text);
    void applySearch();

    /** Escape: clears the search when it holds text, otherwise closes the help. */
    void escape();

    /** The controls Tab visits while the help is open, in reading order. */
    std::vector<juce::Component*> keyboardOrder();

    std::function<void()> onClose, onOpenManual;

private:
    /** The panel: paints itself and takes the clicks over it. */
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics&) override;
    };

    /** Every control, in the order they stack. */
    std::array<juce::Component*, 5> parts() noexcept;

    Backdrop backdrop;
    juce::TextEditor text, search;
    juce::TextButton openManualButton { "OPEN FULL MANUAL FILE (.HTML)" }, closeButton { "CLOSE HELP [X]" };
};

} // namespace tesk::ui
