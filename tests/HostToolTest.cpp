// The host tool as a host: loading, latency, the demo, alignment, presets,
// sessions and programs, through the built VST3 bundle.

#include "HostToolRunner.h"

using namespace tesk::test::host;

// Each expectation picks one labelled line out of the tool's printed report with valueOf. The exit
// code is asserted first, since every lookup after a failed run would only repeat the same
// failure.
TEST_F (HostTool, LoadsTheBundleAsAHostWould)
{
    const auto run = runHostTool ({ "info", "--bundle", tesk::test::bundlePath });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (valueOf (run.output, "name"), "Ovik's Saturation");
    EXPECT_EQ (valueOf (run.output, "vendor"), "Harvenlo");
    EXPECT_EQ (valueOf (run.output, "category"), "Fx|Distortion|Mastering|Dynamics");

    // Hosts find the plug-in in saved projects by this ID; JUCE builds it from
    // the manufacturer code "Ovau" and the plug-in code "OvSt". It never changes.
    const juce::String manufacturerCode ("Ovau"), pluginCode ("OvSt");
    // Four characters give eight hex digits: "Ovau" is 4F766175 and "OvSt" is 4F765374, which fill
    // the ID up to 32 digits. Group size 0 keeps spaces out, and the upper case is needed because
    // JUCE writes hex in lower case.
    EXPECT_EQ (valueOf (run.output, "class id"), "ABCDEF019182FAEB" + juce::String::toHexString (manufacturerCode.toRawUTF8(), 4, 0).toUpperCase()
                                                     + juce::String::toHexString (pluginCode.toRawUTF8(), 4, 0).toUpperCase());
    EXPECT_EQ (valueOf (run.output, "version"), "1.0.0");
    EXPECT_EQ (valueOf (run.output, "buses"), "Stereo in, Stereo out");
    EXPECT_EQ (valueOf (run.output, "double precision"), "yes");
    EXPECT_EQ (valueOf (run.output, "parameters"), "37");
    EXPECT_TRUE (run.output.contains ("  global.driveDb | Drive | 2.4 dB")) << run.output;
    EXPECT_TRUE (run.output.contains ("  qual.oversampling | Oversampling | 4x")) << run.output;

    // The default 4x linear phase: the FIR stages' 59.5 samples and the
    // kernel's internal sample, rounded up to whole host samples.
    EXPECT_EQ (valueOf (run.output, "latency"), "60 samples at 48000 Hz");

    // Only the end of these lines is fixed here. The part before it carries run details such as
    // the block size, which the next test looks for.
    EXPECT_TRUE (valueOf (run.output, "float").endsWith ("all finite")) << run.output;
    EXPECT_TRUE (valueOf (run.output, "double").endsWith ("all finite")) << run.output;
    EXPECT_TRUE (valueOf (run.output, "state").endsWith ("round trip identical")) << run.output;
}

TEST_F (HostTool, ReportsTheLatencyAtAnotherRateAndBlockSize)
{
    const auto run = runHostTool ({ "info", "--bundle", tesk::test::bundlePath, "--rate", "96000", "--block", "1000" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The count stays at 60 when the rate doubles, so the delay is fixed in samples and not in
    // time: 1.25 ms at 48 kHz, 0.625 ms here.
    EXPECT_EQ (valueOf (run.output, "latency"), "60 samples at 96000 Hz");
    EXPECT_TRUE (valueOf (run.output, "float").contains ("blocks of 1000")) << run.output;
}

TEST_F (HostTool, RendersTheDemo)
{
    const auto out = folder.getChildFile ("demo.wav");
    // No input path is given, so the tool renders its own demo. A parameter takes a number or, for
    // a choice, the name shown for it.
    const auto run = render ({ "-o", out.getFullPathName(), "--set", "global.driveDb=18", "--set", "global.circuitVoice=Wavefold" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "latency"), "60 samples (compensated in the file)");
    EXPECT_TRUE (valueOf (run.output, "real-time factor").endsWith ("s to render)")) << run.output;

    const auto audio = readWav (out);
    EXPECT_EQ (audio.getNumChannels(), 2);
    // Six seconds at 48 kHz are 288000 samples exactly: taking out the 60 samples of latency must
    // neither shorten the file nor leave a longer tail.
    EXPECT_EQ (audio.getNumSamples(), 6 * 48000);
    // The lower bound keeps a silent file from passing, as silence would meet the ceiling below as
    // well. That ceiling is -0.1 dB, about 0.9886.
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.1f);
    EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), std::pow (10.0f, -0.1f / 20.0f)) << "the safety clip holds";
}

