/*
 * Feeds tones and impulses through the conditioner's filters and compares the output with known
 * gains, with the static response curves or with the input itself. The pre and post de-harsh pair
 * works on eight slots chosen by a bit mask, while the band split, sub extraction and wet tone
 * work on two-channel frames in stretches of up to 16. Filter state runs on between calls, so
 * stretches must be fed in order. A conditioner is prepared before updateParameters sets its
 * curves.
 */
#include "SignalMeasures.h"
#include "dsp/DeharshConditioner.h"

#include <gtest/gtest.h>

#include <cmath>

using tesk::dsp::DeharshConditioner;

TEST (DeharshConditioner, PostUndoesPreExactly)
{
    // Every slot steps as one vector (with every instruction set's kernel):
    // the running slots play the tone at their own level and phase, the
    // resting ones keep what they had, and pick up without a step when every
    // slot runs from sample 2400 on.
    constexpr unsigned first = 0b10110110u;
    // The tones peak at 0.8, so 7.0 can't come from a filter and any write to a resting slot
    // shows. The mask runs slots 1, 2, 4, 5 and 7 and rests 0, 3 and 6.
    constexpr double untouched = 7.0;
    using tesk::dsp::InstructionSet;
    for (const auto set : { InstructionSet::reference, InstructionSet::sse2, InstructionSet::avx2, InstructionSet::avx512 })
    for (const double pct : { 35.0, 100.0, 250.0 })
        for (const double f : { 60.0, 3800.0, 15000.0 })
        {
            // A kernel built for instructions this processor lacks would crash, so that set is
            // passed over.
            if (! tesk::dsp::canRun (set))
                continue;
            DeharshConditioner c;
            c.setSlotKernel (tesk::dsp::svfKernel (set));
            c.prepare (48000.0);
            // The arguments in order are the de-harsh percentage, sub anchor, low cut, high cut,
            // tilt, low/mid crossover and mid/high crossover.
            c.updateParameters (pct, 80, 20, 20000, 0, 140, 2800);
            DeharshConditioner::SlotValues x {}, cut, post;
            cut.fill (untouched);
            post.fill (untouched);
            std::array<double, 8> maxError {}, maxCutDepth {};
            for (int i = 0; i < 9600; ++i)
            {
                // Slot 0 peaks at 0.1 and slot 7 at 0.8, each shifted by its index in radians, so
                // values swapped between lanes can't match.
                for (std::size_t slot = 0; slot < 8; ++slot)
                    x[slot] = 0.1 * (double) (slot + 1) * std::sin (2.0 * M_PI * f * i / 48000.0 + (double) slot);
                const unsigned running = i < 2400 ? first : 0xffu;
                c.processPreDeharsh (x, running, cut);
                c.processPostDeharsh (cut, running, post);
                for (std::size_t slot = 0; slot < 8; ++slot)
                {
                    // Resting slots are compared exactly and then skipped, so their 7.0 never
                    // enters the error or depth figures.
                    if (((running >> slot) & 1u) == 0)
                    {
                        ASSERT_EQ (cut[slot], untouched);
                        ASSERT_EQ (post[slot], untouched);
                        continue;
                    }
                    // The last slots join at sample 2400. Waiting until 4800 lets their onset die
                    // away, so the peak is the steady level of the cut tone.
                    if (i >= 4800)
                        maxCutDepth[slot] = std::max (maxCutDepth[slot], std::abs (cut[slot]));
                    // The error counts from the first running sample, so the inverse has to hold
                    // during the onset too, not just in the steady state.
                    maxError[slot] = std::max (maxError[slot], std::abs (post[slot] - x[slot]));
                }
            }
            for (std::size_t slot = 0; slot < 8; ++slot)
            {
                EXPECT_LT (maxError[slot], 1e-12) << (int) set << ": " << pct << " % at " << f << " Hz, slot " << slot;
                // At the centre the full cut is 9 dB, a factor of 0.355: slot 0 falls from 0.1 to
                // 0.0355. The 250 % case expects the same depth, since the percentage is limited
                // to 100.
                if (f == 3800.0 && pct >= 100.0)
                    EXPECT_NEAR (maxCutDepth[slot], 0.1 * (double) (slot + 1) * std::pow (10.0, -9.0 / 20.0), 0.002)
                        << "slot " << slot;
            }
        }
}

TEST (DeharshConditioner, PreDeharshCurveAtItsCentre)
{
    struct Case { double pct, db; };
    // The depth is the percentage of 9 dB: 35 % gives 0.35 x -9 = -3.15 dB. Below 0 % it stays at
    // 0 dB and above 100 % at -9 dB.
    for (const auto& c : { Case { 100, -9 }, Case { 35, -3.15 }, Case { 0, 0 }, Case { -20, 0 }, Case { 300, -9 } })
        for (const double fs : { 44100.0, 48000.0, 192000.0 })
            EXPECT_NEAR (DeharshConditioner::preDeharshResponseDb (fs, 3800.0, c.pct), c.db, 1e-9) << c.pct << " % at " << fs;

    // Far from 3.8 kHz the cut is gone.
    EXPECT_NEAR (DeharshConditioner::preDeharshResponseDb (48000.0, 30.0, 100.0), 0.0, 0.01);
}

