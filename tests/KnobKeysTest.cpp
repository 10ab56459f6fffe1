// A focused knob's keys, and what a control says about itself: plain maths
// and text, without a window.

#include "state/ParameterIds.h"
#include "ui/ControlText.h"
#include "ui/KnobKeys.h"

#include <gtest/gtest.h>

using tesk::state::ParameterRegistry;
using tesk::ui::KnobKeys;
namespace ids = tesk::state::ids;

// Tables of cases and a few text checks run through static functions that need no window.
// KnobKeys::actionFor turns a key press into an action, and KnobKeys::target turns that action,
// the parameter's definition and the present value into the new value. ControlText::forParameter
// builds its sentence from a definition as well, so both depend on what ParameterRegistry holds
// for ranges and defaults. The tests share no state and can run in any order.
TEST (KnobKeys, KeysMapToTheirActions)
{
    using A = KnobKeys::Action;
    using K = juce::KeyPress;
    // Shift with Up still gives the fine step, while Ctrl with Up gives none, as do Command-Z,
    // Return, Space and a plain letter.
    const struct { K key; A action; } cases[] {
        { K (K::upKey), A::fineUp },          { K (K::rightKey), A::fineUp },        { K (K::downKey), A::fineDown },
        { K (K::leftKey), A::fineDown },      { K (K::pageUpKey), A::coarseUp },     { K (K::pageDownKey), A::coarseDown },
        { K (K::homeKey), A::lowest },        { K (K::endKey), A::highest },         { K (K::deleteKey), A::reset },
        { K (K::backspaceKey), A::reset },    { K (K::upKey, juce::ModifierKeys::shiftModifier, 0), A::fineUp },
        { K (K::upKey, juce::ModifierKeys::ctrlModifier, 0), A::none },              { K ('z', juce::ModifierKeys::commandModifier, 0), A::none },
        { K (K::returnKey), A::none },        { K (K::spaceKey), A::none },          { K ('a'), A::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KnobKeys::actionFor (c.key), c.action) << c.key.getTextDescription();
}

// A step is the smallest change the knob's label shows (0.1 dB, 1 %, 1 Hz
// under 1 kHz, 10 Hz under 10 kHz, 100 Hz above), ten of them for Page Up
// and Down; it lands on that grid and stops at the range's ends.
TEST (KnobKeys, AStepIsWhatTheLabelShows)
{
    using A = KnobKeys::Action;
    // A value off the grid goes to the next grid line in the direction of travel: 2.43 dB goes up
    // to 2.5, not 2.53, and down to 2.4. Where the grid changes, the direction decides: 1000 Hz
    // goes up by 10 to 1010 but down by 1 to 999, and a coarse step down takes ten of the small
    // ones to 990. A step that would pass an end is cut short, so -99.5 % goes to -100 and 400 Hz,
    // the low cut's top, stays.
    const struct { const char* id; double from; A action; double to; } cases[] {
        { ids::driveDb, 2.4, A::fineUp, 2.5 },          { ids::driveDb, 2.4, A::fineDown, 2.3 },
        { ids::driveDb, 2.4, A::coarseUp, 3.4 },        { ids::driveDb, 2.4, A::coarseDown, 1.4 },
        { ids::driveDb, 2.43, A::fineUp, 2.5 },         { ids::driveDb, 2.43, A::fineDown, 2.4 },
        { ids::driveDb, 35.95, A::fineUp, 36.0 },       { ids::driveDb, 36.0, A::fineUp, 36.0 },
        { ids::driveDb, 0.0, A::coarseDown, 0.0 },      { ids::driveDb, 12.5, A::lowest, 0.0 },
        { ids::driveDb, 12.5, A::highest, 36.0 },       { ids::driveDb, 12.5, A::reset, 2.4 },
        { ids::outputGainDb, -0.1, A::fineUp, 0.0 },    { ids::outputGainDb, 0.0, A::fineDown, -0.1 },
        { ids::ceilingDb, -6.0, A::coarseUp, -5.0 },    { ids::ceilingDb, -3.0, A::reset, -0.1 },
        { ids::evenHarmonics, 14.0, A::fineUp, 15.0 },  { ids::evenHarmonics, 14.0, A::coarseUp, 24.0 },
        { ids::evenHarmonics, 99.5, A::fineUp, 100.0 }, { ids::biasAsymmetry, -99.5, A::coarseDown, -100.0 },
        { ids::lowCutHz, 20.0, A::fineUp, 21.0 },       { ids::lowCutHz, 400.0, A::coarseUp, 400.0 },
        { ids::midHighHz, 999.0, A::fineUp, 1000.0 },   { ids::midHighHz, 1000.0, A::fineUp, 1010.0 },
        { ids::midHighHz, 1000.0, A::fineDown, 999.0 }, { ids::midHighHz, 1000.0, A::coarseDown, 990.0 },
        { ids::midHighHz, 2800.0, A::coarseUp, 2900.0 }, { ids::highCutHz, 9990.0, A::fineUp, 10000.0 },
        { ids::highCutHz, 10000.0, A::fineUp, 10100.0 }, { ids::highCutHz, 10000.0, A::fineDown, 9990.0 },
        { ids::highCutHz, 12000.0, A::coarseUp, 13000.0 }, { ids::highCutHz, 21950.0, A::fineUp, 22000.0 },
        { ids::mixPct, 100.0, A::none, 100.0 },
    };
    for (const auto& c : cases)
    {
        const auto* definition = ParameterRegistry::findDefinition (c.id);
        // An id without a definition ends the test here, before the pointer is used.
        ASSERT_NE (definition, nullptr) << c.id;
        // Steps such as 0.1 have no exact double, so the result is compared within 1e-9, far below
        // the smallest step.
        EXPECT_NEAR (KnobKeys::target (*definition, c.from, c.action), c.to, 1e-9) << c.id << " from " << c.from;
    }
}

TEST (ControlText, SaysNameValueRangeAndDefault)
{
    // A choice is given by its index: 4 reads 16x because OFF is 0. Choices and switches state no
    // range. The low cut at its 20 Hz minimum reads OFF, also as range end and default.
    const struct { const char* id; double value; const char* text; } cases[] {
        { ids::driveDb, 14.0, "Drive: +14.0 dB (0.0 dB to +36.0 dB, default +2.4 dB)" },
        { ids::biasAsymmetry, -12.0, "Asymmetry Bias: -12% (-100% to +100%, default 0%)" },
        { ids::lowCutHz, 20.0, "Wet Low Cut: OFF (OFF to 400 Hz, default OFF)" },
        { ids::midHighHz, 2800.0, "Mid/High Xover: 2.80 kHz (800 Hz to 8.00 kHz, default 2.80 kHz)" },
        { ids::ceilingDb, -1.0, "Safety Ceiling: -1.0 dBFS (-6.0 dBFS to 0.0 dBFS, default -0.1 dBFS)" },
        { ids::oversamplingIndex, 4.0, "Oversampling: 16x (default 4x)" },
        { ids::safetyClipOn, 0.0, "Safety Clip: Off (default On)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tesk::ui::ControlText::forParameter (*ParameterRegistry::findDefinition (c.id), c.value), juce::String (c.text));
}

// The voices' and the oversampling rows' one line is the help's own sentence.
TEST (ControlText, OneLineOfWhatAVoiceOrARowDoesFromTheHelp)
{
    const char* voices[] { "SILK TRIODE: warm", "PENTODE: firm", "OXIDE TAPE: arctan", "IRON XFMR: transformer",
                           "GERMANIUM: crisp", "WAVEFOLD: tanh" };
    for (int v = 0; v < 6; ++v)
    {
        const auto line = tesk::ui::ControlText::voiceLine (v);
        EXPECT_TRUE (line.startsWith (voices[v])) << line;
        EXPECT_TRUE (line.endsWith (".")) << line;
        EXPECT_FALSE (line.contains ("\n")) << line;
        EXPECT_LT (line.length(), 100) << "one line: " << line;
    }
    // Voices are numbered 0 to 5; the first index past them gives an empty text.
    EXPECT_TRUE (tesk::ui::ControlText::voiceLine (6).isEmpty());
    EXPECT_TRUE (tesk::ui::ControlText::oversamplingLine().startsWith ("OFF / 2x / 4x / 8x / 16x internal oversampling"));
    // Checking the start and the end together catches a sentence cut short as well as one that
    // runs on into the next.
    EXPECT_TRUE (tesk::ui::ControlText::oversamplingLine().endsWith ("mastering renders)."));
    EXPECT_TRUE (tesk::ui::ControlText::renderQualityLine().startsWith ("RENDER QUALITY (SAME"));
    EXPECT_TRUE (tesk::ui::ControlText::renderQualityLine().endsWith ("bounce at 16x."));
}
