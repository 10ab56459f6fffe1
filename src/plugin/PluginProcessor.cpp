/*
 * Connects a JUCE host to the saturation engine and manages presets, undo, A/B comparison and
 * session state. Whole snapshots are written to the parameter tree by applySnapshotBulk inside
 * runBulkWrite, which holds a mutex and keeps snapshotSequence odd during the write. The audio
 * thread reads the tree through readCoherentSnapshot without that mutex and falls back on the last
 * coherent snapshot when the counter is odd or has moved. Latency travels the other way, from the
 * engine through a timer to the host. Atomic flags ask the next block or the timer to announce the
 * parameter values again.
 */
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"

#include "plugin/PluginEditor.h"

#include "state/FactoryPresets.h"
#include "state/StateCodec.h"

#include <string_view>

namespace tesk::plugin
{
namespace
{
const char* const kStateType = "ZavodEruzezadadState";

// A linear search, so the constructor runs it once per id and stores the result. The -1 for an
// unknown id matches no real parameter index, so isMonitoringParameter stays false for it.
int findParameterIndex (const juce::AudioProcessor& processor, juce::StringRef id)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); withId != nullptr && withId->paramID == id)
            return p->getParameterIndex();
    return -1;
}
} // namespace

// The order matters: the preset is written first, then the snapshots and slots copy it, then the
// monitoring indices are looked up, and only then are the listeners attached, because
// parameterGestureChanged relies on those indices.
ZavodEruzezadadAudioProcessor::ZavodEruzezadadAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, kStateType, state::ParameterRegistry::createParameterLayout())
{
    // Start on the first factory preset, keeping the layout's quality settings.
    const auto& first = state::FactoryPresets::all().front();
    // Uses runBulkWrite rather than runPresetAction, so the starting preset leaves no undo step
    // behind.
    runBulkWrite ([&] { applySnapshotBulk (first.snapshot, false, MonitoringPolicy::TurnOff); });
    presetTitle = first.name;

    // Gives readCoherentSnapshot a valid fallback before its first successful read, and starts
    // both A/B slots from the same settings and preset record.
    coherentSnapshot = captureCurrentSnapshot();
    slotSnapshots = { coherentSnapshot, coherentSnapshot };
    slotMeta = { currentMeta(), currentMeta() };

    deltaParameterIndex = findParameterIndex (*this, state::ids::deltaListen);
    bypassParameterIndex = findParameterIndex (*this, state::ids::bypass);

    for (auto* p : getParameters())
        p->addListener (this);

    // An LV2 host starts from the parameters' declared defaults and learns a
    // value only when the plug-in reports it: the first block reports every
    // value, so the host shows the first preset the plug-in starts on.
    if (wrapperType == wrapperType_LV2)
        reannounceParameters = true;

    // Fires about every 20 ms, which bounds how quickly a latency request from the engine is
    // normally passed to the host.
    startTimerHz (50);
}

ZavodEruzezadadAudioProcessor::~ZavodEruzezadadAudioProcessor()
{
    // The timer stops before anything else, since its callback uses the engine and the parameters.
    // The listeners go while the parameter tree still exists.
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
    // JUCE's LV2 wrapper would write its host's "enabled" port into this
    // parameter before every block, undoing the user's BYPASS button; there
    // the host's bypass arrives as processBlockBypassed instead.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return parameterTree.getParameter (state::ids::bypass);
}

bool ZavodEruzezadadAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    // Mono to mono and stereo to stereo are accepted; mono to stereo is refused because the two
    // sets differ.
    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void ZavodEruzezadadAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The handshake stays off while the engine is prepared and given its settings, because the
    // resulting latency is reported directly below. Later changes go through commitHostLatency.
    engine.setLatencyHandshakeEnabled (false);
    // At least one channel is prepared, even if the input bus currently has none.
    engine.prepare (sampleRate, std::max (1, getTotalNumInputChannels()), maximumExpectedSamplesPerBlock);
    // A host that bounces says so before it prepares: the render setting runs from the first sample.
    engine.setNonRealtime (isNonRealtime());

    // Reads the tree directly instead of through readCoherentSnapshot, so the engine gets the
    // current values and not an older fallback. The same snapshot becomes the new fallback.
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
    // The sound model is not a parameter in the tree but a separate atomic, so it is added here. A
    // value other than wideRange counts as legacy, the same rule applySnapshotBulk and
    // setSoundModel use.
    auto snapshot = state::ParameterRegistry::readSnapshot (parameterTree);
    snapshot.soundModel = soundModel.load() == state::SoundModel::wideRange ? state::SoundModel::wideRange
                                                                             : state::SoundModel::legacy;
    return snapshot;
}

