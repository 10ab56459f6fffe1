#include "plugin/PluginEditor.h"

#include "state/ParameterRegistry.h"
#include "ui/FontOptions.h"
#include "ui/NumberFormats.h"

#include <BinaryData.h>

#include <cmath>

namespace tesk::plugin
{
namespace
{
constexpr float dimmedAlpha = 0.42f;

void styleLabel (juce::Label& label, float height, juce::uint32 colour, juce::Justification justification)
{
    label.setFont (ui::fontOptions (height, juce::Font::bold));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setJustificationType (justification);
}

juce::String knobLabelId (const char* prefix, const char* paramId)
{
    return juce::String (prefix) + ":" + paramId;
}
} // namespace

const std::array<ZavodEruzezadadAudioProcessorEditor::KnobMeta, 8> ZavodEruzezadadAudioProcessorEditor::kMainKnobMeta { {
    { "global.evenHarmonics", "EVEN\n(2nd/4th)", false },
    { "global.oddHarmonics", "ODD\n(3rd/5th)", false },
    { "global.biasAsymmetry", "ASYMMETRY\nBIAS", true },
    { "tone.subAnchorHz", "SUB\nANCHOR", false },
    { "dyn.transientDriveDb", "TRANSIENT\nDRIVE", true },
    { "dyn.sustainDriveDb", "SUSTAIN\nDRIVE", true },
    { "dyn.dynamicsBiasPct", "DYNAMICS", true },
    { "dyn.crestTargetDb", "CREST\nSCULPT", true },
} };

const std::array<ZavodEruzezadadAudioProcessorEditor::KnobMeta, 14> ZavodEruzezadadAudioProcessorEditor::kAdvKnobMeta { {
    { "tone.tiltDb", "TILT", true },
    { "tone.lowCutHz", "LOW CUT", false },
    { "tone.highCutHz", "HIGH CUT", false },
    { "tone.subCleanPct", "SUB CLEAN", false },
    { "mband.lowMidHz", "LO / MID", false },
    { "mband.midHighHz", "MID / HI", false },
    { "mband.lowDriveOffsetDb", "LOW DRV", true },
    { "mband.midDriveOffsetDb", "MID DRV", true },
    { "mband.highDriveOffsetDb", "HIGH DRV", true },
    { "stereo.sideDriveOffsetDb", "SIDE DRV", true },
    { "stereo.harmonicWidthPct", "WIDTH", false },
    { "out.inputGainDb", "INPUT", true },
    { "out.outputGainDb", "OUTPUT", true },
    { "out.ceilingDb", "CEILING", false },
} };

ZavodEruzezadadAudioProcessorEditor::ZavodEruzezadadAudioProcessorEditor (ZavodEruzezadadAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    auto& tree = processor.getParameterTree();

    setLookAndFeel (&lookAndFeel);
    setSize (editorWidth, editorHeight);
    setOpaque (true);

    // Decoded per editor, not through juce::ImageCache: the cache's purge timer
    // would outlive the editor and be destroyed by the host's thread at unload.
    logoImage = juce::ImageFileFormat::loadFrom (BinaryData::harvenlologo_png, (size_t) BinaryData::harvenlologo_pngSize);

    configureHeaderControls();

    for (auto* b : { &abButton, &deltaButton, &autoTrimButton, &bypassButton })
        b->setClickingTogglesState (true);
    for (auto* b : { &abButton, &deltaButton, &autoTrimButton, &bypassButton, &undoButton, &redoButton, &copyAbButton })
        addAndMakeVisible (*b);
    abButton.setComponentID ("ab");
    copyAbButton.setComponentID ("copyAb");
    undoButton.setComponentID ("undo");
    redoButton.setComponentID ("redo");
    deltaButton.setComponentID ("out.deltaListen");
    autoTrimButton.setComponentID ("out.autoTrim");
    bypassButton.setComponentID ("out.bypass");

    abButton.onClick = [this]
    {
        processor.toggleAB();
        abButton.setToggleState (processor.getActiveSlot() == 1, juce::dontSendNotification);
        syncUiFromParameters();
    };
    undoButton.onClick = [this] { performUndo(); };
    redoButton.onClick = [this] { performRedo(); };
    copyAbButton.onClick = [this]
    {
        processor.copyActiveSlotToOther();
        syncUiFromParameters();
    };
    deltaAttachment = std::make_unique<ButtonAttachment> (tree, "out.deltaListen", deltaButton);
    autoTrimAttachment = std::make_unique<ButtonAttachment> (tree, "out.autoTrim", autoTrimButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (tree, "out.bypass", bypassButton);

    helpButton.setComponentID ("help");
    helpButton.onClick = [this] { toggleHelpOverlay (! helpVisible); };
    addAndMakeVisible (helpButton);

    const auto voiceNames = juce::StringArray { "SILK TRIODE", "PENTODE", "OXIDE TAPE", "IRON XFMR", "GERMANIUM", "WAVEFOLD" };
    for (int i = 0; i < (int) voiceButtons.size(); ++i)
    {
        auto& b = voiceButtons[(size_t) i];
        b.setButtonText (voiceNames[i]);
        b.setComponentID ("voice" + juce::String (i));
        b.onClick = [this, i] { chooseChoice ("global.circuitVoice", i); };
        addAndMakeVisible (b);
    }

    configureKnob (driveSlider, "global.driveDb", false);
    driveSlider.getProperties().set ("isHero", true);
    addAndMakeVisible (driveSlider);
    driveAttachment = std::make_unique<SliderAttachment> (tree, "global.driveDb", driveSlider);

    for (size_t i = 0; i < mainKnobs.size(); ++i)
    {
        const auto& meta = kMainKnobMeta[i];
        configureKnob (mainKnobs[i], meta.paramId, meta.bipolar);
        addAndMakeVisible (mainKnobs[i]);
        mainAttachments[i] = std::make_unique<SliderAttachment> (tree, meta.paramId, mainKnobs[i]);

        mainNameLabels[i].setText (meta.label, juce::dontSendNotification);
        styleLabel (mainNameLabels[i], 11.5f, 0xffdfcbb8, juce::Justification::centred);
        mainNameLabels[i].setComponentID (knobLabelId ("name", meta.paramId));
        addAndMakeVisible (mainNameLabels[i]);
        styleLabel (mainValueLabels[i], 13.0f, 0xfff5e6d6, juce::Justification::centred);
        mainValueLabels[i].setComponentID (knobLabelId ("value", meta.paramId));
        addAndMakeVisible (mainValueLabels[i]);
    }

    const auto oversamplingNames = juce::StringArray { "OFF", "2x", "4x", "8x", "16x" };
    for (int i = 0; i < (int) oversamplingButtons.size(); ++i)
    {
        auto& b = oversamplingButtons[(size_t) i];
        b.setButtonText (oversamplingNames[i]);
        b.setComponentID ("oversampling" + juce::String (i));
        b.onClick = [this, i] { chooseChoice ("qual.oversampling", i); };
        addAndMakeVisible (b);
    }
    advancedButton.setComponentID ("advanced");
    advancedButton.onClick = [this] { setAdvancedPageVisible (! advancedVisible); };
    addAndMakeVisible (advancedButton);

    configureKnob (deharshSlider, "tone.deharshPct", false);
    addAndMakeVisible (deharshSlider);
    safetyClipButton.setClickingTogglesState (true);
    safetyClipButton.setComponentID ("out.safetyClipOn");
    addAndMakeVisible (safetyClipButton);
    configureKnob (mixSlider, "out.mixPct", false);
    addAndMakeVisible (mixSlider);
    styleLabel (mixLabel, 12.5f, 0xffd8c8b8, juce::Justification::centredRight);
    mixLabel.setComponentID ("mixLabel");
    addAndMakeVisible (mixLabel);
    deharshAttachment = std::make_unique<SliderAttachment> (tree, "tone.deharshPct", deharshSlider);
    safetyClipAttachment = std::make_unique<ButtonAttachment> (tree, "out.safetyClipOn", safetyClipButton);
    mixAttachment = std::make_unique<SliderAttachment> (tree, "out.mixPct", mixSlider);

    for (size_t i = 0; i < advKnobs.size(); ++i)
    {
        const auto& meta = kAdvKnobMeta[i];
        configureKnob (advKnobs[i], meta.paramId, meta.bipolar);
        addChildComponent (advKnobs[i]);
        advAttachments[i] = std::make_unique<SliderAttachment> (tree, meta.paramId, advKnobs[i]);

        advNameLabels[i].setText (meta.label, juce::dontSendNotification);
        styleLabel (advNameLabels[i], 10.5f, 0xffdfcbb8, juce::Justification::centred);
        advNameLabels[i].setComponentID (knobLabelId ("name", meta.paramId));
        addChildComponent (advNameLabels[i]);
        styleLabel (advValueLabels[i], 11.5f, 0xfff5e6d6, juce::Justification::centred);
        advValueLabels[i].setComponentID (knobLabelId ("value", meta.paramId));
        addChildComponent (advValueLabels[i]);
    }

    multibandButton.setClickingTogglesState (true);
    multibandButton.setComponentID ("mband.enabled");
    addChildComponent (multibandButton);
    multibandAttachment = std::make_unique<ButtonAttachment> (tree, "mband.enabled", multibandButton);

    const auto stereoNames = juce::StringArray { "STEREO", "MID", "SIDE", "M/S" };
    for (int i = 0; i < (int) stereoButtons.size(); ++i)
    {
        auto& b = stereoButtons[(size_t) i];
        b.setButtonText (stereoNames[i]);
        b.setComponentID ("stereo" + juce::String (i));
        b.onClick = [this, i] { chooseChoice ("stereo.mode", i); };
        addChildComponent (b);
    }
    minPhaseButton.setComponentID ("minPhase");
    minPhaseButton.onClick = [this] { chooseChoice ("qual.phaseMode", 0); };
    addChildComponent (minPhaseButton);
    linPhaseButton.setComponentID ("linPhase");
    linPhaseButton.onClick = [this] { chooseChoice ("qual.phaseMode", 1); };
    addChildComponent (linPhaseButton);
    engineButton.setComponentID ("engine");
    engineButton.onClick = [this]
    {
        processor.setSoundModel (processor.getSoundModel() == state::SoundModel::wideRange ? state::SoundModel::legacy
                                                                                            : state::SoundModel::wideRange);
        transferModelValid = false;
        syncUiFromParameters();
        repaint (displayArea);
    };
    addChildComponent (engineButton);

    configureHelpControls();

    syncUiFromParameters();
    startTimerHz (30);
}

ZavodEruzezadadAudioProcessorEditor::~ZavodEruzezadadAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void ZavodEruzezadadAudioProcessorEditor::configureHeaderControls()
{
    prevPresetButton.setComponentID ("prevPreset");
    presetButton.setComponentID ("preset");
    nextPresetButton.setComponentID ("nextPreset");
    saveButton.setComponentID ("save");
    prevPresetButton.onClick = [this]
    {
        cancelInlinePresetSave();
        processor.stepPreset (-1);
        syncUiFromParameters();
    };
    nextPresetButton.onClick = [this]
    {
        cancelInlinePresetSave();
        processor.stepPreset (+1);
        syncUiFromParameters();
    };
    presetButton.onClick = [this] { openPresetMenu(); };
    saveButton.onClick = [this] { beginInlinePresetSave(); };
    for (auto* b : { &prevPresetButton, &presetButton, &nextPresetButton, &saveButton })
        addAndMakeVisible (*b);

    presetNameEditor.setComponentID ("presetName");
    presetNameEditor.setMultiLine (false);
    presetNameEditor.setFont (ui::fontOptions (13.5f, juce::Font::bold));
    presetNameEditor.setJustification (juce::Justification::centredLeft);
    presetNameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d1015));
    presetNameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffdfb8));
    presetNameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffff8a33));
    presetNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffffae52));
    presetNameEditor.setTextToShowWhenEmpty ("Enter preset name...", juce::Colour (0xff808892));
    presetNameEditor.onReturnKey = [this] { commitInlinePresetSave(); };
    presetNameEditor.onEscapeKey = [this] { cancelInlinePresetSave(); };
    presetOkButton.setComponentID ("presetOk");
    presetOkButton.onClick = [this] { commitInlinePresetSave(); };
    presetCancelButton.setComponentID ("presetCancel");
    presetCancelButton.onClick = [this] { cancelInlinePresetSave(); };
    for (juce::Component* c : { (juce::Component*) &presetNameEditor, (juce::Component*) &presetOkButton, (juce::Component*) &presetCancelButton })
        addChildComponent (c);
}

