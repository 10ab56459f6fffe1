#include "EngineRunner.h"
#include "SignalMeasures.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <limits>

using tesk::dsp::SaturationEngine;
using tesk::state::ParameterSnapshot;
using tesk::test::maxStep;
using tesk::test::peak;
using tesk::test::rms;
using tesk::test::runEngine;
using tesk::test::Stereo;

namespace
{
constexpr double fs = 48000.0;

struct Engine
{
    explicit Engine (const ParameterSnapshot& s, int channels = 2)
    {
        engine.prepare (fs, channels, 512);
        engine.setParameters (s);
    }
    SaturationEngine engine;
};

ParameterSnapshot hot()
{
    auto s = tesk::test::plainSettings();
    s.driveDb = 24.0;
    s.circuitVoice = 4;
    s.evenHarmonics = 60.0;
    s.oddHarmonics = 40.0;
    s.biasAsymmetry = 30.0;
    return s;
}

Stereo program (std::size_t n)
{
    auto s = Stereo::sine (n, 220.0, fs, 0.5, 0.7);
    for (std::size_t i = 0; i < n; ++i)
    {
        s.left[i] += 0.2 * std::sin (2.0 * M_PI * 3100.0 * (double) i / fs);
        s.right[i] += 0.15 * std::sin (2.0 * M_PI * 57.0 * (double) i / fs);
    }
    return s;
}
} // namespace

TEST (SignalPath, MixZeroIsTheGainedInputDelayedByTheLatency)
{
    const auto input = program (4000);
    for (int os = 0; os <= 4; ++os)
        for (int phase = 0; phase <= 1; ++phase)
        {
            auto s = hot();
            s.mixPct = 0.0;
            s.inputGainDb = -6.0;
            s.outputGainDb = 12.0;
            s.autoTrim = true;
            s.safetyClipOn = true;
            s.oversamplingIndex = os;
            s.phaseMode = phase;
            Engine e (s);
            const int latency = e.engine.latencySamples();
            const auto out = runEngine (e.engine, input, 2, 300);
            const double g = SaturationEngine::gainFromDb (-6.0);
            for (std::size_t i = 0; i < input.size(); ++i)
            {
                const double expectedL = i >= (std::size_t) latency ? g * input.left[i - (std::size_t) latency] : 0.0;
                const double expectedR = i >= (std::size_t) latency ? g * input.right[i - (std::size_t) latency] : 0.0;
                ASSERT_EQ (out.left[i], expectedL) << "os " << os << " phase " << phase << " sample " << i;
                ASSERT_EQ (out.right[i], expectedR) << "os " << os << " phase " << phase << " sample " << i;
            }
        }
}

TEST (SignalPath, BypassIsTheRawInputDelayedByTheLatency)
{
    const auto input = program (3000);
    for (int os : { 0, 2, 4 })
    {
        auto s = hot();
        s.bypass = true;
        s.inputGainDb = 9.0;
        s.deltaListen = true;
        s.oversamplingIndex = os;
        Engine e (s);
        const auto latency = (std::size_t) e.engine.latencySamples();
        const auto out = runEngine (e.engine, input, 2, 512);
        for (std::size_t i = latency; i < input.size(); ++i)
        {
            ASSERT_EQ (out.left[i], input.left[i - latency]) << i;
        }
    }
}

TEST (SignalPath, DeltaPlaysWhatTheProcessingAdded)
{
    const auto input = program (6000);
    auto wetSettings = hot();
    auto drySettings = hot();
    drySettings.mixPct = 0.0;
    auto deltaSettings = drySettings;
    deltaSettings.deltaListen = true;

    Engine wet (wetSettings), dry (drySettings), delta (deltaSettings);
    const auto w = runEngine (wet.engine, input, 2, 512);
    const auto d = runEngine (dry.engine, input, 2, 512);
    const auto a = runEngine (delta.engine, input, 2, 512);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (a.left[i], w.left[i] - d.left[i], 1e-12) << i;
    EXPECT_GT (peak (a.left, 1000, 6000), 0.01) << "the drive adds something to hear";
}

