/*
 * Runs the engine directly, without plugin or host, and compares whole outputs for exact equality.
 * The render helper builds a new engine for each run, so two results differ only through their
 * arguments. The last test keeps one engine instead and switches it between realtime and offline.
 */
#include "EngineRunner.h"

#include <gtest/gtest.h>

// A render setting beside the live one: both report the larger latency, the
// host's offline mode runs the render setting, and a setting whose own path
// is shorter plays exactly as it would alone, delayed by the difference.

using tesk::dsp::SaturationEngine;
using tesk::test::Stereo;

namespace
{
tesk::state::ParameterSnapshot settings (int live, int render)
{
    auto s = tesk::test::plainSettings();
    s.driveDb = 12.0;
    s.oversamplingIndex = live;
    s.renderQualityIndex = render;
    return s;
}

// The latency is read before any audio has run, so it must be right as soon as the settings are
// in.
Stereo render (int live, int render, bool offline, const Stereo& input, double fs, int block, int* latency = nullptr)
{
    SaturationEngine engine;
    engine.prepare (fs, 2, block);
    engine.setParameters (settings (live, render));
    engine.setNonRealtime (offline);
    if (latency != nullptr)
        *latency = engine.latencySamples();
    return tesk::test::runEngine (engine, input, 2, block);
}
} // namespace

TEST (RenderQuality, OfflineRunsTheRenderSettingAndReportsTheLargerLatency)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 32, 512, 4096 })
        {
            const auto input = Stereo::sine ((std::size_t) (0.25 * fs), 997.0, fs, 0.7, 0.3);
            int latency16 = 0, latencyBounce = 0;
            // The reference has index 4 as its live setting, while the bounce has it as its render
            // setting and 1 as the live one. Equal samples therefore show that offline mode leaves
            // the live setting out of the sound.
            const auto reference = render (4, 0, false, input, fs, block, &latency16);
            const auto bounce = render (1, 4, true, input, fs, block, &latencyBounce);
            ASSERT_EQ (latencyBounce, latency16) << fs << " Hz, blocks of " << block;
            EXPECT_EQ (bounce.left, reference.left) << fs << " Hz, blocks of " << block;
            EXPECT_EQ (bounce.right, reference.right) << fs << " Hz, blocks of " << block;
        }
}

TEST (RenderQuality, TheShorterLiveSettingIsPaddedToTheReportedLatency)
{
    const double fs = 48000.0;
    const auto input = Stereo::sine (24000, 440.0, fs, 0.8);
    int latencyLive = 0, latencyPadded = 0, latency16 = 0;
    const auto alone = render (1, 0, false, input, fs, 256, &latencyLive);
    const auto padded = render (1, 4, false, input, fs, 256, &latencyPadded);
    // Only the latency of this run is wanted, so 16 samples of input will do.
    render (4, 0, false, Stereo (16), fs, 256, &latency16);
    ASSERT_GT (latency16, latencyLive) << "16x reports more latency than 2x";
    EXPECT_EQ (latencyPadded, latency16);

    // The same samples, later by the difference: nothing else changed.
    const auto pad = (std::size_t) (latencyPadded - latencyLive);
    for (std::size_t i = 0; i < pad; ++i)
        ASSERT_EQ (padded.left[i], 0.0) << i;
    // With latencies of 60 and 100 the pad would be 40, and padded sample 40 must equal sample 0
    // of the run alone. The last samples of that run fall beyond the end of the padded one and are
    // not compared.
    for (std::size_t i = pad; i < input.size(); ++i)
    {
        ASSERT_EQ (padded.left[i], alone.left[i - pad]) << i;
        ASSERT_EQ (padded.right[i], alone.right[i - pad]) << i;
    }
}

TEST (RenderQuality, LatencyHoldsThroughRealtimeOfflineRealtime)
{
    const double fs = 48000.0;
    SaturationEngine engine;
    // Prepared once, outside the loop, so the mode changes in both directions must work on a
    // running engine.
    engine.prepare (fs, 2, 512);
    engine.setParameters (settings (1, 4));
    const int reported = engine.latencySamples();
    const auto input = Stereo::sine (4800, 440.0, fs, 0.5);
    for (const bool offline : { false, true, false, true, false })
    {
        engine.setNonRealtime (offline);
        tesk::test::runEngine (engine, input, 2, 512);
        EXPECT_EQ (engine.latencySamples(), reported) << (offline ? "offline" : "realtime");
        // A value other than zero in the low 32 bits would be a request for a new latency, which a
        // bounce must not cause.
        EXPECT_EQ (engine.pendingLatencyRequest() & 0xffffffffu, 0u) << "no new latency to ask the host for";
    }
}
