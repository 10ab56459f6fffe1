#include "SignalMeasures.h"
#include "dsp/DeharshConditioner.h"

#include <gtest/gtest.h>

#include <cmath>

using tesk::dsp::DeharshConditioner;

TEST (DeharshConditioner, PostUndoesPreExactly)
{
    for (const double pct : { 35.0, 100.0, 250.0 })
        for (const double f : { 60.0, 3800.0, 15000.0 })
        {
            DeharshConditioner c;
            c.prepare (48000.0);
            c.updateParameters (pct, 80, 20, 20000, 0, 140, 2800);
            double maxError = 0.0, maxCutDepth = 0.0;
            for (int i = 0; i < 9600; ++i)
            {
                const double x = 0.8 * std::sin (2.0 * M_PI * f * i / 48000.0);
                const double cut = c.processPreDeharsh (1, 2, x);
                if (i >= 4800)
                    maxCutDepth = std::max (maxCutDepth, std::abs (cut));
                maxError = std::max (maxError, std::abs (c.processPostDeharsh (1, 2, cut) - x));
            }
            EXPECT_LT (maxError, 1e-12) << pct << " % at " << f << " Hz";
            if (f == 3800.0 && pct >= 100.0)
                EXPECT_NEAR (maxCutDepth, 0.8 * std::pow (10.0, -9.0 / 20.0), 0.01);
        }
}

TEST (DeharshConditioner, PreDeharshCurveAtItsCentre)
{
    struct Case { double pct, db; };
    for (const auto& c : { Case { 100, -9 }, Case { 35, -3.15 }, Case { 0, 0 }, Case { -20, 0 }, Case { 300, -9 } })
        for (const double fs : { 44100.0, 48000.0, 192000.0 })
            EXPECT_NEAR (DeharshConditioner::preDeharshResponseDb (fs, 3800.0, c.pct), c.db, 1e-9) << c.pct << " % at " << fs;

    // Far from 3.8 kHz the cut is gone.
    EXPECT_NEAR (DeharshConditioner::preDeharshResponseDb (48000.0, 30.0, 100.0), 0.0, 0.01);
}

TEST (DeharshConditioner, ThreeBandsSumToAFlatMagnitude)
{
    struct Crossovers { double lowMid, midHigh; };
    for (const auto& x : { Crossovers { 140, 2800 }, Crossovers { 40, 8000 }, Crossovers { 500, 800 } })
    {
        DeharshConditioner c;
        c.prepare (48000.0);
        c.updateParameters (35, 80, 20, 20000, 0, x.lowMid, x.midHigh);
        std::vector<double> sum;
        for (int i = 0; i < 32768; ++i)
        {
            double low, mid, high;
            c.splitThreeBand (0, i == 0 ? 1.0 : 0.0, low, mid, high);
            sum.push_back (low + mid + high);
        }
        for (const double f : { 20.0, 40.0, 140.0, 500.0, 800.0, 1000.0, 2800.0, 8000.0, 20000.0 })
            EXPECT_NEAR (tesk::test::responseMagnitude (sum, f / 48000.0), 1.0, 1e-6) << f << " Hz";
    }
}

TEST (DeharshConditioner, MidHighCrossoverKeeps150HzAboveLowMid)
{
    DeharshConditioner raised, explicitly;
    raised.prepare (48000.0);
    explicitly.prepare (48000.0);
    raised.updateParameters (35, 80, 20, 20000, 0, 700, 800);
    explicitly.updateParameters (35, 80, 20, 20000, 0, 700, 850);
    for (int i = 0; i < 2000; ++i)
    {
        const double x = std::sin (0.1 * i) + 0.3 * std::sin (0.013 * i);
        double l1, m1, h1, l2, m2, h2;
        raised.splitThreeBand (1, x, l1, m1, h1);
        explicitly.splitThreeBand (1, x, l2, m2, h2);
        ASSERT_EQ (m1, m2);
        ASSERT_EQ (h1, h2);
        ASSERT_EQ (l1, l2);
    }
}

TEST (DeharshConditioner, WetToneTiltAndCuts)
{
    for (const double f : { 20.0, 200.0, 650.0, 5000.0, 20000.0 })
        EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, f, 20, 20000, 0), 0.0, 1e-9) << "neutral at " << f;

    // Half the tilt on each side of 650 Hz.
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20.0, 20, 20000, 12), -6.0, 0.3);
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20000.0, 20, 20000, 12), 6.0, 0.3);
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20.0, 20, 20000, -12), 6.0, 0.3);
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 20000.0, 20, 20000, -12), -6.0, 0.3);

    // A full low cut at 100 Hz: -3 dB at the corner, 12 dB/octave below.
    EXPECT_NEAR (DeharshConditioner::wetToneResponseDb (48000.0, 100.0, 100, 20000, 0), -3.01, 0.05);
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
        DeharshConditioner fresh = c;
        fresh.reset();
        std::vector<double> y;
        for (int i = 0; i < 48000; ++i)
        {
            const double out = fresh.processWetTone (0, std::sin (2.0 * M_PI * f * i / 48000.0));
            if (i >= 24000)
                y.push_back (out);
        }
        const double measuredDb = 20.0 * std::log10 (tesk::test::toneAmplitude (y, f / 48000.0));
        EXPECT_NEAR (measuredDb, DeharshConditioner::wetToneResponseDb (48000.0, f, 150, 6000, 5), 0.01) << f << " Hz";
    }
}

TEST (DeharshConditioner, DesignFrequencyLimits)
{
    const auto same = [] (const tesk::dsp::SvfCoeffs& a, const tesk::dsp::SvfCoeffs& b)
    {
        return a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3 && a.m0 == b.m0 && a.m1 == b.m1 && a.m2 == b.m2;
    };
    EXPECT_TRUE (same (DeharshConditioner::makeButterworthLP (48000, 10), DeharshConditioner::makeButterworthLP (48000, 15)));
    EXPECT_TRUE (same (DeharshConditioner::makeButterworthHP (48000, 30000), DeharshConditioner::makeButterworthHP (48000, 21600)));
    EXPECT_TRUE (same (DeharshConditioner::makeButterworthHP (96000, 30000), DeharshConditioner::makeButterworthHP (96000, 22000)));
    EXPECT_TRUE (same (DeharshConditioner::makePeakingEq (48000, 1000, 0.01, 6), DeharshConditioner::makePeakingEq (48000, 1000, 0.1, 6)));
}
