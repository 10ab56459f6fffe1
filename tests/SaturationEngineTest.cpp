/*
 * Checks the saturation engine from outside, through prepare, setParameters, process and its
 * read-back calls. The tests prepare an engine first, then set parameters where they need them,
 * then process buffers in place and compare them with a kept copy of the input. Many run with the
 * mix at zero, where the expected output is just the input delayed by the reported latency, so it
 * can be computed exactly. The rest cover a control change during playback, refused settings,
 * serial wrap-around, telemetry, scope frames and empty calls.
 */
#include "dsp/SaturationEngine.h"

#include "EngineRunner.h"
#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using tesk::dsp::SaturationEngine;
using tesk::state::ParameterSnapshot;

namespace
{
struct Configuration
{
    int oversamplingIndex;
    int phaseMode;
    int latency; // host samples, whatever the rate
};

// Off is the one-sample shaping delay alone; the others add JUCE 7.0.5's
// half-band filter latency (IIR for minimum phase, FIR for linear phase),
// rounded up to whole host samples.
const Configuration kConfigurations[] {
    { 0, 0, 1 },  { 0, 1, 1 },
    { 1, 0, 4 },  { 2, 0, 5 },  { 3, 0, 6 },  { 4, 0, 6 },
    { 1, 1, 50 }, { 2, 1, 60 }, { 3, 1, 65 }, { 4, 1, 67 },
};

// Fields not set here keep the snapshot's defaults. With no wet signal in the output, a test can
// predict it from the input, the latency and the input gain alone.
ParameterSnapshot mixZero (int oversamplingIndex, int phaseMode)
{
    ParameterSnapshot s;
    s.oversamplingIndex = oversamplingIndex;
    s.phaseMode = phaseMode;
    s.mixPct = 0.0;
    return s;
}

// A fixed seed repeats the same sequence on each run. Neighbouring samples differ, so a delay that
// is off by one sample shows up, which a constant signal would hide.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.9f, 0.9f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
} // namespace

TEST (SaturationEngine, LatencyTableAtCommonRates)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SaturationEngine engine;
        ASSERT_TRUE (engine.prepare (rate, 2, 512));
        for (const auto& c : kConfigurations)
        {
            // Asks about a configuration without selecting it, so the engine must still report its
            // default latency after the loop.
            EXPECT_EQ (engine.latencySamplesFor (c.oversamplingIndex, c.phaseMode), c.latency)
                << rate << " Hz, index " << c.oversamplingIndex << ", phase " << c.phaseMode;
            EXPECT_LE (engine.latencySamplesFor (c.oversamplingIndex, c.phaseMode), 4094);
        }
        // Default configuration is 4x linear phase.
        EXPECT_EQ (engine.latencySamples(), 60);
        EXPECT_EQ (engine.computeLatencySamples(), 60);
    }
}

TEST (SaturationEngine, DrySignalIsDelayedByExactlyTheReportedLatency)
{
    constexpr int numSamples = 3000;
    const auto left = noise (numSamples, 1);
    const auto right = noise (numSamples, 2);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : kConfigurations)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, index " << c.oversamplingIndex << ", phase " << c.phaseMode);
            // A new engine for each case starts with empty delay lines. The zeros expected before
            // the first delayed sample depend on that.
            SaturationEngine engine;
            ASSERT_TRUE (engine.prepare (rate, 2, 512));
            engine.setParameters (mixZero (c.oversamplingIndex, c.phaseMode));
            ASSERT_EQ (engine.latencySamples(), c.latency);

            // Processing overwrites its buffers, so it works on copies and the originals stay as
            // the reference.
            auto l = left;
            auto r = right;
            // Odd block sizes cross the 256-sample sub-blocks at awkward places.
            for (int start = 0; start < numSamples;)
            {
                // 3000 samples make nine blocks of 333 and a last one of 3, so a very short block
                // is covered too.
                const int n = std::min (333, numSamples - start);
                float* channels[] { l.data() + start, r.data() + start };
                engine.process (channels, 2, n);
                start += n;
            }

            for (int i = 0; i < numSamples; ++i)
            {
                // With a latency of 60, outputs 0 to 59 must be silent and output 60 must equal
                // input 0.
                const float expectedL = i >= c.latency ? left[(size_t) (i - c.latency)] : 0.0f;
                const float expectedR = i >= c.latency ? right[(size_t) (i - c.latency)] : 0.0f;
                // Exact equality, not a tolerance: the dry path may delay samples but not alter a
                // single bit.
                ASSERT_EQ (l[(size_t) i], expectedL) << "sample " << i;
                ASSERT_EQ (r[(size_t) i], expectedR) << "sample " << i;
            }
        }
}

