#include "plugin/PluginEditor.h"
#include "ui/EditorGeometry.h"
#include "state/ParameterIds.h"

#include "state/ParameterRegistry.h"
#include "state/WindowSettings.h"
#include "dsp/AdaaWaveshapers.h"
#include "dsp/DeharshConditioner.h"
#include "ui/FontOptions.h"
#include "ui/HelpManualContent.h"
#include "ui/NumberFormats.h"

#include <BinaryData.h>

#include <cmath>

namespace tesk::plugin
{
namespace
{
constexpr float dimmedAlpha = ui::SaturationLookAndFeel::dimmedAlpha;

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
    { state::ids::evenHarmonics, "EVEN\n(2nd/4th)", false },
    { state::ids::oddHarmonics, "ODD\n(3rd/5th)", false },
    { state::ids::biasAsymmetry, "ASYMMETRY\nBIAS", true },
    { state::ids::subAnchorHz, "SUB\nANCHOR", false },
    { state::ids::transientDriveDb, "TRANSIENT\nDRIVE", true },
    { state::ids::sustainDriveDb, "SUSTAIN\nDRIVE", true },
    { state::ids::dynamicsBiasPct, "DYNAMICS", true },
    { state::ids::crestTargetDb, "CREST\nSCULPT", true },
} };

const std::array<ZavodEruzezadadAudioProcessorEditor::KnobMeta, 14> ZavodEruzezadadAudioProcessorEditor::kAdvKnobMeta { {
    { state::ids::tiltDb, "TILT", true },
    { state::ids::lowCutHz, "LOW CUT", false },
    { state::ids::highCutHz, "HIGH CUT", false },
    { state::ids::subCleanPct, "SUB CLEAN", false },
    { state::ids::lowMidHz, "LO / MID", false },
    { state::ids::midHighHz, "MID / HI", false },
    { state::ids::lowDriveOffsetDb, "LOW DRV", true },
    { state::ids::midDriveOffsetDb, "MID DRV", true },
    { state::ids::highDriveOffsetDb, "HIGH DRV", true },
    { state::ids::sideDriveOffsetDb, "SIDE DRV", true },
    { state::ids::harmonicWidthPct, "WIDTH", false },
    { state::ids::inputGainDb, "INPUT", true },
    { state::ids::outputGainDb, "OUTPUT", true },
    { state::ids::ceilingDb, "CEILING", false },
} };

