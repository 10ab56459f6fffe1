#pragma once

#include "dsp/SlotLayout.h"

#include "dsp/CurveKernels.h"
#include "dsp/EngineTelemetry.h"
#include "dsp/engine/InputStage.h"
#include "dsp/engine/MultibandDryLane.h"
#include "dsp/engine/OutputStage.h"
#include "dsp/engine/OversamplerBank.h"
#include "dsp/engine/OversamplingSwitch.h"
#include "dsp/engine/ScopeRings.h"
#include "dsp/engine/ShapingChain.h"
#include "dsp/engine/TelemetryMeter.h"
#include "dsp/engine/WetPadDelay.h"
#include "state/ParameterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace tesk::dsp
{

/** The whole audio-thread DSP as a sequence of stages, sub-block by
    sub-block: the input stage with latency-aligned dry copies, the
    oversampled shaping chain, the output stage; beside them the oversampling
    switch with its latency handshake and the read-outs for the editor.

    The reported latency is never 0: even with oversampling off the shaping
    stage delays the wet signal by one sample, and the dry path is delayed to
    match. */
class SaturationEngine
{
public:
    static constexpr int maxChannels = 2;
    // The oversampled chain carries the wet channels and, beside them, the
    // dry signal through the same band split and resampling filters.
    static constexpr int numLanes = ShapingChain::numLanes;
    static constexpr int maxSubBlock = 256;
    static constexpr int numOversamplingIndices = OversamplerBank::numIndices;
    static constexpr int dryDelaySize = InputStage::delaySize;
    static constexpr int scopeRingSize = ScopeRings::ringSize;
    static constexpr int scopeFrameSize = ScopeRings::frameSize;
    static constexpr int alignmentRingSize = ShapingChain::alignmentRingSize;
    static constexpr int maxLatency = OversamplerBank::maxLatency;
    static_assert (OversamplerBank::maxPad < alignmentRingSize, "the pad fits the alignment ring");
    static_assert (maxLatency < dryDelaySize, "the dry delay holds the longest latency");
    static_assert (TruePeakLimiter::maxLatency < dryDelaySize / 2, "the true-peak delay leaves room for the oversamplers'");

    using ScopeFrames = ScopeRings::Frames;

    SaturationEngine();
    ~SaturationEngine();

    /** Builds every oversampler and resets. Refuses (false, nothing changed)
        channels <= 0 and rates outside 8000-768000 Hz. Not while processing. */
    bool prepare (double newSampleRate, int channels, int maximumBlockSize);

    /** Clears the dry delay and every DSP state. Not while processing. */
    void reset() noexcept;

    /** Audio thread: takes the settings for the next block. */
    void setParameters (const state::ParameterSnapshot& snapshot) noexcept;

    /** Audio thread: processes in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void process (double* const* channels, int numChannels, int numSamples) noexcept;

    /** Audio thread, between blocks: whether the host renders offline. With
        a render setting the engine then runs at it; a change before the first
        sample takes effect at once, later through a switch fade. */
    void setNonRealtime (bool nonRealtime) noexcept;

    /** Any thread: the latency in host samples the engine currently runs with. */
    int latencySamples() const noexcept { return oversamplingSwitch.publishedLatency(); }

    int computeLatencySamples() const noexcept;
    int latencySamplesFor (int oversamplingIndex, int phaseMode) const noexcept;

    /** Not while processing: with the handshake on, a latency change waits for
        the host's acknowledgement in silence. */
    void setLatencyHandshakeEnabled (bool enabled) noexcept { oversamplingSwitch.setHandshakeEnabled (enabled); }

    /** Message thread: lower 32 bits the request serial (0 = nothing pending),
        upper 32 bits the requested latency. */
    std::uint64_t pendingLatencyRequest() const noexcept;

    /** Message thread: the host has been told the latency of request `serial`. */
    void acknowledgeHostLatency (std::uint32_t serial) noexcept { oversamplingSwitch.acknowledge (serial); }

    /** Message thread: the peaks since the previous read and the last call's figures. */
    EngineTelemetry readTelemetry() const noexcept;

    /** Message thread: the latest 2048 values of the input, output and added
        rings, oldest first. False when the writer kept overtaking the copy, or
        while the frame spans an oversampling switch that changed the latency
        (the aligned streams jump there, which a spectrum would show as a flash). */
    bool copyScopeFrames (ScopeFrames& frames) const noexcept;

    /** The serial that follows `serial`; 0 is skipped so it always means "none". */
    static std::uint32_t nextRequestSerial (std::uint32_t serial) noexcept;

    /** gain(dB) with the engine's limits: at most +48 dB, -96 dB floor. */
    static double gainFromDb (double db) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

    /** The shaper's curves and the harmonics run through the vector kernels
        of `set` when this CPU has them, otherwise through the scalar
        reference. The engine starts on bestInstructionSet(). Not while processing. */
    void setInstructionSet (InstructionSet set) noexcept;

    /** Every ADAA2 average by quadrature and every drive power and log in
        long double: the exact mathematics the shipped paths are measured
        against. Far too slow to play; for tests. Not while processing. */
    void setExactMaths (bool exact) noexcept;

    /** How many ADAA2 averages have come through a vector kernel so far. */
    std::uint64_t kernelAverageCount() const noexcept { return chain.kernelAverageCount(); }

    /** Whether the curve, Taylor and harmonic kernels in use are `set`'s own:
        a test's proof of which instruction set's code runs. */
    bool usesKernelsOf (InstructionSet set) const noexcept { return chain.usesKernelsOf (set); }

    /** Audio thread: the settings last given to setParameters. */
    const state::ParameterSnapshot& parameterTargets() const noexcept { return targets; }

private:
    template <typename Sample>
    void processInternal (Sample* const* channels, int numChannels, int numSamples) noexcept;

    /** The shaping chain over `n` host samples of the wet (and dry lane) buffers, oversampled. */
    void runOversampledChain (int n, int hostChannels) noexcept;
    /** The requested oversampling setting takes over: its filters, latency and alignment. */
    void applyOversamplingSwitch() noexcept;
    void prepareForActiveSetting() noexcept;
    /** The latency of the active setting's own path, before any pad. */
    int activeOwnLatency() const noexcept;
    int activeTruePeakLatency() const noexcept;
    void padToReportedLatency() noexcept;
    /** Asks the switch for the setting the targets and the host's mode call for. */
    void requestFromTargets() noexcept;
    void startRequestedAtOnce() noexcept;
    void resetDspState() noexcept;
    /** The active dry-lane resampler and the lane's alignment, cleared for a fresh start. */
    void restartDryLane() noexcept;
    void snapControlsToTargets() noexcept;

    // Configuration
    double sampleRate = 48000.0;
    int numChannels = 2;
    bool processingStarted = false;
    bool offline = false; // the host renders: the render setting runs
    InstructionSet instructionSet = InstructionSet::reference;
    bool exactMaths = false;
    state::ParameterSnapshot targets;

    // The stages, in signal order
    InputStage inputStage;
    OversamplerBank oversamplers;
    ShapingChain chain;
    MultibandDryLane dryLane;
    WetPadDelay wetPad;
    OutputStage outputStage;
    OversamplingSwitch oversamplingSwitch;
    ScopeRings scope;
    TelemetryMeter meter;

    // Host-rate buffers of one sub-block. dryLaneBuffer: the dry through the
    // band split, while MULTIBAND needs it.
    juce::AudioBuffer<double> wetBuffer, dryLaneBuffer, alignedDryBuffer, alignedInputBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationEngine)
};

} // namespace tesk::dsp
