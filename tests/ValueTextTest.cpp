// What an engineer types for a value: the same reading for the editor's
// typed fields and the renderer's --set.

#include "plugin/PluginEditor.h"
#include "state/ValueText.h"
#include "ui/NumberFormats.h"

#include <gtest/gtest.h>

#include <optional>

using tesk::state::ParameterRegistry;
using tesk::state::ValueText;

namespace
{
std::optional<double> read (const char* id, const char* text)
{
    const auto* definition = ParameterRegistry::findDefinition (id);
    EXPECT_NE (definition, nullptr) << id;
    return definition == nullptr ? std::nullopt : ValueText::read (*definition, text);
}
} // namespace

TEST (ValueText, ReadsWhatAnEngineerTypes)
{
    struct Case { const char* id; const char* text; std::optional<double> value; };
    const Case cases[] {
        // Decibels: the unit optional, any case, a sign either way.
        { "global.driveDb", "2.5", 2.5 },          { "global.driveDb", "2.5 dB", 2.5 },     { "global.driveDb", "+2.5dB", 2.5 },
        { "out.outputGainDb", "-3", -3.0 },        { "out.outputGainDb", " -3 DB ", -3.0 }, { "out.ceilingDb", "-1 dBFS", -1.0 },
        { "out.ceilingDb", "-0.5 dB", -0.5 },
        // Percent
        { "out.mixPct", "85", 85.0 },              { "out.mixPct", "85 %", 85.0 },          { "out.mixPct", "85%", 85.0 },
        { "global.biasAsymmetry", "+4%", 4.0 },
        // Hertz: k multiplies
        { "mband.midHighHz", "1.5k", 1500.0 },     { "mband.midHighHz", "1500 Hz", 1500.0 }, { "mband.midHighHz", "1.5 kHz", 1500.0 },
        { "mband.midHighHz", "2.80 kHz", 2800.0 }, { "mband.lowMidHz", "140hz", 140.0 },
        // The wet cuts' OFF is the end of their range
        { "tone.lowCutHz", "OFF", 20.0 },          { "tone.highCutHz", "off", 22000.0 },
        // Out of range is read; the caller clamps or refuses
        { "out.mixPct", "150", 150.0 },
        // Choices by name or number, toggles as words
        { "qual.oversampling", "16x", 4.0 },       { "qual.oversampling", "2", 2.0 },       { "qual.phaseMode", "linear phase", 1.0 },
        { "out.truePeak", "On", 1.0 },             { "out.bypass", "false", 0.0 },
        // Unreadable: nothing
        { "global.driveDb", "", std::nullopt },    { "global.driveDb", "dB", std::nullopt }, { "global.driveDb", "2.5 Hz", std::nullopt },
        { "global.driveDb", "1k", std::nullopt },  { "global.driveDb", "2..5", std::nullopt }, { "global.driveDb", "abc", std::nullopt },
        { "global.driveDb", "inf", std::nullopt }, { "out.mixPct", "85 dB", std::nullopt },  { "tone.tiltDb", "off", std::nullopt },
        { "mband.midHighHz", "1.5 kdB", std::nullopt }, { "qual.oversampling", "32x", std::nullopt }, { "qual.oversampling", "5", std::nullopt },
        { "out.truePeak", "maybe", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = read (c.id, c.text);
        ASSERT_EQ (value.has_value(), c.value.has_value()) << c.id << " '" << c.text << "'";
        if (c.value)
        {
            EXPECT_DOUBLE_EQ (*value, *c.value) << c.id << " '" << c.text << "'";
        }
    }
}

// Every knob's label reads back as itself: what the window shows can be typed.
TEST (ValueText, EveryKnobsLabelReadsBackAsItself)
{
    using Editor = tesk::plugin::ZavodEruzezadadAudioProcessorEditor;
    int rows = 0;
    for (const auto* table : { &Editor::kMainKnobMeta[0], &Editor::kAdvKnobMeta[0] })
    {
        const std::size_t count = table == &Editor::kMainKnobMeta[0] ? Editor::kMainKnobMeta.size() : Editor::kAdvKnobMeta.size();
        for (std::size_t r = 0; r < count; ++r, ++rows)
        {
            const auto& row = table[r];
            const auto& field = ParameterRegistry::findDefinition (row.paramId)->field;
            for (int step = 0; step <= 40; ++step)
            {
                const double v = field.minValue + (field.maxValue - field.minValue) * step / 40.0;
                const auto shown = row.format (v);
                const auto typed = read (row.paramId, shown.toRawUTF8());
                ASSERT_TRUE (typed.has_value()) << row.paramId << " '" << shown << "'";
                EXPECT_EQ (row.format (*typed), shown) << row.paramId << " at " << v;
            }
        }
    }
    EXPECT_EQ (rows, 22);
}

// Every parameter's value as the window prints it (tooltips, typed fields,
// assistive tools) reads back as the same printed value.
TEST (ValueText, EveryParametersPrintedValueReadsBackAsItself)
{
    for (const auto& definition : ParameterRegistry::definitions())
    {
        const auto& field = definition.field;
        for (int step = 0; step <= 40; ++step)
        {
            const double v = field.minValue + (field.maxValue - field.minValue) * step / 40.0;
            const double shownValue = field.kind == tesk::state::SnapshotFieldKind::real ? v : std::round (v);
            const auto shown = tesk::ui::fmtParameter (definition, shownValue);
            const auto typed = ValueText::read (definition, shown);
            ASSERT_TRUE (typed.has_value()) << field.id << " '" << shown << "'";
            EXPECT_EQ (tesk::ui::fmtParameter (definition, *typed), shown) << field.id;
        }
    }
}
