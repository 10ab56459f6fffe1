#pragma once

#include "dsp/SaturationEngine.h"
#include "plugin/MonitoringPolicy.h"
#include "plugin/PresetMeta.h"
#include "plugin/UndoEntry.h"
#include "state/ParameterRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <array>
#include <mutex>
#include <vector>

namespace tesk::plugin
{

/** The host-facing shell around one SaturationEngine: identity, buses, the
    parameter tree, the coherent snapshot handed to the audio thread, and the
    latency handshake with the host. */
class ZavodEruzezadadAudioProcessor : public juce::AudioProcessor,
                                      private juce::AudioProcessorParameter::Listener,
                                      private juce::Timer
{
public:
    ZavodEruzezadadAudioProcessor();
    ~ZavodEruzezadadAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    const juce::String getName() const override;
    double getTailLengthSeconds() const override { return 0.05; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return true; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The host's program list: the 48 factory presets. */
    int getNumPrograms() override;
    int getCurrentProgram() override { return presetIndex; }
    /** Loads factory preset `index` (undoable); out-of-range indices are ignored. */
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Audio thread: the settings of the parameter tree, or the previous
        coherent ones when a bulk write ran during the read. */
    state::ParameterSnapshot readCoherentSnapshot() noexcept;

    /** Message thread: reports a pending latency request (or a stale latency)
        to the host and acknowledges the request to the engine. */
    void commitHostLatency();

    /** The tree's settings with the processor's sound model stamped in. */
    state::ParameterSnapshot captureCurrentSnapshot() const noexcept;

    // Preset actions. Each records one undo step when it changed anything.
    PresetMeta currentMeta() const { return { presetIndex, presetTitle, isUserPreset, presetFile }; }
    void restoreMeta (const PresetMeta& meta);

    /** Switches the engine's sound model; no parameter value changes. */
    void setSoundModel (state::SoundModel model);
    state::SoundModel getSoundModel() const noexcept { return soundModel.load(); }

    /** Saves the current settings (monitoring and sound model included) as a
        user preset; not undoable. False for a blank name or a failed write. */
    bool saveUserPreset (const juce::String& name);

    /** Loads a user preset file: its oversampling, phase and sound model too.
        False, with nothing changed, unless it is a readable preset file. */
    bool loadUserPreset (const juce::File& file);

    /** The settings belong to no preset any more (the user preset was deleted). */
    void markSettingsUnsaved();

    /** Moves through factory presets, then user presets, wrapping both ways. */
    void stepPreset (int delta);

    // Undo/redo per A/B slot, and the slots. Message thread.
    void pushUndo (unsigned int slot, UndoEntry entry);
    bool undo();
    bool redo();
    bool canUndo() const noexcept { return ! undoStacks[activeSlot].empty(); }
    bool canRedo() const noexcept { return ! redoStacks[activeSlot].empty(); }
    void toggleAB();
    void copyActiveSlotToOther();
    int getActiveSlot() const noexcept { return activeSlot; }
    bool isMonitoringParameter (int parameterIndex) const noexcept;

    static constexpr std::size_t maxUndoSteps = 100;

    /** Writes a whole snapshot into the parameter tree. The quality choices
        are skipped unless `includeQuality`. Callers wrap it in runBulkWrite. */
    void applySnapshotBulk (const state::ParameterSnapshot& snapshot, bool includeQuality, MonitoringPolicy policy);

    /** Runs `work` as one bulk write: the audio thread never takes a snapshot
        that mixes settings from before and after it. A nested bulk write on
        the same thread is dropped (returns false). */
    template <typename Work>
    bool runBulkWrite (Work&& work);

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }
    dsp::SaturationEngine& getEngine() noexcept { return engine; }

private:
    template <typename Sample>
    void processAudioBlock (juce::AudioBuffer<Sample>& buffer, bool hostBypassed) noexcept;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    bool stepThroughHistory (bool backwards);

    /** A bulk write that records the state before it as one undo step of the
        active slot, when the settings or the preset record changed. */
    template <typename Action>
    bool runPresetAction (Action&& action);
    void timerCallback() override;

    /** Ends a bulk write also when its work throws. */
    struct BulkWriteScope
    {
        explicit BulkWriteScope (ZavodEruzezadadAudioProcessor& p) noexcept;
        ~BulkWriteScope();
        ZavodEruzezadadAudioProcessor& owner;
    };

    juce::AudioProcessorValueTreeState parameterTree;
    dsp::SaturationEngine engine;

    // The current preset record
    std::int32_t presetIndex = 0;
    juce::String presetTitle { "Master Analog Glue" };
    bool isUserPreset = false;
    juce::File presetFile;

    // A/B slots: the active slot's entry is refreshed only when switching away
    std::uint8_t activeSlot = 0;
    std::array<state::ParameterSnapshot, 2> slotSnapshots;
    std::array<PresetMeta, 2> slotMeta;

    std::recursive_mutex stateMutex;
    bool bulkApplyActive = false;
    std::atomic<std::uint64_t> snapshotSequence { 0 };
    std::atomic<state::SoundModel> soundModel { state::SoundModel::wideRange };
    state::ParameterSnapshot coherentSnapshot;

    // Histories per slot, newest last, and gesture capture
    std::array<std::vector<UndoEntry>, 2> undoStacks, redoStacks;
    std::int32_t gestureDepth = 0;
    UndoEntry gestureStart;
    std::atomic<bool> suppressGestureCapture { false };

    // JUCE 7's VST3 wrapper keeps parameter changes made off its message
    // thread (a host's program change, on Linux) and sends them to the host
    // with the next block, also after a restore has replaced them. A restore
    // that follows such a load has every value announced again on the next
    // block, so the host receives the restored values instead.
    std::atomic<bool> programLoadedOffMessageThread { false };
    std::atomic<bool> reannounceParameters { false };
    // A VST3 host's program parameter arrives among a block's parameter
    // changes, where JUCE's wrapper drops whatever the plug-in reports: the
    // loaded values are announced again from the message thread, so the host
    // reads the values the plug-in plays.
    std::atomic<bool> announceFromMessageThread { false };

    int deltaParameterIndex = -1;
    int bypassParameterIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZavodEruzezadadAudioProcessor)
};

template <typename Work>
bool ZavodEruzezadadAudioProcessor::runBulkWrite (Work&& work)
{
    const std::lock_guard<std::recursive_mutex> lock (stateMutex);
    if (bulkApplyActive)
        return false;

    const BulkWriteScope scope (*this);
    work();
    return true;
}

template <typename Action>
bool ZavodEruzezadadAudioProcessor::runPresetAction (Action&& action)
{
    return runBulkWrite ([&]
    {
        UndoEntry before { captureCurrentSnapshot(), currentMeta() };
        action();
        const auto after = currentMeta();
        if (after.presetIndex != before.meta.presetIndex || after.presetTitle != before.meta.presetTitle
            || after.isUserPreset != before.meta.isUserPreset
            || ! state::ParameterRegistry::sameSettings (before.snapshot, captureCurrentSnapshot(), false, 1e-6))
            pushUndo (activeSlot, std::move (before));
    });
}

} // namespace tesk::plugin