void ZavodEruzezadadAudioProcessorEditor::configureHelpControls()
{
    helpBackdrop.setComponentID ("helpBackdrop");

    helpSearch.setComponentID ("helpSearch");
    helpSearch.setMultiLine (false);
    helpSearch.setReturnKeyStartsNewLine (false);
    helpSearch.setFont (ui::fontOptions (13.5f));
    helpSearch.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d1015));
    helpSearch.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffdfb8));
    helpSearch.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff9c6944));
    helpSearch.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffffae52));
    helpSearch.setTextToShowWhenEmpty ("Search help (e.g. delta mix, undo, latency)...", juce::Colour (0xff808892));

    helpText.setComponentID ("helpText");
    helpText.setMultiLine (true, true);
    helpText.setReadOnly (true);
    helpText.setScrollbarsShown (true);
    helpText.setCaretVisible (false);
    helpText.setFont (ui::fontOptions (13.5f));
    helpText.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d1117));
    helpText.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe6edf3));
    helpText.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff9c6944));

    openManualButton.setComponentID ("openManual");
    closeHelpButton.setComponentID ("closeHelp");
    closeHelpButton.onClick = [this] { setHelpOverlayVisible (! helpVisible); };

    for (juce::Component* c : { (juce::Component*) &helpBackdrop, (juce::Component*) &helpText, (juce::Component*) &helpSearch,
                                (juce::Component*) &openManualButton, (juce::Component*) &closeHelpButton })
        addChildComponent (c);
}

