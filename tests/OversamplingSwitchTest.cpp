/*
 * Plays a tone through the saturation engine, changes settings that can alter its latency, and
 * checks when the output fades, goes silent and returns. With the handshake on, a latency change
 * runs in a fixed order: fade out, request, silence until the request's serial is acknowledged,
 * switch, fade in. Equal latencies need no request, and with the handshake off the switch waits
 * for the fades alone. A pending request is one 64-bit number, with the latency in the upper half
 * and the serial in the lower, where serial 0 means nothing is pending. Each engine is prepared
 * and given its first settings before the handshake is enabled.
 */
#include "EngineRunner.h"

#include <gtest/gtest.h>

#include <set>

using tesk::dsp::SaturationEngine;
using tesk::state::ParameterSnapshot;
using tesk::test::maxStep;
using tesk::test::peak;
using tesk::test::runEngine;
using tesk::test::Stereo;

namespace
{
constexpr double fs = 48000.0;
// The tests divide this by their 64-sample blocks to get 9 blocks, so it has to change together
// with fs.
constexpr int fadeSamples = 576; // 12 ms at 48 kHz

// The index runs from 0 (Off) to 4 (16x); phase 0 is minimum and 1 is linear. Drive is the same in
// each result, so two settings made here differ in nothing but oversampling and phase.
ParameterSnapshot withOversampling (int index, int phase)
{
    auto s = tesk::test::plainSettings();
    s.driveDb = 9.0;
    s.oversamplingIndex = index;
    s.phaseMode = phase;
    return s;
}

// Plays a 100 Hz tone in 64-sample blocks, switching to `to` at block 40;
// `acknowledge` decides per block whether the host answers pending requests.
// Returns each block's output peak.
std::vector<double> playSwitch (SaturationEngine& engine, const ParameterSnapshot& to, int blocks,
                                     const std::function<bool (int)>& acknowledge, Stereo* output = nullptr)
{
    const auto input = Stereo::sine ((std::size_t) blocks * 64, 100.0, fs, 0.5);
    std::vector<double> peaks;
    int block = 0;
    const auto out = runEngine (engine, input, 2, 64, [&] (std::size_t start)
    {
        // start is a sample position, so block 40 begins at sample 2560.
        block = (int) (start / 64);
        if (block == 40)
            engine.setParameters (to);
        const auto pending = engine.pendingLatencyRequest();
        // The callback is consulted only when the serial is not 0, so a caller can take the call
        // itself as proof that a request was made.
        if ((pending & 0xffffffffu) != 0 && acknowledge (block))
            engine.acknowledgeHostLatency ((std::uint32_t) (pending & 0xffffffffu));
    });
    // Measures the left channel only; entry b covers the 64 samples from b * 64.
    for (int b = 0; b < blocks; ++b)
        peaks.push_back (peak (out.left, (std::size_t) b * 64, (std::size_t) (b + 1) * 64));
    if (output != nullptr)
        *output = out;
    return peaks;
}
} // namespace

