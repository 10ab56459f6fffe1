#pragma once

#include "ui/DisplayMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tesk::plugin
{

/** The spectrum's six nodes under the mouse: which one is hovered, dragging
    one as a single gesture (one undo step), a double-click resetting it, and
    the cursor each shows. The editor hands it layout positions. */
class GraphNodeInteraction
{
public:
    explicit GraphNodeInteraction (juce::AudioProcessorValueTreeState& tree) : parameters (tree) {}

    /** The parameter node `node` moves, or null for none. */
    juce::RangedAudioParameter* parameterFor (int node) const noexcept;
    static juce::MouseCursor::StandardCursorType cursorFor (int node) noexcept;

    /** True when the hovered node changed. */
    bool hover (int node) noexcept;
    /** A press on `node` (-1: none) starts its gesture. */
    void press (int node);
    /** The dragged node follows `position` on `plot`. */
    void drag (juce::Point<float> position, juce::Rectangle<float> plot);
    /** Ends the gesture a press began, whatever happened since. */
    void release();
    /** The node's default, inside the gesture the double-click's press opened when it did. */
    void resetToDefault (int node);

    int hovered() const noexcept { return hoveredNode; }
    int dragged() const noexcept { return draggedNode; }

private:
    juce::AudioProcessorValueTreeState& parameters;
    int hoveredNode = -1, draggedNode = -1;
};

} // namespace tesk::plugin
