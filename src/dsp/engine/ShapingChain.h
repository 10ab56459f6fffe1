#pragma once

#include "dsp/SlotLayout.h"

#include "dsp/Adaa2Batch.h"
#include "dsp/AdaaWaveshapers.h"
#include "dsp/ChebyshevSynthesizer.h"
#include "dsp/DeharshConditioner.h"
#include "dsp/TransientSustainSplitter.h"
#include "dsp/engine/ControlRamp.h"
#include "state/ParameterSnapshot.h"

#include <array>
#include <cstdint>

namespace tesk::dsp
{

class TelemetryMeter;

/** The oversampled shaping chain: sub and band split, de-harsh, dynamics,
    the circuit voices (their ADAA2 averages evaluated a stretch at a time),
    harmonics, wet tone and stereo width, with the controls gliding per
    oversampled sample. Beside the wet it carries the MULTIBAND dry lane (the
    dry as the split's bands sum it) and delays both by the pad that rounds
    the path up to whole host samples. Its output is one sample late. */
class ShapingChain
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int numLanes = 2 * maxChannels;
    static constexpr int alignmentRingSize = 16;

    /** Wet left/right, then the dry lane left/right (null when not computed). */
    using Lanes = std::array<double*, numLanes>;

    ShapingChain();

    /** At the oversampled rate, with the alignment pad of the active setting. */
    void prepare (double oversampledRate, int alignmentPad, const state::ParameterSnapshot& targets) noexcept;
    /** Clears every filter, register and alignment ring. */
    void reset() noexcept;
    /** Every smoothed control at its target at once (before the first sample). */
    void snapToTargets (const state::ParameterSnapshot& targets, bool multibandEngaged) noexcept;
    /** The filters designed from the targets themselves (snapped controls). */
    void designFromTargets (const state::ParameterSnapshot& targets) noexcept;

    /** Audio thread: processes `length` oversampled samples of the lanes in place. */
    void process (const Lanes& lanes, int length, int hostChannels, const state::ParameterSnapshot& targets,
                  bool multibandEngaged, TelemetryMeter& meter) noexcept;

    /** Every one-sample register and alignment ring cleared (a new setting starts). */
    void resetAlignment() noexcept;
    /** The dry lane's alignment, cleared for a lane that starts again. */
    void restartDryLane() noexcept;
    /** Whether the wet split is still audible (its smoothed amount). */
    bool splitAudible() const noexcept { return controls.current (ControlRamp::multibandAmount) > 0.001; }

    /** The kernels of `set`; `exact`: the exact averages and controls (tests). Not while processing. */
    void setKernels (InstructionSet set, bool exact) noexcept;
    std::uint64_t kernelAverageCount() const noexcept { return adaaBatch.kernelAverages(); }
    bool usesKernelsOf (InstructionSet set) const noexcept
    {
        return curveKernelInUse == curveKernel (set) && taylorKernelInUse == taylorKernel (set) && shapeKernelInUse == shapeKernel (set)
            && harmonicKernelInUse == harmonicKernel (set);
    }

private:
    struct BandResult
    {
        double post, added, transientWeight;
    };

    // The per-channel filters' inputs and outputs of a stretch, both channels per sample.
    struct ChannelStretch
    {
        using Values = std::array<DeharshConditioner::ChannelValues, maxStretch>;
        Values inputs {}, subs {}, low {}, mid {}, high {}, toneInput {}, toned {}, dryLane {};
    };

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
        std::array<double, numSlots> wet {};  // shaped + harmonics per slot
    };

    // The passes of one stretch of up to 16 samples between two filter re-designs.
    int runStretch (const Lanes& lanes, int start, int length, int hostChannels, const state::ParameterSnapshot& targets,
                    const ControlRamp::Values& target, TelemetryMeter& meter) noexcept;
    void splitChannels (const Lanes& lanes, int start, int length, bool midSide, const ControlRamp::Values& target) noexcept;
    void prepareSamples (int length, int hostChannels, bool midSide, const state::ParameterSnapshot& targets,
                         const ControlRamp::Values& target) noexcept;
    void shapeStretch (int length, const state::ParameterSnapshot& targets) noexcept;
    void finishSamples (int length, int hostChannels, TelemetryMeter& meter) noexcept;
    void toneAndAlign (const Lanes& lanes, int start, int length, int hostChannels, bool midSide) noexcept;

    ControlRamp::Values controlTargets (const state::ParameterSnapshot& targets, bool multibandEngaged) const noexcept;
    void countRedesign (const state::ParameterSnapshot& targets, int k) noexcept;
    void updateConditioner (const state::ParameterSnapshot& targets, int k) noexcept; // from the controls at sample k
    void prepareBand (int k, int channel, int band, double v, double bandOffsetDb, double sideOffsetDb) noexcept;
    void beginShaping (int k, const state::ParameterSnapshot& targets) noexcept; // the shaper's first half of every band of sample k
    void finishShaping (int k) noexcept; // the shaper's and the harmonics' part of every band of sample k
    BandResult finishBand (int k, int channel, int band) noexcept;

    // The four per-sample DSP objects, at the oversampled rate
    AdaaWaveshapers waveshapers;
    ChebyshevSynthesizer synthesizer;
    TransientSustainSplitter splitter;
    DeharshConditioner conditioner;

    ControlRamp controls;
    int updateCounter = 0; // 0..15

    // Every slot's ADAA2 averages of a stretch are evaluated together.
    Adaa2Batch adaaBatch;
    static_assert (maxStretch * numSlots * AdaaWaveshapers::maxRequests <= Adaa2Batch::capacity,
                   "every request of a stretch fits the batch");
    bool uniformStretch = false; // the shaper steps this stretch with beginStretch
    std::array<std::array<PendingBand, numSlots>, maxStretch> pendingBands {};
    std::array<StretchSample, maxStretch> stretch {};
    TransientSustainSplitter::Stretch splitStretch {};
    ChannelStretch channelStretch {};
    CurveKernel curveKernelInUse = nullptr; // null: the exact averages
    TaylorKernel taylorKernelInUse = nullptr;
    ShapeKernel shapeKernelInUse = nullptr;
    HarmonicKernel harmonicKernelInUse = nullptr;
    std::array<std::array<double, numSlots>, maxStretch> harmonicsOut {};
    // Each slot's band before the de-harsh cut, its wet after crest, and that
    // after the de-harsh boost, per sample of the stretch.
    std::array<std::array<double, numSlots>, maxStretch> bandInputs {}, crested {}, postOut {};

    // One-sample registers
    std::array<double, maxChannels> previousInput {};
    double previousSide = 0.0;
    std::array<double, maxChannels> previousSub {};
    std::array<double, maxChannels> previousAllpass {};
    std::array<std::array<double, 4>, maxChannels> previousBandInput {};

    // Alignment of the wet and the dry lane to whole host samples
    std::array<std::array<double, alignmentRingSize>, numLanes> alignmentRings {};
    int alignmentIndex = 0;
    int alignmentPad = 0;
};

} // namespace tesk::dsp