// Reads the request before each block and the latency after it, and notes the first block at which
// each stage is seen; -1 means not yet.
TEST (OversamplingSwitch, LatencyChangeWaitsInSilenceForTheHost)
{
    SaturationEngine engine;
    engine.prepare (fs, 2, 64);
    engine.setParameters (withOversampling (2, 1));
    engine.setLatencyHandshakeEnabled (true);

    const auto input = Stereo::sine (64 * 200, 100.0, fs, 0.5);
    std::set<std::uint32_t> serials;
    int silentFrom = -1, requestAt = -1, acknowledgedAt = -1, switchedAt = -1, audibleAgainAt = -1;
    // The engine works in place, so this copy of the input is overwritten block by block with the
    // output.
    auto out = input;
    for (int block = 0; block < 200; ++block)
    {
        if (block == 40)
            engine.setParameters (withOversampling (4, 0)); // 60 -> 6 samples
        const auto pending = engine.pendingLatencyRequest();
        const auto serial = (std::uint32_t) (pending & 0xffffffffu);
        if (serial != 0)
        {
            // The same request is seen again in each block while it is pending, and the set
            // reduces those sightings to one serial.
            serials.insert (serial);
            if (requestAt < 0)
                requestAt = block;
            // The upper half carries the latency being asked for, here the 6 samples of 16x
            // minimum phase.
            EXPECT_EQ (pending >> 32, 6u);
            // The host answers a while after the request.
            if (block >= requestAt + 30)
            {
                engine.acknowledgeHostLatency (serial);
                if (acknowledgedAt < 0)
                    acknowledgedAt = block;
            }
        }

        double* ptrs[] { out.left.data() + block * 64, out.right.data() + block * 64 };
        engine.process (ptrs, 2, 64);
        const double p = peak (out.left, (std::size_t) block * 64, (std::size_t) (block + 1) * 64);

        // Only exact zero counts as silence. A 576-sample fade starting with block 40 fills blocks
        // 40 to 48, which makes 49 the first silent one, within the limit of 10 blocks checked
        // below.
        if (block > 40 && silentFrom < 0 && p == 0.0)
            silentFrom = block;
        if (switchedAt < 0 && engine.latencySamples() == 6)
            switchedAt = block;
        // A 100 Hz half wave lasts 240 samples, so a block near a zero crossing has a low peak
        // even at full level; the first block above 0.4 is what counts.
        if (switchedAt >= 0 && audibleAgainAt < 0 && p > 0.4)
            audibleAgainAt = block;
        // The acknowledgement is noted before process runs, so the block in which it is given is
        // already outside this check.
        if (silentFrom >= 0 && acknowledgedAt < 0)
        {
            EXPECT_EQ (p, 0.0) << "silent until acknowledged, block " << block;
        }
    }

    // Faded to silence within about 12 ms (576 samples: 9 blocks of 64, plus one).
    ASSERT_GE (silentFrom, 0);
    EXPECT_LE (silentFrom - 40, fadeSamples / 64 + 1);
    EXPECT_EQ (serials.size(), 1u) << "one request for one latency change";
    EXPECT_GE (requestAt, silentFrom);
    // Both can fall in the same block because the acknowledgement goes in before process and the
    // latency is read after it.
    EXPECT_EQ (switchedAt, acknowledgedAt) << "switched on the first block after the acknowledgement";
    EXPECT_EQ (engine.readTelemetry().latencySamples, 6);
    ASSERT_GE (audibleAgainAt, 0);
    EXPECT_LE (audibleAgainAt - switchedAt, fadeSamples / 64 + 2) << "faded back in within about 12 ms";
    EXPECT_EQ (engine.pendingLatencyRequest(), 0u);
}

TEST (OversamplingSwitch, WithoutAnAnswerTheOutputStaysSilent)
{
    SaturationEngine engine;
    engine.prepare (fs, 2, 64);
    engine.setParameters (withOversampling (1, 1));
    engine.setLatencyHandshakeEnabled (true);
    const auto peaks = playSwitch (engine, withOversampling (3, 1), 400, [] (int) { return false; });
    // Block 60 is 20 blocks after the change, well past the 9 blocks of the fade.
    for (int b = 60; b < 400; ++b)
        ASSERT_EQ (peaks[(size_t) b], 0.0) << b;
    // The 50 samples belong to the old 2x linear-phase setting, which stays in effect while the
    // request is unanswered.
    EXPECT_EQ (engine.latencySamples(), 50);
}

