#pragma once

#include "dsp/EngineTelemetry.h"
#include "dsp/SaturationEngine.h"
#include "plugin/ZoomConstrainer.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "ui/DisplayMath.h"
#include "ui/EditorGeometry.h"
#include "plugin/DesktopOpener.h"
#include "ui/SaturationLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tesk::plugin
{

/** The plug-in window: a fixed 1060 x 640 header, display, voice bar, two
    knob pages and bottom bar. It holds no parameter values of its own: the
    attachments and a 30 Hz refresh keep every control in line with the
    parameter tree and the processor's preset, undo and A/B state.
    Message thread only. Every control carries a component ID (the parameter
    ID for knobs) so hosts' accessibility tools and tests can find it. */
class ZavodEruzezadadAudioProcessorEditor : public juce::AudioProcessorEditor,
                                            private juce::Timer
{
public:
    struct KnobMeta
    {
        const char* paramId;
        const char* label;
        bool bipolar;
    };

    static const std::array<KnobMeta, 8> kMainKnobMeta;
    static const std::array<KnobMeta, 14> kAdvKnobMeta;

    static constexpr int editorWidth = ui::geometry::width;
    static constexpr int editorHeight = ui::geometry::height;

    explicit ZavodEruzezadadAudioProcessorEditor (ZavodEruzezadadAudioProcessor&);
    ~ZavodEruzezadadAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** One 30 Hz tick: telemetry, peak holds, transfer input level, labels,
        and a repaint of the display area only. */
    void refreshDisplays();

    /** Brings every label, button text, light, enabled state and dimming in
        line with the parameters and the processor. */
    void syncUiFromParameters();

    void setAdvancedPageVisible (bool show);
    bool isAdvancedPageVisible() const noexcept { return advancedVisible; }

    void performUndo();
    void performRedo();

    /** Builds the preset menu and shows it from the preset button; returns at once. */
    void openPresetMenu();

    /** The preset menu and the user preset list its items 2000 + i refer to. */
    struct PresetMenu
    {
        juce::PopupMenu menu;
        std::vector<state::UserPresetInfo> userPresets;
    };
    PresetMenu buildPresetMenu() const;

    /** Acts on a menu result against the list taken when the menu opened. */
    void handlePresetMenuResult (int result, const std::vector<state::UserPresetInfo>& userPresets);

    static constexpr int saveAsNewItem = 1001, overwriteItem = 1002, deleteItem = 1003, revealFolderItem = 1004,
                         openGuideItem = 1005, noUserPresetsItem = 1999, firstUserPresetItem = 2000,
                         firstFactoryPresetItem = 3000;
    void beginInlinePresetSave();
    void commitInlinePresetSave();
    void cancelInlinePresetSave();
    bool isSavingPreset() const noexcept { return savingPreset; }

    void toggleHelpOverlay (bool openManual);
    void setHelpOverlayVisible (bool visible);
    bool isHelpOverlayVisible() const noexcept { return helpVisible; }
    void setHelpSearchText (const juce::String& text);
    void applyHelpSearch();

    /** How a file reaches the desktop: the manual opens in the default
        application, the preset folder in the file manager. */
    std::function<void (const juce::File&)> openDocument = [] (const juce::File& file) { openInDesktop (file); };
    std::function<void (const juce::File&)> revealFolder = [] (const juce::File& folder)
    {
        openInDesktop (folder.isDirectory() ? folder : folder.getParentDirectory());
    };

    // The display: analyzer, tone curves and nodes, transfer plot, meters.

    /** Copies the engine's scope frames and refreshes the IN, OUT and ADDED curves. */
    void updateAnalyzer();
    float analyzerOutputDbAt (double frequencyHz) const noexcept;
    float analyzerAddedDbAt (double frequencyHz) const noexcept;
    float analyzerInputDbAt (double frequencyHz) const noexcept;
    double filterCurveSampleRate() const noexcept;
    float toneCurveY (double db) const noexcept;
    std::array<juce::Point<float>, ui::display::numNodes> graphNodePositions (const state::ParameterSnapshot&) const noexcept;
    int graphNodeAt (juce::Point<float> position) const noexcept;
    juce::RangedAudioParameter* graphNodeParameter (int node) const noexcept;
    int getHoveredNode() const noexcept { return hoveredNode; }
    int getDraggedNode() const noexcept { return draggedNode; }

    /** Recomputes the transfer curves when the voice, drive, model, bias or rate changed. */
    void updateTransferModel (int voice, double drive, double driveDb, state::SoundModel model, double bias, double sampleRate);
    int getTransferModelComputations() const noexcept { return transferModelComputations; }

    /** The display frame and its three plots, as `paint` draws them. */
    void drawSpectrumAndTransferArea (juce::Graphics&, juce::Rectangle<int> area);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    juce::Rectangle<int> getDisplayArea() const noexcept { return displayArea; }

    // Zoom: the layout (editorWidth x editorHeight) drawn at a scale, the
    // window sized to it. Children keep their layout bounds and get the scale
    // as their transform; the editor's own mouse positions go through toLayout.

    /** The zoom the window is drawn at (1 is the layout's own size). */
    double getZoom() const noexcept { return zoom; }
    /** Sets the user's zoom (within 75-200 %) and resizes the window to it,
        fitted to the screen; remembered for this user when `remember`. */
    void setZoom (double newZoom, bool remember);
    /** The host's content scale: JUCE scales the whole editor by it, on top of the zoom. */
    void setScaleFactor (float newScale) override;

    /** The menu a right-click on the header's background or the logo opens. */
    juce::PopupMenu buildZoomMenu() const;
    /** Where the zoom menu opens (at the mouse) and what it scales with: the editor, like the preset menu. */
    juce::PopupMenu::Options zoomMenuOptions();
    void handleZoomMenuResult (int result);
    static constexpr int firstZoomItem = 4000;

    juce::Point<float> toLayout (juce::Point<float> editorPoint) const noexcept;
    const std::array<float, 3>& getPeakHolds() const noexcept { return peakHolds; }
    float getTransferInputLevel() const noexcept { return transferInputLevel; }

private:
    using Curve = std::array<float, ui::display::analyzerPoints>;

    /** The help overlay's panel: paints itself and takes the clicks over it. */
    class HelpBackdrop : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    void timerCallback() override;
    double fittedToScreen (double wanted) const;
    void applyZoom();
    void showZoomMenu();
    void repaintLayoutArea (juce::Rectangle<int> area);

    double zoom = 1.0, userZoom = 1.0;
    float hostScale = 1.0f;
    bool zoomUnsaved = false;
    ZoomConstrainer zoomConstrainer;

    /** Keeps Ctrl+Z / Ctrl+Shift+Z with the window: a press on any control
        but a text field hands the keyboard focus to the editor, so a button
        that disables itself (REDO) or a knob never leaves the keys nowhere. */
    struct FocusKeeper : juce::MouseListener
    {
        explicit FocusKeeper (juce::Component& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& e) override;
        juce::Component& editor;
    };
    void keepKeyboardFocusOnTheWindow();

    void chooseChoice (const char* paramId, int index);
    void configureKnob (juce::Slider&, const char* paramId, bool bipolar);
    void setUpKnobColumn (const KnobMeta&, juce::Slider& knob, juce::Label& name, juce::Label& value,
                          std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                          float nameHeight, float valueHeight, bool visible);
    void setUpChoiceButtons (juce::TextButton* buttons, const juce::StringArray& names, const juce::String& idPrefix,
                             const char* paramId, bool visible);
    void configureHeaderControls();
    void configureHelpControls();
    void layoutMainPage();
    void layoutAdvancedPage();
    void setDimmed (juce::Component&, bool active);

    void drawSpectrumPlot (juce::Graphics&, const state::ParameterSnapshot&);
    void drawTransferPlot (juce::Graphics&, const state::ParameterSnapshot&);
    void drawMeters (juce::Graphics&);
    float curveDbAt (const Curve&, double frequencyHz) const noexcept;
    void setNodeCursor (int node);
    void drawCopperWingPlate (juce::Graphics&, juce::Rectangle<float> area) const;
    void drawAdvancedSection (juce::Graphics&, juce::Rectangle<int> area, const juce::String& title) const;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    ZavodEruzezadadAudioProcessor& processor;
    ui::SaturationLookAndFeel lookAndFeel;

    juce::TextButton prevPresetButton { "<" }, presetButton, nextPresetButton { ">" }, saveButton { "SAVE" };
    bool savingPreset = false;
    juce::TextEditor presetNameEditor;
    juce::TextButton presetOkButton { "OK" }, presetCancelButton { "X" };
    juce::TextButton undoButton { "UNDO" }, redoButton { "REDO" };
    juce::TextButton abButton { "A/B" }, copyAbButton { "A>B" };
    juce::TextButton deltaButton { "DELTA" }, autoTrimButton { "AUTO-TRIM" }, bypassButton { "BYPASS" };
    juce::TextButton helpButton { "? HELP" };
    juce::Image logoImage;
    FocusKeeper focusKeeper { *this };
    juce::Rectangle<int> logoArea, titleArea;

    bool helpVisible = false;
    HelpBackdrop helpBackdrop;
    juce::TextEditor helpText, helpSearch;
    juce::TextButton openManualButton { "OPEN FULL MANUAL FILE (.HTML)" }, closeHelpButton { "CLOSE HELP [X]" };
    std::unique_ptr<ButtonAttachment> deltaAttachment, autoTrimAttachment, bypassAttachment;

    std::array<juce::TextButton, 6> voiceButtons;
    juce::Slider driveSlider;
    std::unique_ptr<SliderAttachment> driveAttachment;
    std::array<juce::Slider, 8> mainKnobs;
    std::array<juce::Label, 8> mainNameLabels, mainValueLabels;
    std::array<std::unique_ptr<SliderAttachment>, 8> mainAttachments;

    std::array<juce::TextButton, 5> oversamplingButtons;
    juce::Slider deharshSlider;
    juce::TextButton safetyClipButton { "SAFETY CLIP" };
    juce::Slider mixSlider;
    juce::Label mixLabel;
    std::unique_ptr<SliderAttachment> deharshAttachment;
    std::unique_ptr<ButtonAttachment> safetyClipAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;

    bool advancedVisible = false;
    juce::TextButton advancedButton { "ADVANCED" };
    juce::TextButton engineButton { "ENGINE: WIDE RANGE" };
    std::array<juce::Slider, 14> advKnobs;
    std::array<juce::Label, 14> advNameLabels, advValueLabels;
    std::array<std::unique_ptr<SliderAttachment>, 14> advAttachments;
    juce::TextButton multibandButton { "MULTIBAND ON" };
    std::unique_ptr<ButtonAttachment> multibandAttachment;
    std::array<juce::TextButton, 4> stereoButtons;
    juce::TextButton minPhaseButton { "MIN PHASE" }, linPhaseButton { "LIN PHASE" };

    juce::Rectangle<int> toneSectionArea, multibandSectionArea, stereoSectionArea, gainSectionArea, headerArea,
        displayArea, spectrumArea, transferArea, metersArea, voiceBarArea, knobArea, leftWingArea, rightWingArea,
        bottomBarArea, helpArea;

    // Analyzer
    dsp::SaturationEngine::ScopeFrames scopeFrames {};
    juce::dsp::FFT analyzerFft { 11 };
    std::array<float, ui::display::fftSize> analyzerWindow {};
    std::array<float, 2 * ui::display::fftSize> fftBuffer {};
    Curve inCurve, outCurve, addedCurve;
    int hoveredNode = -1, draggedNode = -1;

    // Transfer model cache, keyed by everything the curve depends on
    bool transferModelValid = false;
    bool transferHasSecondCurve = false;
    std::int32_t transferVoice = -1;
    double transferDrive = 0.0, transferBias = 0.0, transferSampleRate = 0.0, transferDriveDb = 0.0;
    std::int32_t transferSoundModel = 2;
    static constexpr int transferPoints = 192;
    std::array<double, transferPoints> transferIn {}, transferOut {}, transferIn2 {}, transferOut2 {};
    int transferModelComputations = 0;

    dsp::EngineTelemetry telemetry;
    std::array<float, 3> peakHolds { -96.0f, -96.0f, -96.0f }; // input, added, output
    float transferInputLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZavodEruzezadadAudioProcessorEditor)
};

} // namespace tesk::plugin