// At every ceiling the clip is the soft knee it is documented to be: samples
// below 92 % of the ceiling pass untouched, those above it follow
// T + K tanh((|w| - T) / K) with T = 0.92 c and K = c - T, and nothing
// reaches the ceiling c.
TEST (SignalPath, SafetyClipHoldsEveryCeilingWithItsKneeAt92Percent)
{
    const auto input = Stereo::sine (24000, 100.0, fs, 0.5);
    for (const double ceilingDb : { -0.1, -1.0, -3.0, -6.0 })
    {
        auto loud = tesk::test::plainSettings();
        loud.driveDb = 0.0;
        loud.outputGainDb = 12.0; // the wet peaks at about +6 dBFS
        loud.ceilingDb = ceilingDb;
        auto clipped = loud;
        clipped.safetyClipOn = true;

        Engine free (loud), held (clipped);
        const auto a = runEngine (free.engine, input, 2, 512);
        const auto b = runEngine (held.engine, input, 2, 512);

        const double c = std::pow (10.0, ceilingDb / 20.0), knee = 0.92 * c, width = c - knee;
        EXPECT_GT (peak (a.left, 4800, 24000), 1.9);
        EXPECT_LE (peak (b.left, 4800, 24000), c) << ceilingDb;
        EXPECT_GT (peak (b.left, 4800, 24000), 0.99 * c) << ceilingDb;
        int justBelow = 0, justAbove = 0;
        for (std::size_t i = 4800; i < input.size(); ++i)
        {
            const double w = std::abs (a.left[i]);
            const double expected = w <= knee ? w : knee + width * std::tanh ((w - knee) / width);
            ASSERT_NEAR (std::abs (b.left[i]), expected, 1e-12 * c) << ceilingDb << " dBFS, sample " << i << " at " << w / c << " of the ceiling";
            justBelow += w > 0.85 * c && w < knee ? 1 : 0;
            justAbove += w > knee && w < 0.99 * c ? 1 : 0;
        }
        EXPECT_GT (justBelow, 10) << "the sine passes just below the knee";
        EXPECT_GT (justAbove, 10) << "and just above it";
    }
}

// MIX blends the dry and the wet linearly: (1 - m) dry + m wet at every
// setting between the ends, not only at 0 and 100 %.
TEST (SignalPath, MixIsALinearBlendOfDryAndWet)
{
    const auto input = program (6000);
    auto settings = hot();
    settings.outputGainDb = 3.0;
    settings.mixPct = 0.0;
    Engine dryRun (settings);
    const auto dry = runEngine (dryRun.engine, input, 2, 512);
    settings.mixPct = 100.0;
    Engine wetRun (settings);
    const auto wet = runEngine (wetRun.engine, input, 2, 512);
    for (const double m : { 0.1, 0.25, 0.5, 0.9 })
    {
        settings.mixPct = 100.0 * m;
        Engine blend (settings);
        const auto out = runEngine (blend.engine, input, 2, 512);
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], (1.0 - m) * dry.left[i] + m * wet.left[i], 1e-12) << m << ", sample " << i;
            ASSERT_NEAR (out.right[i], (1.0 - m) * dry.right[i] + m * wet.right[i], 1e-12) << m << ", sample " << i;
        }
    }
    double apart = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i)
        apart = std::max (apart, std::abs (wet.left[i] - dry.left[i]));
    EXPECT_GT (apart, 0.05) << "dry and wet differ enough to tell a blend";
}

