#include "host/SessionWrapping.h"

#include "host/Failure.h"
#include "host/PluginLoader.h"

namespace tesk::host
{

namespace
{
// The session block as the plug-in writes it travels inside the host's own
// wrapper. JUCE's VST3 hosting keeps the component state as base64 under
// "IComponent" of a "VST3PluginState" element; an LV2 host keeps an LV2 state
// (Turtle text) in which the block is the base64 string value of the
// plug-in's "StateString" property.
const juce::String lv2StateKey = juce::String ("<") + kLv2Uri + ":StateString>";

// The base64 literal's bounds inside an LV2 state, or {-1, -1}.
std::pair<int, int> lv2StateValue (const juce::String& turtle)
{
    const int key = turtle.indexOf (lv2StateKey);
    const int open = key < 0 ? -1 : turtle.indexOfChar (key + lv2StateKey.length(), '"');
    const int close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    return close < 0 ? std::pair { -1, -1 } : std::pair { open + 1, close };
}
} // namespace

juce::MemoryBlock wrapForHost (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    juce::MemoryBlock wrapped;
    if (isLv2 (plugin))
    {
        // The plug-in's own current LV2 state with the block put in.
        plugin.getStateInformation (wrapped);
        const auto turtle = wrapped.toString();
        const auto [begin, end] = lv2StateValue (turtle);
        if (begin < 0)
            fail ("the plug-in's LV2 state has no " + lv2StateKey);
        const auto text = turtle.substring (0, begin) + block.toBase64Encoding() + turtle.substring (end);
        wrapped.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return wrapped;
    }
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    return wrapped;
}

juce::MemoryBlock unwrapFromHost (const juce::AudioPluginInstance& plugin, const juce::MemoryBlock& wrapped)
{
    juce::MemoryBlock block;
    if (isLv2 (plugin))
    {
        const auto turtle = wrapped.toString();
        const auto [begin, end] = lv2StateValue (turtle);
        if (begin < 0 || ! block.fromBase64Encoding (turtle.substring (begin, end)))
            fail ("the plug-in returned no session state");
        return block;
    }
    const auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
        fail ("the plug-in returned no session state");
    return block;
}
} // namespace tesk::host
