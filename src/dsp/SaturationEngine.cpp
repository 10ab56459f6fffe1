/*
 * Takes the host's audio through the saturator in place and keeps its latency consistent while
 * settings change. Each process call is cut into sub-blocks: the input stage fills the wet and
 * aligned buffers, the chain shapes the wet lane, oversampled or not, the pads even out the
 * delays, and the output stage writes back to the host's channels. Parameters arrive as one
 * snapshot in targets, which every stage reads. A new oversampling, phase or true-peak setting
 * goes through oversamplingSwitch: at once before the first sample, at a sub-block boundary
 * afterwards. prepare must have succeeded before audio is processed, since it sizes the buffers.
 */
#include "dsp/SaturationEngine.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{
namespace
{
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 768000.0;
} // namespace

SaturationEngine::SaturationEngine()
{
    setInstructionSet (bestInstructionSet());
}

SaturationEngine::~SaturationEngine() = default;

void SaturationEngine::setInstructionSet (InstructionSet set) noexcept
{
    // A set this machine cannot run falls back to the reference kernels. The kernels themselves
    // are handed to the chain by setExactMaths, so calling it with the unchanged flag applies the
    // new set without leaving exact mode.
    instructionSet = canRun (set) ? set : InstructionSet::reference;
    setExactMaths (exactMaths);
}

void SaturationEngine::setExactMaths (bool exact) noexcept
{
    exactMaths = exact;
    // The exact mode shares no vector code with the path it measures.
    chain.setKernels (exact ? InstructionSet::reference : instructionSet, exact);
}

double SaturationEngine::gainFromDb (double db) noexcept
{
    // Limited at both ends: 60 dB gives the gain of 48 dB, about 251, and NaN or anything under
    // -96 dB gives the gain of -96 dB.
    return boundedGainOfDb (db);
}

std::uint32_t SaturationEngine::nextRequestSerial (std::uint32_t serial) noexcept
{
    return OversamplingSwitch::nextSerial (serial);
}

