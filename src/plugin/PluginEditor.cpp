/*
 * Builds the plug-in window, keeps its controls in step with the processor and paints the display.
 * Edits reach the parameters through attachments, writeAsOneGesture or the graph nodes, and
 * syncUiFromParameters reads one snapshot back into buttons, labels and dimming; a 30 Hz timer
 * repeats that with fresh meter and analyzer data. Geometry is kept in unscaled layout units:
 * children carry the zoom as a transform, and mouse positions on the window are divided by it.
 * Keyboard focus is tracked in focusOrder while the window holds the real focus, except in text
 * fields.
 */
#include "plugin/PluginEditor.h"
#include "plugin/ParameterGesture.h"
#include "ui/Palette.h"
#include "ui/EditorGeometry.h"
#include "state/ParameterIds.h"

#include "state/ParameterRegistry.h"
#include "state/WindowSettings.h"
#include "dsp/DeharshConditioner.h"
#include "ui/FontOptions.h"
#include "ui/DisplayPainter.h"
#include "ui/EditorPainter.h"
#include "ui/HelpManualContent.h"
#include "ui/HelpOverlay.h"
#include "ui/PresetMenuModel.h"
#include "ui/ZoomController.h"
#include "ui/NumberFormats.h"
#include "ui/ControlText.h"
#include "ui/KnobKeys.h"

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

// Joins prefix and parameter ID with a colon. ValueClicks::mouseUp takes what follows the first
// colon of a "value:" label as the parameter ID, so a change of this format must be made there
// too.
juce::String knobLabelId (const char* prefix, const char* paramId)
{
    return juce::String (prefix) + ":" + paramId;
}
} // namespace

namespace
{
// These wrappers fix the sign or unit argument, so that the knob rows below can hold a plain
// function of one double as their read-out format.
juce::String percent (double v) { return ui::fmtPct (v, false); }
juce::String signedPercent (double v) { return ui::fmtPct (v, true); }
juce::String decibels (double v) { return ui::fmtDb (v, " dB"); }
juce::String decibelsFullScale (double v) { return ui::fmtDb (v, " dBFS"); }
juce::String hertz (double v) { return ui::fmtHz (v); }
juce::String lowCut (double v) { return ui::fmtLowCut (v); }
juce::String highCut (double v) { return ui::fmtHighCut (v); }

// These tell whether a knob has an effect under the current settings; syncUiFromParameters dims
// the knob and its read-out when the answer is false.
bool whenMultiband (const state::ParameterSnapshot& s) { return s.multibandEnabled; }
// 3 is the index of "M/S" in the list of stereo buttons the constructor sets up.
bool whenMidSideSplit (const state::ParameterSnapshot& s) { return s.stereoMode == 3; }
bool whenSafetyClip (const state::ParameterSnapshot& s) { return s.safetyClipOn; }
} // namespace

// Row i belongs to mainKnobs[i], its two labels, its attachment and mainKnobColumn (i), so
// reordering rows moves knobs on the screen. getKeyboardOrder also puts the Drive knob before row
// 4. Rows without a condition at the end are not dimmed.
const std::array<ZavodEruzezadadAudioProcessorEditor::KnobMeta, 8> ZavodEruzezadadAudioProcessorEditor::kMainKnobMeta { {
    { state::ids::evenHarmonics, "EVEN\n(2nd/4th)", false, percent },
    { state::ids::oddHarmonics, "ODD\n(3rd/5th)", false, percent },
    { state::ids::biasAsymmetry, "ASYMMETRY\nBIAS", true, signedPercent },
    { state::ids::subAnchorHz, "SUB\nANCHOR", false, hertz },
    { state::ids::transientDriveDb, "TRANSIENT\nDRIVE", true, decibels },
    { state::ids::sustainDriveDb, "SUSTAIN\nDRIVE", true, decibels },
    { state::ids::dynamicsBiasPct, "DYNAMICS", true, signedPercent },
    { state::ids::crestTargetDb, "CREST\nSCULPT", true, decibels },
} };

// Row i goes with advKnobs[i] and advancedKnobColumn (i). getKeyboardOrder names these rows by
// number (0 to 3, 4 to 8, 9 and 10, 11 to 13), so a row added or moved here needs the same change
// there.
const std::array<ZavodEruzezadadAudioProcessorEditor::KnobMeta, 14> ZavodEruzezadadAudioProcessorEditor::kAdvKnobMeta { {
    { state::ids::tiltDb, "TILT", true, decibels },
    { state::ids::lowCutHz, "LOW CUT", false, lowCut },
    { state::ids::highCutHz, "HIGH CUT", false, highCut },
    { state::ids::subCleanPct, "SUB CLEAN", false, percent },
    { state::ids::lowMidHz, "LO / MID", false, hertz, whenMultiband },
    { state::ids::midHighHz, "MID / HI", false, hertz, whenMultiband },
    { state::ids::lowDriveOffsetDb, "LOW DRV", true, decibels, whenMultiband },
    { state::ids::midDriveOffsetDb, "MID DRV", true, decibels, whenMultiband },
    { state::ids::highDriveOffsetDb, "HIGH DRV", true, decibels, whenMultiband },
    { state::ids::sideDriveOffsetDb, "SIDE DRV", true, decibels, whenMidSideSplit },
    { state::ids::harmonicWidthPct, "WIDTH", false, percent },
    { state::ids::inputGainDb, "INPUT", true, decibels },
    { state::ids::outputGainDb, "OUTPUT", true, decibels },
    { state::ids::ceilingDb, "CEILING", false, decibelsFullScale, whenSafetyClip },
} };

