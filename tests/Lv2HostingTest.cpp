// The LV2 through JUCE's LV2 hosting: the same plug-in as the VST3, setting
// for setting, sample for sample.

#include "HostToolRunner.h"

using namespace tesk::test::host;

// Each setting is rendered once per format and the two WAV files are compared as raw bytes, so a
// difference in the header fails the test as surely as one in a sample.
TEST_F (Lv2Hosting, RendersTheDemoBitForBitLikeTheVst3)
{
    // The empty list renders with no overrides, the second names a preset, and the third sets two
    // choices and a toggle in one run.
    const std::vector<juce::StringArray> settings {
        {},
        { "--preset", "Tape Crunch" },
        { "--set", "qual.oversampling=16x", "--set", "mband.enabled=on", "--set", "stereo.mode=M/S Split" },
    };
    for (const auto& setting : settings)
    {
        // A fresh map per setting keeps the bytes of an earlier render out of the comparison.
        std::map<juce::String, juce::MemoryBlock> files;
        for (const juce::String format : { "vst3", "lv2" })
        {
            const auto out = folder.getChildFile (format + ".wav");
            auto args = juce::StringArray { "render", "-o", out.getFullPathName() };
            args.addArray (setting);
            const auto run = runAs (format, args);
            ASSERT_EQ (run.exitCode, 0) << format << " " << setting.joinIntoString (" ") << "\n" << run.output;
            ASSERT_TRUE (out.loadFileAsData (files[format]));
        }
        // Two empty or truncated files could also be equal, so the size is checked first: 6 x
        // 48000 x 2 x 4 = 2,304,000 bytes of samples, which the header must push the file beyond.
        EXPECT_GT (files["vst3"].getSize(), (size_t) (6 * 48000 * 2 * 4)) << "six seconds of stereo float";
        EXPECT_TRUE (files["vst3"] == files["lv2"]) << setting.joinIntoString (" ");
    }
}

TEST_F (Lv2Hosting, ReportsTheVst3sLatencyAtEveryQuality)
{
    juce::AudioBuffer<float> tone (2, 4800);
    // The channels carry different tones, about 382 Hz on the left and 535 Hz on the right at 48
    // kHz.
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, (float) (0.3 * std::sin (0.05 * i))), tone.setSample (1, i, (float) (0.3 * std::sin (0.07 * i)));
    const auto in = folder.getChildFile ("tone.wav");
    writeWav (in, tone, 48000.0);

    juce::StringArray seen;
    for (const auto* oversampling : { "Off", "2x", "4x", "8x", "16x" })
        for (const auto* phase : { "Minimum Phase", "Linear Phase" })
        {
            // Holds the VST3 text first and the LV2 text second; the assertion on the exit code
            // ends the test before a missing entry could be indexed.
            juce::StringArray latency;
            for (const juce::String format : { "vst3", "lv2" })
            {
                const auto run = runAs (format, { "render", in.getFullPathName(), "-o", folder.getChildFile (format + ".wav").getFullPathName(),
                                                  "--set", juce::String ("qual.oversampling=") + oversampling,
                                                  "--set", juce::String ("qual.phaseMode=") + phase });
                ASSERT_EQ (run.exitCode, 0) << run.output;
                latency.add (valueOf (run.output, "latency"));
            }
            EXPECT_EQ (latency[0], latency[1]) << oversampling << ", " << phase;
            seen.addIfNotAlreadyThere (latency[0]);
        }
    // Ten combinations need not give ten latencies, since some share one, such as Off in both
    // phase modes. Asking for six distinct texts still catches a tool that prints the same latency
    // whatever the quality.
    EXPECT_GE (seen.size(), 6) << "the qualities differ in latency: " << seen.joinIntoString (" | ");
}

