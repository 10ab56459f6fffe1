#pragma once

#include <array>

namespace tesk::dsp
{

/** Turns the drive settings into a per-sample drive gain: a fast and a slow
    envelope give a transient weight that blends TRANSIENT and SUSTAIN drive,
    DYNAMICS adds a level-dependent offset around -18 dBFS, and CREST SCULPT
    gives a post-shaper gain on transients. After a reset the envelopes start
    from 0, so the first samples read as a transient at low level. */
class TransientSustainSplitter
{
public:
    struct SplitterSlot
    {
        double power = 0, fastEnvelope = 0, slowEnvelope = 0;
        double levelPower = 1e-8;
        double transientWeight = 0, driveGain = 1, crestGain = 1;
        bool initialised = false;
        double lastDriveDb = -1, lastDriveTarget = 0; // 10^(dB/20) of the last drive, which often repeats
    };

    struct SplitterOutput
    {
        double transientWeight = 0; // 0..1
        double driveGain = 1;       // linear, 1..10^(42/20)
        double crestGain = 1;       // linear
    };

    /** The DYNAMICS drive offset in dB at a programme level. */
    static double dynamicsOffsetDb (double dynamicsPct, double levelDb) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Audio thread. `baseDriveDb` is Drive plus band/side offsets, not below 0. */
    SplitterOutput computeSample (int channel, int band, double x, double baseDriveDb, double transientDriveDb,
                                  double sustainDriveDb, double dynamicsPct, double crestDb) noexcept;

    const SplitterSlot& slot (int channel, int band) const noexcept;

    /** Powers and logs rounded once from long double: the exact maths the
        fast path is measured against. */
    void setExactControls (bool exact) noexcept { exactControls = exact; }

private:
    bool exactControls = false;
    double powerCoeff = 0, fastAttack = 0, fastRelease = 0, slowAttack = 0, slowRelease = 0;
    double levelCoeff = 0, outputCoeff = 0;
    std::array<SplitterSlot, 8> slots {};
};

} // namespace tesk::dsp