void ZavodEruzezadadAudioProcessorEditor::configureKnob (juce::Slider& slider, const char* paramId, bool bipolar)
{
    slider.setComponentID (paramId);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.getProperties().set ("isBipolar", bipolar);
    if (auto* parameter = processor.getParameterTree().getParameter (paramId))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

void ZavodEruzezadadAudioProcessorEditor::chooseChoice (const char* paramId, int index)
{
    if (auto* parameter = processor.getParameterTree().getParameter (paramId))
    {
        // One gesture, so the change is one undo step.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        parameter->endChangeGesture();
    }
    syncUiFromParameters();
}

//==============================================================================
void ZavodEruzezadadAudioProcessorEditor::setDimmed (juce::Component& component, bool active)
{
    component.setAlpha (active ? 1.0f : dimmedAlpha);
}

void ZavodEruzezadadAudioProcessorEditor::syncUiFromParameters()
{
    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    const auto meta = processor.currentMeta();
    const int slot = processor.getActiveSlot();

    presetButton.setButtonText ((meta.isUserPreset ? "[USER] " : "") + meta.presetTitle + "  v");
    undoButton.setEnabled (processor.canUndo());
    redoButton.setEnabled (processor.canRedo());
    abButton.setToggleState (slot == 1, juce::dontSendNotification);
    copyAbButton.setButtonText (slot == 1 ? "B>A" : "A>B");
    engineButton.setButtonText (processor.getSoundModel() == state::SoundModel::wideRange ? "ENGINE: WIDE RANGE"
                                                                                         : "ENGINE: LEGACY");

    for (int i = 0; i < (int) voiceButtons.size(); ++i)
        voiceButtons[(size_t) i].setToggleState (s.circuitVoice == i, juce::dontSendNotification);
    for (int i = 0; i < (int) oversamplingButtons.size(); ++i)
        oversamplingButtons[(size_t) i].setToggleState (s.oversamplingIndex == i, juce::dontSendNotification);

    const std::array<juce::String, 8> mainTexts {
        ui::fmtPct (s.evenHarmonics, false), ui::fmtPct (s.oddHarmonics, false), ui::fmtPct (s.biasAsymmetry, true),
        ui::fmtHz (s.subAnchorHz), ui::fmtDb (s.transientDriveDb, " dB"), ui::fmtDb (s.sustainDriveDb, " dB"),
        ui::fmtPct (s.dynamicsBiasPct, true), ui::fmtDb (s.crestTargetDb, " dB"),
    };
    for (size_t i = 0; i < mainTexts.size(); ++i)
        mainValueLabels[i].setText (mainTexts[i], juce::dontSendNotification);

    mixLabel.setText ("MIX " + juce::String ((juce::int64) std::lround (s.mixPct)) + "%", juce::dontSendNotification);

    const std::array<juce::String, 14> advTexts {
        ui::fmtDb (s.tiltDb, " dB"), ui::fmtLowCut (s.lowCutHz), ui::fmtHighCut (s.highCutHz), ui::fmtPct (s.subCleanPct, false),
        ui::fmtHz (s.lowMidHz), ui::fmtHz (s.midHighHz), ui::fmtDb (s.lowDriveOffsetDb, " dB"),
        ui::fmtDb (s.midDriveOffsetDb, " dB"), ui::fmtDb (s.highDriveOffsetDb, " dB"), ui::fmtDb (s.sideDriveOffsetDb, " dB"),
        ui::fmtPct (s.harmonicWidthPct, false), ui::fmtDb (s.inputGainDb, " dB"), ui::fmtDb (s.outputGainDb, " dB"),
        ui::fmtDb (s.ceilingDb, " dBFS"),
    };
    for (size_t i = 0; i < advTexts.size(); ++i)
        advValueLabels[i].setText (advTexts[i], juce::dontSendNotification);

    // Inactive controls stay usable, only dimmed; name labels never dim.
    for (size_t i = 4; i <= 8; ++i)
    {
        setDimmed (advKnobs[i], s.multibandEnabled);
        setDimmed (advValueLabels[i], s.multibandEnabled);
    }
    setDimmed (advKnobs[9], s.stereoMode == 3);
    setDimmed (advValueLabels[9], s.stereoMode == 3);
    setDimmed (advKnobs[13], s.safetyClipOn);
    setDimmed (advValueLabels[13], s.safetyClipOn);
    setDimmed (minPhaseButton, s.oversamplingIndex > 0);
    setDimmed (linPhaseButton, s.oversamplingIndex > 0);

    multibandButton.setButtonText (s.multibandEnabled ? "MULTIBAND ON" : "MULTIBAND OFF");
    for (int i = 0; i < (int) stereoButtons.size(); ++i)
        stereoButtons[(size_t) i].setToggleState (s.stereoMode == i, juce::dontSendNotification);
    minPhaseButton.setToggleState (s.phaseMode == 0, juce::dontSendNotification);
    linPhaseButton.setToggleState (s.phaseMode == 1, juce::dontSendNotification);
}

void ZavodEruzezadadAudioProcessorEditor::setAdvancedPageVisible (bool show)
{
    advancedVisible = show;
    advancedButton.setToggleState (show, juce::dontSendNotification);

    driveSlider.setVisible (! show);
    for (size_t i = 0; i < mainKnobs.size(); ++i)
        for (juce::Component* c : { (juce::Component*) &mainKnobs[i], (juce::Component*) &mainNameLabels[i], (juce::Component*) &mainValueLabels[i] })
            c->setVisible (! show);

    for (size_t i = 0; i < advKnobs.size(); ++i)
        for (juce::Component* c : { (juce::Component*) &advKnobs[i], (juce::Component*) &advNameLabels[i], (juce::Component*) &advValueLabels[i] })
            c->setVisible (show);
    for (juce::Component* c : { (juce::Component*) &multibandButton, (juce::Component*) &minPhaseButton,
                                (juce::Component*) &linPhaseButton, (juce::Component*) &engineButton })
        c->setVisible (show);
    for (auto& b : stereoButtons)
        b.setVisible (show);

    syncUiFromParameters();
    repaint();
}

//==============================================================================
bool ZavodEruzezadadAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))
    {
        performUndo();
        return true;
    }
    if (key == juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0))
    {
        performRedo();
        return true;
    }
    return false;
}