bool SaturationEngine::prepare (double newSampleRate, int channels, int /*maximumBlockSize*/)
{
    // Checked before any member changes, so a refused rate or channel count leaves the previous
    // preparation in place. Both limits are themselves accepted.
    if (channels <= 0 || ! std::isfinite (newSampleRate) || newSampleRate < kMinRate || newSampleRate > kMaxRate)
        return false;

    sampleRate = newSampleRate;
    numChannels = std::min (channels, maxChannels);

    try
    {
        // The size depends on maxSubBlock and not on the host's block size, because process slices
        // longer calls. Preparing again finds the buffers already sized and leaves them alone.
        for (auto* buffer : { &wetBuffer, &dryLaneBuffer, &alignedDryBuffer, &alignedInputBuffer })
            if (buffer->getNumChannels() != maxChannels || buffer->getNumSamples() != maxSubBlock)
                buffer->setSize (maxChannels, maxSubBlock);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    if (! oversamplers.prepare (maxChannels, maxSubBlock))
        return false;

    // Has to follow oversamplers.prepare, because the chain is prepared with the pad the
    // oversamplers give for the active setting.
    prepareForActiveSetting();
    inputStage.prepare (sampleRate);
    outputStage.prepare (sampleRate);
    dryLane.prepare (sampleRate);
    inputStage.retarget (targets.inputGainDb, true);
    outputStage.retarget (targets, true);

    inputStage.clear();
    resetDspState();
    return true;
}

void SaturationEngine::reset() noexcept
{
    inputStage.clear();
    resetDspState();
}

int SaturationEngine::computeLatencySamples() const noexcept
{
    return oversamplingSwitch.latency();
}

int SaturationEngine::activeOwnLatency() const noexcept
{
    // The oversampling delay alone; the true-peak look-ahead is counted separately because only
    // the shaped lane passes through it.
    return oversamplers.latency (oversamplingSwitch.activeOversamplingIndex(), oversamplingSwitch.activePhaseMode());
}

int SaturationEngine::activeTruePeakLatency() const noexcept
{
    return oversamplingSwitch.activeTruePeak() ? outputStage.truePeakLatency() : 0;
}

void SaturationEngine::padToReportedLatency() noexcept
{
    // Both lanes are padded up to the reported latency; the shaped one then
    // passes the true-peak look-ahead, so its pad is that much shorter.
    const int lanePad = oversamplingSwitch.latency() - activeOwnLatency();
    // With 100 samples reported, 60 from the oversampler and 12 of look-ahead, lanePad is 40 and
    // the shaped lane gets 28: 60 + 28 + 12 = 100. The dry lane gets the full 40.
    wetPad.setPad (lanePad - activeTruePeakLatency(), lanePad);
}

void SaturationEngine::requestFromTargets() noexcept
{
    // Live and render settings both report the larger of their latencies, so
    // a host that compensated once stays aligned when a bounce switches them.
    const int phase = targets.phaseMode > 0 ? 1 : 0;
    const int live = std::clamp (targets.oversamplingIndex, 0, numOversamplingIndices - 1);
    const int render = std::clamp (targets.renderQualityIndex, 0, numOversamplingIndices - 1);
    // A render index of 0 means rendering uses the live setting. With live 1 and render 3, index 1
    // runs in real time and 3 offline, while the reported latency is the larger of the two in both
    // cases.
    const int running = offline && render > 0 ? render : live;
    const int reported = (render > 0 ? std::max (latencySamplesFor (live, phase), latencySamplesFor (render, phase))
                                     : latencySamplesFor (live, phase))
                       + (targets.truePeak ? outputStage.truePeakLatency() : 0);
    oversamplingSwitch.request (running, phase, reported, targets.truePeak);
}

void SaturationEngine::startRequestedAtOnce() noexcept
{
    // Before the first sample nothing has been heard: a new setting starts at
    // once, as if prepared with it, and its latency is published for the host
    // to take (a restored session in a host that prepares before it restores).
    if (oversamplingSwitch.requestPending() && ! processingStarted)
    {
        // The commit comes first because everything after it reads the active setting.
        oversamplingSwitch.commit();
        prepareForActiveSetting();
        inputStage.clear();
        resetDspState();
    }
}

void SaturationEngine::setNonRealtime (bool nonRealtime) noexcept
{
    if (nonRealtime == offline)
        return;
    offline = nonRealtime;
    requestFromTargets();
    startRequestedAtOnce();
}

int SaturationEngine::latencySamplesFor (int oversamplingIndex, int phaseMode) const noexcept
{
    // Out-of-range indices take the nearest valid one. The true-peak look-ahead is not included;
    // requestFromTargets adds it.
    return oversamplers.latency (std::clamp (oversamplingIndex, 0, numOversamplingIndices - 1), phaseMode > 0 ? 1 : 0);
}

void SaturationEngine::prepareForActiveSetting() noexcept
{
    const int index = oversamplingSwitch.activeOversamplingIndex();
    const int phase = oversamplingSwitch.activePhaseMode();
    // Each index step doubles the chain's rate: index 2 at 48 kHz runs it at 192 kHz.
    chain.prepare (sampleRate * (1 << index), oversamplers.pad (index, phase), targets);
}

void SaturationEngine::snapControlsToTargets() noexcept
{
    // The dry lane snaps first, since the chain is then told whether it is engaged.
    dryLane.snap (targets.multibandEnabled);
    chain.snapToTargets (targets, dryLane.engaged());
}

void SaturationEngine::restartDryLane() noexcept
{
    // The dry lane keeps history in the oversampler, the chain and the pad. All three restart
    // together, or old samples from one would run into the others.
    oversamplers.resetDryLane (oversamplingSwitch.activeOversamplingIndex(), oversamplingSwitch.activePhaseMode());
    chain.restartDryLane();
    wetPad.resetDryLane();
}

void SaturationEngine::resetDspState() noexcept
{
    oversamplers.reset();
    chain.reset();
    outputStage.reset();
    // Reopens the state in which a new setting may start at once, until the next non-empty process
    // call.
    processingStarted = false;

    snapControlsToTargets();
    inputStage.retarget (targets.inputGainDb, true);
    outputStage.retarget (targets, true);

    requestFromTargets();
    // If the request still differs from what is active, the targeted latency belongs to a setting
    // that is not running yet. The restart then uses the active setting's own delay plus its
    // look-ahead.
    const bool settled = oversamplingSwitch.requestedOversamplingIndex() == oversamplingSwitch.activeOversamplingIndex()
                      && oversamplingSwitch.requestedPhaseMode() == oversamplingSwitch.activePhaseMode()
                      && oversamplingSwitch.requestedTruePeakOn() == oversamplingSwitch.activeTruePeak();
    outputStage.setTruePeak (oversamplingSwitch.activeTruePeak());
    oversamplingSwitch.restart (settled ? oversamplingSwitch.targetedLatency() : activeOwnLatency() + activeTruePeakLatency());
    // Must follow restart, because the pads are computed from the switch's current latency.
    padToReportedLatency();
    meter.publishLatency (oversamplingSwitch.latency());
}

std::uint64_t SaturationEngine::pendingLatencyRequest() const noexcept
{
    return oversamplingSwitch.pendingRequest();
}

void SaturationEngine::setParameters (const state::ParameterSnapshot& snapshot) noexcept
{
    targets = snapshot;
    requestFromTargets();
    startRequestedAtOnce();

    // Once audio runs, the stages are retargeted without the immediate flag, and the chain
    // receives targets with every sub-block. Before that, everything is set directly to the new
    // values.
    if (processingStarted)
    {
        inputStage.retarget (targets.inputGainDb, false);
        outputStage.retarget (targets, false);
    }
    else
    {
        snapControlsToTargets();
        chain.designFromTargets (targets);
        inputStage.retarget (targets.inputGainDb, true);
        outputStage.retarget (targets, true);
    }
}

void SaturationEngine::applyOversamplingSwitch() noexcept
{
    // Read before the commit, which may change it; the comparison below needs the old value.
    const int previousLatency = oversamplingSwitch.latency();
    oversamplingSwitch.commit();
    prepareForActiveSetting();
    oversamplers.resetWet();
    restartDryLane();
    chain.resetAlignment();
    outputStage.setTruePeak (oversamplingSwitch.activeTruePeak());
    padToReportedLatency();
    meter.publishLatency (oversamplingSwitch.latency());
    // The aligned input now reads from another delay: the scope's streams jump here.
    if (oversamplingSwitch.latency() != previousLatency)
        scope.markJump();
}

void SaturationEngine::process (float* const* channels, int channelCount, int numSamples) noexcept
{
    processInternal (channels, channelCount, numSamples);
}

void SaturationEngine::process (double* const* channels, int channelCount, int numSamples) noexcept
{
    processInternal (channels, channelCount, numSamples);
}

template <typename Sample>
void SaturationEngine::processInternal (Sample* const* channels, int channelCount, int numSamples) noexcept
{
    // An empty call returns before processingStarted is set, so it does not end the phase in which
    // settings start at once.
    if (channels == nullptr || channelCount <= 0 || numSamples <= 0)
        return;

    processingStarted = true;
    // Read once, so every sub-block of this call decides on the same acknowledgement.
    const auto ack = oversamplingSwitch.acknowledged();
    meter.beginCall();

    const OutputStage::Sources sources { wetBuffer.getArrayOfReadPointers(), dryLaneBuffer.getArrayOfReadPointers(),
                                         alignedDryBuffer.getArrayOfReadPointers(),
                                         alignedInputBuffer.getArrayOfReadPointers() };
    for (int offset = 0; offset < numSamples; offset += maxSubBlock)
    {
        // The last slice takes the remainder: if maxSubBlock were 256, 600 samples would run as
        // 256, 256 and 88.
        const int n = std::min (maxSubBlock, numSamples - offset);
        const auto decision = oversamplingSwitch.decide (ack, outputStage.switchFade(), outputStage.latencyFade());
        // Switching happens before the sub-block is read, so one setting holds for all of its n
        // samples.
        if (decision.switchNow)
            applyOversamplingSwitch();

        inputStage.run (channels, channelCount, offset, n, oversamplingSwitch.latency(), wetBuffer.getArrayOfWritePointers(),
                        alignedDryBuffer.getArrayOfWritePointers(), alignedInputBuffer.getArrayOfWritePointers(), meter);
        runOversampledChain (n, channelCount);
        // Null pointers mark a dry lane that is not running. The wet pair is padded regardless.
        wetPad.process ({ wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1),
                          dryLane.running() ? dryLaneBuffer.getWritePointer (0) : nullptr,
                          dryLane.running() ? dryLaneBuffer.getWritePointer (1) : nullptr },
                        n);
        // A true result restarts the dry lane after this sub-block is written, so the next one
        // begins with cleared history.
        if (outputStage.run (channels, channelCount, offset, n, sources, decision.flags, targets, oversamplingSwitch.latency(),
                             chain.splitAudible(), dryLane, scope, meter))
            restartDryLane();
    }

    const auto& trim = outputStage.autoTrim();
    meter.publish (trim.gain(), trim.wetMeanSquare(), trim.dryMeanSquare());
}