state::ParameterSnapshot ZavodEruzezadadAudioProcessor::readCoherentSnapshot() noexcept
{
    // The counter is even at rest and odd during a bulk write. If it reads 4 before and 4 after,
    // the values belong together and are kept. If a write starts in between it reads 5, or 6 if
    // that write has also finished, and the values are discarded. There is one attempt and no
    // waiting, so the audio thread may run one more block on the previous settings.
    const auto before = snapshotSequence.load (std::memory_order_acquire);
    if ((before & 1u) == 0)
    {
        // The values are read with acquire loads, so the second look at the
        // counter comes after them: a value from a bulk write shows as a change.
        const auto snapshot = captureCurrentSnapshot();
        if (snapshotSequence.load (std::memory_order_relaxed) == before)
            coherentSnapshot = snapshot;
    }
    return coherentSnapshot;
}

void ZavodEruzezadadAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudioBlock (buffer, false);
}

void ZavodEruzezadadAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processAudioBlock (buffer, false);
}

// A host's own bypass (where it is not the BYPASS parameter) takes the same
// latency-matched, click-free path as the parameter.
void ZavodEruzezadadAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAudioBlock (buffer, true);
}

void ZavodEruzezadadAudioProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processAudioBlock (buffer, true);
}

template <typename Sample>
void ZavodEruzezadadAudioProcessor::processAudioBlock (juce::AudioBuffer<Sample>& buffer, bool hostBypassed) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    // Both counts are limited to the channels the buffer really has, so no channel index below
    // runs past its end.
    const int inputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int outputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Output channels without a matching input may hold leftover data, so they are silenced; the
    // engine processes only the channels common to both sides.
    for (int ch = inputs; ch < outputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    // The exchange consumes the request, so it is served once. Each parameter is set to the value
    // it already has: the settings stay the same, but the host is notified.
    if (reannounceParameters.exchange (false))
        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost (parameter->getValue());
    programLoadedOffMessageThread.store (false, std::memory_order_relaxed); // this block sends the wrapper's pending values

    auto snapshot = readCoherentSnapshot();
    // The host's bypass is merged into this local copy only. Neither the BYPASS parameter nor the
    // stored coherent snapshot changes, so normal processing resumes as soon as the host calls
    // processBlock again.
    snapshot.bypass = snapshot.bypass || hostBypassed;
    engine.setParameters (snapshot);
    engine.setNonRealtime (isNonRealtime()); // hosts say so per block (VST3 process mode, LV2 free-wheeling)
    engine.process (buffer.getArrayOfWritePointers(), std::min (inputs, outputs), numSamples);
}

void ZavodEruzezadadAudioProcessor::commitHostLatency()
{
    // One 64-bit value carries both parts of a request, so they cannot be read out of step: the
    // latency in the upper 32 bits, the serial in the lower. For example 0x0000004000000003 means
    // 64 samples, serial 3. Serial 0 means no request is waiting, and the engine's present latency
    // is compared instead.
    const auto pending = engine.pendingLatencyRequest();
    const auto serial = static_cast<std::uint32_t> (pending & 0xffffffffu);
    const int target = serial != 0 ? static_cast<int> (pending >> 32) : engine.latencySamples();

    if (target != getLatencySamples())
        setLatencySamples (target);

    // Acknowledged only after the host has been given the value, and also when the latency was
    // already right, since the request would otherwise stay unanswered.
    if (serial != 0)
        engine.acknowledgeHostLatency (serial);
}