void ZavodEruzezadadAudioProcessorEditor::performUndo()
{
    cancelInlinePresetSave();
    processor.undo();
    syncUiFromParameters();
}

void ZavodEruzezadadAudioProcessorEditor::performRedo()
{
    cancelInlinePresetSave();
    processor.redo();
    syncUiFromParameters();
}

//==============================================================================
// Preset browser and inline save

void ZavodEruzezadadAudioProcessorEditor::openPresetMenu()
{
}

void ZavodEruzezadadAudioProcessorEditor::beginInlinePresetSave()
{
    savingPreset = true;
    for (auto* b : { &prevPresetButton, &presetButton, &nextPresetButton, &saveButton })
        b->setVisible (false);

    const auto meta = processor.currentMeta();
    presetNameEditor.setText (meta.isUserPreset ? meta.presetTitle : meta.presetTitle + " User", juce::dontSendNotification);
    for (juce::Component* c : { (juce::Component*) &presetNameEditor, (juce::Component*) &presetOkButton, (juce::Component*) &presetCancelButton })
        c->setVisible (true);
    if (presetNameEditor.isShowing())
        presetNameEditor.grabKeyboardFocus();
    presetNameEditor.selectAll();
    repaint();
}

void ZavodEruzezadadAudioProcessorEditor::commitInlinePresetSave()
{
    const auto name = presetNameEditor.getText().trim();
    if (name.isNotEmpty())
        processor.saveUserPreset (name);
    cancelInlinePresetSave();
    syncUiFromParameters();
}