TEST (SaturationEngine, InputGainScalesTheAlignedDrySignal)
{
    SaturationEngine engine;
    ASSERT_TRUE (engine.prepare (48000.0, 1, 512));
    auto s = mixZero (0, 0);
    s.inputGainDb = 6.0;
    engine.setParameters (s);

    std::vector<double> x (512);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.01 * (double) i) * 0.25;
    auto y = x;
    double* channels[] { y.data() };
    engine.process (channels, 1, (int) y.size());

    // 6 dB is a factor of about 1.995. It must apply in full from the first delayed sample,
    // because the parameters were set before any audio ran. The comparison uses x[i - 1] since
    // this configuration delays by one sample.
    const double g = std::pow (10.0, 6.0 / 20.0);
    for (size_t i = 1; i < y.size(); ++i)
        ASSERT_NEAR (y[i], x[i - 1] * g, 1e-15);
}

// Once the controls have come to rest the chain stops smoothing them; a
// setting changed after minutes of steady play must still arrive, as a
// glide: a sine's 3rd harmonic follows DRIVE from 0 to +24 dB, and the
// output takes no step larger than the sine's own.
TEST (SaturationEngine, ASettingChangedAfterTheControlsRestGlidesToItsNewValue)
{
    constexpr double fs = 48000.0, cycles = 1.0 / 64.0; // 750 Hz
    // The window holds 30 whole cycles of 64 samples, hence 90 of the 3rd harmonic, so neither
    // tone leaks into the other's measurement.
    constexpr std::size_t second = 48000, window = 64 * 30;
    SaturationEngine engine;
    ASSERT_TRUE (engine.prepare (fs, 2, 240));
    auto settings = tesk::test::plainSettings();
    settings.driveDb = 0.0;
    engine.setParameters (settings);

    const auto input = tesk::test::Stereo::sine (2 * second, fs * cycles, fs, 0.25);
    const auto out = tesk::test::runEngine (engine, input, 2, 240, [&] (std::size_t start) {
        // The equality can only match because 240 divides 48000; a block size that doesn't would
        // step over this position and the drive would never change.
        if (start == second) // 200 blocks of 240
        {
            settings.driveDb = 24.0;
            engine.setParameters (settings);
        }
    });
    const auto third = [&] (std::size_t from) {
        const std::vector<double> w (out.left.begin() + (long) from, out.left.begin() + (long) (from + window));
        // Dividing by the fundamental cancels the level change that drive itself brings, leaving
        // only the change in shape.
        return tesk::test::toneAmplitude (w, 3.0 * cycles) / tesk::test::toneAmplitude (w, cycles);
    };
    // The first window ends where the change is made, the second at the end of the run, almost a
    // second later, when the glide should be over.
    const double before = third (second - window), after = third (2 * second - window);
    EXPECT_GT (after, 10.0 * before) << "3rd harmonic relative to the fundamental: " << before << " then " << after;
    // Steepest sample-to-sample change of the input sine: 0.25 * 2 * pi / 64, about 0.0245. The
    // limit below is twice that, about 0.049, over a range that straddles the change.
    const double sineStep = 0.25 * 2.0 * M_PI * cycles;
    EXPECT_LT (tesk::test::maxStep (out.left, second - 2048, second + 4096), 2.0 * sineStep);
}

TEST (SaturationEngine, PrepareRefusesImpossibleSettingsAndKeepsThePreviousRate)
{
    SaturationEngine engine;
    // 8000 and 768000 Hz are the accepted ends of the range; 7999 and 768001 below must fail.
    ASSERT_TRUE (engine.prepare (8000.0, 2, 64));
    EXPECT_EQ (engine.getSampleRate(), 8000.0);
    ASSERT_TRUE (engine.prepare (768000.0, 2, 64));
    ASSERT_TRUE (engine.prepare (44100.0, 2, 64));

    struct Case { double rate; int channels; };
    // NaN compares false with everything, so a range check that only looks for values too low or
    // too high would let it through.
    const Case refused[] { { 7999.0, 2 }, { 768001.0, 2 }, { std::numeric_limits<double>::quiet_NaN(), 2 },
                           { std::numeric_limits<double>::infinity(), 2 }, { 48000.0, 0 }, { 48000.0, -1 }, { 0.0, 2 } };
    for (const auto& c : refused)
    {
        EXPECT_FALSE (engine.prepare (c.rate, c.channels, 64)) << c.rate << " Hz, " << c.channels << " channels";
        // 44100 comes from the last successful prepare; a refused call must leave both rate and
        // latency as they were.
        EXPECT_EQ (engine.getSampleRate(), 44100.0);
        EXPECT_EQ (engine.latencySamples(), 60);
    }
}