TEST (SignalPath, AutoTrimMatchesTheDryLoudnessWithinASecond)
{
    // Tilt +12 dB lifts a 10 kHz tone by about 6 dB: the wet has twice the RMS.
    const auto input = Stereo::sine (96000, 10000.0, fs, 0.1);
    auto s = tesk::test::plainSettings();
    s.driveDb = 0.0;
    s.tiltDb = 12.0;
    auto untrimmed = s;
    s.autoTrim = true;

    Engine plain (untrimmed), trimmed (s);
    const auto a = runEngine (plain.engine, input, 2, 512);
    const auto b = runEngine (trimmed.engine, input, 2, 512);

    const double dryRms = rms (input.left, 0, 48000);
    EXPECT_NEAR (20.0 * std::log10 (rms (a.left, 48000, 96000) / dryRms), 6.0, 0.5) << "the wet is louder";
    EXPECT_NEAR (20.0 * std::log10 (rms (b.left, 48000, 96000) / dryRms), 0.0, 1.0) << "trimmed back within a second";
}

TEST (SignalPath, AutoTrimGainStaysWithinItsLimits)
{
    // A 40 Hz tone under a 400 Hz low cut: the wet is 40 dB down, far beyond 4x.
    const auto input = Stereo::sine (96000, 40.0, fs, 0.3);
    auto s = tesk::test::plainSettings();
    s.autoTrim = true;
    s.lowCutHz = 400.0;
    s.subCleanPct = 0.0;
    Engine e (s);
    runEngine (e.engine, input, 2, 512);
    const auto t = e.engine.readTelemetry();
    EXPECT_LE (t.autoTrimDb, 20.0 * std::log10 (4.0) + 1e-4);
    EXPECT_GT (t.autoTrimDb, 20.0 * std::log10 (4.0) - 0.5);
}

TEST (SignalPath, NonFiniteAndHugeInput)
{
    Stereo input (2000);
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        input.left[i] = i % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : -std::numeric_limits<double>::infinity();
        input.right[i] = std::numeric_limits<double>::infinity();
    }
    Engine e (hot());
    const auto silent = runEngine (e.engine, input, 2, 512);
    EXPECT_EQ (peak (silent.left, 0, 2000), 0.0);
    EXPECT_EQ (peak (silent.right, 0, 2000), 0.0);

    auto bypassed = hot();
    bypassed.bypass = true;
    Engine b (bypassed);
    Stereo hundred (1000);
    std::fill (hundred.left.begin(), hundred.left.end(), 100.0);
    std::fill (hundred.right.begin(), hundred.right.end(), -100.0);
    const auto limited = runEngine (b.engine, hundred, 2, 512);
    EXPECT_EQ (limited.left[999], 64.0);
    EXPECT_EQ (limited.right[999], -64.0);

    // Nothing beyond +-64 reaches the host, whatever the gain.
    auto boosted = tesk::test::plainSettings();
    boosted.mixPct = 0.0;
    boosted.inputGainDb = 24.0;
    Engine g (boosted);
    const auto out = runEngine (g.engine, Stereo::sine (2000, 50.0, fs, 10.0), 2, 512);
    EXPECT_EQ (peak (out.left, 0, 2000), 64.0);
}