void ZavodEruzezadadAudioProcessorEditor::cancelInlinePresetSave()
{
    const bool wasSaving = savingPreset;
    savingPreset = false;
    for (juce::Component* c : { (juce::Component*) &presetNameEditor, (juce::Component*) &presetOkButton, (juce::Component*) &presetCancelButton })
        c->setVisible (false);
    for (auto* b : { &prevPresetButton, &presetButton, &nextPresetButton, &saveButton })
        b->setVisible (true);
    if (wasSaving)
        repaint();
}

//==============================================================================
// Help overlay

void ZavodEruzezadadAudioProcessorEditor::toggleHelpOverlay (bool)
{
    setHelpOverlayVisible (! helpVisible);
}

void ZavodEruzezadadAudioProcessorEditor::setHelpOverlayVisible (bool visible)
{
    helpVisible = visible;
    helpButton.setToggleState (visible, juce::dontSendNotification);
    for (juce::Component* c : { (juce::Component*) &helpBackdrop, (juce::Component*) &helpText, (juce::Component*) &helpSearch,
                                (juce::Component*) &openManualButton, (juce::Component*) &closeHelpButton })
    {
        c->setVisible (visible);
        if (visible)
            c->toFront (false);
    }
    repaint();
}

void ZavodEruzezadadAudioProcessorEditor::HelpBackdrop::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colour (0xf206080b));
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (juce::Colour (0xffc88a55));
    g.drawRoundedRectangle (r, 10.0f, 2.0f);
    g.setFont (ui::fontOptions (16.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xffffcf8b));
    g.drawText ("OVIK's SATURATION - USER GUIDE & CONTROL REFERENCE", juce::Rectangle<int> (18, 10, 560, 26),
                juce::Justification::centredLeft, false);
}

//==============================================================================
// Refresh

void ZavodEruzezadadAudioProcessorEditor::refreshDisplays()
{
    telemetry = processor.getEngine().readTelemetry();

    const std::array<float, 3> peaks { telemetry.inputPeakDb, telemetry.addedPeakDb, telemetry.outputPeakDb };
    for (size_t i = 0; i < peaks.size(); ++i)
        peakHolds[i] = std::max (peaks[i], peakHolds[i] - 1.5f);

    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    const float inputPeak = telemetry.inputPeakDb > -95.0f ? std::pow (10.0f, 0.05f * telemetry.inputPeakDb) : 0.0f;
    const float inputGain = s.inputGainDb > -100.0 ? std::pow (10.0f, 0.05f * (float) s.inputGainDb) : 0.0f;
    const float level = inputPeak * inputGain;
    transferInputLevel = transferInputLevel > level ? std::max (0.84f * transferInputLevel, level) : level;

    syncUiFromParameters();
    repaint (displayArea);
}

