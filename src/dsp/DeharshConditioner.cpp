/*
 * Designs and runs two-integrator filter sections: a dip and its inverse peak over eight slots
 * and, over channel pairs, a sub low-pass, a three-band split and a tone stage with cuts and tilt.
 * prepare must come first, as it sets the sample rate and forces the designs; updateParameters
 * then redesigns only sections whose controls moved. The process calls read these coefficients and
 * advance their filter memory, which reset clears without touching the designs. The response
 * functions share the design functions, so the decibel values they report follow the audio path.
 */
#include "dsp/DeharshConditioner.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace tesk::dsp
{
namespace
{
constexpr double kSqrt2 = 1.4142135623730951;

double designFrequency (double fs, double fc) noexcept
{
    // Keeps the corner below Nyquist, where prewarp's tangent grows without bound. At 44100 Hz the
    // limit is 19845 Hz, so a 20000 Hz corner is lowered to it; at 48000 Hz (limit 21600) it
    // stays.
    return fc < 15.0 ? 15.0 : std::min ({ fc, 0.45 * fs, 22000.0 });
}

double prewarp (double fs, double fc) noexcept
{
    // The tangent cancels the bilinear transform's frequency warping, so the corner lands on the
    // requested frequency. At fs = 48000 and fc = 12000 it is tan (pi / 4) = 1.
    return std::tan (kPi * designFrequency (fs, fc) / fs);
}

// g sets the corner and k the damping (1 / Q); m0, m1 and m2 weigh the input, band-pass and
// low-pass signals, which is how one structure gives each filter type below.
SvfCoeffs makeSection (double g, double k, double m0, double m1, double m2) noexcept
{
    SvfCoeffs c;
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    c.m0 = m0;
    c.m1 = m1;
    c.m2 = m2;
    return c;
}

double shelfGain (double gainDb) noexcept
{
    // Divides by 40, not 20, so this is the square root of the amplitude gain and the designs
    // reach the full gain as a * a. For -9 dB, a is about 0.596 and a * a about 0.355.
    return std::pow (10.0, gainDb / 40.0);
}

double toDb (std::complex<double> h) noexcept
{
    return 20.0 * std::log10 (std::max (std::abs (h), 1e-9));
}

// Redesign only when the value moved more than the threshold.
bool changed (double& cached, double value, double threshold) noexcept
{
    if (std::abs (value - cached) <= threshold)
        return false;
    // The cache moves only when a redesign is due, so small steps add up: at a threshold of 0.01,
    // steps of 0.004 trigger on the third.
    cached = value;
    return true;
}

constexpr double kDeharshHz = 3800.0;
constexpr double kDeharshQ = 0.78;
constexpr double kTiltHz = 650.0;
} // namespace

SvfCoeffs DeharshConditioner::makePeakingEq (double fs, double fc, double q, double gainDb) noexcept
{
    const double a = shelfGain (gainDb);
    const double k = 1.0 / (std::max (q, 0.1) * a);
    // At the centre the gain is 1 + (a * a - 1) = a * a. With a inside k, the opposite gain swaps
    // numerator and denominator, which makes the two sections exact inverses.
    return makeSection (prewarp (fs, fc), k, 1.0, k * (a * a - 1.0), 0.0);
}

SvfCoeffs DeharshConditioner::makeLowShelf (double fs, double fc, double q, double gainDb) noexcept
{
    const double a = shelfGain (gainDb);
    const double k = 1.0 / std::max (q, 0.1);
    // Dividing g by sqrt (a) puts fc where the gain is half the shelf's decibels. At DC the
    // weights give 1 + (a * a - 1) = a * a; far above the corner only m0 = 1 is left.
    return makeSection (prewarp (fs, fc) / std::sqrt (a), k, 1.0, k * (a - 1.0), a * a - 1.0);
}

SvfCoeffs DeharshConditioner::makeHighShelf (double fs, double fc, double q, double gainDb) noexcept
{
    const double a = shelfGain (gainDb);
    const double k = 1.0 / std::max (q, 0.1);
    return makeSection (prewarp (fs, fc) * std::sqrt (a), k, a * a, k * (1.0 - a) * a, 1.0 - a * a);
}

SvfCoeffs DeharshConditioner::makeButterworthLP (double fs, double fc) noexcept
{
    return makeSection (prewarp (fs, fc), kSqrt2, 0.0, 0.0, 1.0);
}

SvfCoeffs DeharshConditioner::makeButterworthHP (double fs, double fc) noexcept
{
    // The input minus its band-pass and low-pass parts, so m1 must equal -k.
    return makeSection (prewarp (fs, fc), kSqrt2, 1.0, -kSqrt2, -1.0);
}

SvfCoeffs DeharshConditioner::makeLR2AllPass (double fs, double fc) noexcept
{
    // Has gain 1 at every frequency and the phase of a twice-run Butterworth low-pass plus a
    // twice-run high-pass at the same corner, which splitThreeBand relies on.
    return makeSection (prewarp (fs, fc), kSqrt2, 1.0, -2.0 * kSqrt2, 0.0);
}

std::complex<double> DeharshConditioner::svfResponse (const SvfCoeffs& c, double fs, double f) noexcept
{
    // Without positive a1 and a2 there is no g to recover and the divisions below break down, so
    // only the direct path counts.
    if (c.a1 <= 0.0 || c.a2 <= 0.0)
        return c.m0;

    f = f < 1.0 ? 1.0 : std::min (f, 0.499 * fs);
    const double g = c.a2 / c.a1;
    // Undoes makeSection: 1 / a1 - 1 = g (g + k), so dividing by g and subtracting g leaves k.
    const double k = (1.0 / c.a1 - 1.0) / g - g;
    const double w = std::tan (kPi * f / fs) / g;
    const std::complex<double> numerator (c.m2, w * c.m1);
    const std::complex<double> denominator (1.0 - w * w, w * k);
    return c.m0 + numerator / denominator;
}

SvfCoeffs DeharshConditioner::designDeharsh (double fs, double deharshPct, bool inverse) noexcept
{
    // -9 dB at 100 %; the post section is the exact inverse of the pre section.
    const double depthDb = deharshPct < 0.0 ? 0.0 : -9.0 * std::min (deharshPct / 100.0, 1.0);
    return makePeakingEq (fs, kDeharshHz, kDeharshQ, inverse ? -depthDb : depthDb);
}

DeharshConditioner::WetToneDesign DeharshConditioner::designWetTone (double fs, double lowCutHz, double highCutHz,
                                                                      double tiltDb) noexcept
{
    WetToneDesign d;
    // 20 Hz low cut and 20 kHz high cut are OFF; each fades in just beyond.
    d.lowCut = makeButterworthHP (fs, std::max (lowCutHz, 20.0));
    // At 22 Hz the blend is 0.5 and from 24 Hz up the filter is fully in; the high cut reaches 0.5
    // at 19750 Hz and 1 at 19500 Hz.
    d.lowCutBlend = std::clamp ((lowCutHz - 20.0) * 0.25, 0.0, 1.0);
    d.highCut = makeButterworthLP (fs, std::min (highCutHz, 20000.0));
    d.highCutBlend = std::clamp ((20000.0 - highCutHz) / 500.0, 0.0, 1.0);
    // Half the tilt below 650 Hz, half above, in opposite directions.
    d.tiltLow = makeLowShelf (fs, kTiltHz, 1.0 / kSqrt2, -tiltDb / 2.0);
    d.tiltHigh = makeHighShelf (fs, kTiltHz, 1.0 / kSqrt2, tiltDb / 2.0);
    return d;
}

double DeharshConditioner::preDeharshResponseDb (double fs, double f, double deharshPct) noexcept
{
    return toDb (svfResponse (designDeharsh (fs, deharshPct, false), fs, f));
}

double DeharshConditioner::wetToneResponseDb (double fs, double f, double lowCutHz, double highCutHz, double tiltDb) noexcept
{
    const auto d = designWetTone (fs, lowCutHz, highCutHz, tiltDb);
    // Must mirror processWetTone. The blends mix complex values, because dry and filtered signals
    // differ in phase.
    const auto h = ((1.0 - d.lowCutBlend) + d.lowCutBlend * svfResponse (d.lowCut, fs, f))
                 * ((1.0 - d.highCutBlend) + d.highCutBlend * svfResponse (d.highCut, fs, f))
                 * svfResponse (d.tiltLow, fs, f) * svfResponse (d.tiltHigh, fs, f);
    return toDb (h);
}

void DeharshConditioner::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (newSampleRate, 8000.0);
    // Values outside the controls' ranges make the updateParameters call below redesign every
    // section for the new sample rate. Tilt can be negative, so -1 would not do for it.
    cachedDeharsh = cachedSubAnchor = cachedLowCut = cachedHighCut = cachedLowMid = cachedMidHigh = -1.0;
    cachedTilt = -999.0;
    updateParameters (35.0, 80.0, 20.0, 20000.0, 0.0, 140.0, 2800.0);
    reset();
}