TEST_F (HostTool, RenderedFileIsAlignedWithItsInput)
{
    // At 0 % mix the plug-in returns its input delayed by the latency it
    // reports, which the renderer removes: the file comes back sample for
    // sample at every one of the ten quality settings (a latency reported one
    // sample off at one setting shifts the file by that sample).
    {
        juce::AudioBuffer<float> tone (2, 6000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (ch, i, (float) (0.4 * std::sin (0.01 * i * (ch + 1)) + 0.1 * std::sin (0.37 * i)));
        const auto in = folder.getChildFile ("short.wav");
        writeWav (in, tone, 48000.0);
        std::set<int> latencies;
        for (const auto* factor : { "Off", "2x", "4x", "8x", "16x" })
            for (const auto* phase : { "Minimum Phase", "Linear Phase" })
            {
                // All ten renders share this name, so each result has to be read back before the
                // next turn of the loop.
                const auto out = folder.getChildFile ("short_out.wav");
                const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "out.mixPct=0",
                                           "--set", juce::String ("qual.oversampling=") + factor, "--set", juce::String ("qual.phaseMode=") + phase });
                ASSERT_EQ (run.exitCode, 0) << run.output;
                // getIntValue takes the leading digits, so "60 samples (compensated in the file)"
                // goes in as 60. Equal latencies collapse into one entry of the set.
                latencies.insert (valueOf (run.output, "latency").getIntValue());
                const auto back = readWav (out);
                // The lengths must agree before the loop below, which reads the rendered file at
                // every index of the input.
                ASSERT_EQ (back.getNumSamples(), tone.getNumSamples()) << factor << ", " << phase;
                int mismatches = 0;
                // Mismatches are counted and reported once per setting: a shifted file could
                // otherwise print a failure for nearly each of its 12000 samples. The comparison
                // is exact, so the WAV helpers must not round the samples.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < tone.getNumSamples(); ++i)
                        mismatches += back.getSample (ch, i) != tone.getSample (ch, i) ? 1 : 0;
                EXPECT_EQ (mismatches, 0) << factor << ", " << phase << " (latency " << valueOf (run.output, "latency") << ")";
            }
        EXPECT_GE (latencies.size(), 6u) << "the settings differ in latency, so each one is a case of its own";
    }

    for (const int channels : { 1, 2 })
    {
        // The second pass varies what the first held still: channel count, sample rate, block
        // size, precision and the way the output is named.
        juce::AudioBuffer<float> tone (channels, 30000);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (ch, i, (float) (0.4 * std::sin (0.01 * i * (ch + 1)) + 0.1 * std::sin (0.37 * i)));
        const auto in = folder.getChildFile ("tone.wav");
        writeWav (in, tone, 44100.0);

        // 777 does not divide 30000: 38 full blocks leave 474 samples, so a partial last block is
        // covered too. Without -o the tool names the file itself, and the result is looked for
        // beside the input as tone_saturated.wav.
        const auto run = render ({ in.getFullPathName(), "--set", "out.mixPct=0", "--set", "qual.oversampling=16x",
                                   "--block", "777", "--double" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readWav (folder.getChildFile ("tone_saturated.wav"));
        // A mono input must come back mono, not widened to the plug-in's stereo buses.
        ASSERT_EQ (out.getNumChannels(), channels);
        ASSERT_EQ (out.getNumSamples(), tone.getNumSamples());
        // ASSERT stops at the first difference, so the message names the sample where the files
        // part.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), tone.getSample (ch, i)) << channels << " channels, sample " << i;
    }
}

TEST_F (HostTool, BadInputGetsOneLineAndNoFile)
{
    // Every case aims at this one path, which must still be free after each run. A file left by
    // one case would fail the later ones too.
    const auto out = folder.getChildFile ("never.wav");
    const auto notWav = folder.getChildFile ("text.wav");
    // The name ends in .wav, so the tool has to reject the file by its content.
    notWav.replaceWithText ("this is not audio");

    struct Case { juce::StringArray args; const char* says; };
    // Each row fails for a different reason, and its second column is a piece of the message
    // expected for it. From the third row on no input is named, so a value wrongly accepted would
    // render the demo and leave a file.
    const Case cases[] {
        { { folder.getChildFile ("missing.wav").getFullPathName(), "-o", out.getFullPathName() }, "no input file" },
        { { notWav.getFullPathName(), "-o", out.getFullPathName() }, "not a readable WAV file" },
        { { "-o", out.getFullPathName(), "--set", "global.noSuchThing=3" }, "unknown parameter ID" },
        { { "-o", out.getFullPathName(), "--set", "global.driveDb=40" }, "out of range" },
        { { "-o", out.getFullPathName(), "--set", "qual.oversampling=32x" }, "not one of its choices" },
        { { "-o", out.getFullPathName(), "--set", "out.bypass=maybe" }, "on or off" },
        { { "-o", out.getFullPathName(), "--rate", "fast" }, "sample rate" },
    };
    for (const auto& c : cases)
    {
        const auto run = render (c.args);
        EXPECT_NE (run.exitCode, 0) << c.says;
        // The trim keeps the closing newline from counting as a line. Empty output fails as well,
        // because a refusal has to say something.
        const auto lines = juce::StringArray::fromLines (run.output.trim());
        EXPECT_EQ (lines.size(), 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (out.exists()) << c.says;
    }

    // The bundle path is replaced here, so this case calls runHostTool directly. Only the failure
    // and the single line are checked, not the wording.
    const auto missingBundle = runHostTool ({ "info", "--bundle", "/nonexistent/Nothing.vst3" });
    EXPECT_NE (missingBundle.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (missingBundle.output.trim()).size(), 1) << missingBundle.output;
}

TEST_F (HostTool, HostSeesTheFactoryPresetsAsPrograms)
{
    const auto run = runHostTool ({ "presets", "--bundle", tesk::test::bundlePath });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lines = juce::StringArray::fromLines (run.output.trim());
    const auto& presets = tesk::state::FactoryPresets::all();
    // The loop below walks the table only, so surplus lines from the tool would go unnoticed
    // without this check.
    ASSERT_EQ (lines.size(), (int) presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (lines[(int) i], juce::String (i + 1) + ". " + presets[i].name);
}

TEST_F (HostTool, SessionBlockRestoresQualityAndModelButNotDelta)
{
    // A block as a project would hold it: 8x, minimum phase, legacy, delta and bypass on.
    tesk::state::ParameterSnapshot saved;
    // Choices are stored as indices from 0 in the order Off, 2x, 4x, 8x, 16x, so 3 is 8x. It
    // differs from the default 4x, as phase mode 0 differs from the default linear phase: a block
    // that was ignored would show.
    saved.oversamplingIndex = 3;
    saved.phaseMode = 0;
    saved.soundModel = tesk::state::SoundModel::legacy;
    saved.deltaListen = true;
    saved.bypass = true;
    saved.driveDb = 19.5;
    juce::MemoryBlock block;
    // The stored program index counts from 0, so 6 is reported as program 7. The title
    // deliberately differs from that program's name: the name the host reads comes from the
    // program list, not from this text.
    tesk::state::StateCodec::encodeBinary (saved, { 6, "Room Mic Crush (Parallel)", false }, block);
    const auto in = folder.getChildFile ("in.state");
    const auto out = folder.getChildFile ("out.state");
    in.replaceWithData (block.getData(), block.getSize());

    const auto run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--restore", in.getFullPathName(),
                                    "--save", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: qual.oversampling = 8x")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: qual.phaseMode = Minimum Phase")) << run.output;
    // Both switches were saved on. Only delta listening is dropped by the restore, while bypass
    // comes back.
    EXPECT_TRUE (run.output.contains ("parameter: out.deltaListen = Off")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: out.bypass = On")) << run.output;
    EXPECT_TRUE (run.output.contains ("program: 7. Crest Clipper (Limiter Prep)")) << run.output;

    // What the fresh instance saves again carries the model too.
    const auto r = readSavedState (out);
    ASSERT_EQ (r.status, tesk::state::DecodeStatus::Ok);
    EXPECT_EQ (r.snapshot.oversamplingIndex, 3);
    EXPECT_EQ (r.snapshot.phaseMode, 0);
    EXPECT_EQ (r.snapshot.soundModel, tesk::state::SoundModel::legacy);
    EXPECT_FALSE (r.snapshot.deltaListen);
    EXPECT_TRUE (r.snapshot.bypass);
    EXPECT_NEAR (r.snapshot.driveDb, 19.5, 1e-4);
}

// A host changes the program through the plug-in's "Program" parameter while
// stopped, then restores a project: the first blocks after it must not bring
// the program's values back over the restored ones.
TEST_F (HostTool, RestoreAfterAProgramChangeIsNotUndoneByTheNextBlocks)
{
    // These values must stay unlike Tape Crunch's 22 dB and Oxide Tape, or a program that won over
    // the restore could not be told from the restored state.
    tesk::state::ParameterSnapshot saved;
    saved.driveDb = 0.3;
    saved.circuitVoice = 4;
    saved.tiltDb = -2.5;
    saved.mixPct = 61.0;
    juce::MemoryBlock block;
    // Index 2 reads back as program 3. The title is the user's own, so it is checked in the saved
    // state, and the host's line is checked for the number alone.
    tesk::state::StateCodec::encodeBinary (saved, { 2, "My Master", false }, block);
    const auto in = folder.getChildFile ("in.state");
    const auto out = folder.getChildFile ("out.state");
    in.replaceWithData (block.getData(), block.getSize());

    // Program 41 is Tape Crunch: 22 dB of Oxide Tape.
    const auto run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--program-first", "41", "--restore",
                                    in.getFullPathName(), "--save", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // As the host sees it...
    EXPECT_TRUE (run.output.contains ("parameter: global.driveDb = 0.3")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: global.circuitVoice = Germanium")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: tone.tiltDb = -2.5")) << run.output;
    EXPECT_TRUE (run.output.contains ("program: 3. ")) << run.output;

    // ... and as the plug-in holds it.
    const auto r = readSavedState (out);
    ASSERT_EQ (r.status, tesk::state::DecodeStatus::Ok);
    // Going through the registry covers a newly registered field without a change here. Delta
    // listening must stay off in the saved snapshot, since a restore switches it off and the
    // comparison would fail. The sound model is compared separately below.
    for (const auto& field : tesk::state::ParameterRegistry::fields())
        EXPECT_NEAR (field.get (r.snapshot), field.get (saved), 1e-4) << field.id;
    EXPECT_EQ (r.snapshot.soundModel, saved.soundModel);
    EXPECT_EQ (r.metadata.activePresetTitle, "My Master");
}

// A VST3 host's program change arrives among a block's parameter changes,
// where JUCE's wrapper drops what the plug-in reports: the host kept showing
// the previous program's values (Drive 2.4, Silk Triode) while Tape Crunch
// played. What the host reads is what plays.
TEST_F (HostTool, AProgramChangeReachesTheHostsParameterValues)
{
    const auto run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--program-first", "41" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The program's name alone proves little, as it can be right while the values beside it are
    // still the old ones. The parameter lines have to agree as well.
    EXPECT_TRUE (run.output.contains ("program: 41. Tape Crunch")) << run.output;
    // Tape Crunch: 22 dB into Oxide Tape.
    EXPECT_TRUE (run.output.contains ("parameter: global.driveDb = 22.0")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: global.circuitVoice = Oxide Tape")) << run.output;
}

// Every factory preset, chosen through the host's program list, leaves every
// value the host reads at the preset table's number (at the precision the
// host shows it), the quality settings as they were and the monitoring
// switches off. A load that skipped a parameter kept the previous value.
TEST_F (HostTool, EveryProgramSetsEveryValueOfItsPreset)
{
    const auto& presets = tesk::state::FactoryPresets::all();
    // The count is pinned, so adding or removing a preset means changing this number.
    ASSERT_EQ (presets.size(), 48u);
    constexpr int parallel = 4;
    for (size_t first = 0; first < presets.size(); first += parallel)
    {
        std::vector<std::unique_ptr<juce::ChildProcess>> runs;
        // The minimum guards a short last batch: 48 presets make twelve full batches of four, but
        // 50 would end with a batch of two.
        for (size_t n = first; n < std::min (presets.size(), first + parallel); ++n)
        {
            runs.push_back (std::make_unique<juce::ChildProcess>());
            // The whole batch is started before any output is read, which is what lets the four
            // run side by side. Programs count from 1 on the command line. 8x is not the default,
            // so a preset that reset the quality would be caught.
            ASSERT_TRUE (runs.back()->start (juce::StringArray { tesk::test::hostToolPath, "state", "--bundle", tesk::test::bundlePath,
                                                                 "--set", "qual.oversampling=8x", "--program-first", juce::String (n + 1) }));
        }
        for (size_t k = 0; k < runs.size(); ++k)
        {
            const auto& preset = presets[first + k];
            // Output is read before waiting for the exit: a child whose pipe has filled up blocks
            // until someone reads, and would never finish.
            const auto output = runs[k]->readAllProcessOutput();
            ASSERT_TRUE (runs[k]->waitForProcessToFinish (60000));
            ASSERT_TRUE (output.contains ("program: " + juce::String (first + k + 1) + ". " + preset.name)) << output;
            for (const auto& d : tesk::state::ParameterRegistry::definitions())
            {
                const juce::String id (d.field.id);
                // The search includes " = ", so an ID that begins another ID cannot match the
                // longer one. A missing parameter gives an empty text, which the next line
                // catches.
                const auto text = output.fromFirstOccurrenceOf ("parameter: " + id + " = ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
                ASSERT_TRUE (text.isNotEmpty()) << id << "\n" << output;
                // The preset's own number is expected, except for the four IDs below, which a
                // program does not take from the preset.
                double expected = d.field.get (preset.snapshot);
                if (id == "qual.oversampling")
                    expected = 3; // 8x, set before the program: a preset keeps the quality
                else if (id == "qual.phaseMode")
                    expected = d.defaultValue;
                else if (id == "out.bypass" || id == "out.deltaListen")
                    expected = 0;

                // A choice's number is the index of its text, a toggle's is 0 or 1, and the rest
                // are compared as numbers.
                if (d.field.kind == tesk::state::SnapshotFieldKind::choice)
                    EXPECT_EQ (text, d.choices[(int) expected]) << preset.name << ": " << id;
                else if (d.field.kind == tesk::state::SnapshotFieldKind::toggle)
                    EXPECT_EQ (text, expected > 0.5 ? "On" : "Off") << preset.name << ": " << id;
                else
                {
                    // Half a step of the precision shown ("0.3", "140", "20000").
                    const int decimals = text.containsChar ('.') ? text.fromLastOccurrenceOf (".", false, false).length() : 0;
                    // "0.3" has one decimal and allows 0.05; "140" has none and allows 0.5. The
                    // 1e-9 covers a value lying exactly on the half step. The text must carry no
                    // unit, because the characters after the point are counted as decimals.
                    EXPECT_NEAR (text.getDoubleValue(), expected, 0.5 * std::pow (10.0, -decimals) + 1e-9) << preset.name << ": " << id;
                }
            }
        }
    }
}

TEST_F (HostTool, SettingsSurviveASaveAndRestoreBetweenInstances)
{
    const auto first = folder.getChildFile ("first.state");
    const auto second = folder.getChildFile ("second.state");
    auto run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--set", "qual.oversampling=16x", "--set",
                              "out.deltaListen=on", "--set", "tone.tiltDb=-3.5", "--save", first.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // A second process does the restoring, so nothing but the file can carry the settings over.
    run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--restore", first.getFullPathName(), "--save",
                         second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: qual.oversampling = 16x")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: tone.tiltDb = -3.5")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: out.deltaListen = Off")) << run.output;
}

// A state is saved beside what was restored, never over it, also through a link.
TEST_F (HostTool, StateSaveNeverGoesOverTheRestoredFile)
{
    const auto restored = folder.getChildFile ("session.state"), link = folder.getChildFile ("link.state");
    auto run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--set", "tone.tiltDb=-3.5", "--save", restored.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The link gives the same file a second path, which a plain comparison of the two path texts
    // would take for a different file.
    ASSERT_TRUE (restored.createSymbolicLink (link, true));
    juce::MemoryBlock before;
    ASSERT_TRUE (restored.loadFileAsData (before));

    for (const auto& target : { restored, link })
    {
        // The tilt is set to 2 against the stored -3.5, so a save that went through would change
        // the bytes compared below.
        run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--restore", restored.getFullPathName(), "--set",
                             "tone.tiltDb=2", "--save", target.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << target.getFileName() << "\n" << run.output;
        juce::MemoryBlock after;
        ASSERT_TRUE (restored.loadFileAsData (after));
        EXPECT_TRUE (after == before) << target.getFileName();
        // A save that swaps in a new file could replace the link itself and leave the restored
        // bytes intact, which the comparison above would miss.
        EXPECT_TRUE (link.isSymbolicLink()) << "the link is left as it was";
    }
}
