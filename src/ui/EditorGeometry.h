#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk::ui::geometry
{
/** The editor's layout, 1060 x 640, which every zoom draws at a scale: every
    panel and control has its place here, and the editor, its painters, the
    host tool's window command and the snapshot tool all read it from here. */
inline constexpr int width = 1060;
inline constexpr int height = 640;

// Panels, top to bottom
inline const juce::Rectangle<int> header { 0, 0, width, 56 };
inline const juce::Rectangle<int> display { 16, 64, width - 32, 228 };
/** The spectrum plot inside the display: 20 Hz to 20 kHz across its width. */
inline const juce::Rectangle<int> spectrum { display.getX() + 44, display.getY() + 16, 620, 184 };
inline const juce::Rectangle<int> transfer { display.getX() + 690, display.getY() + 16, 184, 184 };
inline const juce::Rectangle<int> meters { display.getX() + 892, display.getY() + 22, 86, 182 };
inline const juce::Rectangle<int> voiceBar { 0, 300, width, 54 };
inline const juce::Rectangle<int> knobPage { 0, 354, width, 240 };
inline const juce::Rectangle<int> bottomBar { 0, 594, width, 46 };
inline const juce::Rectangle<int> help { 28, 66, width - 56, height - 122 };

// The main page: two copper plates of four knobs around DRIVE
inline const juce::Rectangle<int> leftWing { 18, knobPage.getY() + 14, 396, 198 };
inline const juce::Rectangle<int> rightWing { width - 414, knobPage.getY() + 14, 396, 198 };
inline const juce::Rectangle<int> driveKnob { width / 2 - 92, knobPage.getY() + 14, 184, 184 };
inline const juce::Rectangle<int> driveCaption { width / 2 - 60, knobPage.getBottom() - 32, 120, 22 };
/** The read-out in the DRIVE knob's cap (a click there types a value). */
inline const juce::Rectangle<int> driveValueBadge { width / 2 - 38, driveKnob.getCentreY() - 13, 76, 26 };

/** Main knob column i (0 to 7, four per plate): name, knob and value. */
struct KnobColumn
{
    juce::Rectangle<int> name, knob, value;
};
inline KnobColumn mainKnobColumn (int i)
{
    const auto& plate = i < 4 ? leftWing : rightWing;
    const int x = plate.getX() + 94 * (i % 4);
    return { { x + 10, plate.getY() + 10, 92, 32 }, { x + 14, plate.getY() + 46, 84, 84 }, { x + 10, plate.getY() + 136, 92, 22 } };
}

// The advanced page: four sections
inline const juce::Rectangle<int> toneSection { 18, knobPage.getY() + 8, 420, 112 };
inline const juce::Rectangle<int> multibandSection { 450, knobPage.getY() + 8, 592, 112 };
inline const juce::Rectangle<int> stereoSection { 18, knobPage.getY() + 126, 510, 108 };
inline const juce::Rectangle<int> gainSection { 540, knobPage.getY() + 126, 502, 108 };

/** Advanced knob column i (0 to 13, in the advanced table's order): name above, 54 px knob, value below. */
inline KnobColumn advancedKnobColumn (int i)
{
    const int ky = knobPage.getY();
    const auto place = [] (int nameX, int top) -> KnobColumn
    { return { { nameX, top, 88, 14 }, { nameX + 17, top + 14, 54, 54 }, { nameX, top + 67, 88, 16 } }; };
    if (i < 4)
        return place (toneSection.getX() + 16 + 100 * i, ky + 30);
    if (i < 9)
        return place (multibandSection.getX() + 142 + 90 * (i - 4), ky + 30);
    if (i < 11)
        return place (stereoSection.getX() + (i == 9 ? 246 : 366), ky + 148);
    return place (gainSection.getX() + 16 + 96 * (i - 11), ky + 148);
}
inline const juce::Rectangle<int> engineButton { toneSection.getRight() - 198, knobPage.getY() + 11, 188, 18 };
inline const juce::Rectangle<int> multibandButton { multibandSection.getX() + 14, knobPage.getY() + 54, 118, 30 };
/** Stereo mode button i (0 to 3), two by two. */
inline juce::Rectangle<int> stereoButton (int i)
{
    return { stereoSection.getX() + (i % 2 == 0 ? 14 : 100), knobPage.getY() + (i < 2 ? 158 : 194), 80, 30 };
}
/** What AUTO-TRIM matches (RMS or loudness), at the top of the gain section. */
inline const juce::Rectangle<int> trimMatchButton { gainSection.getRight() - 198, gainSection.getY() + 3, 188, 18 };
inline const juce::Rectangle<int> minPhaseButton { gainSection.getX() + 330, knobPage.getY() + 158, 156, 30 };
inline const juce::Rectangle<int> linPhaseButton { gainSection.getX() + 330, knobPage.getY() + 194, 156, 30 };

// The header, left to right
inline const juce::Rectangle<int> logo { 16, 8, 120, 40 };
inline const juce::Rectangle<int> title { 142, 13, 94, 30 };
inline const juce::Rectangle<int> undoButton { 244, 13, 42, 30 };
inline const juce::Rectangle<int> redoButton { 288, 13, 42, 30 };
inline const juce::Rectangle<float> presetFrame { 336.0f, 10.0f, 318.0f, 36.0f };
inline const juce::Rectangle<int> prevPresetButton { 342, 15, 26, 26 };
inline const juce::Rectangle<int> presetButton { 371, 13, 192, 30 };
inline const juce::Rectangle<int> nextPresetButton { 566, 15, 26, 26 };
inline const juce::Rectangle<int> saveButton { 596, 15, 52, 26 };
inline const juce::Rectangle<int> presetNameField { 344, 13, 232, 30 };
inline const juce::Rectangle<int> presetOkButton { 580, 15, 42, 26 };
inline const juce::Rectangle<int> presetCancelButton { 624, 15, 28, 26 };
inline const juce::Rectangle<int> abButton { 662, 13, 44, 30 };
inline const juce::Rectangle<int> copyAbButton { 708, 13, 44, 30 };
inline const juce::Rectangle<int> deltaButton { 756, 13, 60, 30 };
inline const juce::Rectangle<int> autoTrimButton { 820, 13, 88, 30 };
inline const juce::Rectangle<int> bypassButton { 912, 13, 70, 30 };
inline const juce::Rectangle<int> helpButton { 986, 13, 60, 30 };

/** Voice button i (0 to 5), in a row across the voice bar. */
inline juce::Rectangle<int> voiceButton (int i)
{
    return { (width - 1008) / 2 + 170 * i, voiceBar.getY() + 9, 158, 36 };
}

// The bottom bar, left to right
// Two rows share the columns, so each render setting sits under the live setting it equals.
inline const juce::Rectangle<int> oversamplingCaption { 22, bottomBar.getY() + 3, 175, 19 };
/** Oversampling button i (0 to 4: OFF to 16x). */
inline juce::Rectangle<int> oversamplingButton (int i)
{
    return { 202 + 44 * i, bottomBar.getY() + 3, 40, 19 };
}
inline const juce::Rectangle<int> renderQualityCaption { 22, bottomBar.getY() + 24, 175, 19 };
/** Render quality button i (0 to 4: SAME, then 2x to 16x under the live 2x to 16x). */
inline juce::Rectangle<int> renderQualityButton (int i)
{
    return { 202 + 44 * i, bottomBar.getY() + 24, 40, 19 };
}
inline const juce::Rectangle<int> advancedButton { 448, bottomBar.getY() + 9, 140, 28 };
inline const juce::Rectangle<int> deharshCaption { 622, bottomBar.getY() + 10, 74, 24 };
inline const juce::Rectangle<int> deharshKnob { 700, bottomBar.getY() + 5, 36, 36 };
// SAFETY CLIP over TRUE PEAK, in the oversampling block's two rows.
inline const juce::Rectangle<int> safetyClipButton { 752, bottomBar.getY() + 3, 108, 19 };
inline const juce::Rectangle<int> truePeakButton { 752, bottomBar.getY() + 24, 108, 19 };
inline const juce::Rectangle<int> mixLabel { 870, bottomBar.getY() + 10, 78, 26 };
inline const juce::Rectangle<int> mixKnob { 952, bottomBar.getY() + 5, 36, 36 };

// The help overlay, inside `help`
inline const juce::Rectangle<int> openManualButton { help.getRight() - 395, help.getY() + 9, 240, 28 };
inline const juce::Rectangle<int> closeHelpButton { help.getRight() - 145, help.getY() + 9, 130, 28 };
inline const juce::Rectangle<int> helpSearch { help.getX() + 14, help.getY() + 44, help.getWidth() - 28, 28 };
inline const juce::Rectangle<int> helpText { help.getX() + 14, help.getY() + 80, help.getWidth() - 28, help.getHeight() - 92 };
} // namespace tesk::ui::geometry
