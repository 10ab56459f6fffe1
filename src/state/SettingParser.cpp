#include "state/SettingParser.h"

#include <cmath>
#include <cstdlib>
#include <regex>

namespace tesk::state
{
std::optional<double> SettingParser::decimalNumber (const juce::String& text)
{
    static const std::regex pattern (R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    const auto utf8 = text.toStdString();
    if (! std::regex_match (utf8, pattern))
        return std::nullopt;
    const double number = std::strtod (utf8.c_str(), nullptr);
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

SettingParser::Result SettingParser::parse (const juce::String& setting)
{
    Result result;
    const auto id = setting.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = setting.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! setting.containsChar ('=') || id.isEmpty() || valueText.isEmpty())
    {
        result.error = "--set needs ID=VALUE, not '" + setting + "'";
        return result;
    }

    const auto* definition = ParameterRegistry::findDefinition (id);
    if (definition == nullptr)
    {
        result.error = "unknown parameter ID '" + id + "'";
        return result;
    }

    const auto& field = definition->field;
    switch (field.kind)
    {
        case SnapshotFieldKind::real:
        {
            const auto parsed = decimalNumber (valueText);
            if (! parsed)
            {
                result.error = id + " needs a number, not '" + valueText + "'";
                return result;
            }
            if (*parsed < field.minValue || *parsed > field.maxValue)
            {
                result.error = id + " = " + valueText + " is out of range (" + juce::String (field.minValue) + " to "
                             + juce::String (field.maxValue) + ")";
                return result;
            }
            result.units = *parsed;
            break;
        }
        case SnapshotFieldKind::choice:
        {
            int index = -1;
            for (int c = 0; c < definition->numChoices; ++c)
                if (valueText.equalsIgnoreCase (definition->choices[c]))
                    index = c;
            if (index < 0 && valueText.length() <= 9 && valueText.containsOnly ("0123456789"))
                index = valueText.getIntValue();
            if (index < 0 || index >= definition->numChoices)
            {
                result.error = id + " = " + valueText + " is not one of its choices";
                return result;
            }
            result.units = index;
            break;
        }
        case SnapshotFieldKind::toggle:
        {
            const auto lower = valueText.toLowerCase();
            if (lower == "on" || lower == "true" || lower == "1")
                result.units = 1.0;
            else if (lower == "off" || lower == "false" || lower == "0")
                result.units = 0.0;
            else
            {
                result.error = id + " is on or off, not '" + valueText + "'";
                return result;
            }
            break;
        }
    }
    result.definition = definition;
    return result;
}
} // namespace tesk::state