void ZavodEruzezadadAudioProcessor::applySnapshotBulk (const state::ParameterSnapshot& snapshot, bool includeQuality,
                                                       MonitoringPolicy policy)
{
    // The sound model is applied whatever includeQuality says, so factory presets set it too.
    soundModel.exchange (snapshot.soundModel == state::SoundModel::wideRange ? state::SoundModel::wideRange
                                                                            : state::SoundModel::legacy);

    for (const auto& field : state::ParameterRegistry::fields())
    {
        const std::string_view id (field.id);
        if (! includeQuality && (id == state::ids::oversamplingIndex || id == state::ids::phaseMode))
            continue;

        // Keep leaves bypass and delta listen as they are, TurnOff switches both off, and
        // RestoreBypass takes bypass from the snapshot. Delta listen is never switched on from a
        // snapshot: it is either kept or written as 0.
        auto value = field.get (snapshot);
        if (id == state::ids::bypass)
        {
            if (policy == MonitoringPolicy::Keep)
                continue;
            if (policy == MonitoringPolicy::TurnOff)
                value = 0.0;
        }
        else if (id == state::ids::deltaListen)
        {
            if (policy == MonitoringPolicy::Keep)
                continue;
            value = 0.0;
        }

        // A registry field without a parameter in the tree is skipped, and the remaining fields
        // are still written.
        auto* parameter = parameterTree.getParameter (field.id);
        if (parameter == nullptr)
            continue;

        // Snapshots hold plain values while JUCE parameters take 0 to 1, so the value is converted
        // and limited to that range. Parameters already at the target are left alone, which spares
        // the host needless change notifications.
        const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 ((float) value));
        if (normalised != parameter->getValue())
            parameter->setValueNotifyingHost (normalised);
    }
}

ZavodEruzezadadAudioProcessor::BulkWriteScope::BulkWriteScope (ZavodEruzezadadAudioProcessor& p) noexcept
    : owner (p)
{
    // Runs with stateMutex held by runBulkWrite. The counter turns odd before the first parameter
    // is written, for example from 0 to 1, so the audio thread rejects everything it reads from
    // here on. Gesture capture is suppressed so that the write cannot record undo steps of its
    // own.
    owner.bulkApplyActive = true;
    owner.snapshotSequence.fetch_add (1);
    owner.suppressGestureCapture = true;
}

ZavodEruzezadadAudioProcessor::BulkWriteScope::~BulkWriteScope()
{
    // Undoes the constructor's steps in reverse. The counter becomes even again, from 1 to 2 in
    // that example, only once the work is over, and it never returns to its earlier value, so a
    // reader that overlapped the whole write still notices it.
    owner.suppressGestureCapture = false;
    owner.snapshotSequence.fetch_add (1);
    owner.bulkApplyActive = false;
}

//==============================================================================
// Programs and preset actions

int ZavodEruzezadadAudioProcessor::getNumPrograms()
{
    return (int) state::FactoryPresets::all().size();
}

const juce::String ZavodEruzezadadAudioProcessor::getProgramName (int index)
{
    const auto& presets = state::FactoryPresets::all();
    return index >= 0 && index < (int) presets.size() ? juce::String (presets[(size_t) index].name) : juce::String();
}

void ZavodEruzezadadAudioProcessor::setCurrentProgram (int index)
{
    const auto& presets = state::FactoryPresets::all();
    if (index < 0 || index >= (int) presets.size())
        return;

    // Hosts may change programs from another thread. The first flag is raised before the load and
    // makes a following setStateInformation request a new announcement, unless a block clears it
    // first.
    const bool offMessageThread = ! juce::MessageManager::existsAndIsCurrentThread();
    if (offMessageThread)
        programLoadedOffMessageThread = true;

    // A factory preset keeps the current oversampling and phase mode.
    runPresetAction ([&]
    {
        const auto& preset = presets[(size_t) index];
        // The preset record is set before the values are written, so getCurrentProgram already
        // returns the new index if it is asked during the notifications. Choosing the preset that
        // is already loaded, with unchanged settings, records no undo step.
        restoreMeta ({ index, preset.name, false, {} });
        applySnapshotBulk (preset.snapshot, false, MonitoringPolicy::TurnOff);
    });

    // Raised only after the load, so the timer announces the new values and not the old ones.
    if (offMessageThread)
        announceFromMessageThread = true;
}