// Controls are configured, attached and added first; the focus set-up, the accessibility texts and
// the first sync come after them, because they walk the children or look parameters up by the
// component IDs set on the way.
ZavodEruzezadadAudioProcessorEditor::ZavodEruzezadadAudioProcessorEditor (ZavodEruzezadadAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    auto& tree = processor.getParameterTree();

    setLookAndFeel (&lookAndFeel);
    // An opaque component promises JUCE that paint() covers its whole area, since nothing behind
    // it is drawn.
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
    zoomController.start();
    applyZoom();

    // Decoded per editor, not through juce::ImageCache: the cache's purge timer
    // would outlive the editor and be destroyed by the host's thread at unload.
    logoImage = juce::ImageFileFormat::loadFrom (BinaryData::harvenlologo_png, (size_t) BinaryData::harvenlologo_pngSize);

    configureHeaderControls();

    abButton.setClickingTogglesState (true);
    for (auto* b : { &abButton, &deltaButton, &autoTrimButton, &bypassButton, &undoButton, &redoButton, &copyAbButton })
        addAndMakeVisible (*b);
    abButton.setComponentID ("ab");
    copyAbButton.setComponentID ("copyAb");
    undoButton.setComponentID ("undo");
    redoButton.setComponentID ("redo");

    abButton.onClick = [this]
    {
        processor.toggleAB();
        // The click has already flipped the button by itself; the processor's active slot has the
        // last word, and slot 1, which is B, shows it pressed.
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

    helpButton.setComponentID ("help");
    helpButton.onClick = [this] { toggleHelpOverlay (! helpVisible); };
    addAndMakeVisible (helpButton);

    setUpChoiceButtons (voiceButtons.data(), { "SILK TRIODE", "PENTODE", "OXIDE TAPE", "IRON XFMR", "GERMANIUM", "WAVEFOLD" },
                        "voice", state::ids::circuitVoice, true);

    // Drive, De-harsh and Mix stand outside the knob tables and have no name and value label pair,
    // so valueEntryArea, setUpControlTexts and updateControlTexts treat them one by one.
    configureKnob (driveSlider, state::ids::driveDb, false);
    driveSlider.getProperties().set ("isHero", true);
    addAndMakeVisible (driveSlider);
    driveAttachment = std::make_unique<SliderAttachment> (tree, state::ids::driveDb, driveSlider);

    for (size_t i = 0; i < mainKnobs.size(); ++i)
        setUpKnobColumn (kMainKnobMeta[i], mainKnobs[i], mainNameLabels[i], mainValueLabels[i], mainAttachments[i], 11.5f, 13.0f, true);

    setUpChoiceButtons (oversamplingButtons.data(), { "OFF", "2x", "4x", "8x", "16x" }, "oversampling", state::ids::oversamplingIndex, true);
    setUpChoiceButtons (renderQualityButtons.data(), { "SAME", "2x", "4x", "8x", "16x" }, "renderQuality",
                        state::ids::renderQualityIndex, true);
    advancedButton.setComponentID ("advanced");
    advancedButton.onClick = [this] { setAdvancedPageVisible (! advancedVisible); };
    addAndMakeVisible (advancedButton);

    configureKnob (deharshSlider, state::ids::deharshPct, false);
    addAndMakeVisible (deharshSlider);
    addAndMakeVisible (safetyClipButton);
    addAndMakeVisible (truePeakButton);
    configureKnob (mixSlider, state::ids::mixPct, false);
    addAndMakeVisible (mixSlider);
    styleLabel (mixLabel, 12.5f, ui::palette::mixText, juce::Justification::centredRight);
    mixLabel.setComponentID ("mixLabel");
    addAndMakeVisible (mixLabel);
    deharshAttachment = std::make_unique<SliderAttachment> (tree, state::ids::deharshPct, deharshSlider);
    mixAttachment = std::make_unique<SliderAttachment> (tree, state::ids::mixPct, mixSlider);

    for (size_t i = 0; i < advKnobs.size(); ++i)
        setUpKnobColumn (kAdvKnobMeta[i], advKnobs[i], advNameLabels[i], advValueLabels[i], advAttachments[i], 10.5f, 11.5f, false);

    // Added without being shown, like the other controls of the advanced page;
    // setAdvancedPageVisible shows them together.
    addChildComponent (multibandButton);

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
        // The sound model is set on the processor and not through a parameter, so no attachment
        // carries it. The transfer curves are dropped and the display is repainted here, so the
        // window follows without waiting for the timer.
        processor.setSoundModel (processor.getSoundModel() == state::SoundModel::wideRange ? state::SoundModel::legacy
                                                                                            : state::SoundModel::wideRange);
        transferCurves.invalidate();
        syncUiFromParameters();
        repaintLayoutArea (ui::geometry::display);
    };
    addChildComponent (engineButton);
    trimMatchButton.setComponentID (state::ids::autoTrimMatch);
    trimMatchButton.onClick = [this]
    {
        // Read at the moment of the click, so the toggle starts from the present value even if the
        // host or an undo changed it: 1 goes to 0, anything else to 1.
        const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
        chooseChoice (state::ids::autoTrimMatch, s.autoTrimMatch == 1 ? 0 : 1);
    };
    addChildComponent (trimMatchButton);

    // The parameter switches, one row each: toggled by a click, named by their parameter.
    const std::pair<juce::TextButton*, const char*> switchRows[] {
        { &deltaButton, state::ids::deltaListen },       { &autoTrimButton, state::ids::autoTrim },
        { &bypassButton, state::ids::bypass },           { &safetyClipButton, state::ids::safetyClipOn },
        { &truePeakButton, state::ids::truePeak },
        { &multibandButton, state::ids::multibandEnabled },
    };
    // The loop runs over the attachments and indexes the rows with the same i. A missing row would
    // be read past the end and a surplus one would get no attachment, so the counts must agree.
    static_assert (std::size (switchRows) == std::tuple_size_v<decltype (switchAttachments)>, "an attachment per switch");
    for (size_t i = 0; i < switchAttachments.size(); ++i)
    {
        auto& [button, paramId] = switchRows[i];
        // The attachment writes the button's toggle state on a click; without this the state would
        // not change and the click would write the old value again.
        button->setClickingTogglesState (true);
        // updateControlTexts reads this ID back as the parameter ID to fetch the tooltip, so it
        // must stay the plain parameter ID.
        button->setComponentID (paramId);
        // The attachment also brings parameter changes back to the button, which is why
        // syncUiFromParameters does not set the toggle state of these switches.
        switchAttachments[i] = std::make_unique<ButtonAttachment> (tree, paramId, *button);
    }

    configureHelpControls();
    valueEntry.addTo (*this);
    valueEntry.onClose = [this]
    {
        // The keys come back to the window, the focus stays on the knob.
        if (isShowing() && (juce::Component::getCurrentlyFocusedComponent() == nullptr
                            || juce::Component::getCurrentlyFocusedComponent() == &valueEntry.editor()))
            grabKeyboardFocus();
        syncUiFromParameters();
    };

    // Has to run after the controls are added: it goes through the children present now, and a
    // control added later would keep JUCE's default focus behaviour.
    keepKeyboardFocusOnTheWindow();
    setUpControlTexts();
    // The setting was just read from storage, so it is not written back.
    setTooltipsShown (state::WindowSettings::readTooltips(), false);
    syncUiFromParameters();
    // The rate also sets how fast the meters fall: refreshDisplays lowers the peak holds by a
    // fixed step per tick, so another rate would change their speed.
    startTimerHz (30);
}

// Undoes what points into this object before the members go: the listeners are members registered
// with the window, and the tooltip window is a child of it. Attachments need no step here, as
// their own destructors detach them.
ZavodEruzezadadAudioProcessorEditor::~ZavodEruzezadadAudioProcessorEditor()
{
    removeMouseListener (&focusKeeper);
    removeMouseListener (&valueClicks);
    tooltipWindow.reset();
    stopTimer();
    // lookAndFeel is a member of this editor, and JUCE requires that no component still uses a
    // look-and-feel when it is destroyed.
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
    // The second argument makes the listeners hear clicks on nested children too. FocusKeeper acts
    // on the press and ValueClicks on the release, so the window takes the focus first and a value
    // field opened by the same click keeps it.
    addMouseListener (&focusKeeper, true);
    addMouseListener (&valueClicks, true);
}

void ZavodEruzezadadAudioProcessorEditor::FocusKeeper::mouseDown (const juce::MouseEvent& e)
{
    // A click puts the keyboard's focus where it lands (Tab goes on from
    // there) but hides the mark: it is for those who steer by keys.
    const auto& order = editor.getKeyboardOrder();
    const bool inOrder = std::find (order.begin(), order.end(), e.eventComponent) != order.end();
    // A component outside the current order, such as a label or the window itself, clears the
    // tracked focus instead of leaving it on the control used before.
    editor.showFocusOn (inOrder ? e.eventComponent : nullptr, false);
    // Taking the focus back also ends an open value field: its focus-lost callback commits a
    // readable value or cancels. A press in a text field is left alone, so the caret can be
    // placed.
    if (dynamic_cast<juce::TextEditor*> (e.eventComponent) == nullptr && editor.isShowing())
        editor.grabKeyboardFocus();
}

// Opens the typed value field for a plain left click on a read-out. The Drive read-out lies on its
// knob, where a double-click resets the value, so a first click there just stores a due time;
// timerCallback opens the field once the double-click time has passed without a second click.
void ZavodEruzezadadAudioProcessorEditor::ValueClicks::mouseUp (const juce::MouseEvent& e)
{
    // A drag that ends over a read-out was turning a knob or moving a node, so it does not count
    // as a click on the value.
    if (editor.helpVisible || e.mouseWasDraggedSinceMouseDown() || e.mods.isPopupMenu())
        return;
    // Positions differ by component. On the window they are in zoomed pixels and toLayout divides
    // them; on a child JUCE has already undone the zoom transform, so adding the child's layout
    // position is enough to compare with the badge.
    auto* clicked = e.eventComponent;
    const auto id = clicked->getComponentID();
    if (id.startsWith ("value:"))
        editor.openValueEntry (id.fromFirstOccurrenceOf (":", false, false));
    else if (clicked == &editor.mixLabel)
        editor.openValueEntry (state::ids::mixPct);
    else if (clicked == &editor && ui::geometry::deharshCaption.toFloat().contains (editor.toLayout (e.position)))
        editor.openValueEntry (state::ids::deharshPct);
    else if (clicked == &editor.driveSlider && e.getNumberOfClicks() == 1
             && ui::geometry::driveValueBadge.toFloat().contains (e.position + editor.driveSlider.getPosition().toFloat()))
        editor.driveEntryDueMs = juce::Time::getMillisecondCounter() + (juce::uint32) juce::MouseEvent::getDoubleClickTimeout();
}

void ZavodEruzezadadAudioProcessorEditor::ValueClicks::mouseDoubleClick (const juce::MouseEvent&)
{
    // 0 means that nothing is pending. The first release of the double-click had set a due time,
    // which would otherwise open the field over the value just reset.
    editor.driveEntryDueMs = 0;
}