TEST (SignalPath, StereoModesShapeOnlyWhatTheyShould)
{
    // Oversampling off: an unshaped channel comes out exactly, one sample late.
    const auto input = program (4000);
    const auto sideOf = [] (const Stereo& s, std::size_t i) { return (s.left[i] - s.right[i]) * 0.5; };
    const auto midOf = [] (const Stereo& s, std::size_t i) { return (s.left[i] + s.right[i]) * 0.5; };

    auto s = hot();
    s.oversamplingIndex = 0;

    // Side Only on a mono layout: nothing to shape.
    s.stereoMode = 2;
    Engine mono (s, 1);
    const auto m = runEngine (mono.engine, input, 1, 512);
    for (std::size_t i = 1; i < input.size(); ++i)
        ASSERT_EQ (m.left[i], input.left[i - 1]) << i;

    // Mid Only: the side passes unshaped, the mid is shaped.
    s.stereoMode = 1;
    Engine midOnly (s);
    const auto mo = runEngine (midOnly.engine, input, 2, 512);
    double midChange = 0.0;
    for (std::size_t i = 1; i < input.size(); ++i)
    {
        ASSERT_NEAR (sideOf (mo, i), sideOf (input, i - 1), 1e-15) << i;
        midChange = std::max (midChange, std::abs (midOf (mo, i) - midOf (input, i - 1)));
    }
    EXPECT_GT (midChange, 0.01);

    // Mono layout in Stereo mode: channel 0 is shaped.
    s.stereoMode = 0;
    Engine monoStereo (s, 1);
    const auto ms = runEngine (monoStereo.engine, input, 1, 512);
    EXPECT_GT (maxStep (ms.left, 0, 4000), 0.0);
    double change = 0.0;
    for (std::size_t i = 1; i < input.size(); ++i)
        change = std::max (change, std::abs (ms.left[i] - input.left[i - 1]));
    EXPECT_GT (change, 0.01);
}

TEST (SignalPath, HarmonicWidthScalesWhatWasAddedToTheSide)
{
    const auto input = program (4000);
    const auto sideOf = [] (const Stereo& s, std::size_t i) { return (s.left[i] - s.right[i]) * 0.5; };

    auto s = hot();
    s.oversamplingIndex = 0;
    Engine normal (s);
    s.harmonicWidthPct = 0.0;
    Engine narrow (s);
    s.harmonicWidthPct = 200.0;
    Engine wide (s);

    const auto n = runEngine (normal.engine, input, 2, 512);
    const auto z = runEngine (narrow.engine, input, 2, 512);
    const auto w = runEngine (wide.engine, input, 2, 512);
    double added = 0.0;
    for (std::size_t i = 1; i < input.size(); ++i)
    {
        const double drySide = sideOf (input, i - 1);
        ASSERT_NEAR (sideOf (z, i), drySide, 1e-15) << "0 %: the side is the dry side";
        ASSERT_NEAR (sideOf (w, i) - drySide, 2.0 * (sideOf (n, i) - drySide), 1e-12) << "200 %: twice what was added";
        added = std::max (added, std::abs (sideOf (n, i) - drySide));
    }
    EXPECT_GT (added, 0.01);
}

TEST (SignalPath, SubCleanKeepsTheLowBandOutOfTheShaper)
{
    // An 8 Hz tone far below a 160 Hz anchor: at 100 % almost all of it takes
    // the clean sub path, so the shaper adds far less 3rd harmonic.
    const auto input = Stereo::sine (192000, 8.0, fs, 0.7);
    const auto thirdHarmonic = [&] (double subCleanPct, double anchorHz)
    {
        auto s = hot();
        s.subCleanPct = subCleanPct;
        s.subAnchorHz = anchorHz;
        s.evenHarmonics = s.oddHarmonics = 0.0;
        s.oversamplingIndex = 0;
        Engine e (s);
        const auto out = runEngine (e.engine, input, 2, 512);
        const std::vector<double> tail (out.left.begin() + 96000, out.left.end());
        return tesk::test::toneAmplitude (tail, 24.0 / fs);
    };
    EXPECT_GT (thirdHarmonic (0.0, 160.0), 5.0 * thirdHarmonic (100.0, 160.0));

    // At 0 % nothing is taken out, so the anchor frequency makes no difference.
    EXPECT_EQ (thirdHarmonic (0.0, 160.0), thirdHarmonic (0.0, 20.0));
}