TEST (OversamplingSwitch, EqualLatencySwitchesWithoutARequest)
{
    struct Case { int fromIndex, fromPhase, toIndex, toPhase; };
    for (const auto& c : { Case { 0, 0, 0, 1 }, Case { 3, 0, 4, 0 } }) // both 1 sample; both 6 samples
    {
        SaturationEngine engine;
        engine.prepare (fs, 2, 64);
        engine.setParameters (withOversampling (c.fromIndex, c.fromPhase));
        engine.setLatencyHandshakeEnabled (true);
        const int latency = engine.latencySamples();
        bool requested = false;
        const auto peaks = playSwitch (engine, withOversampling (c.toIndex, c.toPhase), 120, [&] (int)
        {
            requested = true;
            return true;
        });
        EXPECT_FALSE (requested);
        EXPECT_EQ (engine.latencySamples(), latency);
        // Even a block centred on a zero crossing reaches 0.5 x sin(2 pi x 32 / 480), about 0.2,
        // at the input, so a floor of 0.1 tells silence from a crossing. The first two blocks are
        // left out as the start of the tone.
        for (int b = 2; b < 120; ++b)
            ASSERT_GT (peaks[(size_t) b], 0.1) << "never silent, block " << b;
    }
}

TEST (OversamplingSwitch, WithoutTheHandshakeTheSwitchFollowsTheFades)
{
    SaturationEngine engine;
    engine.prepare (fs, 2, 64);
    engine.setParameters (withOversampling (2, 1)); // handshake off, as before the first prepareToPlay
    int switchedAt = -1;
    const auto input = Stereo::sine (64 * 60, 100.0, fs, 0.5);
    runEngine (engine, input, 2, 64, [&] (std::size_t start)
    {
        if (start == 40 * 64)
            engine.setParameters (withOversampling (0, 0));
        // Off has a latency of 1 sample against 60 for 4x linear phase, so the first block that
        // reads 1 marks the switch.
        if (switchedAt < 0 && engine.latencySamples() == 1)
            switchedAt = (int) (start / 64);
        EXPECT_EQ (engine.pendingLatencyRequest(), 0u);
    });
    ASSERT_GE (switchedAt, 0);
    EXPECT_LE (switchedAt - 40, fadeSamples / 64 + 2);
}

TEST (OversamplingSwitch, SwitchesNeverClick)
{
    struct Case { int fromIndex, fromPhase, toIndex, toPhase; };
    // Covers falling and rising latency, a change of phase alone, and two pairs of equal latency,
    // which switch without the silent wait.
    const Case cases[] { { 2, 1, 0, 0 }, { 0, 0, 4, 1 }, { 3, 0, 4, 0 }, { 1, 0, 1, 1 }, { 0, 0, 0, 1 } };
    for (const auto& c : cases)
    {
        SaturationEngine engine;
        engine.prepare (fs, 2, 64);
        engine.setParameters (withOversampling (c.fromIndex, c.fromPhase));
        engine.setLatencyHandshakeEnabled (true);
        Stereo out;
        playSwitch (engine, withOversampling (c.toIndex, c.toPhase), 200, [] (int) { return true; }, &out);

        // The tone's own largest step, before and long after the switch, plus
        // the most a 12 ms linear crossfade between two signals of this peak
        // can add to one step (fade step x their largest difference). A click,
        // a jump between unrelated samples, would be many times larger.
        const double own = std::max (maxStep (out.left, 1000, 40 * 64), maxStep (out.left, 150 * 64, 200 * 64));
        // For a peak of 0.6 this allows 1.2 / 576, about 0.002 per sample.
        const double crossfadeSlope = 2.0 * peak (out.left, 1000, 40 * 64) / fadeSamples;
        EXPECT_LE (maxStep (out.left, 40 * 64, 150 * 64), own + crossfadeSlope)
            << c.fromIndex << "/" << c.fromPhase << " -> " << c.toIndex << "/" << c.toPhase;
    }
}

