#include "plugin/PluginProcessor.h"

#include <string_view>

namespace tesk::plugin
{
namespace
{
const char* const kStateType = "ZavodEruzezadadState";

int findParameterIndex (const juce::AudioProcessor& processor, juce::StringRef id)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
            return p->getParameterIndex();
    return -1;
}
} // namespace

ZavodEruzezadadAudioProcessor::ZavodEruzezadadAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, kStateType, state::ParameterRegistry::createParameterLayout())
{
    coherentSnapshot = captureCurrentSnapshot();
    deltaParameterIndex = findParameterIndex (*this, "out.deltaListen");
    bypassParameterIndex = findParameterIndex (*this, "out.bypass");

    for (auto* p : getParameters())
        p->addListener (this);

    startTimerHz (50);
}

ZavodEruzezadadAudioProcessor::~ZavodEruzezadadAudioProcessor()
{
    stopTimer();
    for (auto* p : getParameters())
        p->removeListener (this);
}

const juce::String ZavodEruzezadadAudioProcessor::getName() const
{
    return "Ovik's Saturation";
}

juce::AudioProcessorParameter* ZavodEruzezadadAudioProcessor::getBypassParameter() const
{
    return parameterTree.getParameter ("out.bypass");
}

bool ZavodEruzezadadAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void ZavodEruzezadadAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.setLatencyHandshakeEnabled (false);
    engine.prepare (sampleRate, std::max (1, getTotalNumInputChannels()), maximumExpectedSamplesPerBlock);

    coherentSnapshot = captureCurrentSnapshot();
    engine.setParameters (coherentSnapshot);

    setLatencySamples (engine.latencySamples());
    engine.setLatencyHandshakeEnabled (true);
}

void ZavodEruzezadadAudioProcessor::releaseResources()
{
    engine.reset();
}

state::ParameterSnapshot ZavodEruzezadadAudioProcessor::captureCurrentSnapshot() const noexcept
{
    auto snapshot = state::ParameterRegistry::readSnapshot (parameterTree);
    snapshot.soundModel = soundModel.load() == state::SoundModel::wideRange ? state::SoundModel::wideRange
                                                                             : state::SoundModel::legacy;
    return snapshot;
}

state::ParameterSnapshot ZavodEruzezadadAudioProcessor::readCoherentSnapshot() noexcept
{
    const auto before = snapshotSequence.load (std::memory_order_acquire);
    if ((before & 1u) == 0)
    {
        const auto snapshot = captureCurrentSnapshot();
        std::atomic_thread_fence (std::memory_order_acquire);
        if (snapshotSequence.load (std::memory_order_relaxed) == before)
            coherentSnapshot = snapshot;
    }
    return coherentSnapshot;
}

void ZavodEruzezadadAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudioBlock (buffer);
}

void ZavodEruzezadadAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processAudioBlock (buffer);
}

template <typename Sample>
void ZavodEruzezadadAudioProcessor::processAudioBlock (juce::AudioBuffer<Sample>& buffer) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int inputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int ch = inputs; ch < outputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    engine.setParameters (readCoherentSnapshot());
    engine.process (buffer.getArrayOfWritePointers(), std::min (inputs, outputs), numSamples);
}

void ZavodEruzezadadAudioProcessor::commitHostLatency()
{
    const auto pending = engine.pendingLatencyRequest();
    const auto serial = static_cast<std::uint32_t> (pending & 0xffffffffu);
    const int target = serial != 0 ? static_cast<int> (pending >> 32) : engine.latencySamples();

    if (target != getLatencySamples())
        setLatencySamples (target);

    if (serial != 0)
        engine.acknowledgeHostLatency (serial);
}

void ZavodEruzezadadAudioProcessor::applySnapshotBulk (const state::ParameterSnapshot& snapshot, bool includeQuality,
                                                       MonitoringPolicy policy)
{
    soundModel.exchange (snapshot.soundModel == state::SoundModel::wideRange ? state::SoundModel::wideRange
                                                                            : state::SoundModel::legacy);

    for (const auto& field : state::ParameterRegistry::fields())
    {
        const std::string_view id (field.id);
        if (! includeQuality && (id == "qual.oversampling" || id == "qual.phaseMode"))
            continue;

        auto value = field.get (snapshot);
        if (id == "out.bypass")
        {
            if (policy == MonitoringPolicy::Keep)
                continue;
            if (policy == MonitoringPolicy::TurnOff)
                value = 0.0;
        }
        else if (id == "out.deltaListen")
        {
            if (policy == MonitoringPolicy::Keep)
                continue;
            value = 0.0;
        }

        auto* parameter = parameterTree.getParameter (field.id);
        if (parameter == nullptr)
            continue;

        const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 ((float) value));
        if (normalised != parameter->getValue())
            parameter->setValueNotifyingHost (normalised);
    }
}

ZavodEruzezadadAudioProcessor::BulkWriteScope::BulkWriteScope (ZavodEruzezadadAudioProcessor& p) noexcept
    : owner (p)
{
    owner.bulkApplyActive = true;
    owner.snapshotSequence.fetch_add (1);
    owner.suppressGestureCapture = true;
}

ZavodEruzezadadAudioProcessor::BulkWriteScope::~BulkWriteScope()
{
    owner.suppressGestureCapture = false;
    owner.snapshotSequence.fetch_add (1);
    owner.bulkApplyActive = false;
}

void ZavodEruzezadadAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();
}

void ZavodEruzezadadAudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessorEditor* ZavodEruzezadadAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

} // namespace tesk::plugin

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tesk::plugin::ZavodEruzezadadAudioProcessor();
}