ZavodEruzezadadAudioProcessorEditor::ZavodEruzezadadAudioProcessorEditor (ZavodEruzezadadAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    auto& tree = processor.getParameterTree();

    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    // The layout is drawn at the user's zoom; a host or the corner may resize
    // the window too, always at the layout's aspect ratio within 75-200 %.
    zoomConstrainer.setFixedAspectRatio ((double) editorWidth / (double) editorHeight);
    zoomConstrainer.setSizeLimits (juce::roundToInt (editorWidth * state::WindowSettings::minZoom),
                                   juce::roundToInt (editorHeight * state::WindowSettings::minZoom),
                                   juce::roundToInt (editorWidth * state::WindowSettings::maxZoom),
                                   juce::roundToInt (editorHeight * state::WindowSettings::maxZoom));
    setConstrainer (&zoomConstrainer);
    setResizable (true, true);
    userZoom = state::WindowSettings::readZoom();
    applyZoom();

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
    deltaButton.setComponentID (state::ids::deltaListen);
    autoTrimButton.setComponentID (state::ids::autoTrim);
    bypassButton.setComponentID (state::ids::bypass);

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
    deltaAttachment = std::make_unique<ButtonAttachment> (tree, state::ids::deltaListen, deltaButton);
    autoTrimAttachment = std::make_unique<ButtonAttachment> (tree, state::ids::autoTrim, autoTrimButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (tree, state::ids::bypass, bypassButton);

    helpButton.setComponentID ("help");
    helpButton.onClick = [this] { toggleHelpOverlay (! helpVisible); };
    addAndMakeVisible (helpButton);

    setUpChoiceButtons (voiceButtons.data(), { "SILK TRIODE", "PENTODE", "OXIDE TAPE", "IRON XFMR", "GERMANIUM", "WAVEFOLD" },
                        "voice", state::ids::circuitVoice, true);

    configureKnob (driveSlider, state::ids::driveDb, false);
    driveSlider.getProperties().set ("isHero", true);
    addAndMakeVisible (driveSlider);
    driveAttachment = std::make_unique<SliderAttachment> (tree, state::ids::driveDb, driveSlider);

    for (size_t i = 0; i < mainKnobs.size(); ++i)
        setUpKnobColumn (kMainKnobMeta[i], mainKnobs[i], mainNameLabels[i], mainValueLabels[i], mainAttachments[i], 11.5f, 13.0f, true);

    setUpChoiceButtons (oversamplingButtons.data(), { "OFF", "2x", "4x", "8x", "16x" }, "oversampling", state::ids::oversamplingIndex, true);
    advancedButton.setComponentID ("advanced");
    advancedButton.onClick = [this] { setAdvancedPageVisible (! advancedVisible); };
    addAndMakeVisible (advancedButton);

    configureKnob (deharshSlider, state::ids::deharshPct, false);
    addAndMakeVisible (deharshSlider);
    safetyClipButton.setClickingTogglesState (true);
    safetyClipButton.setComponentID (state::ids::safetyClipOn);
    addAndMakeVisible (safetyClipButton);
    configureKnob (mixSlider, state::ids::mixPct, false);
    addAndMakeVisible (mixSlider);
    styleLabel (mixLabel, 12.5f, 0xffd8c8b8, juce::Justification::centredRight);
    mixLabel.setComponentID ("mixLabel");
    addAndMakeVisible (mixLabel);
    deharshAttachment = std::make_unique<SliderAttachment> (tree, state::ids::deharshPct, deharshSlider);
    safetyClipAttachment = std::make_unique<ButtonAttachment> (tree, state::ids::safetyClipOn, safetyClipButton);
    mixAttachment = std::make_unique<SliderAttachment> (tree, state::ids::mixPct, mixSlider);

    for (size_t i = 0; i < advKnobs.size(); ++i)
        setUpKnobColumn (kAdvKnobMeta[i], advKnobs[i], advNameLabels[i], advValueLabels[i], advAttachments[i], 10.5f, 11.5f, false);

    multibandButton.setClickingTogglesState (true);
    multibandButton.setComponentID (state::ids::multibandEnabled);
    addChildComponent (multibandButton);
    multibandAttachment = std::make_unique<ButtonAttachment> (tree, state::ids::multibandEnabled, multibandButton);

    setUpChoiceButtons (stereoButtons.data(), { "STEREO", "MID", "SIDE", "M/S" }, "stereo", state::ids::stereoMode, false);
    minPhaseButton.setComponentID ("minPhase");
    minPhaseButton.onClick = [this] { chooseChoice (state::ids::phaseMode, 0); };
    addChildComponent (minPhaseButton);
    linPhaseButton.setComponentID ("linPhase");
    linPhaseButton.onClick = [this] { chooseChoice (state::ids::phaseMode, 1); };
    addChildComponent (linPhaseButton);
    engineButton.setComponentID ("engine");
    engineButton.onClick = [this]
    {
        processor.setSoundModel (processor.getSoundModel() == state::SoundModel::wideRange ? state::SoundModel::legacy
                                                                                            : state::SoundModel::wideRange);
        transferModelValid = false;
        syncUiFromParameters();
        repaintLayoutArea (displayArea);
    };
    addChildComponent (engineButton);

    configureHelpControls();

    // Periodic Hann window; every curve starts at the floor.
    for (size_t n = 0; n < analyzerWindow.size(); ++n)
        analyzerWindow[n] = 0.5f * (1.0f - std::cos (juce::MathConstants<float>::twoPi * (float) n / (float) ui::display::fftSize));
    for (auto* curve : { &inCurve, &outCurve, &addedCurve })
        curve->fill (ui::display::floorDb);

    keepKeyboardFocusOnTheWindow();
    syncUiFromParameters();
    startTimerHz (30);
}

ZavodEruzezadadAudioProcessorEditor::~ZavodEruzezadadAudioProcessorEditor()
{
    removeMouseListener (&focusKeeper);
    stopTimer();
    setLookAndFeel (nullptr);
}

void ZavodEruzezadadAudioProcessorEditor::keepKeyboardFocusOnTheWindow()
{
    // The editor takes the keys; buttons and knobs never hold the focus (a
    // disabled one would keep it from the editor). Text fields still take it.
    setWantsKeyboardFocus (true);
    for (auto* child : getChildren())
        if (dynamic_cast<juce::TextEditor*> (child) == nullptr)
        {
            child->setWantsKeyboardFocus (false);
            child->setMouseClickGrabsKeyboardFocus (false);
        }
    addMouseListener (&focusKeeper, true);
}

void ZavodEruzezadadAudioProcessorEditor::FocusKeeper::mouseDown (const juce::MouseEvent& e)
{
    if (dynamic_cast<juce::TextEditor*> (e.eventComponent) == nullptr && editor.isShowing())
        editor.grabKeyboardFocus();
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
    helpSearch.onTextChange = [this] { applyHelpSearch(); };
    helpSearch.onEscapeKey = [this]
    {
        helpSearch.setText ({}, false);
        applyHelpSearch();
    };

    helpText.setComponentID ("helpText");
    helpText.setMultiLine (true, true);
    helpText.setReadOnly (true);
    helpText.setScrollbarsShown (true);
    helpText.setCaretVisible (false);
    helpText.setFont (ui::fontOptions (13.5f));
    helpText.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d1117));
    helpText.setColour (juce::TextEditor::textColourId, juce::Colour (0xffe6edf3));
    helpText.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff9c6944));
    helpText.setText (ui::HelpManualContent::searchResultsText ({}), false);

    openManualButton.setComponentID ("openManual");
    closeHelpButton.setComponentID ("closeHelp");
    closeHelpButton.onClick = [this] { setHelpOverlayVisible (! helpVisible); };
    openManualButton.onClick = [this] { openDocument (ui::HelpManualContent::ensureManualFileOnDisk()); };

    for (juce::Component* c : { (juce::Component*) &helpBackdrop, (juce::Component*) &helpText, (juce::Component*) &helpSearch,
                                (juce::Component*) &openManualButton, (juce::Component*) &closeHelpButton })
        addChildComponent (c);
}

void ZavodEruzezadadAudioProcessorEditor::setUpKnobColumn (const KnobMeta& meta, juce::Slider& knob, juce::Label& name,
                                                           juce::Label& value, std::unique_ptr<SliderAttachment>& attachment,
                                                           float nameHeight, float valueHeight, bool visible)
{
    configureKnob (knob, meta.paramId, meta.bipolar);
    attachment = std::make_unique<SliderAttachment> (processor.getParameterTree(), meta.paramId, knob);
    name.setText (meta.label, juce::dontSendNotification);
    styleLabel (name, nameHeight, 0xffdfcbb8, juce::Justification::centred);
    name.setComponentID (knobLabelId ("name", meta.paramId));
    styleLabel (value, valueHeight, 0xfff5e6d6, juce::Justification::centred);
    value.setComponentID (knobLabelId ("value", meta.paramId));
    for (juce::Component* c : { (juce::Component*) &knob, (juce::Component*) &name, (juce::Component*) &value })
    {
        addChildComponent (c);
        c->setVisible (visible);
    }
}

