/*
 * Runs one text field that is reused for whichever parameter open() names. Return and loss of
 * focus go through commit(), Escape through cancel(), and both end in close(), which hides the
 * field before it calls onClose. Text that cannot be read keeps the field open after Return but
 * closes it when the focus leaves.
 */
#include "plugin/KnobValueEntry.h"

#include "plugin/ParameterGesture.h"

#include "state/ParameterRegistry.h"
#include "state/ValueText.h"
#include "ui/FontOptions.h"
#include "ui/NumberFormats.h"
#include "ui/Palette.h"

#include <algorithm>

namespace tesk::plugin
{
KnobValueEntry::KnobValueEntry (juce::AudioProcessorValueTreeState& t) : tree (t)
{
    field.setComponentID ("valueEntry");
    field.setMultiLine (false);
    field.setJustification (juce::Justification::centred);
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (ui::palette::fieldFill));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (ui::palette::editingOutline).withAlpha (0.45f));
    showReadable (true);
    field.onReturnKey = [this] { commit(); };
    field.onEscapeKey = [this] { cancel(); };
    // Clicking elsewhere keeps a readable value, as Return would; text that
    // is no value is dropped rather than left open behind the user's back.
    field.onFocusLost = [this]
    {
        if (isOpen() && ! commit())
            cancel();
    };
    field.onTextChange = [this] { showReadable (true); };
}

void KnobValueEntry::addTo (juce::Component& parent)
{
    parent.addChildComponent (field);
}

void KnobValueEntry::open (const juce::String& id, juce::Rectangle<int> area)
{
    const auto* definition = state::ParameterRegistry::findDefinition (id);
    auto* parameter = tree.getParameter (id);
    // An ID without a definition or a parameter leaves the field as it was.
    if (definition == nullptr || parameter == nullptr)
        return;
    paramId = id;

    // At least 20 px high, so the text fits the small knobs' 16 px labels.
    const auto bounds = area.getHeight() < 20 ? area.withSizeKeepingCentre (area.getWidth(), 20) : area;
    // Set before the text, since a TextEditor's font applies to text added later. A 20 px field
    // gets min (13.5, 20 - 7) = 13 px, a 24 px one stays at 13.5.
    field.setFont (ui::fontOptions (std::min (13.5f, (float) bounds.getHeight() - 7.0f), juce::Font::bold));
    field.setBounds (bounds);
    field.setIndents (2, std::max (0, (bounds.getHeight() - (int) field.getFont().getHeight()) / 2 - 1));
    field.setText (ui::fmtParameter (*definition, parameter->convertFrom0to1 (parameter->getValue())), juce::dontSendNotification);
    showReadable (true);
    field.setVisible (true);
    field.toFront (false);
    if (field.isShowing())
        field.grabKeyboardFocus();
    // Selected so that the first key typed replaces the old value.
    field.selectAll();
}

bool KnobValueEntry::commit()
{
    if (! isOpen())
        return false;
    const auto* definition = state::ParameterRegistry::findDefinition (paramId);
    auto* parameter = tree.getParameter (paramId);
    // A reading exists only with a definition, so definition is not null once typed holds a value.
    const auto typed = definition != nullptr ? state::ValueText::read (*definition, field.getText()) : std::nullopt;
    if (parameter == nullptr || ! typed)
    {
        // The field stays open with its text kept, ready to be corrected; the next edit restores
        // the colours through onTextChange.
        showReadable (false);
        return false;
    }
    const double value = std::clamp (*typed, definition->field.minValue, definition->field.maxValue);
    writeAsOneGesture (*parameter, value);
    // Closed after the write, so onClose already finds the new value.
    close();
    return true;
}

void KnobValueEntry::cancel()
{
    if (isOpen())
        close();
}

void KnobValueEntry::close()
{
    field.setVisible (false); // also when it had the focus: its focus-lost callback finds it closed
    showReadable (true);
    if (onClose)
        onClose();
}

void KnobValueEntry::showReadable (bool readable)
{
    unreadable = ! readable;
    const auto text = readable ? ui::palette::fieldText : ui::palette::fieldUnreadable;
    const auto outline = readable ? ui::palette::editingOutline : ui::palette::fieldUnreadable;
    field.setColour (juce::TextEditor::textColourId, juce::Colour (text));
    // The colour ID affects text added from now on; what is already there is recoloured here.
    field.applyColourToAllText (juce::Colour (text));
    field.setColour (juce::TextEditor::outlineColourId, juce::Colour (outline));
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (readable ? ui::palette::fieldFocus : outline));
    field.repaint();
}
} // namespace tesk::plugin
