#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace tesk::plugin
{
/** The field a knob's value is typed into, opened over the knob's read-out in
    the look of the preset name field. What an engineer types is read in the
    parameter's own unit (the unit optional, "k" for kilohertz); a value past
    the range is clamped, and the knob's label then shows where it landed.
    Return writes it as one gesture (one undo step, one begin/end for the
    host), Escape closes the field and changes nothing, and text that is no
    value leaves the parameter alone and turns the field red until it is
    edited. Leaving the field writes a readable value, like Return.
    Message thread only. */
class KnobValueEntry
{
public:
    explicit KnobValueEntry (juce::AudioProcessorValueTreeState& tree);

    /** Adds the field to `parent`, hidden. */
    void addTo (juce::Component& parent);

    /** Opens the field over `area` (the parent's layout) with the parameter's value selected. */
    void open (const juce::String& paramId, juce::Rectangle<int> area);
    bool isOpen() const noexcept { return field.isVisible(); }
    const juce::String& parameterId() const noexcept { return paramId; }

    /** What Return does: true when the text was a value and is written. */
    bool commit();
    /** What Escape does. */
    void cancel();

    /** Whether the text typed last could not be read. */
    bool showsUnreadable() const noexcept { return unreadable; }

    juce::TextEditor& editor() noexcept { return field; }

    /** Called once the field has closed, written or not. */
    std::function<void()> onClose;

private:
    void close();
    void showReadable (bool readable);

    juce::AudioProcessorValueTreeState& tree;
    juce::TextEditor field;
    juce::String paramId;
    bool unreadable = false;
};
} // namespace tesk::plugin
