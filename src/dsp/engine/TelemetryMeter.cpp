/*
 * Turns one call's gathered peaks and energies into decibel and share figures held in atomics,
 * which a reader then copies into one struct.
 */
#include "dsp/engine/TelemetryMeter.h"

namespace tesk::dsp
{
namespace
{
float levelDb (double x) noexcept
{
    return x > 1e-6 ? static_cast<float> (20.0 * std::log10 (x)) : -96.0f;
}

void raisePeak (std::atomic<float>& peak, float level) noexcept
{
    auto current = peak.load();
    // A failed exchange reloads current, so a reader's reset to -96 in between is compared afresh
    // and the new peak is not lost.
    while (level > current && ! peak.compare_exchange_weak (current, level)) {}
}
} // namespace

void TelemetryMeter::publish (double trimGain, double wetMeanSquare, double dryMeanSquare) noexcept
{
    const float inputLevel = levelDb (inputPeak);
    const float outputLevel = levelDb (outputPeak);
    raisePeak (inputPeakDb, inputLevel);
    raisePeak (outputPeakDb, outputLevel);
    raisePeak (addedPeakDb, levelDb (addedPeak));
    autoTrimDb.store (levelDb (trimGain));

    // With no shaped samples the shares and percentage keep their previous values, and nothing
    // divides by zero.
    if (channelSamples > 0)
    {
        const double t = transientSum / (double) channelSamples;
        transientShare.store ((float) std::clamp (t, 0.0, 1.0));
        sustainShare.store ((float) std::clamp (1.0 - t, 0.0, 1.0));
        // Energies are squares, hence the root: added 0.01 over input 1.0 gives 10 percent.
        harmonicPercent.store (inputEnergy > 1e-9 ? (float) std::min (100.0 * std::sqrt (addedEnergy / inputEnergy), 99.9)
                                                  : 0.0f);
    }

    const auto rmsDb = [] (double meanSquare) { return levelDb (std::sqrt (std::max (meanSquare, 1e-12))); };
    // Output peak -6 over RMS -16, less input peak -3 over RMS -18, gives 10 - 15 = -5 dB.
    const double crest = (outputLevel - rmsDb (wetMeanSquare)) - (inputLevel - rmsDb (dryMeanSquare));
    crestChangeDb.store ((float) std::clamp (crest, -18.0, 18.0));
}

EngineTelemetry TelemetryMeter::read() const noexcept
{
    EngineTelemetry t;
    // Exchanging restarts the peak hold, so a second reader would take peaks from the first.
    t.inputPeakDb = inputPeakDb.exchange (-96.0f);
    t.outputPeakDb = outputPeakDb.exchange (-96.0f);
    t.addedPeakDb = addedPeakDb.exchange (-96.0f);
    t.crestChangeDb = crestChangeDb.load();
    t.harmonicPercent = harmonicPercent.load();
    t.transientShare = transientShare.load();
    t.sustainShare = sustainShare.load();
    t.autoTrimDb = autoTrimDb.load();
    t.latencySamples = latencySamples.load();
    return t;
}

} // namespace tesk::dsp
