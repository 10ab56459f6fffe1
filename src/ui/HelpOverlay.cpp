/*
 * Ties a search field to a list of help topics and paints the panel behind them. Typing,
 * setSearchText() and Escape on a filled field all end in applySearch(), which asks
 * HelpManualContent for the matching text and puts it in the results. The controls become siblings
 * under the parent given to addTo(), so layOut() and show() handle each one separately. Closing
 * the help and opening the manual are left to the onClose and onOpenManual callbacks.
 */
#include "ui/HelpOverlay.h"

#include "ui/EditorGeometry.h"
#include "ui/FontOptions.h"
#include "ui/HelpManualContent.h"
#include "ui/Palette.h"

namespace tesk::ui
{

HelpOverlay::HelpOverlay()
{
    backdrop.setComponentID ("helpBackdrop");

    search.setComponentID ("helpSearch");
    search.setMultiLine (false);
    search.setReturnKeyStartsNewLine (false);
    search.setFont (fontOptions (13.5f));
    search.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::fieldFill));
    search.setColour (juce::TextEditor::textColourId, juce::Colour (palette::fieldText));
    search.setColour (juce::TextEditor::outlineColourId, juce::Colour (palette::helpOutline));
    search.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (palette::fieldFocus));
    search.setTextToShowWhenEmpty ("Search help (e.g. delta mix, undo, latency)...", juce::Colour (palette::fieldHint));
    // The callbacks capture this, so the overlay must stay at one address while its controls live.
    search.onTextChange = [this] { applySearch(); };
    search.onEscapeKey = [this] { escape(); };

    text.setComponentID ("helpText");
    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setScrollbarsShown (true);
    text.setCaretVisible (false);
    text.setFont (fontOptions (13.5f));
    text.setColour (juce::TextEditor::backgroundColourId, juce::Colour (palette::helpTextFill));
    text.setColour (juce::TextEditor::textColourId, juce::Colour (palette::helpText));
    text.setColour (juce::TextEditor::outlineColourId, juce::Colour (palette::helpOutline));
    // An empty query yields every topic, so the results are filled before the first search.
    text.setText (HelpManualContent::searchResultsText ({}), false);
    text.onEscapeKey = [this] { escape(); };

    openManualButton.setComponentID ("openManual");
    closeButton.setComponentID ("closeHelp");
    closeButton.onClick = [this] { if (onClose) onClose(); };
    openManualButton.onClick = [this] { if (onOpenManual) onOpenManual(); };
}

void HelpOverlay::escape()
{
    // With "undo" in the field, the first Escape empties it and brings all topics back; the second
    // calls onClose, if one is set.
    if (search.getText().isNotEmpty())
        setSearchText ({});
    else if (onClose)
        onClose();
}

std::vector<juce::Component*> HelpOverlay::keyboardOrder()
{
    return { &search, &openManualButton, &closeButton };
}

std::array<juce::Component*, 5> HelpOverlay::parts() noexcept
{
    return { &backdrop, &text, &search, &openManualButton, &closeButton };
}

void HelpOverlay::addTo (juce::Component& parent)
{
    for (auto* c : parts())
        parent.addChildComponent (c);
}

void HelpOverlay::layOut()
{
    backdrop.setBounds (geometry::help);
    openManualButton.setBounds (geometry::openManualButton);
    closeButton.setBounds (geometry::closeHelpButton);
    search.setBounds (geometry::helpSearch);
    text.setBounds (geometry::helpText);
}

void HelpOverlay::show (bool visible)
{
    // Each toFront() puts its control above the previous one, so the backdrop must come first;
    // false leaves the keyboard focus alone.
    for (auto* c : parts())
    {
        c->setVisible (visible);
        if (visible)
            c->toFront (false);
    }
}

void HelpOverlay::setSearchText (const juce::String& newText)
{
    // false keeps onTextChange quiet, so the direct call below does the filtering.
    search.setText (newText, false);
    applySearch();
}

void HelpOverlay::applySearch()
{
    text.setText (HelpManualContent::searchResultsText (search.getText()), false);
    // A new result list is read from its first line, wherever the old one was scrolled to.
    text.moveCaretToTop (false);
}

void HelpOverlay::Backdrop::paint (juce::Graphics& g)
{
    // The 2 pixel outline is centred on its path, so a 1 pixel inset keeps it inside the
    // component.
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (palette::helpBackdrop));
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (juce::Colour (palette::helpBorder));
    g.drawRoundedRectangle (r, 10.0f, 2.0f);
    g.setFont (fontOptions (16.0f, juce::Font::bold));
    g.setColour (juce::Colour (palette::helpTitle));
    g.drawText ("OVIK's SATURATION - USER GUIDE & CONTROL REFERENCE", juce::Rectangle<int> (18, 10, 560, 26),
                juce::Justification::centredLeft, false);
}

} // namespace tesk::ui