TEST (SaturationEngine, RequestSerialSkipsZeroOnWrap)
{
    EXPECT_EQ (SaturationEngine::nextRequestSerial (0u), 1u);
    EXPECT_EQ (SaturationEngine::nextRequestSerial (41u), 42u);
    // The largest 32-bit value plus one wraps to 0, which is skipped, giving 1.
    EXPECT_EQ (SaturationEngine::nextRequestSerial (4294967295u), 1u);
}

TEST (SaturationEngine, TelemetryPeaksResetOnEveryRead)
{
    SaturationEngine engine;
    ASSERT_TRUE (engine.prepare (48000.0, 2, 512));
    engine.setParameters (mixZero (2, 1));

    std::vector<float> l (512, 0.5f), r (512, 0.25f);
    float* channels[] { l.data(), r.data() };
    engine.process (channels, 2, 512);

    const auto first = engine.readTelemetry();
    // The peak is the louder channel's: 0.5 is about -6.02 dB, while 0.25 would read about -12.04.
    EXPECT_NEAR (first.inputPeakDb, 20.0 * std::log10 (0.5), 1e-3);
    // After the 60-sample delay, 452 samples of the block still carry signal, enough for the
    // output to reach the same peak.
    EXPECT_NEAR (first.outputPeakDb, 20.0 * std::log10 (0.5), 1e-3);
    EXPECT_EQ (first.latencySamples, 60);

    const auto second = engine.readTelemetry();
    // With no audio since the last read, peaks fall to the -96 dB floor, but the latency is a
    // setting and survives the read.
    EXPECT_EQ (second.inputPeakDb, -96.0f);
    EXPECT_EQ (second.outputPeakDb, -96.0f);
    EXPECT_EQ (second.addedPeakDb, -96.0f);
    EXPECT_EQ (second.latencySamples, 60);
}

TEST (SaturationEngine, ScopeFramesFollowTheAudio)
{
    SaturationEngine engine;
    ASSERT_TRUE (engine.prepare (48000.0, 2, 512));
    engine.setParameters (mixZero (0, 0));

    auto frames = std::make_unique<SaturationEngine::ScopeFrames>();
    ASSERT_TRUE (engine.copyScopeFrames (*frames));
    for (const auto& frame : *frames)
        for (const float v : frame)
            ASSERT_EQ (v, 0.0f);

    // A constant stereo input: the newest scope values are the channel mean.
    std::vector<float> l (4096, 0.5f), r (4096, 0.25f);
    float* channels[] { l.data(), r.data() };
    engine.process (channels, 2, 4096);
    ASSERT_TRUE (engine.copyScopeFrames (*frames));
    // (0.5 + 0.25) / 2 = 0.375. Both frames agree because the mix is zero and the one-sample delay
    // has long passed.
    EXPECT_FLOAT_EQ ((*frames)[0].back(), 0.375f);
    EXPECT_FLOAT_EQ ((*frames)[1].back(), 0.375f);
}

TEST (SaturationEngine, ProcessIgnoresEmptyCalls)
{
    SaturationEngine engine;
    ASSERT_TRUE (engine.prepare (48000.0, 2, 512));
    std::vector<float> l (16, 0.5f);
    float* channels[] { l.data() };
    // The cast names the sample type, which a bare nullptr would leave open between the float and
    // double forms.
    engine.process (static_cast<float* const*> (nullptr), 1, 16);
    engine.process (channels, 0, 16);
    engine.process (channels, 1, 0);
    EXPECT_EQ (l, std::vector<float> (16, 0.5f));
    // The floor reading shows that the ignored calls did not reach the meters either.
    EXPECT_EQ (engine.readTelemetry().inputPeakDb, -96.0f);
}