void SaturationEngine::runOversampledChain (int n, int hostChannels) noexcept
{
    // These blocks only wrap the member buffers, so the chain's result lands where the pads and
    // output stage read it. They span maxChannels even when the host has fewer; hostChannels tells
    // the chain the real count.
    juce::dsp::AudioBlock<double> hostBlock (wetBuffer.getArrayOfWritePointers(), maxChannels, 0, (size_t) n);
    juce::dsp::AudioBlock<double> laneBlock (dryLaneBuffer.getArrayOfWritePointers(), maxChannels, 0, (size_t) n);
    const bool lane = dryLane.running();
    const int index = oversamplingSwitch.activeOversamplingIndex();
    const int phase = oversamplingSwitch.activePhaseMode();

    // Index 0 is the host rate: the chain works directly on the buffers and the oversamplers are
    // bypassed.
    if (index == 0)
    {
        const ShapingChain::Lanes lanes { hostBlock.getChannelPointer (0), hostBlock.getChannelPointer (1),
                                          lane ? laneBlock.getChannelPointer (0) : nullptr,
                                          lane ? laneBlock.getChannelPointer (1) : nullptr };
        chain.process (lanes, n, hostChannels, targets, dryLane.engaged(), meter);
        return;
    }

    int length = 0;
    // up fills in length, the sample count the chain then works on, and down brings the shaped
    // lanes back into the n-sample host-rate blocks. Both need the same index, phase and lane
    // flag, hence the locals.
    const auto lanes = oversamplers.up (index, phase, hostBlock, lane, length);
    chain.process (lanes, length, hostChannels, targets, dryLane.engaged(), meter);
    oversamplers.down (index, phase, hostBlock, laneBlock, lane);
}

EngineTelemetry SaturationEngine::readTelemetry() const noexcept
{
    return meter.read();
}

bool SaturationEngine::copyScopeFrames (ScopeFrames& frames) const noexcept
{
    return scope.copy (frames);
}

} // namespace tesk::dsp