void ZavodEruzezadadAudioProcessorEditor::setUpChoiceButtons (juce::TextButton* buttons, const juce::StringArray& names,
                                                              const juce::String& idPrefix, const char* paramId, bool visible)
{
    for (int i = 0; i < names.size(); ++i)
    {
        auto& b = buttons[i];
        b.setButtonText (names[i]);
        b.setComponentID (idPrefix + juce::String (i));
        b.onClick = [this, i, paramId] { chooseChoice (paramId, i); };
        addChildComponent (b);
        b.setVisible (visible);
    }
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
    // A pop-up menu needs a screen; a host without one (or a headless test) gets none.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    auto built = buildPresetMenu();
    built.menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                              [editor = juce::Component::SafePointer<ZavodEruzezadadAudioProcessorEditor> (this),
                               userPresets = std::move (built.userPresets)] (int result)
                              {
                                  if (editor != nullptr)
                                      editor->handlePresetMenuResult (result, userPresets);
                              });
}

ZavodEruzezadadAudioProcessorEditor::PresetMenu ZavodEruzezadadAudioProcessorEditor::buildPresetMenu() const
{
    const auto meta = processor.currentMeta();
    PresetMenu built;
    auto& menu = built.menu;

    menu.addSectionHeader ("USER PRESET MANAGEMENT");
    menu.addItem (saveAsNewItem, "Save Current Settings As New Preset...");
    if (meta.isUserPreset && meta.presetFile.existsAsFile())
    {
        menu.addItem (overwriteItem, "Overwrite User Preset \"" + meta.presetTitle + "\"");
        menu.addItem (deleteItem, "Delete User Preset \"" + meta.presetTitle + "\"");
    }
    menu.addItem (revealFolderItem, juce::String ("Open User Presets Folder in ") + ui::HelpManualContent::fileManagerName());
    menu.addItem (openGuideItem, "Open User Guide & Control Reference (.html)");
    menu.addSeparator();

    built.userPresets = state::FactoryPresets::listUserPresets();
    menu.addSectionHeader ("MY SAVED PRESETS (" + juce::String ((int) built.userPresets.size()) + ")");
    if (built.userPresets.empty())
        menu.addItem (noUserPresetsItem, "(No saved user presets yet - click SAVE to create one)", false);
    for (size_t i = 0; i < built.userPresets.size(); ++i)
        menu.addItem (firstUserPresetItem + (int) i, built.userPresets[i].name, true,
                      meta.isUserPreset && meta.presetFile == built.userPresets[i].file);
    menu.addSeparator();

    menu.addSectionHeader ("FACTORY PRESETS (* = PENDING LISTENING APPROVAL)");
    const auto& presets = state::FactoryPresets::all();
    for (const auto& category : state::FactoryPresets::categories())
    {
        juce::PopupMenu sub;
        bool anyTicked = false;
        for (size_t i = 0; i < presets.size(); ++i)
        {
            if (category != presets[i].category)
                continue;
            // Only what is loaded: after a delete the header says "Unsaved
            // Settings" and the last factory index means nothing.
            const bool ticked = ! meta.isUserPreset && meta.presetIndex == (int) i && meta.presetTitle == presets[i].name;
            anyTicked = anyTicked || ticked;
            sub.addItem (firstFactoryPresetItem + (int) i,
                         juce::String (presets[i].name) + (presets[i].pendingListeningApproval ? " *" : ""), true, ticked);
        }
        menu.addSubMenu (category, sub, true, juce::Image(), anyTicked);
    }
    return built;
}

void ZavodEruzezadadAudioProcessorEditor::handlePresetMenuResult (int result, const std::vector<state::UserPresetInfo>& userPresets)
{
    const auto meta = processor.currentMeta();
    const int factoryCount = (int) state::FactoryPresets::all().size();

    if (result == saveAsNewItem)
        beginInlinePresetSave();
    else if (result == overwriteItem)
    {
        processor.saveUserPreset (meta.presetTitle);
        syncUiFromParameters();
    }
    else if (result == deleteItem)
    {
        if (state::FactoryPresets::deleteUserPreset (meta.presetFile))
        {
            processor.markSettingsUnsaved();
            syncUiFromParameters();
        }
    }
    else if (result == revealFolderItem)
        revealFolder (state::FactoryPresets::userPresetsDirectory());
    else if (result == openGuideItem)
        toggleHelpOverlay (true);
    else if (result >= firstUserPresetItem && result < firstUserPresetItem + (int) userPresets.size())
    {
        processor.loadUserPreset (userPresets[(size_t) (result - firstUserPresetItem)].file);
        syncUiFromParameters();
    }
    else if (result >= firstFactoryPresetItem && result < firstFactoryPresetItem + factoryCount)
    {
        processor.setCurrentProgram (result - firstFactoryPresetItem);
        syncUiFromParameters();
    }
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

void ZavodEruzezadadAudioProcessorEditor::toggleHelpOverlay (bool openManual)
{
    if (! openManual)
    {
        setHelpOverlayVisible (! helpVisible);
        return;
    }
    openDocument (ui::HelpManualContent::ensureManualFileOnDisk());
    setHelpOverlayVisible (true);
}

void ZavodEruzezadadAudioProcessorEditor::setHelpSearchText (const juce::String& text)
{
    helpSearch.setText (text, false);
    applyHelpSearch();
}

void ZavodEruzezadadAudioProcessorEditor::applyHelpSearch()
{
    helpText.setText (ui::HelpManualContent::searchResultsText (helpSearch.getText()), false);
    helpText.moveCaretToTop (false);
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

    updateAnalyzer();
    syncUiFromParameters();
    repaintLayoutArea (displayArea);
}

//==============================================================================
// Zoom

void ZavodEruzezadadAudioProcessorEditor::timerCallback()
{
    refreshDisplays();

    // A size dragged with the corner or by the host is remembered once the drag is over.
    if (zoomUnsaved && ! juce::Desktop::getInstance().getMainMouseSource().isDragging())
    {
        zoomUnsaved = false;
        state::WindowSettings::writeZoom (userZoom);
    }
}

void ZavodEruzezadadAudioProcessorEditor::setZoom (double newZoom, bool remember)
{
    userZoom = juce::jlimit (state::WindowSettings::minZoom, state::WindowSettings::maxZoom, newZoom);
    if (remember)
    {
        zoomUnsaved = false;
        state::WindowSettings::writeZoom (userZoom);
    }
    applyZoom();
}

void ZavodEruzezadadAudioProcessorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    juce::AudioProcessorEditor::setScaleFactor (newScale);
    applyZoom();
}