//==============================================================================
// Layout

void ZavodEruzezadadAudioProcessorEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    headerArea = { 0, 0, W, 56 };
    logoArea = { 16, 8, 120, 40 };
    titleArea = { 142, 13, 94, 30 };
    displayArea = { 16, 64, W - 32, 228 };
    spectrumArea = { displayArea.getX() + 44, displayArea.getY() + 16, 620, 184 };
    transferArea = { displayArea.getX() + 690, displayArea.getY() + 16, 184, 184 };
    metersArea = { displayArea.getX() + 892, displayArea.getY() + 22, 86, 182 };
    voiceBarArea = { 0, 300, W, 54 };
    knobArea = { 0, 354, W, 240 };
    const int ky = knobArea.getY();
    leftWingArea = { 18, ky + 14, 396, 198 };
    rightWingArea = { W - 414, ky + 14, 396, 198 };
    toneSectionArea = { 18, ky + 8, 420, 112 };
    multibandSectionArea = { 450, ky + 8, 592, 112 };
    stereoSectionArea = { 18, ky + 126, 510, 108 };
    gainSectionArea = { 540, ky + 126, 502, 108 };
    bottomBarArea = { 0, 594, W, 46 };
    helpArea = { 28, 66, W - 56, H - 122 };

    undoButton.setBounds (244, 13, 42, 30);
    redoButton.setBounds (288, 13, 42, 30);
    prevPresetButton.setBounds (342, 15, 26, 26);
    presetButton.setBounds (371, 13, 192, 30);
    nextPresetButton.setBounds (566, 15, 26, 26);
    saveButton.setBounds (596, 15, 52, 26);
    presetNameEditor.setBounds (344, 13, 232, 30);
    presetOkButton.setBounds (580, 15, 42, 26);
    presetCancelButton.setBounds (624, 15, 28, 26);
    abButton.setBounds (662, 13, 44, 30);
    copyAbButton.setBounds (708, 13, 44, 30);
    deltaButton.setBounds (756, 13, 60, 30);
    autoTrimButton.setBounds (820, 13, 88, 30);
    bypassButton.setBounds (912, 13, 70, 30);
    helpButton.setBounds (986, 13, 60, 30);

    const auto& h = helpArea;
    helpBackdrop.setBounds (h);
    openManualButton.setBounds (h.getX() + h.getWidth() - 395, h.getY() + 9, 240, 28);
    closeHelpButton.setBounds (h.getX() + h.getWidth() - 145, h.getY() + 9, 130, 28);
    helpSearch.setBounds (h.getX() + 14, h.getY() + 44, h.getWidth() - 28, 28);
    helpText.setBounds (h.getX() + 14, h.getY() + 80, h.getWidth() - 28, h.getHeight() - 92);

    const int x0 = (W - 1008) / 2;
    for (int i = 0; i < (int) voiceButtons.size(); ++i)
        voiceButtons[(size_t) i].setBounds (x0 + 170 * i, voiceBarArea.getY() + 9, 158, 36);

    layoutMainPage();
    layoutAdvancedPage();

    const int by = bottomBarArea.getY();
    for (int i = 0; i < (int) oversamplingButtons.size(); ++i)
        oversamplingButtons[(size_t) i].setBounds (202 + 44 * i, by + 9, 40, 28);
    advancedButton.setBounds (448, by + 9, 140, 28);
    deharshSlider.setBounds (700, by + 5, 36, 36);
    safetyClipButton.setBounds (752, by + 9, 108, 28);
    mixLabel.setBounds (870, by + 10, 78, 26);
    mixSlider.setBounds (952, by + 5, 36, 36);
}

void ZavodEruzezadadAudioProcessorEditor::layoutMainPage()
{
    driveSlider.setBounds (getWidth() / 2 - 92, knobArea.getY() + 14, 184, 184);

    for (int j = 0; j < 4; ++j)
    {
        for (const auto& [plate, index] : { std::pair { leftWingArea, j }, std::pair { rightWingArea, 4 + j } })
        {
            const auto i = (size_t) index;
            mainNameLabels[i].setBounds (plate.getX() + 10 + 94 * j, plate.getY() + 10, 92, 32);
            mainKnobs[i].setBounds (plate.getX() + 14 + 94 * j, plate.getY() + 46, 84, 84);
            mainValueLabels[i].setBounds (plate.getX() + 10 + 94 * j, plate.getY() + 136, 92, 22);
        }
    }
}

