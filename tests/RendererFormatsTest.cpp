// What the renderer reads and writes: lossless and lossy formats, dither,
// presets and sessions, damaged, cut and piped files.

#include "HostToolRunner.h"

using namespace tesk::test::host;

TEST_F (HostTool, LosslessFormatsRoundTripAtZeroMix)
{
    struct Case { const char* input; int bits; const char* through; const char* outBits; };
    const Case cases[] {
        { "in16.wav", 16, "out.wav", "16" },   { "in24.wav", 24, "out.wav", "24" },   { "in32.wav", 32, "out.wav", "32f" },
        { "in16.aiff", 16, "out.aiff", "16" }, { "in24.aiff", 24, "out.aiff", "24" },
        { "in16.wav", 16, "out.flac", "16" },  { "in24.wav", 24, "out.flac", "24" },
    };
    for (const auto& c : cases)
    {
        const auto source = quantisedProgramme (c.bits);
        const auto in = folder.getChildFile (c.input);
        writeAudio (in, source, 48000.0, c.bits);
        const auto through = folder.getChildFile (c.through);
        auto run = render ({ in.getFullPathName(), "-o", through.getFullPathName(), "--bits", c.outBits, "--no-dither",
                             "--set", "out.mixPct=0" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        // FLAC comes back through the renderer itself: FLAC in, WAV out.
        auto check = through;
        if (through.hasFileExtension (".flac"))
        {
            check = folder.getChildFile ("back.wav");
            run = render ({ through.getFullPathName(), "-o", check.getFullPathName(), "--bits", c.outBits, "--no-dither",
                            "--set", "out.mixPct=0" });
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains ("FLAC")) << run.output;
        }
        // What was in the input file, as read: the writer used above may round some values differently.
        const auto original = readAudio (in);
        const auto back = readAudio (check);
        ASSERT_EQ (back.getNumSamples(), original.getNumSamples()) << c.input << " -> " << c.through;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < original.getNumSamples(); ++i)
                ASSERT_EQ (back.getSample (ch, i), original.getSample (ch, i)) << c.input << " -> " << c.through << " sample " << i;
    }
}

TEST_F (HostTool, IntegerOutputsAreDitheredWithinOneStep)
{
    const auto source = quantisedProgramme (24);
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, source, 48000.0, 24);
    const auto out = folder.getChildFile ("out16.wav");
    const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--bits", "16", "--set", "out.mixPct=0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("16-bit, TPDF dither")) << run.output;

    const auto original = readAudio (in);
    const auto back = readAudio (out);
    double largest = 0.0, sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double error = (back.getSample (ch, i) - original.getSample (ch, i)) * 32768.0;
            largest = std::max (largest, std::abs (error));
            sum += error;
        }
    EXPECT_LE (largest, 1.5) << "rounding plus triangular dither of +-1 step";
    EXPECT_GT (largest, 0.5) << "the dither is there";
    EXPECT_LT (std::abs (sum / (2.0 * source.getNumSamples())), 0.02) << "and has no offset";

    // The same seed gives the same file.
    const auto again = folder.getChildFile ("again16.wav");
    ASSERT_EQ (render ({ in.getFullPathName(), "-o", again.getFullPathName(), "--bits", "16", "--set", "out.mixPct=0" }).exitCode, 0);
    juce::MemoryBlock a, b;
    out.loadFileAsData (a);
    again.loadFileAsData (b);
    EXPECT_TRUE (a == b);
}