TEST (OversamplingSwitch, ChangeBackWhileWaitingAsksForTheLatencyInEffect)
{
    SaturationEngine engine;
    engine.prepare (fs, 2, 64);
    engine.setParameters (withOversampling (2, 1));
    engine.setLatencyHandshakeEnabled (true);

    std::set<std::uint32_t> serials;
    std::vector<std::uint32_t> latencies;
    const auto input = Stereo::sine (64 * 200, 100.0, fs, 0.5);
    const auto out = runEngine (engine, input, 2, 64, [&] (std::size_t start)
    {
        const int block = (int) (start / 64);
        if (block == 10)
            engine.setParameters (withOversampling (0, 0));
        if (block == 40)
            engine.setParameters (withOversampling (2, 1)); // back, before the host answered
        const auto pending = engine.pendingLatencyRequest();
        if ((pending & 0xffffffffu) != 0)
        {
            // insert reports true only for a serial not seen before, so latencies gets one entry
            // per request, in the order they were made.
            if (serials.insert ((std::uint32_t) (pending & 0xffffffffu)).second)
                latencies.push_back ((std::uint32_t) (pending >> 32));
            // The first request is never answered: it is replaced after the change back at block
            // 40, and answers begin at block 60 with the serial then pending.
            if (block >= 60)
                engine.acknowledgeHostLatency ((std::uint32_t) (pending & 0xffffffffu));
        }
    });

    ASSERT_EQ (latencies.size(), 2u);
    EXPECT_EQ (latencies[0], 1u);
    EXPECT_EQ (latencies[1], 60u) << "a fresh request for the latency still in effect";
    EXPECT_EQ (engine.latencySamples(), 60);
    // Block 45 leaves some room after the change back, and block 60 is where the answers begin.
    EXPECT_EQ (peak (out.left, 45 * 64, 60 * 64), 0.0) << "silent until that one is answered";
    EXPECT_GT (peak (out.left, 180 * 64, 200 * 64), 0.4);
}

// TRUE PEAK adds its look-ahead to the latency: switching it is a latency
// change like any other, asked of the host before the audio changes, and
// never a click, also while the limiter is lowering the gain.
TEST (OversamplingSwitch, TruePeakIsALatencyChangeThatNeverClicks)
{
    auto off = withOversampling (2, 1);
    off.safetyClipOn = true;
    off.ceilingDb = -6.0; // the 0.5 tone's shaped peaks go over it, so the limiter works
    auto on = off;
    on.truePeak = true;
    // Turning it on raises the latency and turning it off lowers it; each direction gets an engine
    // of its own.
    for (const auto& [from, to] : { std::pair { off, on }, std::pair { on, off } })
    {
        SaturationEngine engine;
        engine.prepare (fs, 2, 64);
        engine.setParameters (from);
        engine.setLatencyHandshakeEnabled (true);
        std::vector<std::uint32_t> asked;
        Stereo out;
        playSwitch (engine, to, 200, [&] (int)
        {
            // Called only while a request is pending, so the upper half is a real latency and the
            // first entry belongs to the first request.
            asked.push_back ((std::uint32_t) (engine.pendingLatencyRequest() >> 32));
            return true;
        }, &out);

        // 60 samples at 4x linear phase; 1.5 ms of look-ahead (72) and 27 more with TRUE PEAK.
        ASSERT_FALSE (asked.empty());
        EXPECT_EQ (asked.front(), to.truePeak ? 159u : 60u);
        EXPECT_EQ (engine.latencySamples(), to.truePeak ? 159 : 60);

        const double own = std::max (maxStep (out.left, 1000, 40 * 64), maxStep (out.left, 150 * 64, 200 * 64));
        const double crossfadeSlope = 2.0 * peak (out.left, 1000, 40 * 64) / fadeSamples;
        EXPECT_LE (maxStep (out.left, 40 * 64, 150 * 64), own + crossfadeSlope) << (to.truePeak ? "on" : "off");
        // A ceiling of -6 dB limits the amplitude to about 0.5, hence a lower threshold than the
        // 0.4 used without the limiter.
        EXPECT_GT (peak (out.left, 150 * 64, 200 * 64), 0.3) << "audible again";
    }
}
