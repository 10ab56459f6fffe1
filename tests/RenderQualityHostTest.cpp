/*
 * Runs the plugin as VST3 and as LV2 through a separate host tool, and judges it by exit code,
 * printed values and the audio files it writes. Settings go in as "--set" arguments, and valueOf
 * picks a labelled value out of the printed text. Renders are compared with another render or with
 * their own input, and latencies with runs that use one setting alone. The fixture's folder holds
 * the audio, and file names are reused between passes, so a run's exit code is checked before its
 * result counts.
 */
#include "HostToolRunner.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace tesk::test::host;

// A file render is a bounce: through the real VST3 and LV2, live 2x with
// RENDER QUALITY 16x renders as 16x live does, at the rates and block sizes
// hosts use, and reports the 16x latency.
TEST_F (HostTool, RenderQualityRunsWhenTheHostBounces)
{
    // Reads channels 0 and 1 by number, so the buffer must be stereo.
    const auto peakOf = [] (const juce::AudioBuffer<float>& a)
    { return std::max (a.getMagnitude (0, 0, a.getNumSamples()), a.getMagnitude (1, 0, a.getNumSamples())); };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto input = folder.getChildFile ("in" + juce::String ((int) rate) + ".wav");
        // 0.2 seconds are 9600 samples at 48 kHz: exactly 300 blocks of 32, but no whole number of
        // blocks of 512 or 4096, so an incomplete last block is covered too.
        writeAudio (input, quantisedProgramme (24, (int) (0.2 * rate)), rate, 24);
        for (const juce::String format : { "vst3", "lv2" })
            for (const int block : { 32, 512, 4096 })
            {
                const auto context = format + " at " + juce::String (rate) + " Hz, blocks of " + juce::String (block);
                const auto live16 = folder.getChildFile ("live16.wav"), bounce = folder.getChildFile ("bounce.wav");
                const auto a = runAs (format, { "render", input.getFullPathName(), "-o", live16.getFullPathName(), "--force",
                                                "--block", juce::String (block), "--set", "qual.oversampling=16x" });
                const auto b = runAs (format, { "render", input.getFullPathName(), "-o", bounce.getFullPathName(), "--force",
                                                "--block", juce::String (block), "--set", "qual.oversampling=2x",
                                                "--set", "qual.renderQuality=16x" });
                // Both output names come back on each pass. Stopping here keeps a failed run from
                // being judged by a file that an earlier pass left behind.
                ASSERT_EQ (a.exitCode, 0) << context << a.output;
                ASSERT_EQ (b.exitCode, 0) << context << b.output;
                EXPECT_EQ (valueOf (b.output, "latency"), valueOf (a.output, "latency")) << context;
                // The added words tell the two runs apart: both work at 16x, but only the bounce
                // got there through the render setting.
                EXPECT_EQ (valueOf (b.output, "oversampling"), "16x (the render setting)") << context;
                EXPECT_EQ (valueOf (a.output, "oversampling"), "16x") << context;

                const auto reference = readAudio (live16), rendered = readAudio (bounce);
                ASSERT_EQ (rendered.getNumSamples(), reference.getNumSamples()) << context;
                // The limit follows the level of the reference and lies 140 dB below its peak: for
                // a peak of 0.5 it is 5e-8.
                const double allowed = 1e-7 * peakOf (reference);
                double worst = 0.0;
                // Keeps the largest difference over both channels, so a failure gives one figure
                // per combination and not one per sample.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < reference.getNumSamples(); ++i)
                        worst = std::max (worst, (double) std::abs (rendered.getSample (ch, i) - reference.getSample (ch, i)));
                EXPECT_LE (worst, allowed) << context;
            }
    }
}

