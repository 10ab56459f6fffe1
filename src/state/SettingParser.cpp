/*
 * Turns one ID=VALUE text into a parameter definition and a value, or into an error text for the
 * user. parse looks the ID up in ParameterRegistry, lets ValueText read the value for that
 * definition, and then checks the range of real parameters. The definition is stored last, so it
 * stays null on each refusal.
 */
#include "state/SettingParser.h"

#include "state/ValueText.h"

#include <cmath>
#include <cstdlib>
#include <regex>

namespace tesk::state
{
std::optional<double> SettingParser::decimalNumber (const juce::String& text)
{
    static const std::regex pattern (R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    const auto utf8 = text.toStdString();
    // The whole text must match first, because strtod alone would also take "inf", hexadecimal, or
    // a number followed by other text.
    if (! std::regex_match (utf8, pattern))
        return std::nullopt;
    const double number = std::strtod (utf8.c_str(), nullptr);
    // "1e999" fits the pattern but overflows to infinity, so it is refused here.
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

SettingParser::Result SettingParser::parse (const juce::String& setting)
{
    Result result;
    // Only the first '=' splits: "a=b=c" gives the ID "a" and the value "b=c".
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
    const auto value = ValueText::read (*definition, valueText);
    if (! value)
    {
        result.error = field.kind == SnapshotFieldKind::real     ? id + " needs a number, not '" + valueText + "'"
                     : field.kind == SnapshotFieldKind::choice   ? id + " = " + valueText + " is not one of its choices"
                                                                 : id + " is on or off, not '" + valueText + "'";
        return result;
    }
    // Both limits are allowed; a value beyond them is refused, not clamped.
    if (field.kind == SnapshotFieldKind::real && (*value < field.minValue || *value > field.maxValue))
    {
        result.error = id + " = " + valueText + " is out of range (" + juce::String (field.minValue) + " to "
                     + juce::String (field.maxValue) + ")";
        return result;
    }
    result.units = *value;
    result.definition = definition;
    return result;
}
} // namespace tesk::state