void ZavodEruzezadadAudioProcessorEditor::configureHeaderControls()
{
    prevPresetButton.setComponentID ("prevPreset");
    presetButton.setComponentID ("preset");
    nextPresetButton.setComponentID ("nextPreset");
    saveButton.setComponentID ("save");
    prevPresetButton.onClick = [this]
    {
        // A name still being typed is dropped first: beginInlinePresetSave filled it in from the
        // preset that is now being left.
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
    presetNameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (ui::palette::fieldFill));
    presetNameEditor.setColour (juce::TextEditor::textColourId, juce::Colour (ui::palette::fieldText));
    presetNameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (ui::palette::editingOutline));
    presetNameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (ui::palette::fieldFocus));
    presetNameEditor.setTextToShowWhenEmpty ("Enter preset name...", juce::Colour (ui::palette::fieldHint));
    presetNameEditor.onReturnKey = [this] { commitInlinePresetSave(); };
    presetNameEditor.onEscapeKey = [this] { cancelInlinePresetSave(); };
    presetOkButton.setComponentID ("presetOk");
    presetOkButton.onClick = [this] { commitInlinePresetSave(); };
    presetCancelButton.setComponentID ("presetCancel");
    presetCancelButton.onClick = [this] { cancelInlinePresetSave(); };
    // Hidden until beginInlinePresetSave, which swaps these three with the four preset buttons;
    // cancelInlinePresetSave swaps them back.
    for (juce::Component* c : { (juce::Component*) &presetNameEditor, (juce::Component*) &presetOkButton, (juce::Component*) &presetCancelButton })
        addChildComponent (c);
}

void ZavodEruzezadadAudioProcessorEditor::configureHelpControls()
{
    // The overlay's close request goes through the editor, so that helpVisible, the HELP button
    // and the tracked focus change together with the overlay.
    helpOverlay.onClose = [this] { setHelpOverlayVisible (! helpVisible); };
    helpOverlay.onOpenManual = [this] { openDocument (ui::HelpManualContent::ensureManualFileOnDisk()); };
    helpOverlay.addTo (*this);
}

// Sets up one knob with its name above and value text from a table row. The attachment is handed
// back through the reference and must not outlive the knob it is bound to.
void ZavodEruzezadadAudioProcessorEditor::setUpKnobColumn (const KnobMeta& meta, juce::Slider& knob, juce::Label& name,
                                                           juce::Label& value, std::unique_ptr<SliderAttachment>& attachment,
                                                           float nameHeight, float valueHeight, bool visible)
{
    configureKnob (knob, meta.paramId, meta.bipolar);
    attachment = std::make_unique<SliderAttachment> (processor.getParameterTree(), meta.paramId, knob);
    name.setText (meta.label, juce::dontSendNotification);
    styleLabel (name, nameHeight, ui::palette::engravedText, juce::Justification::centred);
    name.setComponentID (knobLabelId ("name", meta.paramId));
    styleLabel (value, valueHeight, ui::palette::knobValueText, juce::Justification::centred);
    // The "value:" ID is what makes the label clickable: without it ValueClicks::mouseUp would not
    // open the field for this knob.
    value.setComponentID (knobLabelId ("value", meta.paramId));
    for (juce::Component* c : { (juce::Component*) &knob, (juce::Component*) &name, (juce::Component*) &value })
    {
        addChildComponent (c);
        c->setVisible (visible);
    }
}

// Makes one button per name; the position in names is the value written to the parameter, so the
// names must follow the parameter's own order. buttons is a bare pointer to an array that needs at
// least names.size() elements, as nothing here checks it.
void ZavodEruzezadadAudioProcessorEditor::setUpChoiceButtons (juce::TextButton* buttons, const juce::StringArray& names,
                                                              const juce::String& idPrefix, const char* paramId, bool visible)
{
    for (int i = 0; i < names.size(); ++i)
    {
        auto& b = buttons[i];
        b.setButtonText (names[i]);
        b.setComponentID (idPrefix + juce::String (i));
        // paramId is captured as a pointer, not as a copy of the text, so callers must pass a
        // string that outlives the button, such as the ID constants.
        b.onClick = [this, i, paramId] { chooseChoice (paramId, i); };
        addChildComponent (b);
        b.setVisible (visible);
    }
}

void ZavodEruzezadadAudioProcessorEditor::configureKnob (juce::Slider& slider, const char* paramId, bool bipolar)
{
    // The component ID doubles as the parameter ID: keyboard steps, value entry and tooltips find
    // the parameter through it, and openValueEntry finds the knob through it.
    slider.setComponentID (paramId);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.getProperties().set ("isBipolar", bipolar);
    // getDefaultValue() is normalised to 0 to 1, while the slider works in the parameter's own
    // units, hence the conversion.
    if (auto* parameter = processor.getParameterTree().getParameter (paramId))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
}

void ZavodEruzezadadAudioProcessorEditor::chooseChoice (const char* paramId, int index)
{
    if (auto* parameter = processor.getParameterTree().getParameter (paramId))
        writeAsOneGesture (*parameter, index);
    // Choice buttons have no attachment: the new selection appears when the snapshot is read back,
    // which also releases the button selected before.
    syncUiFromParameters();
}

//==============================================================================
void ZavodEruzezadadAudioProcessorEditor::setDimmed (juce::Component& component, bool active)
{
    // Changes the opacity alone; the component stays enabled and still takes clicks and keys.
    component.setAlpha (active ? 1.0f : dimmedAlpha);
}

// Copies the state of the processor into the controls, in one direction. It runs after edits made
// here and on each timer tick, so changes by the host show up within a tick. Toggle states and
// texts are set without notification; otherwise a refresh could come back as an edit.
void ZavodEruzezadadAudioProcessorEditor::syncUiFromParameters()
{
    // One snapshot serves the whole pass, so buttons, read-outs and dimming agree with each other
    // even if a parameter moves meanwhile.
    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    const auto meta = processor.currentMeta();
    const int slot = processor.getActiveSlot();

    presetButton.setButtonText ((meta.isUserPreset ? "[USER] " : "") + meta.presetTitle + "  v");
    undoButton.setEnabled (processor.canUndo());
    redoButton.setEnabled (processor.canRedo());
    abButton.setToggleState (slot == 1, juce::dontSendNotification);
    // The text names the direction of the copy: the active slot is the source, so with slot 1 (B)
    // active it reads "B>A".
    copyAbButton.setButtonText (slot == 1 ? "B>A" : "A>B");
    engineButton.setButtonText (processor.getSoundModel() == state::SoundModel::wideRange ? "ENGINE: WIDE RANGE"
                                                                                         : "ENGINE: LEGACY");

    for (int i = 0; i < (int) voiceButtons.size(); ++i)
        voiceButtons[(size_t) i].setToggleState (s.circuitVoice == i, juce::dontSendNotification);
    for (int i = 0; i < (int) oversamplingButtons.size(); ++i)
        oversamplingButtons[(size_t) i].setToggleState (s.oversamplingIndex == i, juce::dontSendNotification);
    // A render setting equal to the live one changes nothing, so it is dimmed
    // (still a valid choice: it stays that setting if the live one moves).
    for (int i = 0; i < (int) renderQualityButtons.size(); ++i)
    {
        renderQualityButtons[(size_t) i].setToggleState (s.renderQualityIndex == i, juce::dontSendNotification);
        // Indices 1 to 4 mean the same factor in both rows. With live oversampling at 4x (index
        // 2), the render button 4x is dimmed and the others stay bright. i == 0 is "SAME", which
        // must be exempt or it would dim whenever live oversampling is off (index 0).
        setDimmed (renderQualityButtons[(size_t) i], i == 0 || i != s.oversamplingIndex);
    }

    // Each knob's label and dimming from its own row: the value read by the
    // row's parameter ID, never by the row's place in the table.
    const auto showRows = [this, &s] (const auto& rows, auto& knobs, auto& valueLabels)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const auto* definition = state::ParameterRegistry::findDefinition (row.paramId);
            // The definition is used without a null check, so a parameter ID put into the knob
            // tables must exist in the registry.
            valueLabels[i].setText (row.format (definition->field.get (s)), juce::dontSendNotification);
            // Inactive controls stay usable, only dimmed; name labels never dim.
            if (row.active != nullptr)
            {
                setDimmed (knobs[i], row.active (s));
                setDimmed (valueLabels[i], row.active (s));
            }
        }
    };
    showRows (kMainKnobMeta, mainKnobs, mainValueLabels);
    showRows (kAdvKnobMeta, advKnobs, advValueLabels);
    updateControlTexts (s);

    // lround rounds halves away from zero, so 33.5 shows as 34%.
    mixLabel.setText ("MIX " + juce::String ((juce::int64) std::lround (s.mixPct)) + "%", juce::dontSendNotification);

    // The true-peak switch depends on the safety clip, the trim matching on auto-trim, and the two
    // phase buttons on oversampling being on (index above 0). They can still be set in advance
    // while dimmed.
    setDimmed (truePeakButton, s.safetyClipOn);
    trimMatchButton.setButtonText (s.autoTrimMatch == 1 ? "AUTO-TRIM: LOUDNESS" : "AUTO-TRIM: RMS");
    setDimmed (trimMatchButton, s.autoTrim);
    setDimmed (minPhaseButton, s.oversamplingIndex > 0);
    setDimmed (linPhaseButton, s.oversamplingIndex > 0);

    multibandButton.setButtonText (s.multibandEnabled ? "MULTIBAND ON" : "MULTIBAND OFF");
    for (int i = 0; i < (int) stereoButtons.size(); ++i)
        stereoButtons[(size_t) i].setToggleState (s.stereoMode == i, juce::dontSendNotification);
    minPhaseButton.setToggleState (s.phaseMode == 0, juce::dontSendNotification);
    linPhaseButton.setToggleState (s.phaseMode == 1, juce::dontSendNotification);
}