TEST_F (Lv2Hosting, StateTravelsBetweenLv2AndVst3)
{
    const auto first = folder.getChildFile ("lv2.state"), second = folder.getChildFile ("vst3.state");
    // None of these five values is the parameter's default, so a restore that merely left the
    // defaults in place would print different lines.
    auto run = runAs ("lv2", { "state", "--set", "qual.oversampling=16x", "--set", "tone.tiltDb=-3.5", "--set", "global.circuitVoice=Germanium",
                               "--set", "out.mixPct=61", "--set", "out.bypass=on", "--save", first.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto asSet = parameterLines (run.output);
    // One line per registered parameter, so this count has to follow when a parameter is added or
    // removed.
    ASSERT_EQ (asSet.size(), 37) << run.output;
    for (const auto* line : { "qual.oversampling = 16x", "tone.tiltDb = -3.5", "global.circuitVoice = Germanium", "out.mixPct = 61.0", "out.bypass = On" })
        EXPECT_TRUE (asSet.contains (juce::String ("parameter: ") + line)) << line << "\n" << run.output;

    // LV2 to VST3 and back, and LV2 to LV2: the same 34 values every time.
    run = runAs ("vst3", { "state", "--restore", first.getFullPathName(), "--save", second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The whole list is compared, so the order and the printed text of each parameter must match
    // as well as its value.
    EXPECT_EQ (parameterLines (run.output), asSet) << run.output;
    // The file saved by the VST3 comes first and closes the round trip; the LV2's own file then
    // checks that format alone.
    for (const auto& file : { second, first })
    {
        run = runAs ("lv2", { "state", "--restore", file.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (parameterLines (run.output), asSet) << file.getFileName() << "\n" << run.output;
    }
}

TEST_F (Lv2Hosting, AProgramChangeLoadsTheFactoryPreset)
{
    // The same 48 programs in the same order as through the VST3, though an
    // LV2 host keeps its presets in an order of its own.
    const auto vst3 = runAs ("vst3", { "presets" }), lv2 = runAs ("lv2", { "presets" });
    ASSERT_EQ (lv2.exitCode, 0) << lv2.output;
    // Trimming drops the final line break, so that only the program lines are counted.
    EXPECT_EQ (juce::StringArray::fromLines (lv2.output.trim()).size(), 48);
    EXPECT_EQ (lv2.output, vst3.output);

    // Program 41 is Tape Crunch: 22 dB into Oxide Tape.
    const auto run = runAs ("lv2", { "state", "--program-first", "41" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("program: 41. Tape Crunch")) << run.output;
    // Neither this drive nor the voice below is a default, so the pair shows that the preset's
    // values were loaded and not just its name.
    EXPECT_TRUE (run.output.contains ("parameter: global.driveDb = 22.0")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: global.circuitVoice = Oxide Tape")) << run.output;
}

// JUCE's LV2 wrapper writes its host's "enabled" port into the plug-in's bypass
// parameter before every block: BYPASS set by the user must hold all the same.
TEST_F (Lv2Hosting, BypassSetByTheUserHolds)
{
    juce::AudioBuffer<float> tone (2, 24000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, (float) (0.5 * std::sin (0.03 * i))), tone.setSample (1, i, (float) (0.5 * std::sin (0.041 * i)));
    const auto in = folder.getChildFile ("tone.wav"), out = folder.getChildFile ("out.wav");
    writeWav (in, tone, 48000.0);

    // With 24 dB of drive, processed sound leaking into the output would stand far above the
    // tolerance below.
    const auto run = runAs ("lv2", { "render", in.getFullPathName(), "-o", out.getFullPathName(), "--set", "out.bypass=on",
                                     "--set", "global.driveDb=24" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto result = readWav (out);
    // The loop below indexes both buffers with the same i, so the lengths must agree first. It
    // also means that the output has to line up with the input in time.
    ASSERT_EQ (result.getNumSamples(), tone.getNumSamples());
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (result.getSample (ch, i) - tone.getSample (ch, i)));
    EXPECT_LT (worst, 1e-6f) << "bypassed, the input comes back as it went in";
}