void ZavodEruzezadadAudioProcessor::timerCallback()
{
    commitHostLatency();

    if (announceFromMessageThread.exchange (false))
        for (auto* parameter : getParameters())
            parameter->setValueNotifyingHost (parameter->getValue());
}

void ZavodEruzezadadAudioProcessor::restoreMeta (const PresetMeta& meta)
{
    presetIndex = meta.presetIndex;
    presetTitle = meta.presetTitle;
    isUserPreset = meta.isUserPreset;
    presetFile = meta.presetFile;
}

void ZavodEruzezadadAudioProcessor::setSoundModel (state::SoundModel model)
{
    const auto wanted = model == state::SoundModel::wideRange ? state::SoundModel::wideRange : state::SoundModel::legacy;
    // The settings compare the model first, so a switch always records a step.
    runPresetAction ([&]
    {
        // Returning here leaves the state as it was, so runPresetAction finds no difference and
        // records nothing.
        if (wanted == soundModel.load())
            return;
        // Only the model differs from the current state, so the parameter loop finds its values
        // already in place. Going through the bulk write still moves the counter, so a block
        // reading meanwhile does not mix the two models.
        auto changed = captureCurrentSnapshot();
        changed.soundModel = wanted;
        applySnapshotBulk (changed, true, MonitoringPolicy::Keep);
    });
}

bool ZavodEruzezadadAudioProcessor::saveUserPreset (const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || ! state::FactoryPresets::saveUserPreset (trimmed, captureCurrentSnapshot()))
        return false;

    // The preset record changes only after the file has been written. presetIndex keeps the last
    // factory preset, which getCurrentProgram goes on reporting.
    presetFile = state::FactoryPresets::userPresetFile (trimmed);
    presetTitle = state::FactoryPresets::userPresetTitle (trimmed);
    isUserPreset = true;
    return true;
}

bool ZavodEruzezadadAudioProcessor::loadUserPreset (const juce::File& file)
{
    // The file is read and checked before the bulk write begins, so a bad file changes nothing and
    // the mutex is not held during disk access.
    const auto result = state::FactoryPresets::readUserPreset (file);
    if (result.status != state::DecodeStatus::Ok)
        return false;

    // A user preset brings its oversampling, phase mode and sound model with it.
    return runPresetAction ([&]
    {
        applySnapshotBulk (result.snapshot, true, MonitoringPolicy::TurnOff);
        // The title the file carries, unless the file was renamed since: a long
        // title's file name is shortened, a renamed file shows its new name.
        const auto& saved = result.metadata.activePresetTitle;
        presetTitle = saved.isNotEmpty() && state::FactoryPresets::userPresetFile (saved) == file ? saved
                                                                                                  : file.getFileNameWithoutExtension();
        isUserPreset = true;
        presetFile = file;
    });
}

void ZavodEruzezadadAudioProcessor::markSettingsUnsaved()
{
    // presetIndex is left alone, so stepPreset continues from the last factory preset.
    isUserPreset = false;
    presetFile = juce::File();
    presetTitle = "Unsaved Settings";
}

void ZavodEruzezadadAudioProcessor::stepPreset (int delta)
{
    const int factoryCount = getNumPrograms();
    const auto user = state::FactoryPresets::listUserPresets();
    const int total = factoryCount + (int) user.size();
    if (total <= 0)
        return;

    // Factory presets take positions 0 to factoryCount - 1 and user presets follow in list order.
    // A user preset is found by path or by title, and the first match wins.
    int position = presetIndex;
    if (isUserPreset)
    {
        position = factoryCount; // the file is gone: start from the first user preset
        for (size_t i = 0; i < user.size(); ++i)
            if (user[i].file.getFullPathName().equalsIgnoreCase (presetFile.getFullPathName()) || user[i].name == presetTitle)
            {
                position = factoryCount + (int) i;
                break;
            }
    }

    // C++ keeps the sign of a remainder, so total is added before the second modulo. With 50
    // presets, position 0 and delta -1 give (-1 + 0 + 50) % 50 = 49, the last one. The first
    // modulo keeps a large delta from overflowing the sum.
    const int next = ((delta % total) + position + total) % total;
    if (next < factoryCount)
        setCurrentProgram (next);
    else
        loadUserPreset (user[(size_t) (next - factoryCount)].file);
}

