#include "dsp/TransientSustainSplitter.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace tesk::dsp
{
namespace
{
double envelopePole (double seconds, double fs) noexcept
{
    return std::exp (-1.0 / (seconds * fs));
}

constexpr int numSlots = TransientSustainSplitter::numSlots;
} // namespace

void TransientSustainSplitter::prepare (double sampleRate) noexcept
{
    const double fs = std::max (sampleRate, 8000.0);
    lanes.powerCoeff = onePoleCoeff (0.0015, fs);
    lanes.fastAttack = envelopePole (0.0018, fs);
    lanes.fastRelease = envelopePole (0.085, fs);
    lanes.slowAttack = envelopePole (0.026, fs);
    lanes.slowRelease = envelopePole (0.14, fs);
    lanes.levelCoeff = onePoleCoeff (0.045, fs);
    outputCoeff = onePoleCoeff (0.01, fs);
    lanes.outputCoeff = outputCoeff;
    reset();
}

void TransientSustainSplitter::reset() noexcept
{
    lanes.power.fill (0.0);
    lanes.fastEnvelope.fill (0.0);
    lanes.slowEnvelope.fill (0.0);
    lanes.levelPower.fill (1e-8);
    lanes.smoothedWeight.fill (0.0);
    lanes.started.fill (0.0);
    driveGain.fill (1.0);
    crestGain.fill (1.0);
    initialised.fill (false);
}


void TransientSustainSplitter::step (Stretch& st) noexcept
{
    const int length = std::clamp (st.length, 0, maxStretch);

    // Every pass visits the active slots in the same order, so their values
    // sit packed, one after another, and no vector lane is spent on a slot
    // that does not run.
    // 1. The envelopes, a sample at a time across the slots: the transient
    //    weight and the programme power of every sample.
    // With two slots or fewer (one band, stereo) a vector would mostly carry idle lanes.
    unsigned running = 0;
    for (int k = 0; k < length; ++k)
        running |= st.active[(std::size_t) k];
    const auto kernel = countSlots (running) > 2 ? envelopes : scalarEnvelopes;
    kernel (lanes, st.x.data(), st.active.data(), length, st.transientWeight.data(), levelBySlot.data());
    bool dynamics = false, crest = false;
    int n = 0;
    for (int k = 0; k < length; ++k)
    {
        dynamics = dynamics || std::abs (st.controls[(std::size_t) k].dynamicsPct) > 0.01;
        crest = crest || st.controls[(std::size_t) k].crestDb != 0.0;
        n += countSlots (st.active[(std::size_t) k]);
    }

    // 2. The programme level in dB, only while DYNAMICS is on.
    if (dynamics)
    {
        std::size_t packed = 0;
        for (int k = 0; k < length; ++k)
            for (const auto i : SlotBits { st.active[(std::size_t) k] })
                levels[packed++] = levelBySlot[(std::size_t) k][i];
        if (exactControls)
            for (int e = 0; e < n; ++e)
                levels[(std::size_t) e] = dbOfPower (levels[(std::size_t) e], true);
        else
        {
            maths (MathFunction::log, levels.data(), levels.data(), n);
            for (int e = 0; e < n; ++e)
                levels[(std::size_t) e] *= 10.0 / kLn10;
        }
    }

    // 3. Drive and crest in dB, then every gain of the stretch at once:
    //    10^(dB / 20) = exp (dB ln(10) / 20). Without CREST SCULPT its gains
    //    are exactly one and need no exp.
    std::size_t j = 0;
    for (int k = 0; k < length; ++k)
    {
        const auto& c = st.controls[(std::size_t) k];
        const bool withDynamics = std::abs (c.dynamicsPct) > 0.01;
        for (const auto i : SlotBits { st.active[(std::size_t) k] })
        {
            const double weight = st.transientWeight[(std::size_t) k][i];
            const double dynamicsDb = withDynamics ? dynamicsOffsetDb (c.dynamicsPct, levels[j]) : 0.0;
            exponents[j] = std::clamp (st.baseDriveDb[(std::size_t) k][i] + c.transientDriveDb * weight
                                           + c.sustainDriveDb * (1.0 - weight) + dynamicsDb,
                                       0.0, 42.0);
            exponents[j + (std::size_t) n] = std::clamp (c.crestDb, -12.0, 6.0) * weight;
            ++j;
        }
    }
    const int powers = crest ? 2 * n : n;
    if (exactControls)
        for (int e = 0; e < powers; ++e)
            exponents[(std::size_t) e] = gainOfDb (exponents[(std::size_t) e], true);
    else
    {
        for (int e = 0; e < powers; ++e)
            exponents[(std::size_t) e] *= kLn10 / 20.0;
        maths (MathFunction::exp, exponents.data(), exponents.data(), powers);
    }

    // 4. The gains glide to their targets.
    j = 0;
    for (int k = 0; k < length; ++k)
        for (const auto i : SlotBits { st.active[(std::size_t) k] })
        {
            const double driveTarget = exponents[j], crestTarget = crest ? exponents[j + (std::size_t) n] : 1.0;
            if (! initialised[i])
            {
                driveGain[i] = driveTarget;
                crestGain[i] = crestTarget;
                initialised[i] = true;
            }
            else
            {
                driveGain[i] += (driveTarget - driveGain[i]) * outputCoeff;
                crestGain[i] += (crestTarget - crestGain[i]) * outputCoeff;
            }
            st.driveGain[(std::size_t) k][i] = driveGain[i];
            st.crestGain[(std::size_t) k][i] = crestGain[i];
            ++j;
        }
}

TransientSustainSplitter::SplitterOutput TransientSustainSplitter::computeSample (
    int channel, int band, double x, double baseDriveDb, double transientDriveDb, double sustainDriveDb,
    double dynamicsPct, double crestDb) noexcept
{
    const auto slot = channelBandSlot (channel, band);
    single.length = 1;
    single.active[0] = (std::uint8_t) (1u << slot);
    single.controls[0] = { transientDriveDb, sustainDriveDb, dynamicsPct, crestDb };
    single.x[0][slot] = x;
    single.baseDriveDb[0][slot] = baseDriveDb;
    step (single);
    return { single.transientWeight[0][slot], single.driveGain[0][slot], single.crestGain[0][slot] };
}

} // namespace tesk::dsp