TEST (SignalPath, MultibandSwitchIsClickFree)
{
    const auto input = program (48000);
    for (const bool toOn : { true, false })
    {
        auto s = hot();
        s.multibandEnabled = ! toOn;
        s.lowDriveOffsetDb = 9.0;
        s.highDriveOffsetDb = -12.0;
        Engine e (s);
        const auto out = runEngine (e.engine, input, 2, 256, [&] (std::size_t start)
        {
            if (start == 24064)
            {
                auto changed = s;
                changed.multibandEnabled = toOn;
                e.engine.setParameters (changed);
            }
        });
        const double steadyBefore = maxStep (out.left, 4800, 24064);
        const double steadyAfter = maxStep (out.left, 36000, 48000);
        const double across = maxStep (out.left, 24064, 36000);
        EXPECT_LE (across, 1.05 * std::max (steadyBefore, steadyAfter)) << (toOn ? "on" : "off");
    }
}

TEST (SignalPath, TelemetryDescribesTheLastCall)
{
    Engine quiet (hot());
    const auto silence = runEngine (quiet.engine, Stereo (1000), 2, 1000);
    const auto none = quiet.engine.readTelemetry();
    EXPECT_EQ (none.crestChangeDb, 0.0f);
    EXPECT_EQ (none.harmonicPercent, 0.0f);
    EXPECT_EQ (none.inputPeakDb, -96.0f);
    EXPECT_EQ (none.outputPeakDb, -96.0f);

    Engine driven (hot());
    runEngine (driven.engine, program (24000), 2, 1000);
    const auto t = driven.engine.readTelemetry();
    EXPECT_NEAR (t.inputPeakDb, 20.0 * std::log10 (0.7), 0.1);
    EXPECT_GT (t.harmonicPercent, 1.0f);
    EXPECT_LE (t.harmonicPercent, 99.9f);
    EXPECT_GT (t.addedPeakDb, -40.0f);
    EXPECT_NEAR (t.transientShare + t.sustainShare, 1.0f, 1e-6f);
    EXPECT_EQ (t.autoTrimDb, 0.0f) << "auto-trim off: unity";
    EXPECT_EQ (t.latencySamples, 60);
}

// A host's delay compensation lines the processed signal up by the reported
// latency: with oversampling on, the wet impulse response peaks exactly there
// (linear phase) or within a sample of it (minimum phase).
TEST (SignalPath, ProcessedSignalArrivesAtTheReportedLatency)
{
    auto s = tesk::test::plainSettings();
    s.driveDb = 0.0;
    s.evenHarmonics = 0.0;
    s.oddHarmonics = 0.0;
    s.sustainDriveDb = 0.0;
    s.deharshPct = 0.0;
    s.subCleanPct = 100.0;

    const int expectedLinear[] { 0, 50, 60, 65, 67 }; // 48 kHz, from the oversamplers' filter lengths
    constexpr std::size_t at = 2000;
    for (int os = 1; os <= 4; ++os)
        for (int phase = 0; phase <= 1; ++phase)
        {
            s.oversamplingIndex = os;
            s.phaseMode = phase;
            Engine e (s);
            const int latency = e.engine.latencySamples();
            if (phase == 1)
            {
                EXPECT_EQ (latency, expectedLinear[os]) << "os " << os;
            }

            Stereo input (6000);
            input.left[at] = input.right[at] = 0.05; // small: the voice is linear here
            const auto out = runEngine (e.engine, input, 2, 256);
            std::size_t arrival = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                if (std::abs (out.left[i]) > std::abs (out.left[arrival]))
                    arrival = i;

            const auto delay = (long) arrival - (long) at;
            if (phase == 1)
                EXPECT_EQ (delay, latency) << "os " << os << " linear phase";
            else
                EXPECT_LE (std::abs (delay - latency), 1) << "os " << os << " minimum phase, peak at " << delay;
            EXPECT_GT (std::abs (out.left[arrival]), 0.02) << "the impulse came through";
        }
}

