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
    slots.fill (SplitterSlot {});
}

const TransientSustainSplitter::SplitterSlot& TransientSustainSplitter::slot (int channel, int band) const noexcept
{
    return slots[channelBandSlot (channel, band)];
}

double TransientSustainSplitter::dynamicsOffsetDb (double dynamicsPct, double levelDb) noexcept
{
    if (! (std::abs (dynamicsPct) > 0.01 && levelDb > -72.0))
        return 0.0;
    // Fades in between -72 and -58 dBFS; positive above -18 dBFS, negative below.
    return std::clamp (dynamicsPct * 0.01, -1.0, 1.0) * std::clamp ((72.0 + levelDb) / 14.0, 0.0, 1.0) * 0.6
         * std::clamp (levelDb + 18.0, -24.0, 18.0);
}

TransientSustainSplitter::SplitterOutput TransientSustainSplitter::computeSample (
    int channel, int band, double x, double baseDriveDb, double transientDriveDb, double sustainDriveDb,
    double dynamicsPct, double crestDb) noexcept
{
    auto& s = slots[channelBandSlot (channel, band)];
    const double a = std::isfinite (x) ? std::abs (x) : 0.0;
    const double p = a * a;

    s.power += (p - s.power) * powerCoeff;
    const double envelope = std::sqrt (std::max (s.power, 0.0));
    followEnvelope (s.fastEnvelope, envelope, fastAttack, fastRelease);
    followEnvelope (s.slowEnvelope, envelope, slowAttack, slowRelease);

    s.levelPower += (p - s.levelPower) * levelCoeff;

    double transient = 0.0;
    if (s.fastEnvelope > 1e-5)
        transient = std::min (1.0, std::max (s.fastEnvelope - s.slowEnvelope, 0.0) * 2.2 / (1e-5 + s.fastEnvelope));

    if (! s.initialised)
        s.transientWeight = transient;
    else
        s.transientWeight += (transient - s.transientWeight) * outputCoeff;
    const double weight = std::clamp (s.transientWeight, 0.0, 1.0);

    // The programme level matters only while DYNAMICS is on.
    const double dynamicsDb = std::abs (dynamicsPct) > 0.01
                                ? dynamicsOffsetDb (dynamicsPct, dbOfPower (std::max (s.levelPower, 1e-12), exactControls))
                                : 0.0;
    const double driveDb = std::clamp (baseDriveDb + transientDriveDb * weight + sustainDriveDb * (1.0 - weight) + dynamicsDb,
                                       0.0, 42.0);
    if (driveDb != s.lastDriveDb)
    {
        s.lastDriveDb = driveDb;
        s.lastDriveTarget = gainOfDb (driveDb, exactControls);
    }
    const double driveTarget = s.lastDriveTarget;
    // 10^0 is exactly 1: no crest shaping costs nothing.
    const double crestShapeDb = std::clamp (crestDb, -12.0, 6.0) * weight;
    const double crestTarget = crestShapeDb == 0.0 ? 1.0 : gainOfDb (crestShapeDb, exactControls);

    if (! s.initialised)
    {
        s.driveGain = driveTarget;
        s.crestGain = crestTarget;
        s.initialised = true;
    }
    else
    {
        s.driveGain += (driveTarget - s.driveGain) * outputCoeff;
        s.crestGain += (crestTarget - s.crestGain) * outputCoeff;
    }

    return { weight, s.driveGain, s.crestGain };
}

} // namespace tesk::dsp
