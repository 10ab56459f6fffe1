#pragma once

#include "dsp/EngineTelemetry.h"
#include "dsp/SaturationEngine.h"
#include "plugin/GraphNodeInteraction.h"
#include "plugin/KnobValueEntry.h"
#include "plugin/ZoomConstrainer.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"
#include "ui/DisplayMath.h"
#include "ui/HelpOverlay.h"
#include "ui/PresetMenuModel.h"
#include "ui/SpectrumAnalyzer.h"
#include "ui/ZoomController.h"
#include "ui/TransferCurveCache.h"
#include "ui/EditorGeometry.h"
#include "ui/FocusOrder.h"
#include "plugin/DesktopOpener.h"
#include "ui/SaturationLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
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
    /** One knob column: its parameter, name, arc style, how its value label
        reads (from the parameter's own value, so a label can never show
        another knob's value) and when it is active (dimmed otherwise; null:
        always). */
    struct KnobMeta
    {
        const char* paramId;
        const char* label;
        bool bipolar;
        juce::String (*format) (double value);
        bool (*active) (const state::ParameterSnapshot&) = nullptr;
    };

    static const std::array<KnobMeta, 8> kMainKnobMeta;
    static const std::array<KnobMeta, 14> kAdvKnobMeta;

    static constexpr int editorWidth = ui::geometry::width;
    static constexpr int editorHeight = ui::geometry::height;

    explicit ZavodEruzezadadAudioProcessorEditor (ZavodEruzezadadAudioProcessor&);
    ~ZavodEruzezadadAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    /** The keyboard's focus mark, over the control Tab has reached. */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The window keeps the keys wherever the focus is: Ctrl+Z / Ctrl+Shift+Z,
        Tab and Shift+Tab through the controls, Escape for the help, and the
        keys of the focused control (a knob's arrows, Page, Home, End, Delete,
        Return to type; a button's Space and Return). Text fields keep their
        own keys. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The control Tab has reached, or null. */
    juce::Component* getKeyboardFocusedControl() const noexcept { return focusOrder.current(); }
    /** Whether the focus mark is drawn (after a key moved the focus, until a click). */
    bool isFocusMarkShown() const noexcept { return focusMarkShown && focusOrder.current() != nullptr; }
    /** The controls Tab visits, in order (hidden and disabled ones are passed over). */
    const std::vector<juce::Component*>& getKeyboardOrder() noexcept;

    /** Opens the field a knob's value is typed into, over the knob's read-out. */
    void openValueEntry (const juce::String& paramId);
    KnobValueEntry& getValueEntry() noexcept { return valueEntry; }
    /** Where the typed-value field opens for a knob's parameter (layout coordinates; empty for others). */
    juce::Rectangle<int> valueEntryArea (const juce::String& paramId) const;

    /** Tooltips after half a second's hover; off and on from the window menu, kept for this user. */
    bool areTooltipsShown() const noexcept { return tooltipWindow != nullptr; }
    void setTooltipsShown (bool shown, bool remember);
    static constexpr int showTooltipsItem = 4100;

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
    using PresetMenu = ui::PresetMenuModel::Built;
    PresetMenu buildPresetMenu() const;

    /** Acts on a menu result against the list taken when the menu opened. */
    void handlePresetMenuResult (int result, const std::vector<state::UserPresetInfo>& userPresets);

    using Menu = ui::PresetMenuModel;
    static constexpr int saveAsNewItem = Menu::saveAsNewItem, overwriteItem = Menu::overwriteItem,
                         deleteItem = Menu::deleteItem, revealFolderItem = Menu::revealFolderItem,
                         openGuideItem = Menu::openGuideItem, noUserPresetsItem = Menu::noUserPresetsItem,
                         firstUserPresetItem = Menu::firstUserPresetItem, firstFactoryPresetItem = Menu::firstFactoryPresetItem;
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
    int getHoveredNode() const noexcept { return nodeInteraction.hovered(); }
    int getDraggedNode() const noexcept { return nodeInteraction.dragged(); }

    /** Recomputes the transfer curves when the voice, drive, model, bias or rate changed. */
    void updateTransferModel (int voice, double drive, double driveDb, state::SoundModel model, double bias, double sampleRate);
    int getTransferModelComputations() const noexcept { return transferCurves.computations(); }

    /** The display frame and its three plots, as `paint` draws them. */
    void drawSpectrumAndTransferArea (juce::Graphics&, juce::Rectangle<int> area);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    juce::Rectangle<int> getDisplayArea() const noexcept { return ui::geometry::display; }

    // Zoom: the layout (editorWidth x editorHeight) drawn at a scale, the
    // window sized to it. Children keep their layout bounds and get the scale
    // as their transform; the editor's own mouse positions go through toLayout.

    /** The zoom the window is drawn at (1 is the layout's own size). */
    double getZoom() const noexcept { return zoomController.zoom(); }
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
    static constexpr int firstZoomItem = ui::ZoomController::firstZoomItem;

    juce::Point<float> toLayout (juce::Point<float> editorPoint) const noexcept;
    const std::array<float, 3>& getPeakHolds() const noexcept { return peakHolds; }
    float getTransferInputLevel() const noexcept { return transferInputLevel; }

private:
    void timerCallback() override;
    double fittedToScreen (double wanted) const;
    void applyZoom();
    void showZoomMenu();
    void repaintLayoutArea (juce::Rectangle<int> area);

    ui::ZoomController zoomController;
    ZoomConstrainer zoomConstrainer;

    /** Keeps Ctrl+Z / Ctrl+Shift+Z with the window: a press on any control
        but a text field hands the keyboard focus to the editor, so a button
        that disables itself (REDO) or a knob never leaves the keys nowhere. */
    struct FocusKeeper : juce::MouseListener
    {
        explicit FocusKeeper (ZavodEruzezadadAudioProcessorEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& e) override;
        ZavodEruzezadadAudioProcessorEditor& editor;
    };
    void keepKeyboardFocusOnTheWindow();

    /** Clicks on a knob's read-out open its typed-value field: a value label,
        MIX's label and DE-HARSH's caption at once, DRIVE's cap once no second
        click has come (a double-click there still resets the knob). */
    struct ValueClicks : juce::MouseListener
    {
        explicit ValueClicks (ZavodEruzezadadAudioProcessorEditor& e) : editor (e) {}
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        ZavodEruzezadadAudioProcessorEditor& editor;
    };

    void moveKeyboardFocus (bool forward);
    void showFocusOn (juce::Component* control, bool markShown);
    bool keyForFocusedControl (const juce::KeyPress&);
    void stepKnob (juce::Slider&, const juce::KeyPress&);
    void setUpControlTexts();
    void updateControlTexts (const state::ParameterSnapshot&);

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


    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    ZavodEruzezadadAudioProcessor& processor;
    ui::SaturationLookAndFeel lookAndFeel;

    KnobValueEntry valueEntry { processor.getParameterTree() };
    ValueClicks valueClicks { *this };
    juce::uint32 driveEntryDueMs = 0; // a click on DRIVE's cap, waiting out a double-click
    ui::FocusOrder focusOrder;
    std::vector<juce::Component*> pageOrder, helpOrder;
    bool focusMarkShown = false;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::optional<state::ParameterSnapshot> textsShownFor;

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

    bool helpVisible = false;
    ui::HelpOverlay helpOverlay;

    std::array<juce::TextButton, 6> voiceButtons;
    juce::Slider driveSlider;
    std::unique_ptr<SliderAttachment> driveAttachment;
    std::array<juce::Slider, 8> mainKnobs;
    std::array<juce::Label, 8> mainNameLabels, mainValueLabels;
    std::array<std::unique_ptr<SliderAttachment>, 8> mainAttachments;

    std::array<juce::TextButton, 5> oversamplingButtons;
    std::array<juce::TextButton, 5> renderQualityButtons;
    juce::Slider deharshSlider;
    juce::TextButton safetyClipButton { "SAFETY CLIP" };
    juce::TextButton truePeakButton { "TRUE PEAK" };
    juce::Slider mixSlider;
    juce::Label mixLabel;
    std::unique_ptr<SliderAttachment> deharshAttachment;
    std::unique_ptr<SliderAttachment> mixAttachment;

    bool advancedVisible = false;
    juce::TextButton advancedButton { "ADVANCED" };
    juce::TextButton engineButton { "ENGINE: WIDE RANGE" };
    juce::TextButton trimMatchButton { "AUTO-TRIM: RMS" };
    std::array<juce::Slider, 14> advKnobs;
    std::array<juce::Label, 14> advNameLabels, advValueLabels;
    std::array<std::unique_ptr<SliderAttachment>, 14> advAttachments;
    juce::TextButton multibandButton { "MULTIBAND ON" };
    // DELTA, AUTO-TRIM, BYPASS, SAFETY CLIP, MULTIBAND
    std::array<std::unique_ptr<ButtonAttachment>, 6> switchAttachments;
    std::array<juce::TextButton, 4> stereoButtons;
    juce::TextButton minPhaseButton { "MIN PHASE" }, linPhaseButton { "LIN PHASE" };


    // The display's data, refreshed each tick
    dsp::SaturationEngine::ScopeFrames scopeFrames {};
    ui::SpectrumAnalyzer analyzer;
    ui::TransferCurveCache transferCurves;
    GraphNodeInteraction nodeInteraction { processor.getParameterTree() };

    dsp::EngineTelemetry telemetry;
    std::array<float, 3> peakHolds { -96.0f, -96.0f, -96.0f }; // input, added, output
    float transferInputLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZavodEruzezadadAudioProcessorEditor)
};

} // namespace tesk::plugin