//==============================================================================
// Undo/redo and A/B

bool ZavodEruzezadadAudioProcessor::isMonitoringParameter (int parameterIndex) const noexcept
{
    return parameterIndex == deltaParameterIndex || parameterIndex == bypassParameterIndex;
}

void ZavodEruzezadadAudioProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (suppressGestureCapture || isMonitoringParameter (parameterIndex))
        return;

    // Overlapping gestures are one step: captured at the first start,
    // recorded at the last end, and only when something changed.
    if (gestureIsStarting)
    {
        // Two overlapping gestures take the depth 0, 1, 2, 1, 0: the state is captured at the
        // first step and compared at the last, giving one undo entry.
        if (gestureDepth++ == 0)
            gestureStart = { captureCurrentSnapshot(), currentMeta() };
        return;
    }

    // An end without a counted start is ignored. This happens when setStateInformation resets the
    // depth in the middle of a gesture.
    if (gestureDepth < 1)
        return;
    if (--gestureDepth == 0 && ! state::ParameterRegistry::sameSettings (gestureStart.snapshot, captureCurrentSnapshot(), false, 1e-6))
        pushUndo (activeSlot, gestureStart);
}

void ZavodEruzezadadAudioProcessor::pushUndo (unsigned int slot, UndoEntry entry)
{
    // The mask keeps the slot number at 0 or 1. A full history loses its oldest entry before the
    // new one is added, so it stays at maxUndoSteps. A new step also clears the redo entries,
    // which no longer follow from the current state.
    auto& history = undoStacks[slot & 1u];
    if (history.size() >= maxUndoSteps)
        history.erase (history.begin());
    history.push_back (std::move (entry));
    redoStacks[slot & 1u].clear();
}

bool ZavodEruzezadadAudioProcessor::undo()
{
    return stepThroughHistory (true);
}

bool ZavodEruzezadadAudioProcessor::redo()
{
    return stepThroughHistory (false);
}

// Undo and redo mirror each other: the newest entry of one history is applied
// and the current state goes onto the other (without the cap or clearing redo).
bool ZavodEruzezadadAudioProcessor::stepThroughHistory (bool backwards)
{
    // Stays false when the history is empty and also when runBulkWrite drops the call because
    // another bulk write is active.
    bool stepped = false;
    runBulkWrite ([&]
    {
        auto& from = backwards ? undoStacks[activeSlot] : redoStacks[activeSlot];
        auto& to = backwards ? redoStacks[activeSlot] : undoStacks[activeSlot];
        if (from.empty())
            return;
        // Copied, not referenced, because pop_back destroys the element. The current state is
        // saved to the other history before the entry overwrites it. With B in the undo history
        // and C current, undo applies B and puts C on redo; redo then applies C and puts B back.
        const auto entry = from.back();
        from.pop_back();
        to.push_back ({ captureCurrentSnapshot(), currentMeta() });
        applySnapshotBulk (entry.snapshot, true, MonitoringPolicy::Keep);
        restoreMeta (entry.meta);
        stepped = true;
    });
    return stepped;
}

void ZavodEruzezadadAudioProcessor::toggleAB()
{
    runBulkWrite ([&]
    {
        // The outgoing slot is stored before activeSlot changes, otherwise its latest edits would
        // be lost. Bypass and delta listen are kept, so both slots are heard under the same
        // monitoring. Each slot keeps its own undo history.
        slotMeta[activeSlot] = currentMeta();
        slotSnapshots[activeSlot] = captureCurrentSnapshot();
        activeSlot = activeSlot == 0 ? 1 : 0;
        applySnapshotBulk (slotSnapshots[activeSlot], true, MonitoringPolicy::Keep);
        restoreMeta (slotMeta[activeSlot]);
    });
}