TEST_F (HostTool, UserPresetFilesAndSessionsSetUpTheRender)
{
    const auto source = quantisedProgramme (24, 24000);
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, source, 48000.0, 24);
    const auto original = readAudio (in);

    // A preset file as the plug-in saves it: mix 0, so the output is the input.
    tesk::state::ParameterSnapshot dry;
    dry.mixPct = 0.0;
    dry.driveDb = 30.0;
    const auto preset = folder.getChildFile ("Dry Check.tesk");
    preset.replaceWithText (tesk::state::StateCodec::encodeXmlText (dry, { 0, "Dry Check", true }));
    const auto out = folder.getChildFile ("out.wav");
    auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--preset", preset.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    auto back = readAudio (out);
    ASSERT_EQ (back.getNumSamples(), original.getNumSamples());
    for (int i = 0; i < back.getNumSamples(); i += 97)
        ASSERT_EQ (back.getSample (0, i), original.getSample (0, i)) << i;

    // A saved session block: mix 0 and -6 dB of input gain.
    dry.inputGainDb = -6.0;
    juce::MemoryBlock block;
    tesk::state::StateCodec::encodeBinary (dry, { 0, "Session", false }, block);
    const auto session = folder.getChildFile ("project.state");
    session.replaceWithData (block.getData(), block.getSize());
    run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--state", session.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    back = readAudio (out);
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    for (int i = 0; i < back.getNumSamples(); i += 97)
        ASSERT_NEAR (back.getSample (0, i), gain * original.getSample (0, i), 1e-6f) << i;

    const auto notAPreset = folder.getChildFile ("notes.tesk");
    notAPreset.replaceWithText ("my favourite settings");
    run = render ({ in.getFullPathName(), "-o", folder.getChildFile ("never.wav").getFullPathName(), "--preset", notAPreset.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("not a preset file")) << run.output;
    EXPECT_FALSE (folder.getChildFile ("never.wav").exists());
}

// Lossy references: what the renderer reads is what the encoder was given,
// within the codec's own error (made with Debian's oggenc and lame).
TEST_F (HostTool, OggAndMp3InputsAreRead)
{
    juce::AudioBuffer<float> tone (2, 96000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0)));
    const auto wav = folder.getChildFile ("tone.wav");
    writeAudio (wav, tone, 48000.0, 16);

    struct Encoder { const char* tool; juce::StringArray args; const char* file; };
    const Encoder encoders[] {
        { "/usr/bin/oggenc", { "-Q", "-q", "6", "-o", folder.getChildFile ("tone.ogg").getFullPathName(), wav.getFullPathName() }, "tone.ogg" },
        { "/usr/bin/lame", { "--quiet", "-b", "256", wav.getFullPathName(), folder.getChildFile ("tone.mp3").getFullPathName() }, "tone.mp3" },
    };
    for (const auto& e : encoders)
    {
        if (! juce::File (e.tool).existsAsFile())
        {
            ADD_FAILURE() << e.tool << " is missing: the setup script installs it";
            continue;
        }
        juce::StringArray command { e.tool };
        command.addArray (e.args);
        juce::ChildProcess encoder;
        ASSERT_TRUE (encoder.start (command));
        encoder.waitForProcessToFinish (60000);
        ASSERT_TRUE (folder.getChildFile (e.file).existsAsFile()) << e.file;

        int exitCode = -1;
        const auto summary = renderJson (tesk::test::hostToolPath, { folder.getChildFile (e.file).getFullPathName(), "-o",
                                                                     folder.getChildFile ("decoded.wav").getFullPathName(),
                                                                     "--set", "out.mixPct=0" }, exitCode);
        ASSERT_EQ (exitCode, 0) << e.file;
        // A 440 Hz tone at 0.4 peaks at -7.96 dBFS; a lossy codec stays within a fraction of a dB.
        EXPECT_NEAR ((double) summary["inputLoudness"]["truePeakDbtp"], 20.0 * std::log10 (0.4), 0.3) << e.file;
        EXPECT_NEAR ((double) summary["inputLoudness"]["integratedLufs"], (double) summary["outputLoudness"]["integratedLufs"], 0.01) << e.file;
        EXPECT_GE ((double) summary["seconds"], 1.99) << e.file;
    }
}