// Sets the titles, value formats and tooltips that do not change while the window is open;
// updateControlTexts handles those that contain a current value. It runs once, after the knobs
// have their component IDs and attachments.
void ZavodEruzezadadAudioProcessorEditor::setUpControlTexts()
{
    // What assistive tools read: every knob by its parameter's name, its value
    // in the window's own format, its range from the attachment.
    const auto knobsWithLabels = [this] (auto& knobs, auto& names, auto& values, const auto& rows)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto* definition = state::ParameterRegistry::findDefinition (rows[i].paramId);
            knobs[i].setTitle (definition->name);
            // Must come after the attachment is made: a JUCE slider attachment installs its own
            // text function when constructed and would replace this one. The lambda keeps the
            // definition pointer, which has to stay valid as long as the knob.
            knobs[i].textFromValueFunction = [definition] (double v) { return ui::fmtParameter (*definition, v); };
            names[i].setAccessible (false); // the knob says its name
            values[i].setTitle (juce::String (definition->name) + " value");
        }
    };
    knobsWithLabels (mainKnobs, mainNameLabels, mainValueLabels, kMainKnobMeta);
    knobsWithLabels (advKnobs, advNameLabels, advValueLabels, kAdvKnobMeta);
    for (auto* knob : { &driveSlider, &deharshSlider, &mixSlider })
    {
        // Works through the component ID, so configureKnob must already have run for these three
        // knobs.
        const auto* definition = state::ParameterRegistry::findDefinition (knob->getComponentID());
        knob->setTitle (definition->name);
        knob->textFromValueFunction = [definition] (double v) { return ui::fmtParameter (*definition, v); };
    }

    // The controls that are no parameter say what they do; their own text is their title.
    const juce::String command = ui::HelpManualContent::commandKeyName();
    // The shortcuts named here are those tested in keyPressed; both places must change together.
    const std::pair<juce::Button*, juce::String> actions[] {
        { &undoButton, "Undo the last edit (" + command + "+Z)" },
        { &redoButton, "Redo the edit just undone (" + command + "+Shift+Z)" },
        { &prevPresetButton, "Previous preset" },
        { &nextPresetButton, "Next preset" },
        { &presetButton, "The preset list: factory and user presets, save, delete, the preset folder" },
        { &saveButton, "Save these settings as a user preset" },
        { &abButton, "Switch between two complete settings, A and B" },
        { &copyAbButton, "Copy this slot's settings to the other slot" },
        { &helpButton, "The help: every control explained, with a search" },
        { &advancedButton, "The ADVANCED page: tone, multiband, stereo, gain, ceiling and phase" },
        { &engineButton, "ENGINE: WIDE RANGE, or LEGACY for sessions made with the original response" },
        { &presetOkButton, "Save the preset under this name" },
        { &presetCancelButton, "Cancel saving" },
    };
    for (const auto& [button, text] : actions)
        button->setTooltip (text);
    prevPresetButton.setTitle ("Previous preset");
    nextPresetButton.setTitle ("Next preset");
    presetCancelButton.setTitle ("Cancel saving");
    presetNameEditor.setTitle ("Preset name");
    presetNameEditor.setTooltip ("The new preset's name: Return saves it, Escape cancels");
}

void ZavodEruzezadadAudioProcessorEditor::updateControlTexts (const state::ParameterSnapshot& s)
{
    // This is called on each timer tick, so the tooltips are rebuilt just when the settings differ
    // from those described last. textsShownFor is empty at first, which lets the first call
    // through.
    if (textsShownFor && state::ParameterRegistry::sameSettings (*textsShownFor, s, true, 0.0))
        return;
    textsShownFor = s;

    // Builds the tooltip of one parameter from its definition and its value in the snapshot. The
    // definition is not checked for null, so the ID must be registered.
    const auto describe = [&s] (const char* paramId)
    {
        const auto* definition = state::ParameterRegistry::findDefinition (paramId);
        return ui::ControlText::forParameter (*definition, definition->field.get (s));
    };
    const auto knobTexts = [&] (const auto& rows, auto& knobs, auto& names, auto& values)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto text = describe (rows[i].paramId);
            for (juce::SettableTooltipClient* c : { (juce::SettableTooltipClient*) &knobs[i], (juce::SettableTooltipClient*) &names[i],
                                                    (juce::SettableTooltipClient*) &values[i] })
                c->setTooltip (text);
        }
    };
    knobTexts (kMainKnobMeta, mainKnobs, mainNameLabels, mainValueLabels);
    knobTexts (kAdvKnobMeta, advKnobs, advNameLabels, advValueLabels);
    driveSlider.setTooltip (describe (state::ids::driveDb));
    deharshSlider.setTooltip (describe (state::ids::deharshPct));
    mixSlider.setTooltip (describe (state::ids::mixPct));
    mixLabel.setTooltip (mixSlider.getTooltip());

    // The first line differs per voice while the rest describes the shared parameter, so the
    // buttons of this group do not show the same text.
    for (int i = 0; i < (int) voiceButtons.size(); ++i)
        voiceButtons[(size_t) i].setTooltip (ui::ControlText::voiceLine (i) + "\n" + describe (state::ids::circuitVoice));
    for (auto& b : oversamplingButtons)
        b.setTooltip (ui::ControlText::oversamplingLine() + "\n" + describe (state::ids::oversamplingIndex));
    for (auto& b : renderQualityButtons)
        b.setTooltip (ui::ControlText::renderQualityLine() + "\n" + describe (state::ids::renderQualityIndex));
    for (auto& b : stereoButtons)
        b.setTooltip (describe (state::ids::stereoMode));
    minPhaseButton.setTooltip (describe (state::ids::phaseMode));
    linPhaseButton.setTooltip (describe (state::ids::phaseMode));
    trimMatchButton.setTooltip (describe (state::ids::autoTrimMatch));
    // The String returned by getComponentID() lives until the end of this statement, so the raw
    // pointer stays valid while describe uses it.
    for (auto* b : { &deltaButton, &autoTrimButton, &bypassButton, &safetyClipButton, &truePeakButton, &multibandButton })
        b->setTooltip (describe (b->getComponentID().toRawUTF8()));
}

// Swaps the two pages, which exist side by side at all times: this changes their visibility and
// not their layout or attachments. The voices, the display and the bottom bar belong to both pages
// and are left alone.
void ZavodEruzezadadAudioProcessorEditor::setAdvancedPageVisible (bool show)
{
    // The field may lie over a read-out of the page being left. It closes without writing, so
    // half-typed text changes nothing.
    valueEntry.cancel();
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
                                (juce::Component*) &linPhaseButton, (juce::Component*) &engineButton,
                                (juce::Component*) &trimMatchButton })
        c->setVisible (show);
    for (auto& b : stereoButtons)
        b.setVisible (show);

    syncUiFromParameters();
    // The whole window is repainted, because the painter receives advancedVisible and draws the
    // page background by it.
    repaint();
}

//==============================================================================
bool ZavodEruzezadadAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The tests run in order of priority and the first match consumes the key. KeyPress equality
    // includes the modifiers, so the command key with Shift and Z does not match here and reaches
    // the redo test.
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
    // Covers a field that is open while the window itself has the focus; inside the field Escape
    // goes to the field's own handler.
    if (valueEntry.isOpen() && key.isKeyCode (juce::KeyPress::escapeKey))
    {
        valueEntry.cancel();
        return true;
    }
    // Shift+Tab goes backwards. With the command or Alt key held, Tab is not taken as a focus
    // move, as hosts and desktops use such combinations.
    if (key.isKeyCode (juce::KeyPress::tabKey) && ! key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown())
    {
        moveKeyboardFocus (! key.getModifiers().isShiftDown());
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::escapeKey) && helpVisible)
    {
        helpOverlay.escape();
        return true;
    }
    // A key nobody here uses returns false, so JUCE can pass it on to the host, for instance Space
    // for the transport when no control is focused.
    return keyForFocusedControl (key);
}

