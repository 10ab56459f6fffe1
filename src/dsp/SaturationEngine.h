#pragma once

#include "dsp/SlotLayout.h"

#include "dsp/Adaa2Batch.h"
#include "dsp/AdaaWaveshapers.h"
#include "dsp/ChebyshevSynthesizer.h"
#include "dsp/DeharshConditioner.h"
#include "dsp/EngineTelemetry.h"
#include "dsp/TransientSustainSplitter.h"
#include "state/ParameterSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tesk::dsp
{

/** The whole audio-thread DSP: input stage with latency-aligned dry copies,
    the oversampled shaping chain and the output stage, plus the latency
    handshake with the processor and the read-outs for the editor.

    The reported latency is never 0: even with oversampling off the shaping
    stage delays the wet signal by one sample, and the dry path is delayed to
    match. */
class SaturationEngine
{
public:
    static constexpr int maxChannels = 2;
    // The oversampled chain carries the wet channels and, beside them, the
    // dry signal through the same band split and resampling filters.
    static constexpr int numLanes = 2 * maxChannels;
    static constexpr int maxSubBlock = 256;
    static constexpr int numOversamplingIndices = 5;
    static constexpr int dryDelaySize = 4096;
    static constexpr int scopeRingSize = 4096;
    static constexpr int scopeFrameSize = 2048;
    static constexpr int alignmentRingSize = 16;
    static constexpr int maxLatency = 4094;

    using ScopeFrames = std::array<std::array<float, scopeFrameSize>, 3>;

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

    /** Any thread: the latency in host samples the engine currently runs with. */
    int latencySamples() const noexcept { return publishedLatency.load(); }

    int computeLatencySamples() const noexcept;
    int latencySamplesFor (int oversamplingIndex, int phaseMode) const noexcept;

    /** Not while processing: with the handshake on, a latency change waits for
        the host's acknowledgement in silence. */
    void setLatencyHandshakeEnabled (bool enabled) noexcept { handshakeEnabled = enabled; }

    /** Message thread: lower 32 bits the request serial (0 = nothing pending),
        upper 32 bits the requested latency. */
    std::uint64_t pendingLatencyRequest() const noexcept;

    /** Message thread: the host has been told the latency of request `serial`. */
    void acknowledgeHostLatency (std::uint32_t serial) noexcept { acknowledgedSerial.store (serial); }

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
    std::uint64_t kernelAverageCount() const noexcept { return adaaBatch.kernelAverages(); }

    /** Whether the curve, Taylor and harmonic kernels in use are `set`'s own:
        a test's proof of which instruction set's code runs. */
    bool usesKernelsOf (InstructionSet set) const noexcept
    {
        return curveKernelInUse == curveKernel (set) && taylorKernelInUse == taylorKernel (set)
            && harmonicKernelInUse == harmonicKernel (set);
    }

    /** Audio thread: the settings last given to setParameters. */
    const state::ParameterSnapshot& parameterTargets() const noexcept { return targets; }

private:
    using Oversampler = juce::dsp::Oversampling<double>;
    using Ramp = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    struct SmoothedControls
    {
        double driveDb = 0, evenHarmonics = 0, oddHarmonics = 0, biasAsymmetry = 0;
        double transientDriveDb = 0, sustainDriveDb = 0, dynamicsBiasPct = 0, crestTargetDb = 0;
        double deharshPct = 0, tiltDb = 0, lowCutHz = 0, highCutHz = 0, subAnchorHz = 0;
        double subCleanAmount = 0, multibandAmount = 0;
        double lowDriveOffsetDb = 0, midDriveOffsetDb = 0, highDriveOffsetDb = 0, sideDriveOffsetDb = 0;
        double widthAmount = 0;
    };

    struct SwitchFlags
    {
        bool fadeOut = false;
        bool hold = false;
    };

    template <typename Sample>
    void processInternal (Sample* const* channels, int numChannels, int numSamples) noexcept;

    template <typename Sample>
    void runInputStage (Sample* const* channels, int numChannels, int offset, int n) noexcept;

    template <typename Sample>
    void runOutputStage (Sample* const* channels, int numChannels, int offset, int n, SwitchFlags flags) noexcept;

    /** The oversampled chain over `block`; the dry lane goes into `laneBlock` when given. */
    void runShapingChain (juce::dsp::AudioBlock<double>& block, juce::dsp::AudioBlock<double>* laneBlock, int hostChannels) noexcept;
    void advanceSmoothing (const SmoothedControls& target) noexcept;
    void updateConditioner (bool fromTargets) noexcept;
    void updateTelemetry() noexcept;

    struct BandResult
    {
        double post, added, transientWeight;
    };
    // The chain runs in stretches of up to 16 oversampled samples between two
    // filter re-designs. Every band of the stretch is split and cut (de-harsh),
    // the splitter steps all bands of the stretch together, the shaper begins
    // every band up to its ADAA2 requests, the averages of the whole stretch
    // are evaluated together, then the steps end in sample order, the
    // harmonics of all bands of a sample in one step. `k` is the sample's
    // place in the stretch.
    static constexpr int maxStretch = dsp::maxStretch;
    void prepareBand (int k, int channel, int band, double v, double bandOffsetDb, double sideOffsetDb) noexcept;
    void beginShaping (int k) noexcept; // the shaper's first half of every band of sample k
    void finishShaping (int k) noexcept; // the shaper's and the harmonics' part of every band of sample k
    BandResult finishBand (int k, int channel, int band) noexcept;
    int runStretch (const std::array<double*, numLanes>& lanes, int start, int length, int hostChannels,
                    const SmoothedControls& target) noexcept;

    bool uniformStretch = false; // the shaper steps this stretch with beginStretch

    // The per-channel filters' inputs and outputs of a stretch, both channels per sample.
    struct ChannelStretch
    {
        using Values = std::array<DeharshConditioner::ChannelValues, 16>;
        Values inputs {}, subs {}, low {}, mid {}, high {}, toneInput {}, toned {}, dryLane {};
    };
    ChannelStretch channelStretch {};

    struct PendingBand
    {
        AdaaWaveshapers::PendingSample shaper;
        int firstRequest = 0;
    };

    struct ChannelStep
    {
        bool active = false;
        double x = 0, previousSub = 0, amount = 0;
        double previousAllpass = 0; // the band split's sum of the previous input
    };

    // What the later passes of a stretch need of each sample's first pass.
    struct StretchSample
    {
        std::array<ChannelStep, 2> steps {};
        std::array<double, 2> previous {};
        double previousSide = 0, evenAmount = 0, oddAmount = 0, width = 0;
        double driveDb = 0, bias = 0;
        std::array<double, 8> v {};                          // each slot's band, before the de-harsh cut
        std::array<double, 8> wet {};                        // shaped + harmonics per slot
        std::array<double, 8> post {};                       // the wet after crest and the de-harsh boost
    };

    SwitchFlags decideOversamplingSwitch (std::uint32_t ack) noexcept;
    void applyOversamplingSwitch() noexcept;

    void prepareDspForActiveRate() noexcept;
    void resetDspState() noexcept;
    /** The active dry-lane resampler and the lane's alignment, cleared for a fresh start. */
    void restartDryLane() noexcept;
    /** One host sample of the MULTIBAND dry lane's switching: starts, weighs and stops it. */
    void advanceDryLane (bool laneRan, bool splitFading) noexcept;
    void snapSmoothersToTarget() noexcept;
    void resetAlignmentState() noexcept;
    void clearDryDelay() noexcept;
    void publishLatency() noexcept;
    void publishLatencyRequest (int latency) noexcept;
    void clearLatencyRequest() noexcept;
    void retargetRamps (bool jump) noexcept;
    SmoothedControls controlTargets() const noexcept;

    int oversamplingFactor() const noexcept { return 1 << activeOversamplingIndex; }

    // Configuration
    double sampleRate = 48000.0;
    int numChannels = 2;
    int activeOversamplingIndex = 2;
    int activePhaseMode = 1;
    int currentLatency = 0;
    bool processingStarted = false;
    state::ParameterSnapshot targets;

    // Smoothing
    double paramSmoothingCoeff = 0.002;
    SmoothedControls smoothed;
    int updateCounter = 0; // 0..15
    Ramp mixRamp, bypassRamp, inputGainRamp, outputGainRamp, deltaRamp, ceilingRamp;

    // Oversampling switch fades (1 = processed / audible)
    double switchFade = 1.0;
    double latencyFade = 1.0;
    double fadeStep = 0.002;

    // Latency handshake
    int requestedOversamplingIndex = 2;
    int requestedPhaseMode = 1;
    bool handshakeEnabled = false;
    std::atomic<std::uint64_t> latencyRequestWord { 0 };
    std::atomic<std::uint32_t> acknowledgedSerial { 0 };
    std::uint32_t requestSerial = 0;
    int requestedLatency = -1;
    std::atomic<int> publishedLatency { 0 };

    std::array<std::array<std::unique_ptr<Oversampler>, 2>, numOversamplingIndices> oversamplers, dryLaneOversamplers;
    std::array<std::array<int, 2>, numOversamplingIndices> latencyTable {};
    std::array<std::array<int, 2>, numOversamplingIndices> alignmentPadTable {};

    // Alignment of the wet signal to the reported latency
    std::array<std::array<double, alignmentRingSize>, numLanes> alignmentRings {};
    int alignmentIndex = 0;
    int alignmentPad = 0;

    // One-sample registers of the shaping chain
    std::array<double, maxChannels> previousInput {};
    double previousSide = 0.0;
    std::array<double, maxChannels> previousSub {};
    std::array<double, maxChannels> previousAllpass {};
    std::array<std::array<double, 4>, maxChannels> previousBandInput {};

    // dryLaneBuffer: the dry through the band split, while MULTIBAND needs it.
    juce::AudioBuffer<double> wetBuffer, dryLaneBuffer, alignedDryBuffer, alignedInputBuffer;
    // How much of the mixed dry is the multiband dry lane: exactly 0 with the
    // split off, so the plain dry is untouched there.
    double multibandDryWeight = 0.0, laneRiseStep = 0.0, laneFallStep = 0.0;
    bool multibandEngaged = false; // the split's crossfade target: on once the mixed dry is the lane
    bool dryLaneRunning = false;
    int laneHoldSamples = 0, laneWarmupSamples = 0;

    // Dry delay: gained left/right, raw left/right
    std::array<std::array<double, dryDelaySize>, 4> dryDelay {};
    int dryWriteIndex = 0;

    // Auto-trim
    double gateEnvelope = 0.0, dryMeanSquare = 0.0001, wetMeanSquare = 0.0001;
    double trimTarget = 1.0, trimGain = 1.0;
    bool trimInitialised = false;
    double gateCoeff = 0.0, trimAverageCoeff = 0.0, trimGainCoeff = 0.0;

    // The four per-sample DSP objects, at the oversampled rate
    AdaaWaveshapers waveshapers;
    ChebyshevSynthesizer synthesizer;
    TransientSustainSplitter splitter;
    DeharshConditioner conditioner;

    // Every slot's ADAA2 averages of one oversampled sample are evaluated together.
    Adaa2Batch adaaBatch;
    static_assert (maxStretch * AdaaWaveshapers::numSlots * AdaaWaveshapers::maxRequests <= Adaa2Batch::capacity,
                   "every request of a stretch fits the batch");
    std::array<std::array<PendingBand, 8>, maxStretch> pendingBands {};
    std::array<StretchSample, maxStretch> stretch {};
    TransientSustainSplitter::Stretch splitStretch {};
    InstructionSet instructionSet = InstructionSet::reference;
    bool exactMaths = false;
    CurveKernel curveKernelInUse = nullptr; // null: the exact averages
    TaylorKernel taylorKernelInUse = nullptr;
    HarmonicKernel harmonicKernelInUse = nullptr;

    // Per-call accumulators
    double callInputPeak = 0.0, callOutputPeak = 0.0, callAddedPeak = 0.0;
    double callTransientSum = 0.0, callAddedEnergy = 0.0, callInputEnergy = 0.0;
    long callChannelSamples = 0;

    // Telemetry (peaks only rise on the audio thread; readers exchange them)
    mutable std::atomic<float> telemetryInputPeakDb { -96.0f };
    mutable std::atomic<float> telemetryOutputPeakDb { -96.0f };
    mutable std::atomic<float> telemetryAddedPeakDb { -96.0f };
    std::atomic<float> telemetryCrestChangeDb { 0.0f };
    std::atomic<float> telemetryHarmonicPercent { 0.0f };
    std::atomic<float> telemetryTransientShare { 0.0f };
    std::atomic<float> telemetrySustainShare { 1.0f };
    std::atomic<float> telemetryAutoTrimDb { 0.0f };
    std::atomic<std::int32_t> telemetryLatency { 0 };

    // Scope rings: input (aligned), output, added
    std::array<std::array<std::atomic<float>, scopeRingSize>, 3> scopeRings;
    std::atomic<std::uint64_t> scopeWriteCount { 0 };
    std::atomic<std::uint64_t> scopePublishedCount { 0 };
    std::atomic<std::uint64_t> scopeJumpCount { 0 }; // 1 + the scope count where the aligned streams last jumped; 0: never

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturationEngine)
};

} // namespace tesk::dsp