// The filters of the two channels run as one two-lane vector: the second
// channel gets the impulse 100 samples later at half the size, so a lane that
// leaks into the other or shares its state shows in both responses.
using ChannelValues = DeharshConditioner::ChannelValues;
constexpr int kLateBy = 100;

std::vector<ChannelValues> twoImpulses (int length)
{
    std::vector<ChannelValues> x ((std::size_t) length, ChannelValues {});
    x[0][0] = 1.0;
    x[kLateBy][1] = 0.5;
    return x;
}

// Runs a stretch form over a signal in stretches of 16, as the engine does.
template <class Step>
void inStretches (int length, Step&& step)
{
    // The lengths used here leave a short last stretch: 32868 samples are 2054 stretches of 16 and
    // one of 4.
    for (int start = 0; start < length; start += 16)
        step ((std::size_t) start, std::min (16, length - start));
}

// Channel 0's response and channel 1's brought back to the same time and size.
std::array<std::vector<double>, 2> bothResponses (const std::vector<ChannelValues>& y)
{
    std::array<std::vector<double>, 2> r;
    // Stopping kLateBy early keeps the shifted index inside the signal and gives both responses
    // the same length.
    for (std::size_t i = 0; i + kLateBy < y.size(); ++i)
    {
        r[0].push_back (y[i][0]);
        r[1].push_back (2.0 * y[i + kLateBy][1]);
    }
    return r;
}

TEST (DeharshConditioner, ThreeBandsSumToAFlatMagnitude)
{
    struct Crossovers { double lowMid, midHigh; };
    // The second and third pairs put the crossovers far apart and close together, so the sum is
    // tested with wide and with strongly overlapping bands.
    for (const auto& x : { Crossovers { 140, 2800 }, Crossovers { 40, 8000 }, Crossovers { 500, 800 } })
    {
        DeharshConditioner c;
        c.prepare (48000.0);
        c.updateParameters (35, 80, 20, 20000, 0, x.lowMid, x.midHigh);
        const int n = 32768 + kLateBy;
        const auto in = twoImpulses (n);
        std::vector<ChannelValues> low ((std::size_t) n), mid ((std::size_t) n), high ((std::size_t) n), sum ((std::size_t) n);
        inStretches (n, [&] (std::size_t start, int length)
                     { c.splitThreeBand (&in[start], &low[start], &mid[start], &high[start], length); });
        // Only the magnitude of this sum is tested, so the bands may shift phase as long as they
        // shift it together.
        for (std::size_t i = 0; i < sum.size(); ++i)
            for (std::size_t ch = 0; ch < 2; ++ch)
                sum[i][ch] = low[i][ch] + mid[i][ch] + high[i][ch];

        // A unit impulse holds all frequencies at equal strength, so the magnitude of its response
        // at f is the filter's gain there. Frequencies are passed as cycles per sample.
        const auto responses = bothResponses (sum);
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (const double f : { 20.0, 40.0, 140.0, 500.0, 800.0, 1000.0, 2800.0, 8000.0, 20000.0 })
                EXPECT_NEAR (tesk::test::responseMagnitude (responses[ch], f / 48000.0), 1.0, 1e-6)
                    << f << " Hz, channel " << ch;
    }
}

TEST (DeharshConditioner, SubAnchorIsALinkwitzRileyLowpass)
{
    // Two second-order Butterworth lowpasses: -6.02 dB at the anchor, twice
    // -0.26 dB an octave below and twice -12.30 dB an octave above.
    DeharshConditioner c;
    c.prepare (48000.0);
    c.updateParameters (35, 80, 20, 20000, 0, 140, 2800);
    const int n = 65536 + kLateBy;
    const auto in = twoImpulses (n);
    std::vector<ChannelValues> sub ((std::size_t) n);
    inStretches (n, [&] (std::size_t start, int length) { c.extractSubFundamental (&in[start], &sub[start], length); });

    const auto responses = bothResponses (sub);
    struct Point { double hz, db; };
    for (std::size_t ch = 0; ch < 2; ++ch)
        for (const auto& p : { Point { 40.0, -0.53 }, Point { 80.0, -6.02 }, Point { 160.0, -24.61 } })
            EXPECT_NEAR (20.0 * std::log10 (tesk::test::responseMagnitude (responses[ch], p.hz / 48000.0)), p.db, 0.02)
                << p.hz << " Hz, channel " << ch;
}