void ZavodEruzezadadAudioProcessor::copyActiveSlotToOther()
{
    const auto current = captureCurrentSnapshot();
    const auto record = currentMeta();
    const unsigned int other = activeSlot == 0 ? 1u : 0u;
    const auto& otherRecord = slotMeta[other];

    // Copying onto a slot that already holds the same record and settings would only add an empty
    // undo step and clear its redo history.
    const bool sameRecord = otherRecord.presetIndex == record.presetIndex && otherRecord.presetTitle == record.presetTitle
                         && otherRecord.isUserPreset == record.isUserPreset
                         && otherRecord.presetFile.getFullPathName().equalsIgnoreCase (record.presetFile.getFullPathName());
    if (sameRecord && state::ParameterRegistry::sameSettings (slotSnapshots[other], current, false, 1e-6))
        return;

    // The overwritten contents go onto the other slot's history, so undo brings them back after
    // switching to that slot. No parameter is written here, so no bulk write is needed.
    pushUndo (other, { slotSnapshots[other], slotMeta[other] });
    slotSnapshots[other] = current;
    slotMeta[other] = record;
}

//==============================================================================
// Session state

void ZavodEruzezadadAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Saves the current settings and preset record, but not the preset's file path, the inactive
    // slot or the undo histories. setStateInformation looks the file up again from the title.
    state::StateCodec::encodeBinary (captureCurrentSnapshot(), { presetIndex, presetTitle, isUserPreset }, destData);
}

void ZavodEruzezadadAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Anything but a good document is ignored as a whole.
    const auto result = state::StateCodec::decodeBinary (data, sizeInBytes);
    if (result.status != state::DecodeStatus::Ok)
        return;

    runBulkWrite ([&]
    {
        applySnapshotBulk (result.snapshot, true, MonitoringPolicy::RestoreBypass);

        const auto& presets = state::FactoryPresets::all();
        // The index is limited first because it is used to look up the fallback title. With 48
        // presets, a stored 60 becomes 47 and a stored -3 becomes 0.
        presetIndex = juce::jlimit (0, (int) presets.size() - 1, (int) result.metadata.presetIndex);
        presetTitle = result.metadata.activePresetTitle.isNotEmpty() ? result.metadata.activePresetTitle
                                                                    : juce::String (presets[(size_t) presetIndex].name);
        isUserPreset = result.metadata.isUserPresetActive;
        // Stays empty when no file for this title exists; stepPreset can then still match a user
        // preset by its title.
        presetFile = juce::File();
        if (isUserPreset)
            if (const auto file = state::FactoryPresets::userPresetFile (presetTitle); file.existsAsFile())
                presetFile = file;

        // A fresh comparison and undo context.
        const auto restored = captureCurrentSnapshot();
        slotSnapshots = { restored, restored };
        slotMeta = { currentMeta(), currentMeta() };
        activeSlot = 0;
        for (auto* histories : { &undoStacks, &redoStacks })
            for (auto& history : *histories)
                history.clear();
        // A gesture still open during the restore is forgotten, so its end does not record the old
        // state as an undo step.
        gestureDepth = 0;
    });

    // True only if a program was loaded off the message thread and no block has run since. The
    // request is raised after the restore, so the next block announces the restored values.
    if (programLoadedOffMessageThread.exchange (false))
        reannounceParameters = true;
}

juce::AudioProcessorEditor* ZavodEruzezadadAudioProcessor::createEditor()
{
    // JUCE takes ownership of the returned editor and deletes it.
    return new ZavodEruzezadadAudioProcessorEditor (*this);
}

} // namespace tesk::plugin

// The entry point JUCE's plug-in wrappers call to create an instance; the caller owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new tesk::plugin::ZavodEruzezadadAudioProcessor();
}