double ZavodEruzezadadAudioProcessorEditor::fittedToScreen (double wanted) const
{
    // The work area of the screen the window is on (in a plug-in JUCE's
    // desktop scale is 1, so these are the screen's pixels); none without a display.
    juce::Rectangle<int> work;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay())
        work = display->userArea;
    return state::WindowSettings::fittedZoom (wanted, hostScale, editorWidth, editorHeight, work.getWidth(), work.getHeight());
}

void ZavodEruzezadadAudioProcessorEditor::applyZoom()
{
    zoom = fittedToScreen (userZoom);
    const int width = juce::roundToInt (editorWidth * zoom), height = juce::roundToInt (editorHeight * zoom);
    if (width == getWidth() && height == getHeight())
        resized(); // the same size, a different zoom (or the first layout)
    else
        setSize (width, height);
}

juce::PopupMenu ZavodEruzezadadAudioProcessorEditor::buildZoomMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("WINDOW SIZE");
    for (size_t i = 0; i < state::WindowSettings::zoomSteps.size(); ++i)
    {
        const auto step = state::WindowSettings::zoomSteps[i];
        menu.addItem (firstZoomItem + (int) i, juce::String (juce::roundToInt (step * 100.0)) + " %", true,
                      std::abs (step - userZoom) < 1e-6);
    }
    return menu;
}

void ZavodEruzezadadAudioProcessorEditor::handleZoomMenuResult (int result)
{
    const int index = result - firstZoomItem;
    if (index >= 0 && index < (int) state::WindowSettings::zoomSteps.size())
        setZoom (state::WindowSettings::zoomSteps[(size_t) index], true);
}

juce::PopupMenu::Options ZavodEruzezadadAudioProcessorEditor::zoomMenuOptions()
{
    // JUCE scales a menu by its target component's transform; the editor's
    // children carry the zoom (the editor itself is only larger), so the
    // header's preset button stands in, as it does for the preset menu.
    return juce::PopupMenu::Options().withTargetComponent (&presetButton).withTargetScreenArea (
        juce::Rectangle<int> (1, 1).withPosition (juce::Desktop::getMousePosition()));
}

void ZavodEruzezadadAudioProcessorEditor::showZoomMenu()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return; // no display to show a menu on
    juce::Component::SafePointer<ZavodEruzezadadAudioProcessorEditor> self (this);
    buildZoomMenu().showMenuAsync (zoomMenuOptions(),
                                   [self] (int result)
                                   {
                                       if (self != nullptr)
                                           self->handleZoomMenuResult (result);
                                   });
}

juce::Point<float> ZavodEruzezadadAudioProcessorEditor::toLayout (juce::Point<float> editorPoint) const noexcept
{
    return editorPoint / (float) zoom;
}

void ZavodEruzezadadAudioProcessorEditor::repaintLayoutArea (juce::Rectangle<int> area)
{
    // One pixel more on each side: a scaled edge falls between pixels.
    repaint (area.toFloat().transformedBy (juce::AffineTransform::scale ((float) zoom)).getSmallestIntegerContainer().expanded (1));
}

//==============================================================================
// Layout

void ZavodEruzezadadAudioProcessorEditor::resized()
{
    // A size the host or the corner chose sets the zoom, fitted to the screen
    // like any other: a host that hands back the
    // size it had before its content scale must not push the window past
    // the screen's edge (200 % under a scale of 2 was 4240 x 2560 on 4K).
    // Only a size the user dragged is remembered: one a host imposes (an LV2
    // host fitting its window, a host's opening size) is shown, not kept.
    const bool dragged = zoomConstrainer.takeUserSizing();
    if (const double sized = (double) getWidth() / editorWidth; std::abs (sized - zoom) * editorWidth > 0.5)
    {
        if (dragged && std::abs (sized - userZoom) * editorWidth > 0.5)
        {
            userZoom = juce::jlimit (state::WindowSettings::minZoom, state::WindowSettings::maxZoom, sized);
            zoomUnsaved = true;
        }
        zoom = sized;
        if (const double fitted = fittedToScreen (sized); fitted < sized && std::abs (fitted - sized) * editorWidth > 0.5)
        {
            zoom = fitted;
            setSize (juce::roundToInt (editorWidth * fitted), juce::roundToInt (editorHeight * fitted));
            return; // laid out by the resize just made
        }
    }

    // Every child keeps its place in the layout, drawn at the zoom.
    const int W = editorWidth;
    const int H = editorHeight;

    headerArea = { 0, 0, W, 56 };
    logoArea = ui::geometry::logo;
    titleArea = { 142, 13, 94, 30 };
    displayArea = ui::geometry::display;
    spectrumArea = ui::geometry::spectrum;
    transferArea = { displayArea.getX() + 690, displayArea.getY() + 16, 184, 184 };
    metersArea = { displayArea.getX() + 892, displayArea.getY() + 22, 86, 182 };
    voiceBarArea = ui::geometry::voiceBar;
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
    presetButton.setBounds (ui::geometry::presetButton);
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

    for (int i = 0; i < (int) voiceButtons.size(); ++i)
        voiceButtons[(size_t) i].setBounds (ui::geometry::voiceButton (i));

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

    // JUCE's resize corner stays at the window's own corner, unscaled.
    const auto scale = juce::AffineTransform::scale ((float) zoom);
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
            child->setTransform (scale);
}