const std::vector<juce::Component*>& ZavodEruzezadadAudioProcessorEditor::getKeyboardOrder() noexcept
{
    // Both lists are built on the first call and then kept. They hold bare pointers to controls
    // owned by the editor and the overlay, and callers get a reference, so the lists must not be
    // rebuilt while someone walks them.
    if (pageOrder.empty())
    {
        // Reading order: the header, the voices, the page (both pages are
        // listed; the hidden one is passed over), the bottom bar.
        pageOrder = { &undoButton,     &redoButton,     &prevPresetButton, &presetButton, &nextPresetButton,
                      &saveButton,     &presetNameEditor, &presetOkButton, &presetCancelButton, &abButton,
                      &copyAbButton,   &deltaButton,    &autoTrimButton,   &bypassButton, &helpButton };
        for (auto& b : voiceButtons)
            pageOrder.push_back (&b);
        for (size_t i = 0; i < mainKnobs.size(); ++i)
        {
            if (i == 4)
                pageOrder.push_back (&driveSlider); // between the plates
            pageOrder.push_back (&mainKnobs[i]);
        }
        // The advanced page's sections left to right, top row first.
        pageOrder.push_back (&engineButton);
        for (size_t i = 0; i < 4; ++i)
            pageOrder.push_back (&advKnobs[i]); // tone
        pageOrder.push_back (&multibandButton);
        // Rows 4 and 5 are the crossovers, 6 to 8 the drives of the three bands.
        for (size_t i = 4; i < 9; ++i)
            pageOrder.push_back (&advKnobs[i]); // crossovers and band drives
        for (auto& b : stereoButtons)
            pageOrder.push_back (&b);
        for (size_t i : { size_t { 9 }, size_t { 10 } })
            pageOrder.push_back (&advKnobs[i]); // side drive, width
        pageOrder.push_back (&trimMatchButton);
        for (size_t i : { size_t { 11 }, size_t { 12 }, size_t { 13 } })
            pageOrder.push_back (&advKnobs[i]); // input, output, ceiling
        pageOrder.push_back (&minPhaseButton);
        pageOrder.push_back (&linPhaseButton);
        for (auto& b : oversamplingButtons)
            pageOrder.push_back (&b);
        for (auto& b : renderQualityButtons)
            pageOrder.push_back (&b);
        for (juce::Component* c : { (juce::Component*) &advancedButton, (juce::Component*) &deharshSlider,
                                    (juce::Component*) &safetyClipButton, (juce::Component*) &truePeakButton,
                                    (juce::Component*) &mixSlider })
            pageOrder.push_back (c);
        helpOrder = helpOverlay.keyboardOrder();
    }
    // With the help open the page's controls are out of reach of Tab, since the order then holds
    // just the help's own controls.
    return helpVisible ? helpOrder : pageOrder;
}

void ZavodEruzezadadAudioProcessorEditor::moveKeyboardFocus (bool forward)
{
    // Set anew on each move, because opening or closing the help exchanges the list.
    focusOrder.setControls (getKeyboardOrder());
    auto* before = focusOrder.current();
    auto* next = focusOrder.move (forward);
    // move() has already replaced the current control, so showFocusOn can no longer find the old
    // one and its mark has to be erased here. The margin of 6 covers the mark: an outline 2.5
    // outside the bounds plus half of its 5 px stroke reaches 5.
    if (before != nullptr)
        repaintLayoutArea (before->getBounds().expanded (6));
    showFocusOn (next, true);
}

// Makes control the tracked focus, or clears it for null, and records whether the mark is drawn.
// Mouse clicks pass false, so Tab continues from the clicked control although no mark is seen.
void ZavodEruzezadadAudioProcessorEditor::showFocusOn (juce::Component* control, bool markShown)
{
    // Done before focusOrder changes, while the old control can still be asked for its area.
    if (auto* before = focusOrder.current(); before != nullptr && focusMarkShown)
        repaintLayoutArea (before->getBounds().expanded (6));
    focusOrder.setControls (getKeyboardOrder());
    focusOrder.focus (control);
    focusMarkShown = markShown;
    if (control == nullptr || ! markShown)
        return;
    repaintLayoutArea (control->getBounds().expanded (6));
    // A text field types, so it takes the real focus; everything else leaves it with the window.
    if (auto* field = dynamic_cast<juce::TextEditor*> (control))
    {
        if (field->isShowing())
            field->grabKeyboardFocus();
    }
    else if (isShowing() && ! hasKeyboardFocus (false))
        grabKeyboardFocus();
}

// Turns a key into an action on the tracked control and returns whether it was used. Knobs take
// Return, number characters and the step keys; buttons take Space and Return.
bool ZavodEruzezadadAudioProcessorEditor::keyForFocusedControl (const juce::KeyPress& key)
{
    auto* focused = focusOrder.current();
    if (focused == nullptr)
        return false;
    // Compared as whole key presses, so Space or Return with a modifier held does not press a
    // button.
    const bool press = key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::returnKey);
    if (auto* knob = dynamic_cast<juce::Slider*> (focused))
    {
        if (key == juce::KeyPress (juce::KeyPress::returnKey))
        {
            openValueEntry (knob->getComponentID());
            return true;
        }
        // Typing a number on a focused knob starts its field with that character.
        if (const auto typed = key.getTextCharacter(); typed != 0 && juce::String ("0123456789+-.").containsChar (typed)
                                                       && ! key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown())
        {
            // The field opens with its old text selected, so the inserted character replaces it:
            // typing 5 on a knob at 40 leaves "5", not "405".
            openValueEntry (knob->getComponentID());
            if (valueEntry.isOpen())
                valueEntry.editor().insertTextAtCaret (juce::String::charToString (typed));
            return true;
        }
        // Keys that are no step are handed back unused instead of being swallowed by the knob.
        if (ui::KnobKeys::actionFor (key) == ui::KnobKeys::Action::none)
            return false;
        stepKnob (*knob, key);
        // A key shows the mark again after a mouse click had hidden it.
        focusMarkShown = true;
        return true;
    }
    if (auto* button = dynamic_cast<juce::Button*> (focused); button != nullptr && press)
    {
        focusMarkShown = true;
        // triggerClick() is asynchronous: the button's onClick runs later from the message loop,
        // not inside this key handler.
        button->triggerClick(); // the preset button opens its menu
        return true;
    }
    return false;
}

void ZavodEruzezadadAudioProcessorEditor::stepKnob (juce::Slider& knob, const juce::KeyPress& key)
{
    const auto* definition = state::ParameterRegistry::findDefinition (knob.getComponentID());
    auto* parameter = processor.getParameterTree().getParameter (knob.getComponentID());
    if (definition == nullptr || parameter == nullptr)
        return;
    // The step is computed in the parameter's own units: the normalised value is converted here,
    // and writeAsOneGesture converts the result back. The knob then follows through its
    // attachment.
    const double now = parameter->convertFrom0to1 (parameter->getValue());
    const double next = ui::KnobKeys::target (*definition, now, ui::KnobKeys::actionFor (key));
    writeAsOneGesture (*parameter, next); // each key press one undo step
    syncUiFromParameters();
}

// Returns where the field for a parameter opens, in layout units. An empty rectangle means that
// the parameter has no typed entry, and openValueEntry relies on this to refuse it.
juce::Rectangle<int> ZavodEruzezadadAudioProcessorEditor::valueEntryArea (const juce::String& paramId) const
{
    // Widened by 8 on the left and right, so the field is 16 wider than the badge.
    if (paramId == state::ids::driveDb)
        return ui::geometry::driveValueBadge.expanded (8, 0);
    if (paramId == state::ids::deharshPct)
        return ui::geometry::deharshCaption;
    if (paramId == state::ids::mixPct)
        return ui::geometry::mixLabel;
    for (size_t i = 0; i < kMainKnobMeta.size(); ++i)
        if (paramId == kMainKnobMeta[i].paramId)
            return ui::geometry::mainKnobColumn ((int) i).value;
    for (size_t i = 0; i < kAdvKnobMeta.size(); ++i)
        if (paramId == kAdvKnobMeta[i].paramId)
            return ui::geometry::advancedKnobColumn ((int) i).value;
    return {};
}

