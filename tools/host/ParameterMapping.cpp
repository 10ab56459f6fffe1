#include "host/ParameterMapping.h"

#include "host/Failure.h"
#include "host/PluginLoader.h"
#include "state/SettingParser.h"

#include <cmath>

namespace tesk::host
{

// A VST3 host sees numeric parameter IDs; JUCE's VST3 wrapper derives them from
// the string IDs (hash code with the sign bit cleared), so map them back. An
// LV2 host sees each as the URI "PLUGIN:ID" with the ID's '.' written as '_'.
juce::String parameterId (juce::AudioProcessorParameter& p)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p);
    if (hosted == nullptr)
        return juce::String (p.getParameterIndex());

    const auto hostId = hosted->getParameterID();
    const auto lv2Name = hostId.contains (kLv2Uri) ? hostId.fromLastOccurrenceOf (":", false, false) : juce::String();
    for (const auto& field : tesk::state::ParameterRegistry::fields())
    {
        const juce::String id (field.id);
        const auto hash = static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu;
        if (juce::String (hash) == hostId || (lv2Name.isNotEmpty() && id.replaceCharacter ('.', '_') == lv2Name))
            return id;
    }
    return hostId;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (parameterId (*p) == id)
            return p;
    return nullptr;
}

// A parameter's value in its own units (dB, Hz, %, a choice's index, 0 or 1),
// read from what the host holds. A VST3 host holds the plug-in's own
// normalised value; an LV2 host holds the value in units, which it scales
// linearly over the parameter's range.

juce::NormalisableRange<float> rangeOf (const Definition& d)
{
    const auto& f = d.field;
    if (f.kind != tesk::state::SnapshotFieldKind::real)
        return { (float) f.minValue, (float) f.maxValue, 1.0f };
    const auto skew = d.centre != 0.0 ? tesk::state::ParameterRegistry::skewForCentre (f.minValue, f.maxValue, d.centre) : 1.0f;
    return { (float) f.minValue, (float) f.maxValue, (float) d.interval, skew };
}

double unitsOf (const juce::AudioPluginInstance& plugin, const juce::AudioProcessorParameter& p, const Definition& d)
{
    const auto v = p.getValue();
    if (isLv2 (plugin))
        return d.field.minValue + (double) v * (d.field.maxValue - d.field.minValue);
    return rangeOf (d).convertFrom0to1 (v);
}

// What the plug-in's own parameter shows for that value, whichever format
// carried it: a choice's name, On or Off, a number to its step's decimals.
juce::String unitsText (const Definition& d, double units)
{
    switch (d.field.kind)
    {
        case tesk::state::SnapshotFieldKind::choice:
            return d.choices[juce::jlimit (0, d.numChoices - 1, (int) std::lround (units))];
        case tesk::state::SnapshotFieldKind::toggle:
            return units >= 0.5 ? "On" : "Off";
        case tesk::state::SnapshotFieldKind::real:
            break;
    }
    int decimals = 0;
    for (double step = d.interval; decimals < 7 && std::abs (step - std::round (step)) > 1e-9; step *= 10.0)
        ++decimals;
    const double snapped = d.interval > 0.0 ? d.field.minValue + d.interval * std::round ((units - d.field.minValue) / d.interval) : units;
    return juce::String (snapped, decimals);
}

// Our parameters in the plug-in's order, whatever order the host lists them in.
std::vector<std::pair<const Definition*, juce::AudioProcessorParameter*>> ourParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<std::pair<const Definition*, juce::AudioProcessorParameter*>> result;
    for (const auto& d : tesk::state::ParameterRegistry::definitions())
        if (auto* p = findParameter (plugin, d.field.id))
            result.emplace_back (&d, p);
    return result;
}

// --set ID=VALUE: the value in the parameter's own unit, a choice by name or
// index, a toggle as on/off. Anything unknown or out of range is refused.
void applySetting (juce::AudioPluginInstance& plugin, const juce::String& setting)
{
    const auto parsed = tesk::state::SettingParser::parse (setting);
    if (parsed.definition == nullptr)
        fail (parsed.error);
    const auto& definition = *parsed.definition;
    const auto& field = definition.field;
    auto* parameter = findParameter (plugin, field.id);
    if (parameter == nullptr)
        fail ("unknown parameter ID '" + juce::String (field.id) + "'");

    // An LV2 host scales the value linearly over the range and passes it on
    // in units; a VST3 host hands the plug-in its own text for the value.
    if (isLv2 (plugin))
        parameter->setValueNotifyingHost ((float) ((parsed.units - field.minValue) / (field.maxValue - field.minValue)));
    else
    {
        const auto hostText = field.kind == tesk::state::SnapshotFieldKind::real ? juce::String (parsed.units)
                            : field.kind == tesk::state::SnapshotFieldKind::toggle ? juce::String (parsed.units > 0.5 ? "On" : "Off")
                                                                                    : juce::String (definition.choices[(int) parsed.units]);
        parameter->setValueNotifyingHost (parameter->getValueForText (hostText));
    }
}

int presetNumber (juce::AudioPluginInstance& plugin, const juce::String& preset)
{
    const int count = plugin.getNumPrograms();
    if (preset.containsOnly ("0123456789"))
    {
        const int number = preset.getIntValue();
        if (number >= 1 && number <= count && hostProgram (plugin, number - 1) >= 0)
            return hostProgram (plugin, number - 1);
    }
    for (int i = 0; i < count; ++i)
        if (plugin.getProgramName (i).equalsIgnoreCase (preset))
            return i;
    fail ("no factory preset '" + preset + "' (see ovik_host presets)");
}
juce::String settingText (juce::AudioPluginInstance& plugin, const char* id)
{
    const auto* definition = tesk::state::ParameterRegistry::findDefinition (id);
    auto* parameter = findParameter (plugin, id);
    return definition != nullptr && parameter != nullptr ? unitsText (*definition, unitsOf (plugin, *parameter, *definition))
                                                         : juce::String();
}

} // namespace tesk::host