void ZavodEruzezadadAudioProcessorEditor::layoutMainPage()
{
    driveSlider.setBounds (editorWidth / 2 - 92, knobArea.getY() + 14, 184, 184);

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
    // Drawn in layout coordinates at the zoom: vector-sharp at every size.
    g.addTransform (juce::AffineTransform::scale ((float) zoom));
    const int W = editorWidth;
    const int H = editorHeight;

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

    drawSpectrumAndTransferArea (g, displayArea);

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

//==============================================================================
// The display: analyzer, tone curves and nodes

void ZavodEruzezadadAudioProcessorEditor::updateAnalyzer()
{
    if (! processor.getEngine().copyScopeFrames (scopeFrames))
        return;

    const double rate = processor.getSampleRate();
    const std::array<Curve*, 3> curves { &inCurve, &outCurve, &addedCurve };
    for (size_t frame = 0; frame < curves.size(); ++frame)
    {
        for (size_t n = 0; n < analyzerWindow.size(); ++n)
            fftBuffer[n] = scopeFrames[frame][n] * analyzerWindow[n];
        std::fill (fftBuffer.begin() + ui::display::fftSize, fftBuffer.end(), 0.0f);
        analyzerFft.performFrequencyOnlyForwardTransform (fftBuffer.data());

        auto& curve = *curves[frame];
        for (int i = 0; i < ui::display::analyzerPoints; ++i)
            curve[(size_t) i] = ui::display::analyzerBallistics (curve[(size_t) i], ui::display::analyzerPointDb (fftBuffer.data(), i, rate));
    }
}

float ZavodEruzezadadAudioProcessorEditor::curveDbAt (const Curve& curve, double frequencyHz) const noexcept
{
    return curve[(size_t) ui::display::analyzerIndexFor (frequencyHz)];
}

float ZavodEruzezadadAudioProcessorEditor::analyzerOutputDbAt (double frequencyHz) const noexcept
{
    return curveDbAt (outCurve, frequencyHz);
}

float ZavodEruzezadadAudioProcessorEditor::analyzerAddedDbAt (double frequencyHz) const noexcept
{
    return curveDbAt (addedCurve, frequencyHz);
}

float ZavodEruzezadadAudioProcessorEditor::analyzerInputDbAt (double frequencyHz) const noexcept
{
    return curveDbAt (inCurve, frequencyHz);
}

double ZavodEruzezadadAudioProcessorEditor::filterCurveSampleRate() const noexcept
{
    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    return ui::display::filterCurveSampleRate (processor.getSampleRate(), s.oversamplingIndex);
}

float ZavodEruzezadadAudioProcessorEditor::toneCurveY (double db) const noexcept
{
    return ui::display::toneCurveY (db, spectrumArea.toFloat());
}

std::array<juce::Point<float>, ui::display::numNodes>
    ZavodEruzezadadAudioProcessorEditor::graphNodePositions (const state::ParameterSnapshot& s) const noexcept
{
    return ui::display::graphNodePositions (s, spectrumArea.toFloat(),
                                            ui::display::filterCurveSampleRate (processor.getSampleRate(), s.oversamplingIndex));
}

void ZavodEruzezadadAudioProcessorEditor::drawSpectrumAndTransferArea (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (0xff050608));
    g.fillRoundedRectangle (area.toFloat(), 6.0f);
    g.setColour (juce::Colour (0xff2c333d));
    g.drawRoundedRectangle (area.toFloat(), 6.0f, 1.2f);

    const auto snapshot = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    drawSpectrumPlot (g, snapshot);
    drawTransferPlot (g, snapshot);
    drawMeters (g);
}