void ZavodEruzezadadAudioProcessorEditor::openValueEntry (const juce::String& paramId)
{
    const auto area = valueEntryArea (paramId);
    if (area.isEmpty() || helpVisible)
        return;
    // Cleared before the check below, so a due Drive entry that is refused because its knob is
    // hidden is not tried again on each timer tick.
    driveEntryDueMs = 0;
    // Table knobs keep their areas while their page is hidden, so the area alone does not tell
    // whether the knob can be seen. This also stops a Drive entry that comes due after a switch to
    // the advanced page.
    if (auto* knob = dynamic_cast<juce::Slider*> (findChildWithID (paramId)); knob != nullptr && ! knob->isVisible())
        return; // a knob of the page not shown
    valueEntry.open (paramId, area);
}

void ZavodEruzezadadAudioProcessorEditor::performUndo()
{
    // The name field was filled in for the preset shown before the step, so an unfinished save is
    // dropped. With no save in progress this changes nothing visible.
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
    // The menu returns at once and reports later. The window may be closed by then, so the
    // callback holds a SafePointer that turns null. The list of user presets travels with it,
    // because the result is decoded against the list the menu was built from, not the folder's
    // state at the time of the choice.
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
    return ui::PresetMenuModel::build ({ meta.presetIndex, meta.presetTitle, meta.isUserPreset, meta.presetFile });
}

void ZavodEruzezadadAudioProcessorEditor::handlePresetMenuResult (int result, const std::vector<state::UserPresetInfo>& userPresets)
{
    using Action = ui::PresetMenuModel::Action;
    // userPresets must be the list returned by buildPresetMenu for this same menu; another list
    // could make the number stand for a different file.
    const auto choice = ui::PresetMenuModel::decode (result, userPresets);
    const auto meta = processor.currentMeta();
    switch (choice.action)
    {
        case Action::saveAsNew:
            beginInlinePresetSave();
            break;
        case Action::overwrite:
            // Saving under the present title is what makes this an overwrite; no name is asked
            // for.
            processor.saveUserPreset (meta.presetTitle);
            syncUiFromParameters();
            break;
        case Action::deleteUserPreset:
            // No other preset is loaded in place of the deleted one. The settings are marked as
            // unsaved just when the deletion reports success, so a failed one leaves the header as
            // it was.
            if (state::FactoryPresets::deleteUserPreset (meta.presetFile))
            {
                processor.markSettingsUnsaved();
                syncUiFromParameters();
            }
            break;
        case Action::revealFolder:
            revealFolder (state::FactoryPresets::userPresetsDirectory());
            break;
        case Action::openGuide:
            toggleHelpOverlay (true);
            break;
        case Action::loadUserPreset:
            processor.loadUserPreset (choice.file);
            syncUiFromParameters();
            break;
        case Action::loadFactoryPreset:
            processor.setCurrentProgram (choice.index);
            syncUiFromParameters();
            break;
        case Action::none:
            break;
    }
}

// Replaces the four preset buttons in the header with a name field and its two buttons. Nothing is
// saved until commitInlinePresetSave; savingPreset tells the painter to draw the header for this
// state.
void ZavodEruzezadadAudioProcessorEditor::beginInlinePresetSave()
{
    savingPreset = true;
    for (auto* b : { &prevPresetButton, &presetButton, &nextPresetButton, &saveButton })
        b->setVisible (false);

    const auto meta = processor.currentMeta();
    // A user preset offers its own name, so Return alone overwrites it. A factory title gets a
    // suffix: "Warm" becomes "Warm User", which keeps the two apart.
    presetNameEditor.setText (meta.isUserPreset ? meta.presetTitle : meta.presetTitle + " User", juce::dontSendNotification);
    for (juce::Component* c : { (juce::Component*) &presetNameEditor, (juce::Component*) &presetOkButton, (juce::Component*) &presetCancelButton })
        c->setVisible (true);
    // JUCE expects a component to be on the screen before it takes the keyboard focus, so a window
    // that is not shown skips this.
    if (presetNameEditor.isShowing())
        presetNameEditor.grabKeyboardFocus();
    presetNameEditor.selectAll();
    repaint();
}

void ZavodEruzezadadAudioProcessorEditor::commitInlinePresetSave()
{
    const auto name = presetNameEditor.getText().trim();
    // A name of nothing but spaces is empty after trimming: it saves nothing, yet the field still
    // closes.
    if (name.isNotEmpty())
        processor.saveUserPreset (name);
    // Cancelling is also the ordinary way to close the field; the preset has been handed to the
    // processor by now.
    cancelInlinePresetSave();
    syncUiFromParameters();
}

// Puts the preset buttons back and hides the name field. It may be called at any time, as undo,
// redo and preset steps do; the flag is kept aside so that the window is repainted just when a
// save was in progress.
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
    // false switches the overlay on or off. true opens the manual and leaves the overlay open,
    // whether or not it was open before.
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
    helpOverlay.setSearchText (text);
}

void ZavodEruzezadadAudioProcessorEditor::applyHelpSearch()
{
    helpOverlay.applySearch();
}

void ZavodEruzezadadAudioProcessorEditor::setHelpOverlayVisible (bool visible)
{
    // Closes the field without writing, since it would otherwise stay open beneath the overlay.
    valueEntry.cancel();
    // Copied because showFocusOn overwrites focusMarkShown below.
    const bool markShown = focusMarkShown;
    // Set before showFocusOn, which chooses the list of controls by it. When the help closes, the
    // HELP button can be found just in the page's list.
    helpVisible = visible;
    // The focus moves into the help and back to HELP when it closes, so Tab goes on from there.
    showFocusOn (visible ? nullptr : &helpButton, markShown && ! visible);
    helpButton.setToggleState (visible, juce::dontSendNotification);
    helpOverlay.show (visible);
    repaint();
}

//==============================================================================
// Refresh

void ZavodEruzezadadAudioProcessorEditor::refreshDisplays()
{
    telemetry = processor.getEngine().readTelemetry();

    const std::array<float, 3> peaks { telemetry.inputPeakDb, telemetry.addedPeakDb, telemetry.outputPeakDb };
    // A higher peak is taken at once, a lower one lets the mark fall by 1.5 dB per call: a hold at
    // -6 dB with a new peak of -20 becomes -7.5. At 30 calls a second that is 45 dB per second.
    for (size_t i = 0; i < peaks.size(); ++i)
        peakHolds[i] = std::max (peaks[i], peakHolds[i] - 1.5f);

    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    // Converts decibels to a linear factor, where -6 dB gives about 0.5. At -95 dB or less the
    // input counts as silence and gives exactly 0.
    const float inputPeak = telemetry.inputPeakDb > -95.0f ? std::pow (10.0f, 0.05f * telemetry.inputPeakDb) : 0.0f;
    const float inputGain = s.inputGainDb > -100.0 ? std::pow (10.0f, 0.05f * (float) s.inputGainDb) : 0.0f;
    const float level = inputPeak * inputGain;
    // Rises at once and falls by at most 16 % per call: from 1.0 with a level of 0.2 it goes to
    // 0.84, then 0.7056, and stops at 0.2. The display would otherwise jump back with each short
    // peak.
    transferInputLevel = transferInputLevel > level ? std::max (0.84f * transferInputLevel, level) : level;

    updateAnalyzer();
    syncUiFromParameters();
    repaintLayoutArea (ui::geometry::display);
}

//==============================================================================
// Zoom

void ZavodEruzezadadAudioProcessorEditor::timerCallback()
{
    refreshDisplays();

    // The due time was stored by a click on the Drive read-out. The field opens on the first tick
    // after it, so up to a thirtieth of a second later than the double-click time.
    if (driveEntryDueMs != 0 && juce::Time::getMillisecondCounter() >= driveEntryDueMs)
        openValueEntry (state::ids::driveDb);

    // A size dragged with the corner or by the host is remembered once the drag is over.
    zoomController.saveIfSettled (juce::Desktop::getInstance().getMainMouseSource().isDragging());
}

void ZavodEruzezadadAudioProcessorEditor::setZoom (double newZoom, bool remember)
{
    // remember decides whether the choice is kept as the user's setting; applyZoom then resizes
    // the window either way.
    zoomController.choose (newZoom, remember);
    applyZoom();
}

