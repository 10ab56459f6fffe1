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

void followEnvelope (double& envelope, double target, double attack, double release) noexcept
{
    const double c = target > envelope ? attack : release;
    envelope = c * envelope + (1.0 - c) * target;
}

constexpr int numSlots = TransientSustainSplitter::numSlots;
} // namespace

void TransientSustainSplitter::prepare (double sampleRate) noexcept
{
    const double fs = std::max (sampleRate, 8000.0);
    powerCoeff = onePoleCoeff (0.0015, fs);
    fastAttack = envelopePole (0.0018, fs);
    fastRelease = envelopePole (0.085, fs);
    slowAttack = envelopePole (0.026, fs);
    slowRelease = envelopePole (0.14, fs);
    levelCoeff = onePoleCoeff (0.045, fs);
    outputCoeff = onePoleCoeff (0.01, fs);
    reset();
}

void TransientSustainSplitter::reset() noexcept
{
    power.fill (0.0);
    fastEnvelope.fill (0.0);
    slowEnvelope.fill (0.0);
    levelPower.fill (1e-8);
    smoothedWeight.fill (0.0);
    driveGain.fill (1.0);
    crestGain.fill (1.0);
    initialised.fill (false);
}

double TransientSustainSplitter::dynamicsOffsetDb (double dynamicsPct, double levelDb) noexcept
{
    if (! (std::abs (dynamicsPct) > 0.01 && levelDb > -72.0))
        return 0.0;
    // Fades in between -72 and -58 dBFS; positive above -18 dBFS, negative below.
    return std::clamp (dynamicsPct * 0.01, -1.0, 1.0) * std::clamp ((72.0 + levelDb) / 14.0, 0.0, 1.0) * 0.6
         * std::clamp (levelDb + 18.0, -24.0, 18.0);
}

void TransientSustainSplitter::step (Stretch& st) noexcept
{
    const int length = std::clamp (st.length, 0, maxStretch);

    // Every pass visits the active slots in the same order, so their values
    // sit packed, one after another, and no vector lane is spent on a slot
    // that does not run.
    // 1. The envelopes, a sample at a time across the slots: the transient
    //    weight and the programme power of every sample.
    bool dynamics = false;
    int n = 0;
    for (int k = 0; k < length; ++k)
    {
        const auto active = st.active[(std::size_t) k];
        dynamics = dynamics || std::abs (st.controls[(std::size_t) k].dynamicsPct) > 0.01;
        for (std::size_t i = 0; i < (std::size_t) numSlots; ++i)
        {
            if (((active >> i) & 1u) == 0)
                continue;
            const double x = st.x[(std::size_t) k][i];
            const double a = std::isfinite (x) ? std::abs (x) : 0.0;
            const double p = a * a;

            power[i] += (p - power[i]) * powerCoeff;
            const double envelope = std::sqrt (std::max (power[i], 0.0));
            followEnvelope (fastEnvelope[i], envelope, fastAttack, fastRelease);
            followEnvelope (slowEnvelope[i], envelope, slowAttack, slowRelease);
            levelPower[i] += (p - levelPower[i]) * levelCoeff;

            double transient = 0.0;
            if (fastEnvelope[i] > 1e-5)
                transient = std::min (1.0, std::max (fastEnvelope[i] - slowEnvelope[i], 0.0) * 2.2 / (1e-5 + fastEnvelope[i]));
            if (! initialised[i])
                smoothedWeight[i] = transient;
            else
                smoothedWeight[i] += (transient - smoothedWeight[i]) * outputCoeff;

            st.transientWeight[(std::size_t) k][i] = std::clamp (smoothedWeight[i], 0.0, 1.0);
            levels[(std::size_t) n++] = std::max (levelPower[i], 1e-12);
        }
    }

    // 2. The programme level in dB, only while DYNAMICS is on.
    if (dynamics)
    {
        if (exactControls)
            for (int j = 0; j < n; ++j)
                levels[(std::size_t) j] = dbOfPower (levels[(std::size_t) j], true);
        else
        {
            maths (MathFunction::log, levels.data(), levels.data(), n);
            for (int j = 0; j < n; ++j)
                levels[(std::size_t) j] *= 10.0 / kLn10;
        }
    }

    // 3. Drive and crest in dB, then every gain of the stretch at once:
    //    10^(dB / 20) = exp (dB ln(10) / 20).
    std::size_t j = 0;
    for (int k = 0; k < length; ++k)
    {
        const auto& c = st.controls[(std::size_t) k];
        const bool withDynamics = std::abs (c.dynamicsPct) > 0.01;
        for (std::size_t i = 0; i < (std::size_t) numSlots; ++i)
        {
            if (((st.active[(std::size_t) k] >> i) & 1u) == 0)
                continue;
            const double weight = st.transientWeight[(std::size_t) k][i];
            const double dynamicsDb = withDynamics ? dynamicsOffsetDb (c.dynamicsPct, levels[j]) : 0.0;
            exponents[j] = std::clamp (st.baseDriveDb[(std::size_t) k][i] + c.transientDriveDb * weight
                                           + c.sustainDriveDb * (1.0 - weight) + dynamicsDb,
                                       0.0, 42.0);
            exponents[j + (std::size_t) n] = std::clamp (c.crestDb, -12.0, 6.0) * weight;
            ++j;
        }
    }
    if (exactControls)
        for (int j = 0; j < 2 * n; ++j)
            exponents[(std::size_t) j] = gainOfDb (exponents[(std::size_t) j], true);
    else
    {
        for (int j = 0; j < 2 * n; ++j)
            exponents[(std::size_t) j] *= kLn10 / 20.0;
        maths (MathFunction::exp, exponents.data(), exponents.data(), 2 * n);
    }

    // 4. The gains glide to their targets.
    j = 0;
    for (int k = 0; k < length; ++k)
        for (std::size_t i = 0; i < (std::size_t) numSlots; ++i)
        {
            if (((st.active[(std::size_t) k] >> i) & 1u) == 0)
                continue;
            const double driveTarget = exponents[j], crestTarget = exponents[j + (std::size_t) n];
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