void ZavodEruzezadadAudioProcessorEditor::drawSpectrumPlot (juce::Graphics& g, const state::ParameterSnapshot& s)
{
    namespace display = ui::display;
    const auto plot = spectrumArea.toFloat();
    const float L = plot.getX(), T = plot.getY(), W = plot.getWidth(), H = plot.getHeight();
    const float B = plot.getBottom(), R = plot.getRight();

    g.setColour (juce::Colour (0xff020304));
    g.fillRect (plot);
    g.setFont (ui::fontOptions (11.0f));

    const std::pair<double, const char*> frequencyLines[] { { 20.0, "20Hz" }, { 50.0, "50" }, { 100.0, "100" },
                                                            { 200.0, "200" }, { 500.0, "500" }, { 1000.0, "1k" },
                                                            { 2000.0, "2k" }, { 5000.0, "5k" }, { 10000.0, "10k" } };
    for (const auto& [frequency, text] : frequencyLines)
    {
        const int x = (int) (L + W * display::xOf (frequency));
        g.setColour (juce::Colour (0xff181d24));
        g.drawVerticalLine (x, T, B);
        g.setColour (juce::Colour (0xff9aa3ad));
        g.drawText (text, juce::Rectangle<float> ((float) x - 18.0f, B + 3.0f, 40.0f, 14.0f), juce::Justification::centred, false);
    }
    g.drawText ("20kHz", juce::Rectangle<float> (R - 34.0f, B + 3.0f, 38.0f, 14.0f), juce::Justification::centredRight, false);

    for (int k = 0; k <= 5; ++k)
    {
        const int y = (int) (T + H * (float) k / 5.0f);
        g.setColour (juce::Colour (0xff181d24));
        g.drawHorizontalLine (y, L, R);
        g.setColour (juce::Colour (0xff8c96a0));
        g.drawText (juce::String (-18 * k), juce::Rectangle<float> (L - 32.0f, (float) y - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    const auto nodes = graphNodePositions (s);
    const float dashes[] { 4.0f, 4.0f };
    const auto dashedVertical = [&] (float x) { g.drawDashedLine ({ x, T, x, B }, dashes, 2, 1.0f); };

    g.setColour (juce::Colour (0xfff5cb5c).withAlpha ((float) (0.03 + 0.1 * s.subCleanPct / 100.0)));
    g.fillRect (juce::Rectangle<float> (L, T, nodes[0].x - L, H));
    g.setColour (juce::Colour (0xfff5cb5c).withAlpha (0.55f));
    dashedVertical (nodes[0].x);
    g.setColour (juce::Colour (0xffd9a066).withAlpha (s.multibandEnabled ? 0.45f : 0.14f));
    dashedVertical (nodes[1].x);
    dashedVertical (nodes[2].x);

    {
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (spectrumArea);

        const auto curvePath = [&] (const Curve& curve)
        {
            juce::Path path;
            for (int i = 0; i < display::analyzerPoints; ++i)
            {
                const juce::Point<float> point (L + (float) i * W / (display::analyzerPoints - 1), display::spectrumY (curve[(size_t) i], plot));
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }
            return path;
        };

        const auto outPath = curvePath (outCurve);
        auto outFill = outPath;
        outFill.lineTo (R, B);
        outFill.lineTo (L, B);
        outFill.closeSubPath();
        const juce::Colour gold (0xfff2c14e);
        g.setGradientFill ({ gold.withAlpha (0.3f), 0.0f, T, gold.withAlpha (0.04f), 0.0f, B, false });
        g.fillPath (outFill);

        g.setColour (juce::Colour (0xff8a939d).withAlpha (0.75f));
        g.strokePath (curvePath (inCurve), juce::PathStrokeType (1.1f));
        g.setColour (gold.withAlpha (0.95f));
        g.strokePath (outPath, juce::PathStrokeType (1.4f));
        g.setColour (juce::Colour (0xffe84848));
        g.strokePath (curvePath (addedCurve), juce::PathStrokeType (1.5f));

        g.setColour (juce::Colour (0xffffa65c).withAlpha (0.22f));
        g.drawHorizontalLine ((int) (T + 0.3f * H), L, R);

        // The curves come from the engine's own filter designs at the rate they run at.
        const double fs = display::filterCurveSampleRate (processor.getSampleRate(), s.oversamplingIndex);
        juce::Path deharshPath, tonePath;
        for (int c = 0; c <= (int) W; c += 2)
        {
            const double f = display::frequencyAt (std::min ((double) c / W, 1.0));
            const float x = L + (float) c;
            const float yDeharsh = toneCurveY (dsp::DeharshConditioner::preDeharshResponseDb (fs, f, s.deharshPct));
            const float yTone = toneCurveY (dsp::DeharshConditioner::wetToneResponseDb (fs, f, s.lowCutHz, s.highCutHz, s.tiltDb));
            if (c == 0)
            {
                deharshPath.startNewSubPath (x, yDeharsh);
                tonePath.startNewSubPath (x, yTone);
            }
            else
            {
                deharshPath.lineTo (x, yDeharsh);
                tonePath.lineTo (x, yTone);
            }
        }
        g.setColour (juce::Colour (0xffef6b6b).withAlpha (0.85f));
        g.strokePath (deharshPath, juce::PathStrokeType (1.4f));
        g.setColour (juce::Colour (0xffffa65c));
        g.strokePath (tonePath, juce::PathStrokeType (1.8f));
    }

    const auto legendFont = ui::fontOptions (10.0f, juce::Font::bold);
    g.setFont (legendFont);
    const std::pair<const char*, juce::uint32> legend[] { { "DE-HARSH", 0xffef6b6b }, { "TONE", 0xffffa65c }, { "ADDED", 0xffe84848 },
                                                          { "OUT", 0xfff2c14e }, { "IN", 0xff8a939d } };
    float x = R - 6.0f;
    for (const auto& [text, colour] : legend)
    {
        const float w = std::ceil (legendFont.getStringWidthFloat (text));
        x -= w;
        g.setColour (juce::Colour (colour));
        g.drawText (text, juce::Rectangle<float> (x, T + 3.0f, w + 2.0f, 12.0f), juce::Justification::centredLeft, false);
        g.fillRect (juce::Rectangle<float> (x - 9.0f, T + 8.0f, 6.0f, 2.0f));
        x -= 16.0f;
    }

    const juce::uint32 nodeColours[] { 0xfff5cb5c, 0xffd9a066, 0xffd9a066, 0xffef6b6b, 0xffffa65c, 0xffffa65c };
    const auto labelFont = ui::fontOptions (11.0f, juce::Font::bold);
    g.setFont (labelFont);
    std::array<juce::String, display::numNodes> labels;
    std::array<float, display::numNodes> labelWidths {};
    for (int i = 0; i < display::numNodes; ++i)
    {
        labels[(size_t) i] = display::graphNodeLabel (i, s);
        labelWidths[(size_t) i] = std::ceil (labelFont.getStringWidthFloat (labels[(size_t) i])) + 6.0f;
    }
    const auto labelBoxes = display::graphNodeLabelBoxes (nodes, labelWidths, plot);
    for (int i = 0; i < display::numNodes; ++i)
    {
        const auto node = nodes[(size_t) i];
        const juce::Colour colour (nodeColours[i]);
        const float ringAlpha = display::graphNodeActive (i, s) ? 1.0f : 0.45f;
        const bool highlighted = i == hoveredNode || i == draggedNode;
        const float r = highlighted ? 7.0f : 5.5f;
        const juce::Rectangle<float> circle (node.x - r, node.y - r, 2.0f * r, 2.0f * r);
        g.setColour (highlighted ? colour.withAlpha (0.9f) : juce::Colour (0xff0b0d10));
        g.fillEllipse (circle);
        g.setColour (colour.withAlpha (ringAlpha));
        g.drawEllipse (circle, 2.0f);

        g.setColour (juce::Colour (0xffe8eef2).withAlpha (highlighted ? 1.0f : 0.1f + 0.8f * ringAlpha));
        g.drawText (labels[(size_t) i], labelBoxes[(size_t) i], juce::Justification::centred, false);
    }
}

//==============================================================================
// Transfer plot and meters

void ZavodEruzezadadAudioProcessorEditor::updateTransferModel (int voice, double drive, double driveDb, state::SoundModel model,
                                                              double bias, double sampleRate)
{
    const auto modelNumber = (std::int32_t) model;
    if (transferModelValid && transferVoice == voice && transferDrive == drive && transferDriveDb == driveDb
        && transferSoundModel == modelNumber && transferBias == bias && transferSampleRate == sampleRate)
        return;

    transferVoice = voice;
    transferDrive = drive;
    transferDriveDb = driveDb;
    transferSoundModel = modelNumber;
    transferBias = bias;
    transferSampleRate = sampleRate;
    transferModelValid = true;
    ++transferModelComputations;

    using dsp::AdaaWaveshapers;
    AdaaWaveshapers::steadyStateSineResponse (voice, drive, driveDb, model, bias, 1.0, 1000.0, sampleRate,
                                              transferIn.data(), transferOut.data(), transferPoints);
    const double second = ui::display::transferSecondCurveHz (voice);
    transferHasSecondCurve = second > 0.0;
    if (transferHasSecondCurve)
        AdaaWaveshapers::steadyStateSineResponse (voice, drive, driveDb, model, bias, 1.0, second, sampleRate,
                                                  transferIn2.data(), transferOut2.data(), transferPoints);
}

void ZavodEruzezadadAudioProcessorEditor::drawTransferPlot (juce::Graphics& g, const state::ParameterSnapshot& s)
{
    const auto area = transferArea.toFloat();
    const float L = area.getX(), T = area.getY(), W = area.getWidth(), H = area.getHeight();
    const auto toScreen = [&] (double in, double out)
    {
        return juce::Point<float> (L + W / 2.0f + (float) in * W / 2.0f, T + H / 2.0f - 0.44f * H * (float) std::clamp (out, -1.0, 1.0));
    };
    const auto curvePath = [&] (const double* in, const double* out, int count)
    {
        juce::Path path;
        path.startNewSubPath (toScreen (in[0], out[0]));
        for (int i = 1; i < count; ++i)
            path.lineTo (toScreen (in[i], out[i]));
        path.closeSubPath();
        return path;
    };

    g.setColour (juce::Colour (0xff020304));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff1c222b));
    g.drawRect (area, 1.0f);
    for (const float f : { 0.25f, 0.5f, 0.75f })
    {
        g.drawVerticalLine ((int) (L + W * f), T, T + H);
        g.drawHorizontalLine ((int) (T + H * f), L, L + W);
    }

    const double rate = ui::display::filterCurveSampleRate (processor.getSampleRate(), s.oversamplingIndex);
    const auto model = processor.getSoundModel() == state::SoundModel::wideRange ? state::SoundModel::wideRange
                                                                                 : state::SoundModel::legacy;
    const double drive = ui::display::transferDrive (s.driveDb, s.sustainDriveDb);
    const double bias = s.biasAsymmetry * 0.01;
    updateTransferModel (s.circuitVoice, drive, s.driveDb, model, bias, rate);

    if (transferHasSecondCurve)
    {
        juce::Path dashed;
        const float pattern[] { 4.0f, 3.0f };
        juce::PathStrokeType (1.4f).createDashedStroke (dashed, curvePath (transferIn2.data(), transferOut2.data(), transferPoints), pattern, 2);
        g.setColour (juce::Colour (0xff7fc8ff).withAlpha (0.85f));
        g.fillPath (dashed);
    }

    const auto mainCurve = curvePath (transferIn.data(), transferOut.data(), transferPoints);
    g.setColour (juce::Colour (0xffffb840).withAlpha (0.28f));
    g.strokePath (mainCurve, juce::PathStrokeType (5.0f));
    g.setColour (juce::Colour (0xffffd46b));
    g.strokePath (mainCurve, juce::PathStrokeType (2.0f));

    // Where the input's peaks land on the curve now.
    const double level = std::clamp ((double) transferInputLevel, 0.0, 1.0);
    if (level > 0.003)
    {
        std::array<double, 64> in {}, out {};
        dsp::AdaaWaveshapers::steadyStateSineResponse (s.circuitVoice, drive, s.driveDb, model, bias, level, 1000.0, rate,
                                                       in.data(), out.data(), (int) in.size());
        for (const size_t k : { (size_t) 16, (size_t) 48 })
        {
            const auto dot = toScreen (in[k], out[k]);
            g.setColour (juce::Colour (0xffff6b24).withAlpha (0.35f));
            g.drawVerticalLine ((int) dot.x, T + 1.0f, T + H - 1.0f);
            g.setColour (juce::Colour (0xffff8538));
            g.fillEllipse (dot.x - 4.0f, dot.y - 4.0f, 8.0f, 8.0f);
        }
    }

    g.setFont (ui::fontOptions (10.5f));
    g.setColour (juce::Colour (0xff9aa3ad));
    g.drawText (ui::display::transferTitle (transferHasSecondCurve ? transferVoice : -1),
                juce::Rectangle<int> ((int) L - 20, (int) (T + H) + 3, (int) W + 40, 14), juce::Justification::centred, false);
}

void ZavodEruzezadadAudioProcessorEditor::drawMeters (juce::Graphics& g)
{
    namespace display = ui::display;
    const auto area = metersArea.toFloat();
    const float L = area.getX(), T = area.getY(), W = area.getWidth(), H = area.getHeight();

    g.setFont (ui::fontOptions (10.5f, juce::Font::bold));
    g.setColour (juce::Colour (0xffb8c2cc));
    g.drawText ("IN", juce::Rectangle<float> (L, T - 15.0f, 22.0f, 13.0f), juce::Justification::centred, false);
    g.drawText ("HARM", juce::Rectangle<float> (L + 24.0f, T - 15.0f, 34.0f, 13.0f), juce::Justification::centred, false);
    g.drawText ("OUT", juce::Rectangle<float> (L + W - 24.0f, T - 15.0f, 24.0f, 13.0f), juce::Justification::centred, false);

    struct Meter { float x; float level; float rangeDb; juce::uint32 colour; };
    const Meter meters[] { { L + 3.0f, peakHolds[0], 48.0f, 0xfff2c14e },
                           { L + 33.0f, peakHolds[1], 72.0f, 0xffff5e2b },
                           { L + W - 19.0f, peakHolds[2], 48.0f, 0xfff2c14e } };
    const float pitch = (H - 16.0f) / display::meterSegments;
    const float baseY = T + H - 16.0f;
    g.setFont (ui::fontOptions (9.5f));
    for (const auto& meter : meters)
    {
        const int lit = display::litMeterSegments (meter.level, meter.rangeDb);
        for (int k = 1; k <= display::meterSegments; ++k)
        {
            g.setColour (display::meterSegmentColour (k, lit, juce::Colour (meter.colour)));
            g.fillRect (juce::Rectangle<float> (meter.x, baseY - (float) k * pitch, 14.0f, pitch - 1.8f));
        }
        g.setColour (juce::Colour (0xffb8c2cc));
        g.drawText (display::meterReadout (meter.level), juce::Rectangle<int> ((int) meter.x - 8, (int) (T + H) - 13, 30, 12),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
// Graph nodes under the mouse

int ZavodEruzezadadAudioProcessorEditor::graphNodeAt (juce::Point<float> position) const noexcept
{
    if (! spectrumArea.toFloat().expanded (10.0f).contains (position))
        return -1;
    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    return ui::display::nearestGraphNode (graphNodePositions (s), position, spectrumArea.toFloat());
}

juce::RangedAudioParameter* ZavodEruzezadadAudioProcessorEditor::graphNodeParameter (int node) const noexcept
{
    static constexpr const char* ids[] { state::ids::subAnchorHz, state::ids::lowMidHz, state::ids::midHighHz,
                                         state::ids::deharshPct, state::ids::lowCutHz, state::ids::highCutHz };
    if (node < 0 || node >= ui::display::numNodes)
        return nullptr;
    return processor.getParameterTree().getParameter (ids[node]);
}

void ZavodEruzezadadAudioProcessorEditor::setNodeCursor (int node)
{
    setMouseCursor (node < 0 ? juce::MouseCursor::NormalCursor
                    : node == ui::display::deharshNode ? juce::MouseCursor::UpDownResizeCursor
                                                        : juce::MouseCursor::LeftRightResizeCursor);
}

void ZavodEruzezadadAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    const int node = helpVisible ? -1 : graphNodeAt (toLayout (e.position));
    if (node == hoveredNode)
        return;
    hoveredNode = node;
    setNodeCursor (node);
    repaintLayoutArea (displayArea);
}

void ZavodEruzezadadAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    if (hoveredNode < 0)
        return;
    hoveredNode = -1;
    setNodeCursor (-1);
    repaintLayoutArea (displayArea);
}

void ZavodEruzezadadAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    draggedNode = -1;
    if (e.mods.isPopupMenu() && headerArea.toFloat().contains (toLayout (e.position)))
    {
        showZoomMenu(); // a right-click on the header's background or the logo
        return;
    }
    if (helpVisible)
        return;
    draggedNode = graphNodeAt (toLayout (e.position));
    if (auto* parameter = graphNodeParameter (draggedNode))
        parameter->beginChangeGesture(); // one drag, one undo step
}

void ZavodEruzezadadAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    auto* parameter = helpVisible ? nullptr : graphNodeParameter (draggedNode);
    if (parameter == nullptr)
        return;
    const auto value = ui::display::graphNodeDragValue (draggedNode, toLayout (e.position), spectrumArea.toFloat());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
}

void ZavodEruzezadadAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // Also with the help open: a gesture once begun is always ended.
    if (auto* parameter = graphNodeParameter (draggedNode))
        parameter->endChangeGesture();
    draggedNode = -1;
}

void ZavodEruzezadadAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (helpVisible)
        return;
    const int node = graphNodeAt (toLayout (e.position));
    auto* parameter = graphNodeParameter (node);
    if (parameter == nullptr)
        return;

    // The second press already opened a gesture on this node: reset inside it.
    const bool insideOpenGesture = node == draggedNode;
    if (! insideOpenGesture)
        parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    if (! insideOpenGesture)
        parameter->endChangeGesture();

    // The node jumped away from under the mouse: it is no longer hovered.
    hoveredNode = graphNodeAt (toLayout (e.position));
    setNodeCursor (hoveredNode);
    repaintLayoutArea (displayArea);
}

} // namespace tesk::plugin