TEST_F (HostTool, NonFiniteInputSamplesAreCountedNotHidden)
{
    juce::AudioBuffer<float> audio = quantisedProgramme (24, 48000);
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };
    for (int i = 0; i < 3; ++i)
        audio.setSample (i % 2, 1000 * (i + 1), bad[i]);
    const auto in = folder.getChildFile ("holes.wav");
    writeAudio (in, audio, 48000.0, 32);

    int exitCode = -1;
    const auto json = renderJson (tesk::test::hostToolPath, { in.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName() },
                                  exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_EQ ((int) json["nonFiniteInputSamples"], 3) << juce::JSON::toString (json);
    // The rest of the programme is measured: about -10 LUFS, not -inf.
    EXPECT_GT ((double) json["inputLoudness"]["integratedLufs"], -20.0) << juce::JSON::toString (json);
    ASSERT_GE (json["warnings"].size(), 1) << juce::JSON::toString (json);
    EXPECT_TRUE (json["warnings"][0].toString().contains ("3 samples that are not finite")) << juce::JSON::toString (json);

    // A single input with -o naming a folder is written into it.
    const auto into = folder.getChildFile ("masters");
    ASSERT_TRUE (into.createDirectory());
    EXPECT_EQ (render ({ in.getFullPathName(), "-o", into.getFullPathName() }).exitCode, 0);
    EXPECT_TRUE (into.getChildFile ("holes_saturated.wav").existsAsFile());
}

TEST_F (HostTool, DamagedOrInconsistentFilesAreRefusedNotInvented)
{
    struct Case { const char* name; WavBytes wav; const char* says; };
    const Case cases[] {
        // 0.1 s of data under a header that promises 10 s: not padded with 9.9 s of silence.
        { "short", { 1, 2, 48000, 16, -1, 48000 * 4 * 10, 48000 * 4 / 10 }, "is truncated: its header promises 480000 samples per channel, the file holds 4800" },
        // 3.9 KB declaring a 2 GB data chunk: refused without allocating for it.
        { "liar", { 1, 2, 48000, 16, -1, 0x7ffffff0u, 3900 }, "is truncated" },
        { "seven", { 1, 2, 48000, 7, 2, 4800, 4800 }, "7-bit integer samples" },
        { "twelve", { 1, 2, 48000, 12, 4, 4800, 4800 }, "12-bit integer samples" },
        { "halffloat", { 3, 2, 48000, 16, -1, 4800, 4800 }, "16-bit float samples" },
        { "noalign", { 1, 2, 48000, 16, 0, 4800, 4800 }, "block alignment (0 bytes) does not match" },
        { "wide", { 1, 65535, 48000, 16, -1, 65535 * 2, 65535 * 2 }, "has 65535 channels" },
        { "empty", { 1, 2, 48000, 16, -1, 0, 0 }, "holds no samples" },
        { "junk", { 1, 2, 48000, 16, -1, 4800, 4800, 0xfffffff0u }, "holds no data chunk" },
        { "adpcm", { 2, 2, 48000, 4, -1, 4800, 4800 }, "format 2, not PCM or float" },
        // A copy that lost its last frame, or only its last byte, is as cut as one that lost half.
        { "oneframe", { 1, 2, 48000, 16, -1, 4800 * 4, 4800 * 4 - 4 }, "is truncated: its header promises 4800 samples per channel, the file holds 4799" },
        { "onebyte", { 1, 2, 48000, 16, -1, 4800 * 4, 4800 * 4 - 1 }, "is truncated: its header promises 4800 samples per channel, the file holds 4799" },
    };
    for (const auto& c : cases)
    {
        const auto in = folder.getChildFile (juce::String (c.name) + ".wav");
        ASSERT_TRUE (in.replaceWithData (c.wav.build().getData(), c.wav.build().getSize()));
        const auto out = folder.getChildFile (juce::String (c.name) + "_out.wav");
        const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << c.name << ": " << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << c.name << ": " << run.output;
        EXPECT_FALSE (out.exists()) << c.name;
    }

    // An AIFF cut to half its length, as a failed copy leaves it.
    const auto aiff = folder.getChildFile ("cut.aiff");
    writeAudio (aiff, quantisedProgramme (16, 48000), 48000.0, 16);
    juce::MemoryBlock whole;
    ASSERT_TRUE (aiff.loadFileAsData (whole));
    ASSERT_TRUE (aiff.replaceWithData (whole.getData(), whole.getSize() / 2));
    const auto cut = render ({ aiff.getFullPathName(), "-o", folder.getChildFile ("cut_out.wav").getFullPathName() });
    EXPECT_EQ (cut.exitCode, 1);
    EXPECT_TRUE (cut.output.contains ("cut.aiff is truncated: its header promises 48000 samples per channel")) << cut.output;

    // A valid 64-bit float WAV is read: at MIX 0 % the output is its input.
    WavBytes doubles { 3, 2, 48000, 64, -1, 0, 0 };
    juce::MemoryOutputStream samples;
    std::vector<double> left, right;
    for (int i = 0; i < 24000; ++i)
    {
        left.push_back (0.5 * std::sin (0.01 * i));
        right.push_back (-0.25 * std::sin (0.003 * i));
        samples.writeDouble (left.back());
        samples.writeDouble (right.back());
    }
    doubles.declaredData = (std::uint32_t) samples.getDataSize();
    auto bytes = doubles.build();
    bytes.append (samples.getData(), samples.getDataSize());
    const auto in = folder.getChildFile ("doubles.wav");
    ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto out = folder.getChildFile ("doubles_out.wav");
    const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "out.mixPct=0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rendered = readAudio (out);
    ASSERT_EQ (rendered.getNumSamples(), 24000);
    for (int i = 0; i < 24000; i += 7)
    {
        ASSERT_EQ (rendered.getSample (0, i), (float) left[(size_t) i]) << i;
        ASSERT_EQ (rendered.getSample (1, i), (float) right[(size_t) i]) << i;
    }
}