// A preset load can switch the sound model: the two models' outputs are
// crossfaded, never switched with a step.
TEST (SignalPath, SoundModelSwitchIsClickFree)
{
    auto s = hot();
    s.driveDb = 20.0; // where the models differ most audibly
    for (const auto& [from, to] : { std::pair { tesk::state::SoundModel::legacy, tesk::state::SoundModel::wideRange },
                                   std::pair { tesk::state::SoundModel::wideRange, tesk::state::SoundModel::legacy } })
    {
        s.soundModel = from;
        Engine e (s);
        const auto input = Stereo::sine (48000, 110.0, fs, 0.5);
        constexpr std::size_t switchAt = 24064; // a block start
        const auto out = runEngine (e.engine, input, 2, 256, [&] (std::size_t start)
        {
            if (start == switchAt)
            {
                auto changed = s;
                changed.soundModel = to;
                e.engine.setParameters (changed);
            }
        });

        // The models really differ here: an instant switch would jump by this much.
        Engine unchanged (s);
        const auto old = runEngine (unchanged.engine, input, 2, 256);
        double jump = 0.0;
        for (std::size_t i = 40000; i < 48000; ++i)
            jump = std::max (jump, std::abs (out.left[i] - old.left[i]));
        ASSERT_GT (jump, 2.0 * maxStep (out.left, 12000, switchAt));

        const double before = maxStep (out.left, 12000, switchAt);
        const double after = maxStep (out.left, 36000, 48000);
        const double across = maxStep (out.left, switchAt - 10, switchAt + 4800);
        EXPECT_LE (across, 1.02 * std::max (before, after)) << "a step beyond the signal's own";
    }
}

//==============================================================================
// MULTIBAND's band split sums to an allpass; MIX, DELTA and the auto-trim take
// the dry through the same allpass, BYPASS keeps the plain input.

namespace
{
// The engine with nothing that shapes: every band passes untouched.
ParameterSnapshot neutral()
{
    auto s = tesk::test::plainSettings();
    s.driveDb = 0.0;
    s.evenHarmonics = s.oddHarmonics = s.biasAsymmetry = 0.0;
    s.transientDriveDb = s.sustainDriveDb = s.dynamicsBiasPct = s.crestTargetDb = 0.0;
    s.deharshPct = s.tiltDb = 0.0;
    s.lowCutHz = 20.0;
    s.highCutHz = 22000.0;
    return s;
}

// Tones at the default crossovers (140 Hz, 2.8 kHz), between and beyond them.
Stereo crossoverTones (std::size_t n)
{
    Stereo s (n);
    for (std::size_t i = 0; i < n; ++i)
        for (const double f : { 140.0, 600.0, 2800.0, 9000.0 })
        {
            s.left[i] += 0.12 * std::sin (2.0 * M_PI * f * (double) i / fs);
            s.right[i] += 0.12 * std::sin (2.0 * M_PI * f * (double) i / fs + 1.0);
        }
    return s;
}
} // namespace

TEST (MultibandDry, DeltaOfAnUntouchedSignalIsSilentAtEveryOversamplingSetting)
{
    const auto input = crossoverTones (24000);
    for (int os = 0; os <= 4; ++os)
        for (int phase : { 0, 1 })
        {
            auto s = neutral();
            s.multibandEnabled = true;
            s.deltaListen = true;
            s.oversamplingIndex = os;
            s.phaseMode = phase;
            Engine e (s);
            const auto out = runEngine (e.engine, input, 2, 512);
            EXPECT_LT (std::max (peak (out.left, 4800, 24000), peak (out.right, 4800, 24000)), 1e-5)
                << "oversampling " << os << ", phase " << phase << ": nothing was added, -100 dBFS";
        }
}

