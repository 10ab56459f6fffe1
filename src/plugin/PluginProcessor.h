#pragma once

#include "dsp/SaturationEngine.h"
#include "plugin/MonitoringPolicy.h"
#include "state/ParameterRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>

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

    const juce::String getName() const override;
    double getTailLengthSeconds() const override { return 0.05; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return true; }
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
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
    void processAudioBlock (juce::AudioBuffer<Sample>& buffer) noexcept;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { commitHostLatency(); }

    /** Ends a bulk write also when its work throws. */
    struct BulkWriteScope
    {
        explicit BulkWriteScope (ZavodEruzezadadAudioProcessor& p) noexcept;
        ~BulkWriteScope();
        ZavodEruzezadadAudioProcessor& owner;
    };

    juce::AudioProcessorValueTreeState parameterTree;
    dsp::SaturationEngine engine;
    std::recursive_mutex stateMutex;
    bool bulkApplyActive = false;
    std::atomic<std::uint64_t> snapshotSequence { 0 };
    std::atomic<state::SoundModel> soundModel { state::SoundModel::wideRange };
    std::atomic<bool> suppressGestureCapture { false };
    state::ParameterSnapshot coherentSnapshot;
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

} // namespace tesk::plugin