// A DAW compensates latency once, while playing. Through the real VST3 and
// LV2, without preparing again, the latency it is told stays the same while
// it plays, bounces and plays again, and is the larger setting's.
TEST_F (HostTool, TheLatencyHoldsAcrossABounce)
{
    // Gives the latency of one oversampling setting with no render setting passed, as bare digits:
    // "60 samples at 48000 Hz" becomes "60". The exit code is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const auto latencyAlone = [] (const juce::String& format, const juce::String& oversampling, const juce::String& phase)
    {
        const auto run = runAs (format, { "info", "--set", "qual.oversampling=" + oversampling, "--set", "qual.phaseMode=" + phase });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return valueOf (run.output, "latency").upToFirstOccurrenceOf (" ", false, false);
    };
    // The column named larger says which of the two settings must decide the latency. It is the
    // render setting in one case and the live one in the other, so neither "use live" nor "use
    // render" would pass both.
    struct Case { const char *live, *render, *larger, *phase; };
    for (const juce::String format : { "vst3", "lv2" })
        for (const auto& [live, render, larger, phase] : { Case { "2x", "16x", "16x", "Linear Phase" },
                                                            Case { "16x", "2x", "16x", "Minimum Phase" } })
        {
            const auto context = format + ": live " + live + ", render " + render + ", " + phase;
            const auto run = runAs (format, { "info", "--set", juce::String ("qual.oversampling=") + live,
                                              "--set", juce::String ("qual.renderQuality=") + render,
                                              "--set", juce::String ("qual.phaseMode=") + phase });
            ASSERT_EQ (run.exitCode, 0) << context << run.output;
            const auto expected = latencyAlone (format, larger, phase);
            // containsOnly is also true for an empty string, so that case needs its own test.
            // Without it, two missing values could look like a match.
            ASSERT_TRUE (expected.containsOnly ("0123456789") && expected.isNotEmpty()) << context;
            EXPECT_EQ (valueOf (run.output, "latency"), expected + " samples at 48000 Hz") << context;
            EXPECT_EQ (valueOf (run.output, "latency playing, bouncing, playing again"),
                       expected + ", " + expected + ", " + expected + " samples") << context;
            // Only the 2x live case can show a difference. With 16x live, the live setting is
            // itself the larger one and the two numbers are equal by design. Wrapping live in a
            // String compares the text and not the pointers.
            if (juce::String (live) != larger)
            {
                EXPECT_NE (latencyAlone (format, live, phase), expected) << context << ": the live setting alone reports less";
            }
        }
}

// A bounce with the render setting is aligned with its input: at MIX 0 it
// is the input itself, bit for bit, and the processed impulse peaks where
// the input's does, whichever of the two settings is the longer, and with
// TRUE PEAK's look-ahead in the latency too.
TEST_F (HostTool, ABounceIsAlignedWithItsInput)
{
    // The impulses lie far enough apart, and far enough from both ends, for the search windows of
    // 200 samples either side to stay inside the file and not overlap.
    constexpr int length = 12000, at[] { 3000, 8000 };
    juce::AudioBuffer<float> impulses (2, length);
    impulses.clear();
    // 0.5 and -0.25 are exact in binary, so storing them loses nothing and the dry output can be
    // compared for equality. The differing sign and size reveal swapped channels.
    for (const int i : at)
        impulses.setSample (0, i, 0.5f), impulses.setSample (1, i, -0.25f);
    const auto input = folder.getChildFile ("impulses.wav"), output = folder.getChildFile ("bounce.wav");
    writeWav (input, impulses, 48000.0);

    // Covers a longer render setting, a longer live setting, live oversampling off, and TRUE PEAK
    // both with "Same" and with two different settings.
    for (const juce::String format : { "vst3", "lv2" })
        for (const auto& [live, render, truePeak] : { std::tuple { "2x", "16x", "off" }, std::tuple { "16x", "4x", "off" },
                                                      std::tuple { "Off", "8x", "off" }, std::tuple { "4x", "Same", "on" },
                                                      std::tuple { "2x", "16x", "on" } })
        {
            const auto context = format + ": live " + live + ", render " + render + ", TRUE PEAK " + truePeak;
            // Each call writes the same output file but returns the audio in memory, so the dry
            // result is not touched by the wet render. Linear phase matters here: its impulse
            // response is symmetric, so the peak marks the true delay.
            const auto bounce = [&] (const juce::String& mix)
            {
                const auto run = runAs (format, { "render", input.getFullPathName(), "-o", output.getFullPathName(), "--force",
                                                  "--set", juce::String ("qual.oversampling=") + live,
                                                  "--set", juce::String ("qual.renderQuality=") + render,
                                                  "--set", "qual.phaseMode=Linear Phase", "--set", "global.driveDb=0",
                                                  "--set", "out.mixPct=" + mix, "--set", juce::String ("out.truePeak=") + truePeak });
                EXPECT_EQ (run.exitCode, 0) << context << run.output;
                return readAudio (output);
            };

            const auto dry = bounce ("0");
            ASSERT_EQ (dry.getNumSamples(), length) << context;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (dry.getSample (ch, i), impulses.getSample (ch, i)) << context << ", channel " << ch << ", sample " << i;

            const auto wet = bounce ("100");
            ASSERT_EQ (wet.getNumSamples(), length) << context;
            for (const int i : at)
            {
                // Looks from 200 samples before the impulse to 199 after it, on channel 0. For the
                // impulse at 3000 that is 2800 to 3199, and an output one sample late would give
                // 3001 and fail. Of equal peaks the first one counts.
                int loudest = i - 200;
                for (int j = i - 200; j < i + 200; ++j)
                    if (std::abs (wet.getSample (0, j)) > std::abs (wet.getSample (0, loudest)))
                        loudest = j;
                EXPECT_EQ (loudest, i) << context << ": the impulse at " << i;
            }
        }
}
