/*
 * Turns typed text into a parameter's number, or into nothing when the text does not fit the
 * parameter's kind. ValueText::read trims the text and branches on the kind: choices and toggles
 * are settled there, while real values go through readReal, which takes off the unit and scales
 * the rest. The result is not checked against a real parameter's range.
 */
#include "state/ValueText.h"

#include "state/ParameterIds.h"
#include "state/SettingParser.h"

namespace tesk::state
{
namespace
{
std::optional<double> readReal (const ParameterRegistry::Definition& definition, const juce::String& typed)
{
    const juce::String id (definition.field.id), label (definition.label);
    auto text = typed.removeCharacters (" \t").toLowerCase();

    if (text == "off" && id == ids::lowCutHz)
        return definition.field.minValue;
    if (text == "off" && id == ids::highCutHz)
        return definition.field.maxValue;

    // The unit, when typed, must be this parameter's; a frequency may carry "k".
    double scale = 1.0;
    // Shortens the captured text itself. An empty unit is ruled out first, since any text ends
    // with an empty string.
    const auto stripUnit = [&text] (const juce::String& unit)
    {
        if (unit.isNotEmpty() && text.endsWith (unit))
        {
            text = text.dropLastCharacters (unit.length());
            return true;
        }
        return false;
    };
    if (label == "Hz")
    {
        // "hz" has to come last: taken off "1.5khz" first, it would leave "1.5k". This way "1.5"
        // remains and is scaled to 1500.
        if (stripUnit ("khz") || stripUnit ("k"))
            scale = 1000.0;
        else
            stripUnit ("hz");
    }
    else if (label == "dBFS")
    {
        if (! stripUnit ("dbfs"))
            stripUnit ("db");
    }
    else
    {
        stripUnit (label.toLowerCase());
    }

    const auto number = SettingParser::decimalNumber (text);
    if (! number)
        return std::nullopt;
    return *number * scale;
}
} // namespace

std::optional<double> ValueText::read (const ParameterRegistry::Definition& definition, const juce::String& typed)
{
    const auto text = typed.trim();
    switch (definition.field.kind)
    {
        case SnapshotFieldKind::real:
            return readReal (definition, text);
        case SnapshotFieldKind::choice:
            for (int c = 0; c < definition.numChoices; ++c)
                if (text.equalsIgnoreCase (definition.choices[c]))
                    return (double) c;
            // After the names, a zero-based index: with four choices "3" gives 3.0 and "4"
            // nothing. Nine digits at most keep getIntValue within 32 bits.
            if (text.length() <= 9 && text.isNotEmpty() && text.containsOnly ("0123456789") && text.getIntValue() < definition.numChoices)
                return (double) text.getIntValue();
            return std::nullopt;
        case SnapshotFieldKind::toggle:
        {
            const auto lower = text.toLowerCase();
            if (lower == "on" || lower == "true" || lower == "1")
                return 1.0;
            if (lower == "off" || lower == "false" || lower == "0")
                return 0.0;
            return std::nullopt;
        }
    }
    return std::nullopt;
}
} // namespace tesk::state