void DeharshConditioner::updateParameters (double deharshPct, double subAnchorHz, double lowCutHz, double highCutHz,
                                           double tiltDb, double lowMidHz, double midHighHz) noexcept
{
    const double fs = sampleRate;

    if (changed (cachedDeharsh, deharshPct, 0.001))
    {
        preDeharsh = designDeharsh (fs, deharshPct, false);
        postDeharsh = designDeharsh (fs, deharshPct, true);
    }

    if (changed (cachedSubAnchor, subAnchorHz, 0.01))
        subLowpass = makeButterworthLP (fs, subAnchorHz);

    // Kept as three separate calls: inside one || expression, a first hit would skip the others
    // and leave their caches stale.
    const bool lowCutChanged = changed (cachedLowCut, lowCutHz, 0.01);
    const bool highCutChanged = changed (cachedHighCut, highCutHz, 0.1);
    const bool tiltChanged = changed (cachedTilt, tiltDb, 0.001);
    if (lowCutChanged || highCutChanged || tiltChanged)
    {
        const auto d = designWetTone (fs, cachedLowCut, cachedHighCut, cachedTilt);
        if (lowCutChanged)
        {
            lowCutFilter = d.lowCut;
            lowCutBlend = d.lowCutBlend;
        }
        if (highCutChanged)
        {
            highCutFilter = d.highCut;
            highCutBlend = d.highCutBlend;
        }
        if (tiltChanged)
        {
            tiltLowShelf = d.tiltLow;
            tiltHighShelf = d.tiltHigh;
        }
    }

    // Keeps the upper crossover at least 150 Hz above the lower: 2800 for both gives 2950.
    const double midHigh = std::max (midHighHz, lowMidHz + 150.0);
    const bool lowMidChanged = std::abs (lowMidHz - cachedLowMid) > 0.1;
    const bool midHighChanged = std::abs (midHigh - cachedMidHigh) > 0.1;
    if (lowMidChanged || midHighChanged)
    {
        cachedLowMid = lowMidHz;
        cachedMidHigh = midHigh;
        lowMidLowpass = makeButterworthLP (fs, lowMidHz);
        lowMidHighpass = makeButterworthHP (fs, lowMidHz);
        midHighLowpass = makeButterworthLP (fs, midHigh);
        midHighHighpass = makeButterworthHP (fs, midHigh);
        midHighAllpass = makeLR2AllPass (fs, midHigh);
    }
}