void ZavodEruzezadadAudioProcessorEditor::layoutAdvancedPage()
{
    const int ky = knobArea.getY();

    // A small knob column: name above, 54 px knob, value below.
    const auto placeSmallKnob = [this] (size_t i, int nameX, int top)
    {
        advNameLabels[i].setBounds (nameX, top, 88, 14);
        advKnobs[i].setBounds (nameX + 17, top + 14, 54, 54);
        advValueLabels[i].setBounds (nameX, top + 67, 88, 16);
    };

    const auto& T = toneSectionArea;
    for (int j = 0; j < 4; ++j)
        placeSmallKnob ((size_t) j, T.getX() + 16 + 100 * j, ky + 30);
    engineButton.setBounds (T.getX() + T.getWidth() - 198, ky + 11, 188, 18);

    const auto& M = multibandSectionArea;
    multibandButton.setBounds (M.getX() + 14, ky + 54, 118, 30);
    for (int j = 0; j < 5; ++j)
        placeSmallKnob ((size_t) (4 + j), M.getX() + 142 + 90 * j, ky + 30);

    const auto& S = stereoSectionArea;
    stereoButtons[0].setBounds (S.getX() + 14, ky + 158, 80, 30);
    stereoButtons[1].setBounds (S.getX() + 100, ky + 158, 80, 30);
    stereoButtons[2].setBounds (S.getX() + 14, ky + 194, 80, 30);
    stereoButtons[3].setBounds (S.getX() + 100, ky + 194, 80, 30);
    placeSmallKnob (9, S.getX() + 246, ky + 148);
    placeSmallKnob (10, S.getX() + 366, ky + 148);

    const auto& G = gainSectionArea;
    for (int j = 0; j < 3; ++j)
        placeSmallKnob ((size_t) (11 + j), G.getX() + 16 + 96 * j, ky + 148);
    minPhaseButton.setBounds (G.getX() + 330, ky + 158, 156, 30);
    linPhaseButton.setBounds (G.getX() + 330, ky + 194, 156, 30);
}

//==============================================================================
// Painting

void ZavodEruzezadadAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();

    g.setGradientFill ({ juce::Colour (0xff252b33), 0.0f, 0.0f, juce::Colour (0xff111419), 0.0f, (float) H, false });
    g.fillAll();

    g.setGradientFill ({ juce::Colour (0xff2d343d), 0.0f, 0.0f, juce::Colour (0xff1c2128), 0.0f, (float) headerArea.getBottom(), false });
    g.fillRect (headerArea);
    g.setColour (juce::Colour (0xff0d1014));
    g.drawHorizontalLine (headerArea.getBottom() - 1, 0.0f, (float) W);

    if (logoImage.isValid())
        g.drawImageWithin (logoImage, logoArea.getX(), logoArea.getY(), logoArea.getWidth(), logoArea.getHeight(),
                           juce::RectanglePlacement::centred, false);

    g.setFont (ui::fontOptions (13.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xff090706));
    g.drawFittedText ("OVIK'S SATURATION", titleArea.translated (1, 1), juce::Justification::centredLeft, 1, 0.75f);
    g.setColour (juce::Colour (0xffdfbf9f));
    g.drawFittedText ("OVIK'S SATURATION", titleArea, juce::Justification::centredLeft, 1, 0.75f);

    const juce::Rectangle<float> presetFrame (336.0f, 10.0f, 318.0f, 36.0f);
    g.setColour (juce::Colour (0xff14181e));
    g.fillRoundedRectangle (presetFrame, 18.0f);
    g.setColour (juce::Colour (savingPreset ? 0xffff8a33 : 0xff3c444f));
    g.drawRoundedRectangle (presetFrame, 18.0f, 1.4f);

    g.setColour (juce::Colour (0xff050608));
    g.fillRoundedRectangle (displayArea.toFloat(), 6.0f);
    g.setColour (juce::Colour (0xff2c333d));
    g.drawRoundedRectangle (displayArea.toFloat(), 6.0f, 1.2f);

    const auto snapshot = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    drawSpectrumPlot (g, snapshot);
    drawTransferPlot (g, snapshot);
    drawMeters (g);

    g.setGradientFill ({ juce::Colour (0xff232931), 0.0f, (float) voiceBarArea.getY(), juce::Colour (0xff171b21), 0.0f,
                         (float) voiceBarArea.getBottom(), false });
    g.fillRect (voiceBarArea);
    g.setColour (juce::Colour (0xff0b0d10));
    g.drawHorizontalLine (voiceBarArea.getBottom() - 1, 0.0f, (float) W);

    g.setGradientFill ({ juce::Colour (0xff14161a), 0.0f, (float) knobArea.getY(), juce::Colour (0xff0b0c0f), 0.0f,
                         (float) knobArea.getBottom(), false });
    g.fillRect (knobArea);

    if (advancedVisible)
    {
        drawAdvancedSection (g, toneSectionArea, "TONE  (wet path)");
        drawAdvancedSection (g, multibandSectionArea, "MULTIBAND");
        drawAdvancedSection (g, stereoSectionArea, "STEREO");
        drawAdvancedSection (g, gainSectionArea, "GAIN, CEILING & PHASE");
    }
    else
    {
        drawCopperWingPlate (g, leftWingArea.toFloat());
        drawCopperWingPlate (g, rightWingArea.toFloat());

        const auto drive = driveSlider.getBounds();
        const int dx = drive.getX(), dy = drive.getY(), dw = drive.getWidth(), dh = drive.getHeight();
        struct ZoneWord { const char* text; juce::uint32 colour; juce::Rectangle<int> area; };
        const ZoneWord words[] {
            { "WARM", 0xffcaa178, { dx - 12, dy + 22, 72, 14 } },
            { "SATURATE", 0xffcaa178, { dx + dw - 60, dy + 22, 78, 14 } },
            { "CRUNCH", 0xffffc46b, { dx - 18, dy + dh - 42, 78, 14 } },
            { "EXTREME", 0xffffc46b, { dx + dw - 60, dy + dh - 42, 78, 14 } },
        };
        g.setFont (ui::fontOptions (9.0f, juce::Font::bold));
        for (const auto& word : words)
        {
            g.setColour (juce::Colour (word.colour));
            g.drawFittedText (word.text, word.area, juce::Justification::centred, 1, 0.85f);
        }

        g.setFont (ui::fontOptions (16.0f, juce::Font::bold));
        g.setColour (juce::Colour (0xffdfcbb8));
        g.drawText ("DRIVE", juce::Rectangle<int> (W / 2 - 60, knobArea.getBottom() - 32, 120, 22), juce::Justification::centred, false);
    }

    g.setGradientFill ({ juce::Colour (0xff21262e), 0.0f, (float) bottomBarArea.getY(), juce::Colour (0xff14181d), 0.0f,
                         (float) bottomBarArea.getBottom(), false });
    g.fillRect (bottomBarArea);
    g.setColour (juce::Colour (0xff3c444f));
    g.drawHorizontalLine (bottomBarArea.getY(), 0.0f, (float) W);

    const int barTop = bottomBarArea.getY();
    g.setFont (ui::fontOptions (12.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xffd0c4b8));
    g.drawText ("OVERSAMPLING SELECTOR", juce::Rectangle<int> (22, barTop + 10, 175, 24), juce::Justification::centredLeft, false);
    g.drawText ("DE-HARSH", juce::Rectangle<int> (622, barTop + 10, 74, 24), juce::Justification::centredRight, false);
}