// The first factory preset at -6 dBFS, auto-trim off, as an engineer hears it:
// MIX 50 % keeps the tone's level with MULTIBAND on, and DELTA plays what the
// processing adds, not the split's phase rotation. A tone inside one band is
// shaped as with MULTIBAND off; at a crossover two bands share it, each at
// -6 dB, and add less, never more.
TEST (MultibandDry, MixAndDeltaHearTheProcessingNotTheSplit)
{
    struct Tone { double hz; bool crossover; };
    for (const auto& [hz, crossover] : { Tone { 140.0, true }, Tone { 220.0, false }, Tone { 600.0, false }, Tone { 2800.0, true } })
    {
        const auto input = Stereo::sine (48000, hz, fs, 0.5);
        const auto steadyPeakDb = [&] (bool multiband, bool delta)
        {
            auto s = tesk::state::FactoryPresets::all().front().snapshot;
            s.autoTrim = false;
            s.multibandEnabled = multiband;
            s.deltaListen = delta;
            s.mixPct = delta ? 100.0 : 50.0;
            Engine e (s);
            const auto out = runEngine (e.engine, input, 2, 512);
            return 20.0 * std::log10 (std::max (peak (out.left, 24000, 48000), peak (out.right, 24000, 48000)));
        };
        const double mixOff = steadyPeakDb (false, false), mixOn = steadyPeakDb (true, false);
        EXPECT_NEAR (mixOn, mixOff, 0.5) << hz << " Hz, MIX 50 %";
        EXPECT_NEAR (mixOff, -6.0, 0.5) << hz << " Hz, MIX 50 % without MULTIBAND";

        const double deltaOff = steadyPeakDb (false, true), deltaOn = steadyPeakDb (true, true);
        EXPECT_LT (deltaOff, -40.0) << hz << " Hz: what the preset adds";
        if (crossover)
            EXPECT_LT (deltaOn, deltaOff + 0.5) << hz << " Hz, DELTA at a crossover";
        else
            EXPECT_NEAR (deltaOn, deltaOff, 0.5) << hz << " Hz, DELTA inside a band";
    }
}

// BYPASS is the raw input, to the bit, with the split on or off, and with
// the mixed dry moving between the plain and the split dry.
TEST (MultibandDry, BypassStaysThePlainInput)
{
    const auto input = program (12000);
    for (const bool multiband : { false, true })
    {
        auto s = hot();
        s.bypass = true;
        s.multibandEnabled = multiband;
        s.mixPct = 40.0;
        Engine e (s);
        const auto latency = (std::size_t) e.engine.latencySamples();
        const auto out = runEngine (e.engine, input, 2, 512, [&] (std::size_t start)
        {
            auto changed = s;
            changed.multibandEnabled = (start / 2048) % 2 == 0 ? multiband : ! multiband;
            e.engine.setParameters (changed);
        });
        for (std::size_t i = latency; i < input.size(); ++i)
        {
            ASSERT_EQ (out.left[i], input.left[i - latency]) << i;
            ASSERT_EQ (out.right[i], input.right[i - latency]) << i;
        }
    }
}

// Switching MULTIBAND on and off while DELTA plays an untouched signal: the
// mixed dry and the split change in order, so at no moment is more heard than
// the resampling filters leave without MULTIBAND (their passband ripple, and
// with minimum phase their phase, against the plain dry), give or take what
// the split's idle filters hold when it starts again.
TEST (MultibandDry, SwitchingUnderDeltaAddsNothing)
{
    const auto input = crossoverTones (48000);
    for (int phase : { 0, 1 })
    {
        auto s = neutral();
        s.deltaListen = true;
        s.phaseMode = phase;
        const auto deltaPeak = [&] (bool switching)
        {
            Engine e (s);
            const auto out = runEngine (e.engine, input, 2, 256, [&] (std::size_t start)
            {
                auto changed = s;
                changed.multibandEnabled = switching && (start / 6144) % 2 == 1;
                e.engine.setParameters (changed);
            });
            return std::max (peak (out.left, 4800, 48000), peak (out.right, 4800, 48000));
        };
        const double withoutSplit = deltaPeak (false);
        EXPECT_LT (withoutSplit, 0.05) << "phase " << phase;
        EXPECT_LE (deltaPeak (true), withoutSplit + 1e-4) << "phase " << phase << ": at most -80 dBFS more";
    }
}