void DeharshConditioner::reset() noexcept
{
    channels = ChannelState {};
    preDeharshSlots = SvfLanes {};
    postDeharshSlots = SvfLanes {};
}

// A slot at a time: with one band per channel (the usual case) a vector of
// eight slots would mostly carry idle lanes, and measured slower either way.
void DeharshConditioner::processPreDeharsh (const SlotValues& x, unsigned active, SlotValues& out) noexcept
{
    const auto bits = (std::uint8_t) (active & 0xffu);
    processPreDeharsh (&x, &bits, 1, &out);
}

void DeharshConditioner::processPostDeharsh (const SlotValues& x, unsigned active, SlotValues& out) noexcept
{
    const auto bits = (std::uint8_t) (active & 0xffu);
    processPostDeharsh (&x, &bits, 1, &out);
}

void DeharshConditioner::processPreDeharsh (const SlotValues* x, const std::uint8_t* active, int length, SlotValues* out) noexcept
{
    // Steps beyond maxStretch are not processed, so longer runs must be split by the caller.
    slotKernel (preDeharsh, preDeharshSlots, x, active, std::clamp (length, 0, maxStretch), out);
}

void DeharshConditioner::processPostDeharsh (const SlotValues* x, const std::uint8_t* active, int length, SlotValues* out) noexcept
{
    slotKernel (postDeharsh, postDeharshSlots, x, active, std::clamp (length, 0, maxStretch), out);
}