void ZavodEruzezadadAudioProcessorEditor::drawCopperWingPlate (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setGradientFill ({ juce::Colour (0xffff7b29).withAlpha (0.32f), x + w / 2.0f, y - 6.0f,
                         juce::Colours::transparentBlack, x + w / 2.0f, y + 14.0f, false });
    g.fillRect (juce::Rectangle<float> (x + 18.0f, y - 8.0f, w - 36.0f, 14.0f));

    juce::ColourGradient plate (juce::Colour (0xff523728), 0.0f, y, juce::Colour (0xff22150e), 0.0f, y + h, false);
    plate.addColour (0.45, juce::Colour (0xff382419));
    g.setGradientFill (plate);
    g.fillRoundedRectangle (area, 10.0f);

    g.setColour (juce::Colours::white.withAlpha (0.018f));
    for (float yy = y + 4.0f; yy < y + h - 4.0f; yy += 3.0f)
        g.drawHorizontalLine ((int) yy, x + 6.0f, x + w - 6.0f);

    g.setColour (juce::Colour (0xffa67658).withAlpha (0.65f));
    g.drawRoundedRectangle (area.reduced (0.8f), 10.0f, 1.5f);
    g.setColour (juce::Colour (0xff090605));
    g.drawRoundedRectangle (area, 10.0f, 1.2f);
}

void ZavodEruzezadadAudioProcessorEditor::drawAdvancedSection (juce::Graphics& g, juce::Rectangle<int> area,
                                                               const juce::String& title) const
{
    const auto r = area.toFloat();
    g.setGradientFill ({ juce::Colour (0xff1b1f26), 0.0f, r.getY(), juce::Colour (0xff111418), 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (juce::Colour (0xff6b4a35).withAlpha (0.8f));
    g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.2f);

    g.setFont (ui::fontOptions (11.5f, juce::Font::bold));
    g.setColour (juce::Colour (0xfff2c14e));
    g.drawText (title, juce::Rectangle<int> (area.getX() + 12, area.getY() + 5, area.getWidth() - 24, 14),
                juce::Justification::centredLeft, false);
}

void ZavodEruzezadadAudioProcessorEditor::drawSpectrumPlot (juce::Graphics&, const state::ParameterSnapshot&)
{
}

void ZavodEruzezadadAudioProcessorEditor::drawTransferPlot (juce::Graphics&, const state::ParameterSnapshot&)
{
}

void ZavodEruzezadadAudioProcessorEditor::drawMeters (juce::Graphics&)
{
}

} // namespace tesk::plugin
