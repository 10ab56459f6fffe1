/*
 * Checks how the splitter turns a sample's level into a transient weight, a drive gain and a crest
 * gain. The static offset curve is tested by itself first. Then single samples go through
 * computeSample as steady, silent and attacking input, and last a whole Stretch goes through step
 * and must agree with computeSample. A splitter is prepared with the sample rate before its first
 * sample and carries state from one sample to the next, so samples are fed in time order.
 */
#include "dsp/TransientSustainSplitter.h"

#include <gtest/gtest.h>

#include <cmath>

using tesk::dsp::TransientSustainSplitter;

namespace
{
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

TEST (TransientSustainSplitter, DynamicsOffsetAroundMinus18Dbfs)
{
    struct Case { double pct, levelDb, offsetDb; };
    // At 100 % the offset is 0.6 dB per dB of distance from -18 dBFS: -6 is 12 dB above, giving
    // 7.2, and half the percentage gives 3.6. A level of 10 is 28 dB above, limited to 18, so
    // 10.8. At -65 the distance is limited to -24, giving -14.4, and the fade halves that to -7.2.
    const Case cases[] {
        { 100, -6, 7.2 }, { 100, -30, -7.2 }, { 100, -80, 0 }, { -100, -6, -7.2 }, { 50, -6, 3.6 },
        { 100, 10, 10.8 },   // limited to +18 dB of level difference
        { 100, -65, -7.2 }, // half faded in between -72 and -58 dBFS, limited to -24 dB
        { 0.005, -6, 0 },    // below the 0.01 % threshold: exactly nothing
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TransientSustainSplitter::dynamicsOffsetDb (c.pct, c.levelDb), c.offsetDb, 1e-9)
            << c.pct << " % at " << c.levelDb << " dBFS";
    // Without the threshold this would be 7.2 * 0.00005 = 0.00036 dB. Exact equality also rejects
    // a residue too small for the tolerance above.
    EXPECT_EQ (TransientSustainSplitter::dynamicsOffsetDb (0.005, -6), 0.0);
}

TEST (TransientSustainSplitter, SteadyLevelDrivesWithTheDynamicsOffset)
{
    struct Case { double levelDb, baseDb, expectedDb; };
    for (const auto& c : { Case { -6, 3, 3 + 7.2 }, Case { -30, 20, 20 - 7.2 }, Case { -80, 5, 5 } })
    {
        TransientSustainSplitter splitter;
        splitter.prepare (48000.0);
        // A full-wave constant magnitude: its power is steady, so no transient.
        const double a = dbToGain (c.levelDb);
        TransientSustainSplitter::SplitterOutput out;
        // Two seconds let the level detection settle, and only the last output is judged. The 12
        // dB of transient drive would show in the gain if any transient weight were left.
        for (int i = 0; i < 96000; ++i)
            out = splitter.computeSample (0, 0, i % 2 == 0 ? a : -a, c.baseDb, 12.0, 0.0, 100.0, 0.0);
        EXPECT_NEAR (out.transientWeight, 0.0, 1e-6);
        EXPECT_NEAR (20.0 * std::log10 (out.driveGain), c.expectedDb, 0.01) << c.levelDb << " dBFS";
        EXPECT_NEAR (out.crestGain, 1.0, 1e-9);
    }
}

TEST (TransientSustainSplitter, SilenceDrivesWithBasePlusSustain)
{
    // Base and sustain add up, then the sum is held within 0 to 42 dB: 2 - 18 = -16 becomes 0, and
    // 36 + 18 = 54 becomes 42.
    struct Case { double base, sustain, expectedDb; };
    for (const auto& c : { Case { 6, 3, 9 }, Case { 2, -18, 0 }, Case { 36, 18, 42 }, Case { 0, 0, 0 } })
    {
        TransientSustainSplitter splitter;
        splitter.prepare (48000.0);
        for (int i = 0; i < 1000; ++i)
        {
            // Transient drive, DYNAMICS and crest are all set strongly, yet none may act on
            // silence, from the very first sample on.
            const auto out = splitter.computeSample (1, 1, 0.0, c.base, 18.0, c.sustain, 100.0, -12.0);
            ASSERT_EQ (out.transientWeight, 0.0);
            ASSERT_NEAR (out.driveGain, dbToGain (c.expectedDb), 1e-12 * dbToGain (c.expectedDb));
            ASSERT_EQ (out.crestGain, 1.0);
        }
    }
}

TEST (TransientSustainSplitter, AttackIsATransientThatPassesAndDriveStaysWithin42Db)
{
    TransientSustainSplitter splitter;
    splitter.prepare (48000.0);
    double peakWeight = 0.0, peakDrive = 0.0, minCrest = 1.0;
    TransientSustainSplitter::SplitterOutput out;
    for (int i = 0; i < 48000; ++i)
    {
        // A tenth of a second of silence, then full scale at once.
        const double x = i < 4800 ? 0.0 : (i % 2 == 0 ? 1.0 : -1.0);
        out = splitter.computeSample (0, 2, x, 30.0, 18.0, 0.0, 0.0, -12.0);
        peakWeight = std::max (peakWeight, out.transientWeight);
        peakDrive = std::max (peakDrive, out.driveGain);
        minCrest = std::min (minCrest, out.crestGain);
    }
    EXPECT_GT (peakWeight, 0.5) << "the attack reads as a transient";
    EXPECT_LT (out.transientWeight, 0.01) << "the held level reads as sustain";
    // With sustain drive and DYNAMICS at 0, only transient drive can lift the gain above the base
    // of 30 dB. Unlimited it could reach 48.
    EXPECT_GT (peakDrive, dbToGain (36.0));
    EXPECT_LE (peakDrive, dbToGain (42.0) * (1.0 + 1e-12));
    EXPECT_LT (minCrest, dbToGain (-3.0)) << "crest sculpt acts on the transient";
    EXPECT_NEAR (out.crestGain, 1.0, 0.01);

    // Both drive settings at +18 on a base of 40 would be 58 dB: limited to 42.
    TransientSustainSplitter limited;
    limited.prepare (48000.0);
    // Both drives are equal, so the sum is 58 dB however the pulses are weighted, and the limit
    // must hold at every sample.
    for (int i = 0; i < 4800; ++i)
        ASSERT_NEAR (limited.computeSample (0, 0, i % 3 == 0 ? 0.9 : 0.0, 40.0, 18.0, 18.0, 0.0, 0.0).driveGain,
                     dbToGain (42.0), 1e-12 * dbToGain (42.0));
}

// The stretch packs its running slots' values for the exp and log; a slot's
// weight and gains are still those it gets alone, one sample at a time, bit
// for bit: six, eight and four slots, with DYNAMICS on, crest and transient
// drive moving, and slots that start in the middle of a stretch.
TEST (TransientSustainSplitter, AStretchOfManySlotsEqualsEachSlotAlone)
{
    using tesk::dsp::TransientSustainSplitter;
    constexpr double rate = 192000.0;
    for (const unsigned running : { 0x3Fu, 0xFFu, 0x0Fu })
    {
        TransientSustainSplitter together, alone;
        together.prepare (rate);
        alone.prepare (rate);
        TransientSustainSplitter::Stretch st;
        // Counts the comparisons, so that a mask that ran no slots could not pass unnoticed.
        int compared = 0;
        for (int block = 0; block < 40; ++block)
        {
            st.length = 16;
            for (int k = 0; k < st.length; ++k)
            {
                // Sample 37 is index 5 of the third stretch. With the mask 0x0F only slot 2 starts
                // late, as slot 5 never runs.
                const auto kk = (std::size_t) k;
                const int n = block * 16 + k;
                // Slots 2 and 5 start later, in the middle of a stretch.
                st.active[kk] = (std::uint8_t) (n < 37 ? running & ~0x24u : running);
                st.controls[kk] = { 6.0 * std::sin (n * 0.01), -3.0, 40.0 * std::cos (n * 0.003), -6.0 + 0.01 * (n % 300) };
                for (std::size_t i = 0; i < 8; ++i)
                {
                    st.x[kk][i] = 0.6 * std::sin (n * (0.01 + 0.003 * (double) i)) * (n % 400 < 20 ? 3.0 : 1.0);
                    st.baseDriveDb[kk][i] = 4.0 + (double) i;
                }
            }
            // Copied before step fills in the results, so the lone splitter gets the same inputs.
            auto reference = st;
            together.step (st);
            for (int k = 0; k < st.length; ++k)
                for (std::size_t i = 0; i < 8; ++i)
                {
                    const auto kk = (std::size_t) k;
                    // A slot that is not running must not advance in the lone splitter either, or
                    // its state would be ahead when it starts.
                    if (((reference.active[kk] >> i) & 1u) == 0)
                        continue;
                    const auto one = alone.computeSample ((int) i / 4, (int) i % 4, reference.x[kk][i], reference.baseDriveDb[kk][i],
                                                          reference.controls[kk].transientDriveDb, reference.controls[kk].sustainDriveDb,
                                                          reference.controls[kk].dynamicsPct, reference.controls[kk].crestDb);
                    ASSERT_EQ (st.transientWeight[kk][i], one.transientWeight) << running << " slot " << i << " sample " << block * 16 + k;
                    ASSERT_EQ (st.driveGain[kk][i], one.driveGain) << running << " slot " << i << " sample " << block * 16 + k;
                    ASSERT_EQ (st.crestGain[kk][i], one.crestGain) << running << " slot " << i << " sample " << block * 16 + k;
                    ++compared;
                }
        }
        EXPECT_GT (compared, 1000) << running;
    }
}
