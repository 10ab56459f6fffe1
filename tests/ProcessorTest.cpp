/*
 * Drives the audio processor the way a host does, by setting parameters, preparing it, passing
 * blocks through and reading back latency and settings. A ramp with mix at 0 % serves as the probe
 * for both sample types and for mono, since the output can then be computed sample by sample. The
 * latency test needs a strict order, because the engine's request is answered only while the
 * message loop runs and takes effect in the block after that. The bulk write tests check that a
 * reader gets one whole set of settings, first on a single thread and then against a second thread
 * that keeps writing.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tesk::plugin::MonitoringPolicy;
using tesk::plugin::ZavodEruzezadadAudioProcessor;
using tesk::state::ParameterRegistry;
using tesk::state::ParameterSnapshot;
using tesk::state::SoundModel;

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Takes the value in the parameter's own unit, such as 0 for 0 %, and converts it to the 0 to 1
// range that setValueNotifyingHost expects. The id must exist in the tree, because the pointer is
// used at once.
void setParameter (ZavodEruzezadadAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

template <typename Sample>
void fillRamp (juce::AudioBuffer<Sample>& buffer, int start)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (Sample) (0.001 * (start + i) * (ch == 0 ? 1.0 : -0.5)));
}

// With mix at 0 % the processor outputs the input delayed by its reported
// latency: a ramp makes any misalignment or channel mix-up obvious.
template <typename Sample>
void expectDelayedRamp (ZavodEruzezadadAudioProcessor& p, int channels)
{
    // Mix is set before prepareToPlay because the comparison starts with the very first output
    // sample.
    setParameter (p, "out.mixPct", 0.0f);
    p.prepareToPlay (48000.0, 256);
    const int latency = p.getLatencySamples();
    // Every expected value below is worked out from this number, so a mismatch ends the helper
    // here.
    ASSERT_EQ (latency, p.getEngine().latencySamples());

    juce::AudioBuffer<Sample> buffer (channels, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        fillRamp (buffer, block * 256);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                // With a latency of 60, sample 59 of block 0 has source -1 and must be silent, and
                // sample 60 has source 0. Sample 0 of block 1 has source 196, so 0.196 is expected
                // on channel 0 and -0.098 on channel 1.
                const int source = block * 256 + i - latency;
                const double expected = source < 0 ? 0.0 : 0.001 * source * (ch == 0 ? 1.0 : -0.5);
                ASSERT_NEAR (buffer.getSample (ch, i), expected, 1e-6) << "channel " << ch << " sample " << block * 256 + i;
            }
    }
}
} // namespace

TEST (Processor, Identity)
{
    ZavodEruzezadadAudioProcessor p;
    EXPECT_EQ (p.getName(), "Ovik's Saturation");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.05);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBypassParameter(), p.getParameterTree().getParameter ("out.bypass"));
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

// Equal input and output sets are not enough: 5.1 to 5.1 and quadraphonic to quadraphonic must be
// refused too. The layouts are only asked about, not applied, so one processor serves all cases.
TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    ZavodEruzezadadAudioProcessor p;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] {
        { Set::mono(), Set::mono(), true },         { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },      { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },  { Set::stereo(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), false }, { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, ProcessesStereoFloatAndDoubleBlocks)
{
    ZavodEruzezadadAudioProcessor p;
    expectDelayedRamp<float> (p, 2);
    // The double run starts its ramp at 0 again and expects silence for the length of the latency,
    // so no float samples may survive in the delay between the two runs.
    p.releaseResources();
    expectDelayedRamp<double> (p, 2);
}

TEST (Processor, MonoLayoutProcessesOneChannel)
{
    ZavodEruzezadadAudioProcessor p;
    // The layout has to be in place before the helper calls prepareToPlay.
    ASSERT_TRUE (p.setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    expectDelayedRamp<float> (p, 1);
}

TEST (Processor, TimerReportsALatencyChangeBeforeTheAudioSwitches)
{
    ZavodEruzezadadAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    // The latency at the default settings, and the starting point for the change to 1 sample
    // below.
    ASSERT_EQ (p.getLatencySamples(), 60);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Returns the peak over both channels. The input is never silent, so a result of exactly 0
    // means that the engine has muted its output.
    const auto runBlock = [&]
    {
        fillRamp (buffer, 0);
        p.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 256);
    };
    runBlock();

    setParameter (p, "qual.oversampling", 0.0f); // Off: 1 sample
    // Ten blocks of 256 samples are about 53 ms at 48 kHz, enough for the fade to finish. The
    // timer cannot answer meanwhile, since its callback needs the message loop and that is not
    // running here.
    for (int i = 0; i < 10; ++i)
        runBlock();

    // Faded to silence and waiting: the host has not been told yet.
    EXPECT_EQ (runBlock(), 0.0f);
    EXPECT_EQ (p.getEngine().latencySamples(), 60);
    // A request is waiting when the low 32 bits are not zero, so only those are tested.
    EXPECT_NE (p.getEngine().pendingLatencyRequest() & 0xffffffffu, 0u);

    // The processor's own 50 Hz timer tells the host and answers the engine.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    // At 50 Hz a tick is due every 20 ms, so the 200 ms leave room for about ten. No block ran in
    // that time, which is why the host already has the new number while the engine still has the
    // old one.
    EXPECT_EQ (p.getLatencySamples(), 1);
    EXPECT_EQ (p.getEngine().latencySamples(), 60) << "the audio switches only with the next block";

    runBlock();
    EXPECT_EQ (p.getEngine().latencySamples(), 1);
    // The sound fades back in after the switch, so a few blocks pass before a signal is demanded.
    for (int i = 0; i < 4; ++i)
        runBlock();
    EXPECT_GT (runBlock(), 0.0f);
    // Three more ticks or so must not move the reported latency again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (p.getLatencySamples(), 1);
}

TEST (Processor, SnapshotReadDuringABulkWriteKeepsThePreviousSettings)
{
    ZavodEruzezadadAudioProcessor p;
    ParameterSnapshot changed;
    changed.driveDb = 20.0;
    changed.mixPct = 40.0;

    const auto before = p.readCoherentSnapshot();
    ParameterSnapshot seenDuringWrite;
    ASSERT_TRUE (p.runBulkWrite ([&]
    {
        // The read comes after the new values were applied but before the bulk write has ended,
        // the very moment when a plain read of the parameters would show the new ones.
        p.applySnapshotBulk (changed, true, MonitoringPolicy::Keep);
        seenDuringWrite = p.readCoherentSnapshot();
        EXPECT_FALSE (p.runBulkWrite ([] {})) << "a nested bulk write is dropped";
    }));

    EXPECT_TRUE (ParameterRegistry::sameSettings (seenDuringWrite, before, true, 0.0));
    const auto after = p.readCoherentSnapshot();
    // The values pass through float parameters, so they come back close to 20 and 40 but not
    // always exact.
    EXPECT_NEAR (after.driveDb, 20.0, 1e-4);
    EXPECT_NEAR (after.mixPct, 40.0, 1e-4);
}

TEST (Processor, BulkWriteMonitoringPolicies)
{
    ParameterSnapshot on;
    on.bypass = true;
    on.deltaListen = true;
    on.oversamplingIndex = 4;

    struct Case { MonitoringPolicy policy; bool includeQuality; bool bypass, delta; int oversampling; };
    // The snapshot asks for bypass, delta and index 4. RestoreBypass takes over bypass but still
    // leaves delta off, while Keep leaves both as the new processor had them, which is off. The
    // index follows includeQuality alone: 4 with it, the default 2 without.
    const Case cases[] { { MonitoringPolicy::TurnOff, false, false, false, 2 },
                         { MonitoringPolicy::RestoreBypass, true, true, false, 4 },
                         { MonitoringPolicy::Keep, false, false, false, 2 } };
    for (const auto& c : cases)
    {
        ZavodEruzezadadAudioProcessor p;
        p.runBulkWrite ([&] { p.applySnapshotBulk (on, c.includeQuality, c.policy); });
        const auto s = p.captureCurrentSnapshot();
        EXPECT_EQ (s.bypass, c.bypass);
        EXPECT_EQ (s.deltaListen, c.delta);
        EXPECT_EQ (s.oversamplingIndex, c.oversampling);
    }
}

TEST (Processor, AudioThreadNeverSeesAMixOfTwoBulkWrites)
{
    ZavodEruzezadadAudioProcessor p;

    // Two settings that differ in every field and in the sound model.
    ParameterSnapshot a, b;
    // One setting takes each field's minimum and the other its maximum, so a snapshot with values
    // from both, say the drive of one and the mix of the other, equals neither.
    for (const auto& field : ParameterRegistry::fields())
    {
        field.set (a, field.minValue);
        field.set (b, field.maxValue);
    }
    b.soundModel = SoundModel::legacy;

    // What the tree reads back after each (the float round trip of the values).
    const auto readBack = [&p] (const ParameterSnapshot& s)
    {
        p.runBulkWrite ([&] { p.applySnapshotBulk (s, true, MonitoringPolicy::RestoreBypass); });
        return p.captureCurrentSnapshot();
    };
    // The order matters: a is written last, so the processor rests on a when the thread begins,
    // and the thread's first write, at count 0, is b and so a real change.
    const auto expectedB = readBack (b);
    const auto expectedA = readBack (a);
    p.prepareToPlay (48000.0, 32);

    std::atomic<bool> stop { false };
    std::atomic<int> writes { 0 };
    std::thread writer ([&]
    {
        while (! stop.load())
        {
            const auto& next = (writes.load() & 1) == 0 ? b : a;
            p.runBulkWrite ([&] { p.applySnapshotBulk (next, true, MonitoringPolicy::RestoreBypass); });
            ++writes;
        }
    });

    // The audio thread checks the settings the engine was given for every block.
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    int mixed = 0, blocks = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    // Goes on until the time is up and 200 writes are done, so a slow machine runs longer instead
    // of testing less.
    while (juce::Time::getMillisecondCounter() < deadline || writes.load() < 200)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        ++blocks;
        const auto& s = p.getEngine().parameterTargets();
        if (! ParameterRegistry::sameSettings (s, expectedA, true, 0.0) && ! ParameterRegistry::sameSettings (s, expectedB, true, 0.0))
            ++mixed;
    }
    // The thread uses the processor and both snapshots by reference, so it has to be joined before
    // they go out of scope.
    stop = true;
    writer.join();

    EXPECT_EQ (mixed, 0) << "out of " << blocks << " blocks during " << writes.load() << " bulk writes";
    EXPECT_GT (writes.load(), 100);
}