TEST_F (HostTool, Mp3ComesOutWhereAndAsLongAsItsSource)
{
    // A 440 Hz burst at 10000 samples in one second of 44.1 kHz stereo.
    constexpr int length = 44100, burstAt = 10000;
    juce::AudioBuffer<float> source (2, length);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
            source.setSample (ch, i, (float) (0.6 * std::sin (2.0 * M_PI * 440.0 * i / 44100.0)
                                              * std::exp (-std::pow ((i - burstAt) / 300.0, 2.0))));
    const auto wav = folder.getChildFile ("burst.wav");
    writeAudio (wav, source, 44100.0, 16);
    ASSERT_TRUE (juce::File ("/usr/bin/lame").existsAsFile()) << "the setup script installs lame";

    // Where the output's burst lies against the source's, by cross-correlation.
    const auto lagOf = [&] (const juce::AudioBuffer<float>& out)
    {
        int best = 0;
        double bestSum = -1.0;
        for (int lag = -2000; lag <= 2000; ++lag)
        {
            double sum = 0.0;
            for (int i = burstAt - 1500; i < burstAt + 1500; ++i)
                if (i + lag >= 0 && i + lag < out.getNumSamples())
                    sum += source.getSample (0, i) * out.getSample (0, i + lag);
            if (sum > bestSum)
            {
                bestSum = sum;
                best = lag;
            }
        }
        return best;
    };

    struct Case { juce::StringArray lameArgs; bool gapless; };
    for (const auto& c : { Case { { "--quiet", "-b", "256" }, true }, Case { { "--quiet", "-t", "-b", "256" }, false } })
    {
        const auto mp3 = folder.getChildFile ("burst.mp3");
        juce::StringArray command { "/usr/bin/lame" };
        command.addArray (c.lameArgs);
        command.addArray ({ wav.getFullPathName(), mp3.getFullPathName() });
        juce::ChildProcess encoder;
        ASSERT_TRUE (encoder.start (command));
        ASSERT_TRUE (encoder.waitForProcessToFinish (60000));
        if (c.gapless)
        {
            ASSERT_TRUE (mp3.copyFileTo (folder.getChildFile ("headered.mp3")));
        }

        const auto out = folder.getChildFile ("decoded.wav");
        const auto run = render ({ mp3.getFullPathName(), "-o", out.getFullPathName(), "--set", "out.mixPct=0" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto decoded = readAudio (out);
        if (c.gapless)
        {
            // At MIX 0 % the output is the decoded source: in place and as long.
            EXPECT_EQ (decoded.getNumSamples(), length);
            EXPECT_EQ (lagOf (decoded), 0);
            EXPECT_FALSE (run.output.contains ("gapless")) << run.output;
        }
        else
        {
            // Without the header it says so, and the decoder's stream is kept as it is.
            EXPECT_TRUE (run.output.contains ("burst.mp3 has no gapless information")) << run.output;
            EXPECT_GT (decoded.getNumSamples(), length);
            EXPECT_GT (lagOf (decoded), 1000);
        }
    }

    // An MP3 cut short (its header counts more frames than it holds): the error names the file.
    juce::MemoryBlock whole;
    ASSERT_TRUE (folder.getChildFile ("headered.mp3").loadFileAsData (whole));
    const auto cut = folder.getChildFile ("cut.mp3");
    ASSERT_TRUE (cut.replaceWithData (whole.getData(), whole.getSize() / 3));
    const auto run = render ({ cut.getFullPathName(), "-o", folder.getChildFile ("cut.wav").getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("cut.mp3")) << run.output;
    EXPECT_FALSE (folder.getChildFile ("cut.wav").exists());
}

TEST_F (HostTool, FlacCutShortIsRefused)
{
    // Encoded by Debian's flac, then cut as a failed copy leaves it, at a
    // tenth, half and nearly all of its length. The whole file renders.
    const auto wav = folder.getChildFile ("take.wav");
    writeAudio (wav, quantisedProgramme (16, 5 * 48000), 48000.0, 16);
    const auto flac = folder.getChildFile ("take.flac");
    ASSERT_TRUE (juce::File ("/usr/bin/flac").existsAsFile()) << "the setup script installs flac";
    juce::ChildProcess encoder;
    ASSERT_TRUE (encoder.start ({ "/usr/bin/flac", "--silent", "-f", "-o", flac.getFullPathName(), wav.getFullPathName() }));
    ASSERT_TRUE (encoder.waitForProcessToFinish (60000));
    juce::MemoryBlock whole;
    ASSERT_TRUE (flac.loadFileAsData (whole));
    ASSERT_GT (whole.getSize(), 10000u);

    const auto out = folder.getChildFile ("out.wav");
    const auto complete = render ({ flac.getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (complete.exitCode, 0) << complete.output;
    EXPECT_EQ (readAudio (out).getNumSamples(), 5 * 48000);

    for (const double kept : { 0.1, 0.5, 0.97 })
    {
        const auto cut = folder.getChildFile ("cut.flac");
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), (size_t) ((double) whole.getSize() * kept)));
        const auto cutOut = folder.getChildFile ("cut_out.wav");
        const auto run = render ({ cut.getFullPathName(), "-o", cutOut.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << kept;
        EXPECT_TRUE (run.output.contains ("cut.flac is truncated: its header promises 240000 samples per channel")) << run.output;
        EXPECT_FALSE (cutOut.exists());
    }
}

// ffmpeg and sox write 0xffffffff for the sizes when they write a WAV to a
// pipe: a 0.1 s file rendered as 6.8 hours of silence. The data runs to the
// end of the file, whole frames only, and the summary says so.
TEST_F (HostTool, PipedWavIsAsLongAsItsSamples)
{
    WavBytes piped { 1, 2, 48000, 16, -1, 0xffffffffu, 4800 * 4 + 3 }; // and a cut-off frame
    auto bytes = piped.build();
    for (int i = 4; i < 8; ++i)
        static_cast<std::uint8_t*> (bytes.getData())[i] = 0xff; // the RIFF size too
    const auto in = folder.getChildFile ("piped.wav"), out = folder.getChildFile ("piped_out.wav");
    ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "out.mixPct=0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("header gives no length")) << run.output;
    const auto rendered = readAudio (out);
    ASSERT_EQ (rendered.getNumSamples(), 4800);
    // MIX 0: the samples are the file's own (16-bit little-endian, left and right).
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData()) + 44;
    for (int i = 0; i < 4800; i += 37)
        EXPECT_EQ (rendered.getSample (1, i), (float) (std::int16_t) (data[4 * i + 2] | data[4 * i + 3] << 8) / 32768.0f) << i;
}