void ZavodEruzezadadAudioProcessorEditor::setScaleFactor (float newScale)
{
    // Recorded before applyZoom, because the same controller works out which zoom still fits the
    // screen.
    zoomController.setHostScale (newScale);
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
    return zoomController.fitted (wanted, work.getWidth(), work.getHeight());
}

// Brings the window to the zoom the user wants, or to the largest one fittedToScreen allows. The
// wish in userZoom() is not changed by a small screen, so a larger screen can show it in full
// later.
void ZavodEruzezadadAudioProcessorEditor::applyZoom()
{
    // Set before setSize: resized() compares the new width with this zoom, and a match within half
    // a pixel tells it that the size was made here and not by the host.
    zoomController.show (fittedToScreen (zoomController.userZoom()));
    const int width = juce::roundToInt (editorWidth * getZoom()), height = juce::roundToInt (editorHeight * getZoom());
    if (width == getWidth() && height == getHeight())
        resized(); // the same size, a different zoom (or the first layout)
    else
        setSize (width, height);
}

juce::PopupMenu ZavodEruzezadadAudioProcessorEditor::buildZoomMenu() const
{
    auto menu = zoomController.buildMenu();
    menu.addSeparator();
    menu.addItem (showTooltipsItem, "Show tooltips", true, areTooltipsShown());
    return menu;
}

void ZavodEruzezadadAudioProcessorEditor::handleZoomMenuResult (int result)
{
    // The zoom entries are tried first, so the number of the tooltip entry must not be one that
    // decodeMenu accepts.
    if (const auto chosen = ui::ZoomController::decodeMenu (result))
        setZoom (*chosen, true);
    else if (result == showTooltipsItem)
        setTooltipsShown (! areTooltipsShown(), true);
}

void ZavodEruzezadadAudioProcessorEditor::setTooltipsShown (bool shown, bool remember)
{
    // The switch is the existence of the window: while it exists JUCE shows the tooltips, after
    // half a second of rest. Asking for the state already present changes nothing.
    if (shown && tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 500);
        tooltipWindow->setComponentID ("tooltip");
    }
    else if (! shown)
        tooltipWindow.reset();
    if (remember)
        state::WindowSettings::writeTooltips (shown);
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
    // The window can be closed while its menu is still open; the pointer is then null and the
    // choice is ignored.
    juce::Component::SafePointer<ZavodEruzezadadAudioProcessorEditor> self (this);
    buildZoomMenu().showMenuAsync (zoomMenuOptions(),
                                   [self] (int result)
                                   {
                                       if (self != nullptr)
                                           self->handleZoomMenuResult (result);
                                   });
}

// Turns a point on the window into layout units: at a zoom of 1.5 the pixel 300 lies at 200.
// Positions taken from a child component must not pass through here, as JUCE has already undone
// the child's transform.
juce::Point<float> ZavodEruzezadadAudioProcessorEditor::toLayout (juce::Point<float> editorPoint) const noexcept
{
    return editorPoint / (float) getZoom();
}

// The inverse of toLayout for areas. At a zoom of 1.25 a span from 10 to 31 becomes 12.5 to 38.75,
// is rounded outwards to 12 and 39, and grows to 11 and 40.
void ZavodEruzezadadAudioProcessorEditor::repaintLayoutArea (juce::Rectangle<int> area)
{
    // One pixel more on each side: a scaled edge falls between pixels.
    repaint (area.toFloat().transformedBy (juce::AffineTransform::scale ((float) getZoom())).getSmallestIntegerContainer().expanded (1));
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
    // The product is the difference in pixels between the actual width and the one the zoom calls
    // for. Sizes set by applyZoom are within half a pixel by rounding; more than that means the
    // size came from outside. With a layout 1000 wide, a zoom of 1.25 and a width of 1300, the
    // difference is 50 and the zoom becomes 1.3.
    if (const double sized = (double) getWidth() / editorWidth; std::abs (sized - getZoom()) * editorWidth > 0.5)
    {
        // Compared with the user's own zoom and not the shown one, so a drag that ends at the
        // wanted size leaves the stored setting alone.
        if (dragged && std::abs (sized - zoomController.userZoom()) * editorWidth > 0.5)
            zoomController.dragTo (sized);
        zoomController.show (sized);
        if (const double fitted = fittedToScreen (sized); fitted < sized && std::abs (fitted - sized) * editorWidth > 0.5)
        {
            // Set before setSize, which calls resized() again. That inner call finds width and
            // zoom in agreement, skips this block and lays out the children, so the recursion ends
            // after one step.
            zoomController.show (fitted);
            setSize (juce::roundToInt (editorWidth * fitted), juce::roundToInt (editorHeight * fitted));
            return; // laid out by the resize just made
        }
    }

    // Every child keeps its place in the layout, drawn at the zoom.
    namespace layout = ui::geometry;

    undoButton.setBounds (layout::undoButton);
    redoButton.setBounds (layout::redoButton);
    prevPresetButton.setBounds (layout::prevPresetButton);
    presetButton.setBounds (layout::presetButton);
    nextPresetButton.setBounds (layout::nextPresetButton);
    saveButton.setBounds (layout::saveButton);
    presetNameEditor.setBounds (layout::presetNameField);
    presetOkButton.setBounds (layout::presetOkButton);
    presetCancelButton.setBounds (layout::presetCancelButton);
    abButton.setBounds (layout::abButton);
    copyAbButton.setBounds (layout::copyAbButton);
    deltaButton.setBounds (layout::deltaButton);
    autoTrimButton.setBounds (layout::autoTrimButton);
    bypassButton.setBounds (layout::bypassButton);
    helpButton.setBounds (layout::helpButton);

    helpOverlay.layOut();

    for (int i = 0; i < (int) voiceButtons.size(); ++i)
        voiceButtons[(size_t) i].setBounds (layout::voiceButton (i));

    // Both pages are laid out whether shown or not, which is why setAdvancedPageVisible has no
    // need to call resized().
    layoutMainPage();
    layoutAdvancedPage();

    for (int i = 0; i < (int) oversamplingButtons.size(); ++i)
        oversamplingButtons[(size_t) i].setBounds (layout::oversamplingButton (i));
    for (int i = 0; i < (int) renderQualityButtons.size(); ++i)
        renderQualityButtons[(size_t) i].setBounds (layout::renderQualityButton (i));
    advancedButton.setBounds (layout::advancedButton);
    deharshSlider.setBounds (layout::deharshKnob);
    safetyClipButton.setBounds (layout::safetyClipButton);
    truePeakButton.setBounds (layout::truePeakButton);
    mixLabel.setBounds (layout::mixLabel);
    mixSlider.setBounds (layout::mixKnob);

    // JUCE's resize corner stays at the window's own corner, unscaled; the
    // tooltip places itself in the window's pixels and is drawn at the zoom.
    const auto scale = juce::AffineTransform::scale ((float) getZoom());
    // The transform scales position and size from the window's corner: a control at 40 with a
    // width of 80 is drawn at 60 with a width of 120 at a zoom of 1.5. That is why the bounds
    // above are given unscaled.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr && child != tooltipWindow.get())
            child->setTransform (scale);
    lookAndFeel.setTooltipScale ((float) getZoom());
}

void ZavodEruzezadadAudioProcessorEditor::layoutMainPage()
{
    driveSlider.setBounds (ui::geometry::driveKnob);
    for (size_t i = 0; i < mainKnobs.size(); ++i)
    {
        const auto column = ui::geometry::mainKnobColumn ((int) i);
        mainNameLabels[i].setBounds (column.name);
        mainKnobs[i].setBounds (column.knob);
        mainValueLabels[i].setBounds (column.value);
    }
}

void ZavodEruzezadadAudioProcessorEditor::layoutAdvancedPage()
{
    for (size_t i = 0; i < advKnobs.size(); ++i)
    {
        const auto column = ui::geometry::advancedKnobColumn ((int) i);
        advNameLabels[i].setBounds (column.name);
        advKnobs[i].setBounds (column.knob);
        advValueLabels[i].setBounds (column.value);
    }
    engineButton.setBounds (ui::geometry::engineButton);
    trimMatchButton.setBounds (ui::geometry::trimMatchButton);
    multibandButton.setBounds (ui::geometry::multibandButton);
    for (int i = 0; i < (int) stereoButtons.size(); ++i)
        stereoButtons[(size_t) i].setBounds (ui::geometry::stereoButton (i));
    minPhaseButton.setBounds (ui::geometry::minPhaseButton);
    linPhaseButton.setBounds (ui::geometry::linPhaseButton);
}

//==============================================================================
// Painting

void ZavodEruzezadadAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Drawn in layout coordinates at the zoom: vector-sharp at every size.
    g.addTransform (juce::AffineTransform::scale ((float) getZoom()));
    // The flags are handed over fresh on each paint, so a change of page or save state needs no
    // more than a repaint.
    const ui::EditorView view { logoImage, savingPreset, advancedVisible };
    ui::EditorPainter::paintHeader (g, view);
    drawSpectrumAndTransferArea (g, ui::geometry::display);
    ui::EditorPainter::paintBody (g, view);
}

// Draws the mark of the keyboard focus after the children, so that neighbouring controls cannot
// cover it.
void ZavodEruzezadadAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    auto* focused = focusOrder.current();
    if (! focusMarkShown || focused == nullptr || dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return; // a text field shows its own focus
    g.addTransform (juce::AffineTransform::scale ((float) getZoom()));
    // getBounds() leaves out a component's transform, so this is in layout units and fits the
    // scaled graphics context.
    const auto bounds = focused->getBounds().toFloat();
    juce::Path mark;
    // A knob gets a circle as wide as the slider is high, since the slider may be wider than the
    // dial: bounds of 80 by 60 give a circle of 60, or 64 with the margin.
    if (dynamic_cast<juce::Slider*> (focused) != nullptr)
        mark.addEllipse (bounds.withSizeKeepingCentre (bounds.getHeight(), bounds.getHeight()).expanded (2.0f));
    else
        mark.addRoundedRectangle (bounds.expanded (2.5f), 6.0f);
    // The wide glow goes first and the narrow line over its middle; the other way round the glow
    // would cover the line.
    g.setColour (juce::Colour (ui::palette::focusGlow));
    g.strokePath (mark, juce::PathStrokeType (5.0f));
    g.setColour (juce::Colour (ui::palette::focusMark));
    g.strokePath (mark, juce::PathStrokeType (2.0f));
}

//==============================================================================
// The display: analyzer, tone curves and nodes

void ZavodEruzezadadAudioProcessorEditor::updateAnalyzer()
{
    // When no frames are handed over, the analyzer keeps the spectrum it drew last.
    if (processor.getEngine().copyScopeFrames (scopeFrames))
        analyzer.update (scopeFrames, processor.getSampleRate());
}

float ZavodEruzezadadAudioProcessorEditor::analyzerOutputDbAt (double frequencyHz) const noexcept
{
    return analyzer.dbAt (ui::SpectrumAnalyzer::output, frequencyHz);
}

float ZavodEruzezadadAudioProcessorEditor::analyzerAddedDbAt (double frequencyHz) const noexcept
{
    return analyzer.dbAt (ui::SpectrumAnalyzer::added, frequencyHz);
}

float ZavodEruzezadadAudioProcessorEditor::analyzerInputDbAt (double frequencyHz) const noexcept
{
    return analyzer.dbAt (ui::SpectrumAnalyzer::input, frequencyHz);
}

double ZavodEruzezadadAudioProcessorEditor::filterCurveSampleRate() const noexcept
{
    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    return ui::display::filterCurveSampleRate (processor.getSampleRate(), s.oversamplingIndex);
}

float ZavodEruzezadadAudioProcessorEditor::toneCurveY (double db) const noexcept
{
    return ui::display::toneCurveY (db, ui::geometry::spectrum.toFloat());
}

std::array<juce::Point<float>, ui::display::numNodes>
    ZavodEruzezadadAudioProcessorEditor::graphNodePositions (const state::ParameterSnapshot& s) const noexcept
{
    return ui::display::graphNodePositions (s, ui::geometry::spectrum.toFloat(),
                                            ui::display::filterCurveSampleRate (processor.getSampleRate(), s.oversamplingIndex));
}

void ZavodEruzezadadAudioProcessorEditor::drawSpectrumAndTransferArea (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Curves, nodes and read-outs of one paint share this snapshot, so a node sits on the curve
    // that belongs to it even while a parameter moves.
    const auto snapshot = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    const double filterRate = ui::display::filterCurveSampleRate (processor.getSampleRate(), snapshot.oversamplingIndex);
    // Any model other than the wide-range one is drawn as legacy.
    const auto model = processor.getSoundModel() == state::SoundModel::wideRange ? state::SoundModel::wideRange
                                                                                 : state::SoundModel::legacy;
    // Runs before the view is built, because the view passes transferCurves on to the painter. The
    // bias arrives as a percentage and is handed over as a fraction, so 25 becomes 0.25.
    updateTransferModel (snapshot.circuitVoice, ui::display::transferDrive (snapshot.driveDb, snapshot.sustainDriveDb),
                         snapshot.driveDb, model, snapshot.biasAsymmetry * 0.01, filterRate);
    const ui::DisplayView view { snapshot,    ui::geometry::spectrum, ui::geometry::transfer, ui::geometry::meters,         analyzer, transferCurves,
                                 graphNodePositions (snapshot), nodeInteraction.hovered(), nodeInteraction.dragged(), filterRate, model,
                                 transferInputLevel, peakHolds };
    ui::DisplayPainter::paint (g, area, view);
}

void ZavodEruzezadadAudioProcessorEditor::updateTransferModel (int voice, double drive, double driveDb, state::SoundModel model,
                                                              double bias, double sampleRate)
{
    transferCurves.update (voice, drive, driveDb, model, bias, sampleRate);
}

//==============================================================================
// Graph nodes under the mouse

int ZavodEruzezadadAudioProcessorEditor::graphNodeAt (juce::Point<float> position) const noexcept
{
    // Position is in layout units. The margin of 10 keeps a node at the very edge of the plot
    // within reach from outside; farther away no node is looked for and -1 is returned.
    if (! ui::geometry::spectrum.toFloat().expanded (10.0f).contains (position))
        return -1;
    const auto s = state::ParameterRegistry::readSnapshot (processor.getParameterTree());
    return ui::display::nearestGraphNode (graphNodePositions (s), position, ui::geometry::spectrum.toFloat());
}

juce::RangedAudioParameter* ZavodEruzezadadAudioProcessorEditor::graphNodeParameter (int node) const noexcept
{
    return nodeInteraction.parameterFor (node);
}

void ZavodEruzezadadAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    // hover() reports changes only, so moving within one node or across empty space causes no
    // repaint. With the help open the nodes count as not there.
    if (! nodeInteraction.hover (helpVisible ? -1 : graphNodeAt (toLayout (e.position))))
        return;
    setMouseCursor (GraphNodeInteraction::cursorFor (nodeInteraction.hovered()));
    repaintLayoutArea (ui::geometry::display);
}

void ZavodEruzezadadAudioProcessorEditor::mouseExit (const juce::MouseEvent&)
{
    if (! nodeInteraction.hover (-1))
        return;
    setMouseCursor (GraphNodeInteraction::cursorFor (-1));
    repaintLayoutArea (ui::geometry::display);
}

void ZavodEruzezadadAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    showFocusOn (nullptr, false); // a click on the window itself: no control keeps the keys
    if (e.mods.isPopupMenu() && ui::geometry::header.toFloat().contains (toLayout (e.position)))
    {
        // No node is taken, so a drag that follows this click moves nothing.
        nodeInteraction.press (-1);
        showZoomMenu(); // a right-click on the header's background or the logo
        return;
    }
    nodeInteraction.press (helpVisible ? -1 : graphNodeAt (toLayout (e.position)));
}

void ZavodEruzezadadAudioProcessorEditor::mouseDrag (const juce::MouseEvent& e)
{
    // A node picked up before the help opened stays where it is while the help covers it; mouseUp
    // still closes its gesture.
    if (! helpVisible)
        nodeInteraction.drag (toLayout (e.position), ui::geometry::spectrum.toFloat());
}

void ZavodEruzezadadAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
{
    // Also with the help open: a gesture once begun is always ended.
    nodeInteraction.release();
}

void ZavodEruzezadadAudioProcessorEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int node = helpVisible ? -1 : graphNodeAt (toLayout (e.position));
    // The same test covers a double-click beside the nodes and one with the help open, as both
    // give -1.
    if (nodeInteraction.parameterFor (node) == nullptr)
        return;
    nodeInteraction.resetToDefault (node);

    // The node jumped away from under the mouse: it is no longer hovered.
    nodeInteraction.hover (graphNodeAt (toLayout (e.position)));
    // Done whether or not the hovered node changed, because the reset itself moved the node and
    // its curve.
    setMouseCursor (GraphNodeInteraction::cursorFor (nodeInteraction.hovered()));
    repaintLayoutArea (ui::geometry::display);
}

} // namespace tesk::plugin
