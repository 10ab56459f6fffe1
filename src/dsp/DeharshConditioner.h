#pragma once

#include "dsp/CurveKernels.h"
#include "dsp/SvfCoeffs.h"
#include "dsp/SvfLanes.h"

#include <array>
#include <cstdint>
#include <complex>

namespace tesk::dsp
{

/** Every linear filter of the wet path, all one SVF structure: the reciprocal
    de-harsh pair at 3.8 kHz (a cut before the shaper, its exact inverse
    after), the sub-anchor Linkwitz-Riley split, the phase-compensated
    three-band split, and the wet tone (low cut, high cut, tilt). The static
    designs and responses are what the editor draws with. */
class DeharshConditioner
{
public:
    // Designs: fc below 15 Hz is designed at 15 Hz, above min(0.45 fs, 22 kHz)
    // at that limit; Q below 0.1 counts as 0.1. Pure.
    static SvfCoeffs makePeakingEq (double fs, double fc, double q, double gainDb) noexcept;
    static SvfCoeffs makeLowShelf (double fs, double fc, double q, double gainDb) noexcept;
    static SvfCoeffs makeHighShelf (double fs, double fc, double q, double gainDb) noexcept;
    static SvfCoeffs makeButterworthLP (double fs, double fc) noexcept;
    static SvfCoeffs makeButterworthHP (double fs, double fc) noexcept;
    static SvfCoeffs makeLR2AllPass (double fs, double fc) noexcept;

    /** Exact complex response of a section at f (1 Hz to 0.499 fs). Pure. */
    static std::complex<double> svfResponse (const SvfCoeffs& c, double fs, double f) noexcept;

    /** Magnitude in dB of the pre-de-harsh cut at f. Pure; message thread. */
    static double preDeharshResponseDb (double fs, double f, double deharshPct) noexcept;

    /** Magnitude in dB of the whole wet tone (cuts with their blends, tilt). Pure. */
    static double wetToneResponseDb (double fs, double f, double lowCutHz, double highCutHz, double tiltDb) noexcept;

    void prepare (double sampleRate) noexcept;

    /** Redesigns what changed beyond its threshold; cheap otherwise. */
    void updateParameters (double deharshPct, double subAnchorHz, double lowCutHz, double highCutHz, double tiltDb,
                           double lowMidHz, double midHighHz) noexcept;

    void reset() noexcept;

    /** Every slot of a sample at once (slot = 4 x channel + band): the slots
        whose bit is set in `active` take x[i] to out[i]; the others keep
        their state and their out[i]. */
    using SlotValues = std::array<double, 8>;
    void processPreDeharsh (const SlotValues& x, unsigned active, SlotValues& out) noexcept;
    void processPostDeharsh (const SlotValues& x, unsigned active, SlotValues& out) noexcept;

    /** A stretch of samples as the above takes one: at sample k the slots
        whose bit is set in active[k], through the slot kernel. */
    void processPreDeharsh (const SlotValues* x, const std::uint8_t* active, int length, SlotValues* out) noexcept;
    void processPostDeharsh (const SlotValues* x, const std::uint8_t* active, int length, SlotValues* out) noexcept;

    /** The kernel that steps the slots' sections (plain C++ until set). */
    void setSlotKernel (SvfKernel kernel) noexcept { slotKernel = kernel; }

    /** n samples of both channels (x[i][channel]): the two channels as one
        two-lane vector, sample after sample in a tight loop so consecutive
        samples overlap in the pipeline.
        The sub anchor's 4th-order Linkwitz-Riley lowpass; the three bands
        whose sum is flat in magnitude (both crossovers' allpasses); the wet
        tone (low cut, high cut, tilt). */
    using ChannelValues = std::array<double, 2>;
    void extractSubFundamental (const ChannelValues* x, ChannelValues* out, int n) noexcept;
    void splitThreeBand (const ChannelValues* x, ChannelValues* low, ChannelValues* mid, ChannelValues* high, int n) noexcept;
    void processWetTone (const ChannelValues* x, ChannelValues* out, int n) noexcept;

private:
    struct WetToneDesign
    {
        SvfCoeffs lowCut, highCut, tiltLow, tiltHigh;
        double lowCutBlend = 0, highCutBlend = 0;
    };

    // Each section's state for both channels side by side.
    struct ChannelState
    {
        std::array<SvfPair, 2> subLow, lowMidLow, lowMidHigh, midHighLow, midHighHigh;
        SvfPair midHighAllpass;
        SvfPair lowCut, highCut, tiltLow, tiltHigh;
    };

    static SvfCoeffs designDeharsh (double fs, double deharshPct, bool inverse) noexcept;
    static WetToneDesign designWetTone (double fs, double lowCutHz, double highCutHz, double tiltDb) noexcept;

    double sampleRate = 48000.0;
    double cachedDeharsh = -1, cachedSubAnchor = -1, cachedLowCut = -1, cachedHighCut = -1;
    double cachedTilt = -999, cachedLowMid = -1, cachedMidHigh = -1;
    double lowCutBlend = 0, highCutBlend = 0;
    SvfCoeffs preDeharsh, postDeharsh, subLowpass, lowMidLowpass, lowMidHighpass;
    SvfCoeffs midHighLowpass, midHighHighpass, midHighAllpass, lowCutFilter, highCutFilter, tiltLowShelf, tiltHighShelf;
    ChannelState channels {};
    SvfLanes preDeharshSlots {}, postDeharshSlots {}; // one section per slot
    SvfKernel slotKernel = svfKernel (InstructionSet::reference);
};

} // namespace tesk::dsp