namespace
{
DoublePair pair (const std::array<double, 2>& x) noexcept { return DoublePair { x[0], x[1] }; }
void store (DoublePair v, std::array<double, 2>& out) noexcept { out = { v[0], v[1] }; }
} // namespace

void DeharshConditioner::extractSubFundamental (const ChannelValues* x, ChannelValues* out, int n) noexcept
{
    auto& s = channels;
    // Two equal Butterworth sections in series fall at 24 dB per octave and are 6 dB down at the
    // corner.
    for (int i = 0; i < n; ++i)
        store (s.subLow[1].tick (subLowpass, s.subLow[0].tick (subLowpass, pair (x[i]))), out[i]);
}

void DeharshConditioner::splitThreeBand (const ChannelValues* x, ChannelValues* low, ChannelValues* mid, ChannelValues* high,
                                         int n) noexcept
{
    auto& s = channels;
    for (int i = 0; i < n; ++i)
    {
        const DoublePair in = pair (x[i]);
        const DoublePair lowRaw = s.lowMidLow[1].tick (lowMidLowpass, s.lowMidLow[0].tick (lowMidLowpass, in));
        const DoublePair rest = s.lowMidHigh[1].tick (lowMidHighpass, s.lowMidHigh[0].tick (lowMidHighpass, in));
        // The mid and high bands sum to `rest` with the upper crossover's phase shift. Giving the
        // low band the same shift keeps the three in step, so their sum stays flat; without it
        // they would partly cancel.
        store (s.midHighAllpass.tick (midHighAllpass, lowRaw), low[i]);
        store (s.midHighLow[1].tick (midHighLowpass, s.midHighLow[0].tick (midHighLowpass, rest)), mid[i]);
        store (s.midHighHigh[1].tick (midHighHighpass, s.midHighHigh[0].tick (midHighHighpass, rest)), high[i]);
    }
}

void DeharshConditioner::processWetTone (const ChannelValues* x, ChannelValues* out, int n) noexcept
{
    auto& s = channels;
    for (int i = 0; i < n; ++i)
    {
        const DoublePair in = pair (x[i]);
        // The filter runs even at blend 0, so its memory is current when the cut fades in.
        const DoublePair y1 = (1.0 - lowCutBlend) * in + lowCutBlend * s.lowCut.tick (lowCutFilter, in);
        const DoublePair y2 = (1.0 - highCutBlend) * y1 + highCutBlend * s.highCut.tick (highCutFilter, y1);
        store (s.tiltHigh.tick (tiltHighShelf, s.tiltLow.tick (tiltLowShelf, y2)), out[i]);
    }
}

} // namespace tesk::dsp
