/*
 * Maps the nodes of the spectrum display to parameters and turns mouse actions into parameter
 * edits. press() stores the node and opens a host gesture, drag() writes values inside it, and
 * release() closes it, so a press on a node needs its release before the next press. Hovering is
 * tracked separately and edits nothing.
 */
#include "plugin/GraphNodeInteraction.h"

#include "state/ParameterIds.h"

namespace tesk::plugin
{

juce::RangedAudioParameter* GraphNodeInteraction::parameterFor (int node) const noexcept
{
    // Ordered by node number: the assert below checks the count but not the order, so a swapped
    // pair would make a node move the wrong parameter.
    static constexpr const char* ids[] { state::ids::subAnchorHz, state::ids::lowMidHz, state::ids::midHighHz,
                                         state::ids::deharshPct, state::ids::lowCutHz, state::ids::highCutHz };
    static_assert (std::size (ids) == ui::display::numNodes, "a parameter per node");
    if (node < 0 || node >= ui::display::numNodes)
        return nullptr;
    return parameters.getParameter (ids[node]);
}

juce::MouseCursor::StandardCursorType GraphNodeInteraction::cursorFor (int node) noexcept
{
    return node < 0 ? juce::MouseCursor::NormalCursor
         : node == ui::display::deharshNode ? juce::MouseCursor::UpDownResizeCursor
                                             : juce::MouseCursor::LeftRightResizeCursor;
}

bool GraphNodeInteraction::hover (int node) noexcept
{
    if (node == hoveredNode)
        return false;
    hoveredNode = node;
    return true;
}

void GraphNodeInteraction::press (int node)
{
    draggedNode = node;
    if (auto* parameter = parameterFor (draggedNode))
        parameter->beginChangeGesture(); // one drag, one undo step
}

void GraphNodeInteraction::drag (juce::Point<float> position, juce::Rectangle<float> plot)
{
    auto* parameter = parameterFor (draggedNode);
    if (parameter == nullptr)
        return;
    const auto value = ui::display::graphNodeDragValue (draggedNode, position, plot);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}

void GraphNodeInteraction::release()
{
    // Ended before draggedNode is cleared, because the parameter is looked up by it.
    if (auto* parameter = parameterFor (draggedNode))
        parameter->endChangeGesture();
    draggedNode = -1;
}

void GraphNodeInteraction::resetToDefault (int node)
{
    auto* parameter = parameterFor (node);
    if (parameter == nullptr)
        return;
    // The second press already opened a gesture on this node: reset inside it.
    const bool insideOpenGesture = node == draggedNode;
    if (! insideOpenGesture)
        parameter->beginChangeGesture();
    // getDefaultValue() is already in 0 to 1, so no conversion is needed.
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    if (! insideOpenGesture)
        parameter->endChangeGesture();
}

} // namespace tesk::plugin