TEST (DeharshConditioner, MidHighCrossoverKeeps150HzAboveLowMid)
{
    DeharshConditioner raised, explicitly;
    raised.prepare (48000.0);
    explicitly.prepare (48000.0);
    // The 800 Hz asked for is less than 150 Hz above 700 Hz, so it has to act as 850 Hz. The
    // outputs are compared bit for bit, which holds only if both conditioners end up with
    // identical coefficients.
    raised.updateParameters (35, 80, 20, 20000, 0, 700, 800);
    explicitly.updateParameters (35, 80, 20, 20000, 0, 700, 850);
    std::array<ChannelValues, 16> x {}, l1, m1, h1, l2, m2, h2;
    for (int i = 0; i < 2000; i += 16)
    {
        for (int k = 0; k < 16; ++k)
            x[(std::size_t) k] = { std::sin (0.1 * (i + k)), 0.3 * std::sin (0.013 * (i + k)) };
        raised.splitThreeBand (x.data(), l1.data(), m1.data(), h1.data(), 16);
        explicitly.splitThreeBand (x.data(), l2.data(), m2.data(), h2.data(), 16);
        ASSERT_EQ (m1, m2);
        ASSERT_EQ (h1, h2);
        ASSERT_EQ (l1, l2);
    }
}

TEST (DeharshConditioner, WetToneTiltAndCuts)
{
    // A low cut of 20 Hz, a high cut of 20 kHz and no tilt must leave the signal flat even at
    // those two frequencies, so the end settings act as off rather than as filters with corners
    // there.
    for (const double f : { 20.0, 200.0, 650.0, 5000.0, 20000.0 })
        EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, f, 20, 20000, 0), 0.0, 1e-9) << "neutral at " << f;

    // Half the tilt on each side of 650 Hz.
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20.0, 20, 20000, 12), -6.0, 0.3);
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20000.0, 20, 20000, 12), 6.0, 0.3);
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20.0, 20, 20000, -12), 6.0, 0.3);
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20000.0, 20, 20000, -12), -6.0, 0.3);

    // A full low cut at 100 Hz: -3 dB at the corner, 12 dB/octave below.
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 100.0, 100, 20000, 0), -3.01, 0.05);
    // Two octaves below the corner a second-order Butterworth gives 10 x log10 (1 + 4^4) = 24.1 dB
    // of cut.
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 25.0, 100, 20000, 0), -24.1, 0.3);
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 8000.0, 20, 8000, 0), -3.01, 0.05);
}

TEST (DeharshConditioner, WetToneFiltersMatchTheirCurve)
{
    DeharshConditioner c;
    c.prepare (48000.0);
    c.updateParameters (35, 80, 150, 6000, 5, 140, 2800);
    for (const double f : { 50.0, 1000.0, 12000.0 })
    {
        // The copy takes over the coefficients and reset clears the state, so one tone's tail
        // can't leak into the next. The expected curve holds only if reset keeps the design, as
        // updateParameters isn't called again.
        DeharshConditioner fresh = c;
        fresh.reset();
        // The second channel plays the tone at a third of the level.
        std::array<std::vector<double>, 2> y;
        std::array<ChannelValues, 16> x {}, out {};
        for (int i = 0; i < 48000; i += 16)
        {
            for (int k = 0; k < 16; ++k)
            {
                const double tone = std::sin (2.0 * M_PI * f * (i + k) / 48000.0);
                x[(std::size_t) k] = { tone, tone / 3.0 };
            }
            fresh.processWetTone (x.data(), out.data(), 16);
            // The first half second is left out while the filters settle. The 24000 samples kept
            // hold whole cycles of all three tones, 25 of them at 50 Hz.
            for (std::size_t k = 0; k < 16 && i >= 24000; ++k)
                for (std::size_t ch = 0; ch < 2; ++ch)
                    y[ch].push_back (out[k][ch] * (ch == 1 ? 3.0 : 1.0));
        }
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const double measuredDb = 20.0 * std::log10 (tesk::test::toneAmplitude (y[ch], f / 48000.0));
            EXPECT_NEAR (measuredDb, DeharshConditioner::wetToneResponseDb (48000.0, f, 150, 6000, 5), 0.01)
                << f << " Hz, channel " << ch;
        }
    }
}

TEST (DeharshConditioner, DesignFrequencyLimits)
{
    // Coefficients are compared exactly: an out-of-range request must be limited before the design
    // maths and so give the very same filter as the limit itself.
    const auto same = [] (const tesk::dsp::SvfCoeffs& a, const tesk::dsp::SvfCoeffs& b)
    {
        return a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3 && a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2;
    };
    EXPECT_TRUE (same (DeharshConditioner::makeButterworthLP (48000, 10), DeharshConditioner::makeButterworthLP (48000, 15)));
    // At 48 kHz the upper limit is 21600 Hz, 0.45 of the rate. At 96 kHz the same fraction would
    // allow 43200 Hz, but the limit there is 22000 Hz.
    EXPECT_TRUE (same (DeharshConditioner::makeButterworthHP (48000, 30000), DeharshConditioner::makeButterworthHP (48000, 21600)));
    EXPECT_TRUE (same (DeharshConditioner::makeButterworthHP (96000, 30000), DeharshConditioner::makeButterworthHP (96000, 22000)));
    EXPECT_TRUE (same (DeharshConditioner::makePeakingEq (48000, 1000, 0.01, 6), DeharshConditioner::makePeakingEq (48000, 1000, 0.1, 6)));
}
