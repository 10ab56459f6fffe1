// Runs our VST3 host tool on the built bundle: what a real host loads.

#include "TestEnvironment.h"
#include "dsp/SaturationEngine.h"
#include "state/FactoryPresets.h"
#include "state/ParameterRegistry.h"
#include "state/StateCodec.h"

#include "ScreenPixels.h"
#include "Lv2ScalePoints.h"
#include "WindowClose.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// Runs the host tool, with `environment` ("NAME=value") added to its own.
ToolRun runHostTool (const juce::StringArray& args, const juce::StringArray& environment = {})
{
    juce::StringArray command;
    if (! environment.isEmpty())
    {
        command.add ("/usr/bin/env");
        command.addArray (environment);
    }
    command.add (tesk::test::hostToolPath);
    command.addArray (args);
    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (300000))
        run.exitCode = (int) process.getExitCode();
    return run;
}

juce::String valueOf (const juce::String& output, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + ": "))
            return line.fromFirstOccurrenceOf (": ", false, false);
    return {};
}

// What `command` printed on its standard output (and error, when `withErrors`);
// its exit code in `exitCode` when given, -1 if it did not run or finish.
juce::String commandOutput (const juce::StringArray& command, int* exitCode = nullptr, bool withErrors = false)
{
    if (exitCode != nullptr)
        *exitCode = -1;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | (withErrors ? juce::ChildProcess::wantStdErr : 0)))
        return {};
    const auto output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (60000) && exitCode != nullptr)
        *exitCode = (int) process.getExitCode();
    return output;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The session block the host tool saved; an empty or unreadable file decodes as Malformed.
tesk::state::DecodeResult readSavedState (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return tesk::state::StateCodec::decodeBinary (block.getData(), (int) block.getSize());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

class HostTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (tesk::test::hostToolPath.isEmpty() || tesk::test::bundlePath.isEmpty())
            GTEST_SKIP() << "run through ctest: needs --host-tool= and --bundle=";
        folder = juce::File::createTempFile ("ovik_render");
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    ToolRun render (juce::StringArray args)
    {
        args.insert (0, "render");
        args.addArray ({ "--bundle", tesk::test::bundlePath });
        return runHostTool (args);
    }

    juce::File folder;
};
} // namespace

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
    EXPECT_EQ (valueOf (run.output, "class id"), "ABCDEF019182FAEB" + juce::String::toHexString (manufacturerCode.toRawUTF8(), 4, 0).toUpperCase()
                                                     + juce::String::toHexString (pluginCode.toRawUTF8(), 4, 0).toUpperCase());
    EXPECT_EQ (valueOf (run.output, "version"), "1.0.0");
    EXPECT_EQ (valueOf (run.output, "buses"), "Stereo in, Stereo out");
    EXPECT_EQ (valueOf (run.output, "double precision"), "yes");
    EXPECT_EQ (valueOf (run.output, "parameters"), "34");
    EXPECT_TRUE (run.output.contains ("  global.driveDb | Drive | 2.4 dB")) << run.output;
    EXPECT_TRUE (run.output.contains ("  qual.oversampling | Oversampling | 4x")) << run.output;

    // The default 4x linear phase: the FIR stages' 59.5 samples and the
    // kernel's internal sample, rounded up to whole host samples.
    EXPECT_EQ (valueOf (run.output, "latency"), "60 samples at 48000 Hz");

    EXPECT_TRUE (valueOf (run.output, "float").endsWith ("all finite")) << run.output;
    EXPECT_TRUE (valueOf (run.output, "double").endsWith ("all finite")) << run.output;
    EXPECT_TRUE (valueOf (run.output, "state").endsWith ("round trip identical")) << run.output;
}

TEST_F (HostTool, ReportsTheLatencyAtAnotherRateAndBlockSize)
{
    const auto run = runHostTool ({ "info", "--bundle", tesk::test::bundlePath, "--rate", "96000", "--block", "1000" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "latency"), "60 samples at 96000 Hz");
    EXPECT_TRUE (valueOf (run.output, "float").contains ("blocks of 1000")) << run.output;
}

TEST_F (HostTool, RendersTheDemo)
{
    const auto out = folder.getChildFile ("demo.wav");
    const auto run = render ({ "-o", out.getFullPathName(), "--set", "global.driveDb=18", "--set", "global.circuitVoice=Wavefold" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "latency"), "60 samples (compensated in the file)");
    EXPECT_TRUE (valueOf (run.output, "real-time factor").endsWith ("s to render)")) << run.output;

    const auto audio = readWav (out);
    EXPECT_EQ (audio.getNumChannels(), 2);
    EXPECT_EQ (audio.getNumSamples(), 6 * 48000);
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
                const auto out = folder.getChildFile ("short_out.wav");
                const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "out.mixPct=0",
                                           "--set", juce::String ("qual.oversampling=") + factor, "--set", juce::String ("qual.phaseMode=") + phase });
                ASSERT_EQ (run.exitCode, 0) << run.output;
                latencies.insert (valueOf (run.output, "latency").getIntValue());
                const auto back = readWav (out);
                ASSERT_EQ (back.getNumSamples(), tone.getNumSamples()) << factor << ", " << phase;
                int mismatches = 0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < tone.getNumSamples(); ++i)
                        mismatches += back.getSample (ch, i) != tone.getSample (ch, i) ? 1 : 0;
                EXPECT_EQ (mismatches, 0) << factor << ", " << phase << " (latency " << valueOf (run.output, "latency") << ")";
            }
        EXPECT_GE (latencies.size(), 6u) << "the settings differ in latency, so each one is a case of its own";
    }

    for (const int channels : { 1, 2 })
    {
        juce::AudioBuffer<float> tone (channels, 30000);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (ch, i, (float) (0.4 * std::sin (0.01 * i * (ch + 1)) + 0.1 * std::sin (0.37 * i)));
        const auto in = folder.getChildFile ("tone.wav");
        writeWav (in, tone, 44100.0);

        const auto run = render ({ in.getFullPathName(), "--set", "out.mixPct=0", "--set", "qual.oversampling=16x",
                                   "--block", "777", "--double" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto out = readWav (folder.getChildFile ("tone_saturated.wav"));
        ASSERT_EQ (out.getNumChannels(), channels);
        ASSERT_EQ (out.getNumSamples(), tone.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), tone.getSample (ch, i)) << channels << " channels, sample " << i;
    }
}

TEST_F (HostTool, BadInputGetsOneLineAndNoFile)
{
    const auto out = folder.getChildFile ("never.wav");
    const auto notWav = folder.getChildFile ("text.wav");
    notWav.replaceWithText ("this is not audio");

    struct Case { juce::StringArray args; const char* says; };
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
        const auto lines = juce::StringArray::fromLines (run.output.trim());
        EXPECT_EQ (lines.size(), 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (out.exists()) << c.says;
    }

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
    ASSERT_EQ (lines.size(), (int) presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (lines[(int) i], juce::String (i + 1) + ". " + presets[i].name);
}

TEST_F (HostTool, SessionBlockRestoresQualityAndModelButNotDelta)
{
    // A block as a project would hold it: 8x, minimum phase, legacy, delta and bypass on.
    tesk::state::ParameterSnapshot saved;
    saved.oversamplingIndex = 3;
    saved.phaseMode = 0;
    saved.soundModel = tesk::state::SoundModel::legacy;
    saved.deltaListen = true;
    saved.bypass = true;
    saved.driveDb = 19.5;
    juce::MemoryBlock block;
    tesk::state::StateCodec::encodeBinary (saved, { 6, "Room Mic Crush (Parallel)", false }, block);
    const auto in = folder.getChildFile ("in.state");
    const auto out = folder.getChildFile ("out.state");
    in.replaceWithData (block.getData(), block.getSize());

    const auto run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--restore", in.getFullPathName(),
                                    "--save", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: qual.oversampling = 8x")) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: qual.phaseMode = Minimum Phase")) << run.output;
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
    tesk::state::ParameterSnapshot saved;
    saved.driveDb = 0.3;
    saved.circuitVoice = 4;
    saved.tiltDb = -2.5;
    saved.mixPct = 61.0;
    juce::MemoryBlock block;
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
    ASSERT_EQ (presets.size(), 48u);
    constexpr int parallel = 4;
    for (size_t first = 0; first < presets.size(); first += parallel)
    {
        std::vector<std::unique_ptr<juce::ChildProcess>> runs;
        for (size_t n = first; n < std::min (presets.size(), first + parallel); ++n)
        {
            runs.push_back (std::make_unique<juce::ChildProcess>());
            ASSERT_TRUE (runs.back()->start (juce::StringArray { tesk::test::hostToolPath, "state", "--bundle", tesk::test::bundlePath,
                                                                 "--set", "qual.oversampling=8x", "--program-first", juce::String (n + 1) }));
        }
        for (size_t k = 0; k < runs.size(); ++k)
        {
            const auto& preset = presets[first + k];
            const auto output = runs[k]->readAllProcessOutput();
            ASSERT_TRUE (runs[k]->waitForProcessToFinish (60000));
            ASSERT_TRUE (output.contains ("program: " + juce::String (first + k + 1) + ". " + preset.name)) << output;
            for (const auto& d : tesk::state::ParameterRegistry::definitions())
            {
                const juce::String id (d.field.id);
                const auto text = output.fromFirstOccurrenceOf ("parameter: " + id + " = ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
                ASSERT_TRUE (text.isNotEmpty()) << id << "\n" << output;
                double expected = d.field.get (preset.snapshot);
                if (id == "qual.oversampling")
                    expected = 3; // 8x, set before the program: a preset keeps the quality
                else if (id == "qual.phaseMode")
                    expected = d.defaultValue;
                else if (id == "out.bypass" || id == "out.deltaListen")
                    expected = 0;

                if (d.field.kind == tesk::state::SnapshotFieldKind::choice)
                    EXPECT_EQ (text, d.choices[(int) expected]) << preset.name << ": " << id;
                else if (d.field.kind == tesk::state::SnapshotFieldKind::toggle)
                    EXPECT_EQ (text, expected > 0.5 ? "On" : "Off") << preset.name << ": " << id;
                else
                {
                    // Half a step of the precision shown ("0.3", "140", "20000").
                    const int decimals = text.containsChar ('.') ? text.fromLastOccurrenceOf (".", false, false).length() : 0;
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
    ASSERT_TRUE (restored.createSymbolicLink (link, true));
    juce::MemoryBlock before;
    ASSERT_TRUE (restored.loadFileAsData (before));

    for (const auto& target : { restored, link })
    {
        run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--restore", restored.getFullPathName(), "--set",
                             "tone.tiltDb=2", "--save", target.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1) << target.getFileName() << "\n" << run.output;
        juce::MemoryBlock after;
        ASSERT_TRUE (restored.loadFileAsData (after));
        EXPECT_TRUE (after == before) << target.getFileName();
        EXPECT_TRUE (link.isSymbolicLink()) << "the link is left as it was";
    }
}

// The path every Linux DAW takes: the built bundle's editor in a real X window,
// its timers driven by the host's message loop while audio runs on another
// thread, and a real mouse click (through the X server) on a voice button.
// Through the LV2 too: JUCE's LV2 hosting embeds the plug-in's own X11 UI,
// which acts on the same processor that plays.
class HostWindowFormat : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostWindowFormat, EditorOpensInARealWindowAndTakesARealClick)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    const juce::String format (GetParam());
    const auto bundle = format == "lv2" ? tesk::test::lv2BundlePath : tesk::test::bundlePath;
    ASSERT_TRUE (juce::File (bundle).isDirectory()) << "run through ctest: needs --bundle= and --lv2-bundle=";

    // A home folder of its own, so the manual is written there and not into
    // the user's presets, and a browser that opens nothing.
    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const auto manual = home.getChildFile (".local/share/Ovik Audio/Zavod Eruzezadad/Oviks_Saturation_User_Guide.html");
    const auto run = runHostTool ({ "window", "--format", format, "--bundle", bundle, "--seconds", "2", "--click-voice", "3",
                                    "--open-preset-menu", "--toggle-help" },
                                  { "HOME=" + home.getFullPathName(), "BROWSER=true" });
    const bool manualWritten = manual.existsAsFile();
    home.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "editor"), "1060 x 640") << run.output;
    EXPECT_EQ (valueOf (run.output, "global.circuitVoice"), "Iron Xfmr") << "the click reached the plug-in:\n" << run.output;
    EXPECT_EQ (valueOf (run.output, "preset menu"), "shown, dismissed by Escape") << run.output;
    EXPECT_TRUE (valueOf (run.output, "help").startsWith ("opened and closed")) << run.output;
    EXPECT_TRUE (manualWritten) << "opening the help writes the manual beside the presets";
    EXPECT_EQ (valueOf (run.output, "defunct children after three help openings"), "0") << run.output;
    EXPECT_GT (valueOf (run.output, "audio blocks while open").getIntValue(), 200) << "audio kept running";
    EXPECT_EQ (valueOf (run.output, "closed"), "yes");
    EXPECT_FALSE (run.output.contains ("Leaked objects")) << run.output;

    // JUCE 7's VST3 wrapper on Linux runs the plug-in's message loop on a
    // thread of its own, so the latency report reaches the host's
    // restartComponent from there; JUCE's hosting asserts but copes. Any other
    // assertion (leak detector, timers, components) fails the test.
    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        if (! line.contains ("Assertion failure"))
            continue;
        EXPECT_TRUE (line.contains ("juce_VST3PluginFormat.cpp:3635")) << line;
    }
}

INSTANTIATE_TEST_SUITE_P (HostWindow, HostWindowFormat, ::testing::Values ("vst3", "lv2"),
                          [] (const auto& instance) { return std::string (instance.param); });

// The window at the user's zoom, chosen as a user chooses it: a right-click on
// the logo, then the menu. Clicks and drags land at the scaled places, the
// zoom is remembered, and a host's content scale multiplies it.
TEST (HostWindow, ZoomFromTheMenuScalesTheRealWindowAndAHostsScaleMultipliesIt)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const juce::StringArray environment { "HOME=" + home.getFullPathName() };

    auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "1", "--zoom", "150",
                              "--click-voice", "4", "--drag-sub-to", "50" }, environment);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "zoom menu"), "shown") << run.output;
    EXPECT_EQ (valueOf (run.output, "zoomed editor"), "1590 x 960") << run.output;
    EXPECT_EQ (valueOf (run.output, "global.circuitVoice"), "Germanium") << "the click at the scaled place:\n" << run.output;
    // The node follows the pointer to 50 Hz on the plot's logarithmic axis
    // (half a pixel there is 0.6 %).
    EXPECT_NEAR (valueOf (run.output, "sub anchor").getDoubleValue(), 50.0, 0.5) << run.output;

    // The next time, in a new instance, at 150 % from the start; a host's
    // content scale of 2 makes the 4K screen's 3180 x 1920.
    run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--host-scale", "2", "--shortcuts" },
                       environment);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "editor"), "1590 x 960") << run.output;
    EXPECT_EQ (valueOf (run.output, "scaled view"), "3180 x 1920") << run.output;
    // Buttons, a knob drag and a node drag at three times the layout, each undone and redone by its keys.
    for (const auto* action : { "PENTODE, UNDO, REDO", "a knob drag", "a node drag" })
        EXPECT_EQ (valueOf (run.output, juce::String ("shortcuts after ") + action), "undone and redone") << action << "\n" << run.output;

    // A host dragging its window: the view keeps the layout's aspect ratio.
    run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--host-resize", "2000x1400" }, environment);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto resized = juce::StringArray::fromTokens (valueOf (run.output, "resized view"), " x", "");
    ASSERT_GE (resized.size(), 2) << run.output;
    const double width = resized[0].getDoubleValue(), height = resized[resized.size() - 1].getDoubleValue();
    EXPECT_LE (width, 2000.0);
    EXPECT_LE (height, 1400.0);
    EXPECT_NEAR (width / height, 1060.0 / 640.0, 1060.0 / 640.0 / height) << "within a pixel of 1060:640";
    home.deleteRecursively();

    // A fresh user: a host's content scale of 2 alone gives 2120 x 1280.
    const auto fresh = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (fresh.createDirectory());
    run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--host-scale", "2" },
                       { "HOME=" + fresh.getFullPathName() });
    fresh.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "scaled view"), "2120 x 1280") << run.output;
}

// Ctrl+Z and Ctrl+Shift+Z typed through the X server reach the editor after
// a button that disabled itself (REDO), a knob drag and a node drag.
TEST (HostWindow, ShortcutsReachTheEditorAfterAnyControl)
{
    ASSERT_FALSE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()) << "run under xvfb-run";
    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--shortcuts" },
                                  { "HOME=" + home.getFullPathName() });
    home.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (const char* after : { "PENTODE, UNDO, REDO", "a knob drag", "a node drag" })
        EXPECT_EQ (valueOf (run.output, juce::String ("shortcuts after ") + after), "undone and redone") << run.output;
}

//==============================================================================
// The renderer as a mastering tool: formats, bit depths, loudness figures.

namespace
{
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension (".aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// A stereo test signal already on the grid of `bits`, so a lossless round trip is exact.
juce::AudioBuffer<float> quantisedProgramme (int bits, int length = 24000)
{
    juce::AudioBuffer<float> audio (2, length);
    const double scale = std::ldexp (1.0, bits - 1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, (float) (std::round ((0.45 * std::sin (0.013 * i * (ch + 1)) + 0.2 * std::sin (0.41 * i)) * scale) / scale));
    return audio;
}

juce::var renderJson (const juce::String& hostTool, juce::StringArray args, int& exitCode)
{
    args.insert (0, "render");
    args.addArray ({ "--json", "--bundle", tesk::test::bundlePath });
    juce::StringArray command { hostTool };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (300000);
    exitCode = (int) process.getExitCode();
    return juce::JSON::parse (output);
}
} // namespace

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

TEST_F (HostTool, LoudnessAndTruePeakFollowTheStandard)
{
    int exitCode = -1;
    constexpr double rate = 48000.0;

    // A 1 kHz sine at -23 dBFS in both channels reads -23.0 LUFS (EBU Tech 3341, test 1).
    juce::AudioBuffer<float> sine (2, (int) (20 * rate));
    const double amplitude = std::pow (10.0, -23.0 / 20.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (ch, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate)));
    const auto minus23 = folder.getChildFile ("minus23.wav");
    writeAudio (minus23, sine, rate, 32);
    auto summary = renderJson (tesk::test::hostToolPath, { minus23.getFullPathName(), "--set", "out.mixPct=0" }, exitCode);
    ASSERT_EQ (exitCode, 0);
    EXPECT_NEAR ((double) summary["inputLoudness"]["integratedLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double) summary["outputLoudness"]["integratedLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double) summary["inputLoudness"]["loudnessRangeLu"], 0.0, 0.1) << "a steady tone has no range";

    // A full-scale 997 Hz sine peaks at 0 dBTP; it is not a warning-free master.
    juce::AudioBuffer<float> full (2, (int) (5 * rate));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < full.getNumSamples(); ++i)
            full.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate));
    const auto fullScale = folder.getChildFile ("full.wav");
    writeAudio (fullScale, full, rate, 32);
    summary = renderJson (tesk::test::hostToolPath, { fullScale.getFullPathName(), "--set", "out.mixPct=0" }, exitCode);
    ASSERT_EQ (exitCode, 0);
    EXPECT_NEAR ((double) summary["inputLoudness"]["truePeakDbtp"], 0.0, 0.2);
    EXPECT_EQ (summary["warnings"].size(), 1) << juce::JSON::toString (summary);

    // fs/4 at 45 degrees: every sample sits at 0.707 of the wave's peak, which
    // falls between them; the true peak is 3 dB above the sample peak.
    juce::AudioBuffer<float> between (2, (int) (5 * rate));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < between.getNumSamples(); ++i)
            between.setSample (ch, i, (float) (0.5 * std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0)));
    const auto interSample = folder.getChildFile ("between.wav");
    writeAudio (interSample, between, rate, 32);
    summary = renderJson (tesk::test::hostToolPath, { interSample.getFullPathName(), "--set", "out.mixPct=0" }, exitCode);
    ASSERT_EQ (exitCode, 0);
    const double samplePeak = summary["inputLoudness"]["samplePeakDbfs"];
    const double truePeak = summary["inputLoudness"]["truePeakDbtp"];
    EXPECT_NEAR (samplePeak, 20.0 * std::log10 (0.5 * std::sqrt (0.5)), 0.01);
    EXPECT_GT (truePeak, samplePeak + 2.5);
    EXPECT_NEAR (truePeak, 20.0 * std::log10 (0.5), 0.3);
}

// The exit code comes from what failed, never from its wording: an option a
// command does not take is a usage error (2) that names the command, a value
// or file the tool cannot take is a refusal (1), even in a folder named
// "usage:". The snapshot tool reads --set as the renderer does.
TEST_F (HostTool, ExitCodesComeFromTheKindOfFailure)
{
    struct Case { juce::StringArray args; int exitCode; const char* says; };
    const auto tricky = folder.getChildFile ("usage:dir");
    ASSERT_TRUE (tricky.createDirectory());
    const Case cases[] {
        { { "presets", "--click-voice", "3" }, 2, "ovik_host presets does not take --click-voice" },
        { { "presets", "--tail", "5" }, 2, "ovik_host presets does not take --tail" },
        { { "info", "--jobs", "2" }, 2, "ovik_host info does not take --jobs" },
        { { "state", "--zoom", "150" }, 2, "ovik_host state does not take --zoom" },
        { { "window", "--json" }, 2, "ovik_host window does not take --json" },
        { { "render", "--restore", "x" }, 2, "ovik_host render does not take --restore" },
        { { "render", "--no-such-option" }, 2, "unknown option --no-such-option" },
        { { "frobnicate" }, 2, "unknown command 'frobnicate'" },
        { { "render", tricky.getChildFile ("missing.wav").getFullPathName() }, 1, "no input file" },
        { { "render", "--set", "global.driveDb=99" }, 1, "out of range" },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.addArray ({ "--bundle", tesk::test::bundlePath });
        const auto run = runHostTool (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.args.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
    }

    const auto snapshot = juce::File (tesk::test::hostToolPath).getParentDirectory().getParentDirectory().getParentDirectory().getChildFile ("ovik_snapshot");
    ASSERT_TRUE (snapshot.existsAsFile()) << snapshot.getFullPathName();
    for (const auto* setting : { "global.driveDb=99", "stereo.mode=banana", "global.nothing=1", "out.autoTrim=maybe" })
    {
        int exitCode = -1;
        const auto output = commandOutput ({ snapshot.getFullPathName(), "--set", setting, "-o", folder.getChildFile ("s.png").getFullPathName() },
                                           &exitCode, true);
        EXPECT_EQ (exitCode, 2) << setting << ": " << output;
        EXPECT_FALSE (folder.getChildFile ("s.png").exists()) << setting;
        const auto host = runHostTool ({ "render", "--bundle", tesk::test::bundlePath, "--set", setting, "-o", folder.getChildFile ("h.wav").getFullPathName() });
        EXPECT_EQ (host.exitCode, 1) << setting << ": " << host.output;
        EXPECT_EQ (output.fromFirstOccurrenceOf ("ovik_snapshot: ", false, false).trim(), host.output.fromFirstOccurrenceOf ("ovik_host: ", false, false).trim())
            << "one reading, one message";
    }
}

TEST_F (HostTool, RendererRefusesWhatItCannotDo)
{
    const auto good = folder.getChildFile ("good.wav");
    writeAudio (good, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto unknown = folder.getChildFile ("take.xyz");
    unknown.replaceWithText ("RIFF?");
    const auto brokenFlac = folder.getChildFile ("broken.flac");
    brokenFlac.replaceWithText ("fLaC but not really");
    const auto surround = folder.getChildFile ("surround.wav");
    juce::AudioBuffer<float> three (3, 4800);
    three.clear();
    writeAudio (surround, three, 48000.0, 24);

    struct Case { juce::StringArray args; const char* says; juce::File wouldBe; };
    const auto out = folder.getChildFile ("out.wav");
    const Case cases[] {
        { { folder.getChildFile ("missing.flac").getFullPathName(), "-o", out.getFullPathName() }, "no input file", out },
        { { unknown.getFullPathName(), "-o", out.getFullPathName() }, "unknown format", out },
        { { brokenFlac.getFullPathName(), "-o", out.getFullPathName() }, "not a readable FLAC", out },
        { { surround.getFullPathName(), "-o", out.getFullPathName() }, "has 3 channels", out },
        { { good.getFullPathName(), "-o", folder.getChildFile ("out.mp3").getFullPathName() }, "outputs are .wav, .aiff or .flac", folder.getChildFile ("out.mp3") },
        { { good.getFullPathName(), "-o", folder.getChildFile ("out.flac").getFullPathName(), "--bits", "32f" }, "FLAC holds 16 or 24-bit", folder.getChildFile ("out.flac") },
        { { good.getFullPathName(), "-o", folder.getChildFile ("out.aiff").getFullPathName(), "--bits", "32f" }, "AIFF holds 16 or 24-bit", folder.getChildFile ("out.aiff") },
        { { good.getFullPathName(), "-o", out.getFullPathName(), "--bits", "20" }, "--bits takes 16, 24 or 32f", out },
    };
    for (const auto& c : cases)
    {
        const auto run = render (c.args);
        EXPECT_NE (run.exitCode, 0) << c.says;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (c.wouldBe.exists()) << c.says;
    }
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 4) << "no partial or temporary file left";

    const auto help = runHostTool ({ "render", "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("--bits 16|24|32f")) << help.output;
    EXPECT_EQ (runHostTool ({ "-h" }).exitCode, 0);
}

TEST_F (HostTool, TailLetsTheEffectRingOut)
{
    const auto in = folder.getChildFile ("short.wav");
    writeAudio (in, quantisedProgramme (24, 48000), 48000.0, 24);
    const auto out = folder.getChildFile ("long.wav");
    const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--tail", "1.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (readAudio (out).getNumSamples(), 48000 + 72000);
}

TEST_F (HostTool, BatchRendersEveryGoodFileAndReportsTheBadOne)
{
    const auto inputs = folder.getChildFile ("album");
    ASSERT_TRUE (inputs.createDirectory());
    writeAudio (inputs.getChildFile ("1 intro.wav"), quantisedProgramme (24, 48000), 48000.0, 24);
    inputs.getChildFile ("2 broken.flac").replaceWithText ("not audio at all");
    writeAudio (inputs.getChildFile ("3 outro.aiff"), quantisedProgramme (16, 44100), 44100.0, 16);

    const auto runWithJobs = [&] (const juce::String& jobs, const juce::File& out)
    {
        return render ({ inputs.getFullPathName(), "-o", out.getFullPathName(), "--bits", "24", "--jobs", jobs,
                         "--set", "global.driveDb=9" });
    };
    const auto one = folder.getChildFile ("one"), two = folder.getChildFile ("two");
    const auto run = runWithJobs ("1", one);
    EXPECT_NE (run.exitCode, 0) << "one file failed";
    EXPECT_TRUE (run.output.contains ("2 broken.flac: FAILED")) << run.output;
    EXPECT_TRUE (run.output.contains ("total: 3 files, 1 failed")) << run.output;
    EXPECT_TRUE (one.getChildFile ("1 intro_saturated.wav").existsAsFile());
    EXPECT_TRUE (one.getChildFile ("3 outro_saturated.aiff").existsAsFile());
    EXPECT_EQ (one.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing for the broken file, no temporary files";
    EXPECT_EQ (readAudio (one.getChildFile ("3 outro_saturated.aiff")).getNumSamples(), 44100);

    // Two instances side by side give the same files, byte for byte.
    EXPECT_NE (runWithJobs ("2", two).exitCode, 0);
    for (const auto* name : { "1 intro_saturated.wav", "3 outro_saturated.aiff" })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (one.getChildFile (name).loadFileAsData (a));
        ASSERT_TRUE (two.getChildFile (name).loadFileAsData (b));
        EXPECT_TRUE (a == b) << name;
    }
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

//==============================================================================
// The renderer never loses a file: what it may not write over, what a failure
// leaves behind (nothing), what an interrupted write leaves behind (nothing).

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Every file in `folder`, hidden ones (a temporary) included.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST_F (HostTool, RendererNeverWritesOverAnInput)
{
    const auto in = folder.getChildFile ("take.wav");
    writeAudio (in, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto original = bytesOf (in);

    // The same file by other paths: a symlinked folder, a symlink, a hard link.
    const auto linkedFolder = folder.getChildFile ("linked");
    ASSERT_TRUE (folder.createSymbolicLink (linkedFolder, true));
    const auto symlink = folder.getChildFile ("alias.wav");
    ASSERT_TRUE (in.createSymbolicLink (symlink, true));
    const auto hardLink = folder.getChildFile ("hard.wav");
    ASSERT_EQ (::link (in.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    for (const auto& output : { linkedFolder.getChildFile ("take.wav"), symlink, hardLink })
    {
        const auto run = render ({ in.getFullPathName(), "-o", output.getFullPathName() });
        EXPECT_NE (run.exitCode, 0) << output.getFullPathName();
        EXPECT_TRUE (run.output.contains ("would overwrite the input")) << run.output;
        EXPECT_TRUE (bytesOf (in) == original) << output.getFullPathName();
    }
    EXPECT_TRUE (symlink.isSymbolicLink());

    // A batch whose output would be one of its inputs renders nothing.
    const auto second = folder.getChildFile ("take_saturated.wav");
    writeAudio (second, quantisedProgramme (16, 4800), 48000.0, 16);
    const auto secondBytes = bytesOf (second);
    const auto run = render ({ in.getFullPathName(), second.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("would overwrite the input")) << run.output;
    EXPECT_TRUE (bytesOf (second) == secondBytes);
    EXPECT_FALSE (folder.getChildFile ("take_saturated_saturated.wav").exists());
}

TEST_F (HostTool, BatchWhoseOutputsCollideRendersNothing)
{
    const auto album = folder.getChildFile ("album");
    ASSERT_TRUE (album.createDirectory());
    writeAudio (album.getChildFile ("x.wav"), quantisedProgramme (24, 4800), 48000.0, 24);
    album.getChildFile ("x.mp3").replaceWithText ("both become x_saturated.wav");
    const auto out = folder.getChildFile ("out");
    const auto run = render ({ album.getFullPathName(), "-o", out.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
    EXPECT_TRUE (run.output.contains ("x.wav") && run.output.contains ("x.mp3") && run.output.contains ("would both write"))
        << run.output;
    EXPECT_FALSE (out.exists()) << "a refused batch makes no folder";
}

TEST_F (HostTool, FailedFileLeavesEarlierOutputsAlone)
{
    const auto album = folder.getChildFile ("album");
    ASSERT_TRUE (album.createDirectory());
    const auto a = album.getChildFile ("a.wav"), b = album.getChildFile ("b.wav");
    writeAudio (a, quantisedProgramme (24, 4800), 48000.0, 24);
    writeAudio (b, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto masters = folder.getChildFile ("masters");
    ASSERT_EQ (render ({ album.getFullPathName(), "-o", masters.getFullPathName() }).exitCode, 0);
    const auto earlier = bytesOf (masters.getChildFile ("a_saturated.wav"));
    ASSERT_GT (earlier.getSize(), 1000u);

    // a.wav is damaged now: the batch reports it and leaves its old master as it was.
    a.replaceWithText ("RIFF no longer audio");
    const auto run = render ({ album.getFullPathName(), "-o", masters.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("a.wav: FAILED")) << run.output;
    EXPECT_TRUE (bytesOf (masters.getChildFile ("a_saturated.wav")) == earlier);
    EXPECT_EQ (namesIn (masters), juce::StringArray ({ "a_saturated.wav", "b_saturated.wav" }));
}

TEST_F (HostTool, FailedWriteLeavesNoFileAndSaysSo)
{
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, quantisedProgramme (24, 48000), 48000.0, 24);
    const auto out = folder.getChildFile ("out.wav");
    out.replaceWithText ("an older file the user keeps");

    // A file-size limit of 64 KB (the system's ENOSPC and EFBIG take the same
    // path): the 16-bit output needs 192 KB.
    juce::StringArray command { "/bin/sh", "-c", "ulimit -f 128 && exec \"$0\" \"$@\"", tesk::test::hostToolPath, "render",
                                in.getFullPathName(), "-o", out.getFullPathName(), "--bits", "16", "--bundle",
                                tesk::test::bundlePath };
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (120000));
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_EQ (juce::StringArray::fromLines (output.trim()).size(), 1) << output;
    EXPECT_TRUE (output.contains ("File too large") && output.contains ("nothing was written")) << output;
    EXPECT_EQ (out.loadFileAsString(), "an older file the user keeps");
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "in.wav", "out.wav" }));

    // A missing output folder is refused before anything renders.
    const auto nowhere = render ({ in.getFullPathName(), "-o", folder.getChildFile ("gone/out.wav").getFullPathName() });
    EXPECT_NE (nowhere.exitCode, 0);
    EXPECT_TRUE (nowhere.output.contains ("does not exist")) << nowhere.output;
}

TEST_F (HostTool, InterruptedWriteLeavesNoTemporary)
{
    // Two minutes of 16-bit dithered stereo take long enough to write that
    // the temporary is seen and the renderer is stopped halfway through.
    const auto in = folder.getChildFile ("long.wav");
    juce::AudioBuffer<float> programme (2, 120 * 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < programme.getNumSamples(); ++i)
            programme.setSample (ch, i, (float) (0.3 * std::sin (0.01 * i + ch)));
    writeAudio (in, programme, 48000.0, 24);
    const auto out = folder.getChildFile ("out.wav");

    for (const int signal : { SIGINT, SIGTERM })
    {
        const juce::StringArray args { tesk::test::hostToolPath, "render", in.getFullPathName(), "-o", out.getFullPathName(),
                                       "--bits", "16", "--set", "qual.oversampling=Off", "--bundle", tesk::test::bundlePath };
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));
        argv.push_back (nullptr);
        pid_t child = 0;
        ASSERT_EQ (::posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);

        bool seen = false;
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        while (! seen && ::waitpid (child, nullptr, WNOHANG) == 0 && juce::Time::getMillisecondCounter() < until)
        {
            for (const auto& name : namesIn (folder))
                seen = seen || name.startsWith (".out.wav.ovik-partial-");
            if (! seen)
                juce::Thread::sleep (1);
        }
        ASSERT_TRUE (seen) << "the temporary was never seen";
        ::kill (child, signal);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "ended by the signal, not by finishing";
        EXPECT_EQ (namesIn (folder), juce::StringArray ({ "long.wav" })) << "signal " << signal;
    }
}

TEST_F (HostTool, BatchJsonIsOneObjectWithEveryFile)
{
    const auto album = folder.getChildFile ("album");
    ASSERT_TRUE (album.createDirectory());
    writeAudio (album.getChildFile ("a.wav"), quantisedProgramme (24, 48000), 48000.0, 24);
    album.getChildFile ("b.flac").replaceWithText ("not audio");
    writeAudio (album.getChildFile ("c.aiff"), quantisedProgramme (16, 44100), 44100.0, 16);

    int exitCode = -1;
    const auto json = renderJson (tesk::test::hostToolPath, { album.getFullPathName(), "-o", folder.getChildFile ("out").getFullPathName(),
                                                              "--jobs", "2" },
                                  exitCode);
    EXPECT_EQ (exitCode, 1) << "one file failed";
    const auto* files = json["files"].getArray();
    ASSERT_NE (files, nullptr) << juce::JSON::toString (json);
    ASSERT_EQ (files->size(), 3) << juce::JSON::toString (json);
    const juce::String expectedStatus[] { "ok", "failed", "ok" };
    for (int i = 0; i < 3; ++i)
    {
        const auto& f = (*files)[i];
        EXPECT_EQ (f["status"].toString(), expectedStatus[i]) << juce::JSON::toString (f);
        EXPECT_EQ (f["error"].isVoid(), i != 1) << juce::JSON::toString (f);
        if (i != 1)
        {
            EXPECT_TRUE (juce::File (f["output"].toString()).existsAsFile());
            EXPECT_LT ((double) f["outputLoudness"]["integratedLufs"], 0.0);
        }
    }
    EXPECT_NEAR ((double) (*files)[0]["seconds"], 1.0, 1e-9);
    // AIFF holds no float: without --bits it is written at 24 bits.
    std::unique_ptr<juce::AudioFormatReader> aiff (juce::AiffAudioFormat().createReaderFor (
        juce::File ((*files)[2]["output"].toString()).createInputStream().release(), true));
    ASSERT_NE (aiff, nullptr);
    EXPECT_EQ (aiff->bitsPerSample, 24u);
    EXPECT_EQ ((int) json["total"]["files"], 3);
    EXPECT_EQ ((int) json["total"]["failed"], 1);
    EXPECT_EQ ((int) json["total"]["jobs"], 2);
    // Each file says how it was written, as a single render does.
    EXPECT_EQ ((*files)[0]["bits"].toString(), "32f");
    EXPECT_EQ ((*files)[2]["bits"].toString(), "24");
    EXPECT_TRUE ((bool) (*files)[2]["dither"]);
    EXPECT_GT ((int) (*files)[0]["latencySamples"], 0) << "the default 4x has latency";
    EXPECT_NE ((*files)[0]["warnings"].getArray(), nullptr) << juce::JSON::toString ((*files)[0]);
    EXPECT_TRUE (json["preset"].isVoid() || json["preset"].toString().isEmpty()) << juce::JSON::toString (json);
}

// An integer file cannot hold more than full scale: what the summary reports
// for a clipped 16-bit output is the file's own peak, not the signal's before
// the clip (+0.16 dBTP was reported for a file that measured +0.03).
TEST_F (HostTool, AClippedIntegerOutputReportsThePeaksItHolds)
{
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, quantisedProgramme (24, 48000), 48000.0, 24);
    int exitCode = -1;
    const auto json = renderJson (tesk::test::hostToolPath, { in.getFullPathName(), "-o", folder.getChildFile ("hot.wav").getFullPathName(),
                                                              "--bits", "16", "--set", "out.safetyClipOn=off", "--set", "out.outputGainDb=12" },
                                  exitCode);
    ASSERT_EQ (exitCode, 0) << juce::JSON::toString (json);
    ASSERT_GT ((int) json["clippedSamples"], 100) << juce::JSON::toString (json);
    // The largest 16-bit sample is 32767 / 32768 of full scale: -0.0003 dBFS.
    EXPECT_LE ((double) json["outputLoudness"]["samplePeakDbfs"], 0.0) << juce::JSON::toString (json);
    const auto file = readAudio (folder.getChildFile ("hot.wav"));
    EXPECT_NEAR ((double) json["outputLoudness"]["samplePeakDbfs"], 20.0 * std::log10 ((double) file.getMagnitude (0, file.getNumSamples())), 0.01);
}

// What a render leaves for the user to find: the settings it used in its
// summary and JSON, an answer in JSON even when it fails, an unfinished
// temporary of a killed run removed and named, a read-only output kept, and
// names as long as the file system allows.
TEST_F (HostTool, RenderSaysWhatItUsedAndCleansUpAfterAKilledRun)
{
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto out = folder.getChildFile ("out.wav");

    int exitCode = -1;
    auto json = renderJson (tesk::test::hostToolPath, { in.getFullPathName(), "-o", out.getFullPathName(), "--preset", "Tape Crunch",
                                                        "--set", "global.driveDb=9" }, exitCode);
    ASSERT_EQ (exitCode, 0) << juce::JSON::toString (json);
    EXPECT_EQ (json["status"].toString(), "ok");
    EXPECT_EQ (json["preset"].toString(), "Tape Crunch");
    ASSERT_NE (json["set"].getArray(), nullptr);
    EXPECT_EQ (json["set"][0].toString(), "global.driveDb=9");
    auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--preset", "Tape Crunch", "--set", "global.driveDb=9" });
    EXPECT_TRUE (run.output.contains ("settings: preset Tape Crunch, --set global.driveDb=9")) << run.output;

    json = renderJson (tesk::test::hostToolPath, { folder.getChildFile ("missing.wav").getFullPathName(), "-o", out.getFullPathName() }, exitCode);
    EXPECT_EQ (exitCode, 1);
    EXPECT_EQ (json["status"].toString(), "failed") << juce::JSON::toString (json);
    EXPECT_TRUE (json["error"].toString().contains ("missing.wav")) << juce::JSON::toString (json);

    // A temporary of a run that was killed (its process is gone) is removed
    // and named; one of a run still going, or another file's, is left alone.
    const auto deadPid = [] { pid_t p = ::fork(); if (p == 0) ::_exit (0); ::waitpid (p, nullptr, 0); return (int) p; }();
    const auto stale = folder.getChildFile (".out.wav.ovik-partial-" + juce::String (deadPid) + "-0");
    const auto running = folder.getChildFile (".out.wav.ovik-partial-" + juce::String ((int) ::getpid()) + "-0");
    const auto other = folder.getChildFile (".other.wav.ovik-partial-" + juce::String (deadPid) + "-0");
    for (const auto& f : { stale, running, other })
        ASSERT_TRUE (f.replaceWithText ("half a file"));
    run = render ({ in.getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (running.exists()) << "its run is still going";
    EXPECT_TRUE (other.exists()) << "another output's";
    EXPECT_TRUE (run.output.contains ("warning: removed " + stale.getFileName())) << run.output;

    // A read-only output stays unless --force; replaced, it keeps its mode.
    ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), 0444), 0);
    const auto before = out.loadFileAsString();
    run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "global.driveDb=20" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("is read-only; --force replaces it")) << run.output;
    EXPECT_EQ (out.loadFileAsString(), before);
    run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "global.driveDb=20", "--force" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    struct stat info {};
    ASSERT_EQ (::stat (out.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0444u);

    // Output names up to the file system's 255 bytes (the temporary's name is longer).
    for (const int bytes : { 230, 255 })
    {
        const auto longName = folder.getChildFile (juce::String::repeatedString ("a", bytes - 4) + ".wav");
        run = render ({ in.getFullPathName(), "-o", longName.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << bytes << ": " << run.output;
        EXPECT_TRUE (longName.existsAsFile()) << bytes;
    }
}

TEST_F (HostTool, NumbersAndSmallFilesAreReadStrictly)
{
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto out = folder.getChildFile ("out.wav");
    for (const auto* text : { "e", "-", ".", "+-3", "--5", "1-2", "6.0.0", "inf", "nan", "0x10" })
    {
        const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", juce::String ("global.driveDb=") + text });
        EXPECT_NE (run.exitCode, 0) << text;
        EXPECT_TRUE (run.output.contains ("needs a number")) << text << ": " << run.output;
    }
    for (const auto* args : { "--tail|1.5.0", "--rate|48k" })
    {
        const auto option = juce::StringArray::fromTokens (args, "|", "");
        EXPECT_NE (render ({ "-o", out.getFullPathName(), option[0], option[1] }).exitCode, 0) << args;
    }
    EXPECT_FALSE (out.exists());
    for (const auto* number : { "-3", "6.5", ".5", "1e1", "+2" })
        EXPECT_EQ (render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", juce::String ("global.driveDb=") + number })
                       .exitCode,
                   number[0] == '-' ? 1 : 0)
            << number; // Drive runs from 0 dB: -3 is a number out of range

    // A session file larger than a session block may be is refused unread.
    const auto huge = folder.getChildFile ("huge.state");
    huge.replaceWithText (juce::String::repeatedString ("x", tesk::state::StateCodec::maxSessionBytes + 1));
    const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--state", huge.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("is larger than a session state can be")) << run.output;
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

namespace
{
// A WAV file byte by byte, so the test can write what no encoder would.
struct WavBytes
{
    int tag = 1, channels = 2, rate = 48000, bits = 16, blockAlign = -1; // -1: the right one
    std::uint32_t declaredData = 0;  // what the data chunk's size says
    int presentData = 0;             // bytes of samples actually in the file
    std::uint32_t junkBefore = 0;    // a chunk of this declared size before the data (none if 0)

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream out;
        const auto u32 = [&] (std::uint32_t v) { out.writeInt ((int) v); };
        const auto u16 = [&] (int v) { out.writeShort ((short) v); };
        // The RIFF size of the whole file the header describes (a cut file keeps it).
        out.write ("RIFF", 4);
        u32 (4 + 24 + (junkBefore > 0 ? 8 + 64 : 0) + 8 + declaredData);
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        u32 (16);
        u16 (tag);
        u16 (channels);
        u32 ((std::uint32_t) rate);
        u32 ((std::uint32_t) (rate * channels * bits / 8));
        u16 (blockAlign >= 0 ? blockAlign : channels * bits / 8);
        u16 (bits);
        if (junkBefore > 0)
        {
            out.write ("junk", 4);
            u32 (junkBefore);
            out.writeRepeatedByte (0, 64);
        }
        out.write ("data", 4);
        u32 (declaredData);
        for (int i = 0; i < presentData; ++i)
            out.writeByte ((char) (i * 37));
        return out.getMemoryBlock();
    }
};
} // namespace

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

namespace
{
// An independent loudness range for a stereo 48 kHz programme, from BS.1770's
// published K-weighting coefficients at 48 kHz and EBU Tech 3342's rules: 3 s
// windows moved by 100 ms, gated at -70 LUFS and 20 LU below their mean
// energy, the 95th less the 10th percentile.
double techLoudnessRange (const juce::AudioBuffer<float>& audio)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double operator() (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    std::vector<double> blocks; // mean square of each 100 ms, both channels summed
    std::vector<double> squares (4800, 0.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highpass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        for (int start = 0, b = 0; start + 4800 <= audio.getNumSamples(); start += 4800, ++b)
        {
            double sum = 0.0;
            for (int i = start; i < start + 4800; ++i)
            {
                const double y = highpass (shelf (audio.getSample (ch, i)));
                sum += y * y;
            }
            if ((size_t) b >= blocks.size())
                blocks.push_back (0.0);
            blocks[(size_t) b] += sum / 4800.0;
        }
    }
    std::vector<double> shortTerm;
    for (size_t end = 30; end <= blocks.size(); ++end)
        shortTerm.push_back (std::accumulate (blocks.begin() + (std::ptrdiff_t) (end - 30), blocks.begin() + (std::ptrdiff_t) end, 0.0) / 30.0);
    const auto lufs = [] (double e) { return -0.691 + 10.0 * std::log10 (e); };
    std::vector<double> above;
    for (const double e : shortTerm)
        if (lufs (e) > -70.0)
            above.push_back (e);
    const double gate = lufs (std::accumulate (above.begin(), above.end(), 0.0) / (double) above.size()) - 20.0;
    std::vector<double> kept;
    for (const double e : above)
        if (lufs (e) > gate)
            kept.push_back (lufs (e));
    std::sort (kept.begin(), kept.end());
    return kept[(size_t) std::lround ((double) (kept.size() - 1) * 0.95)] - kept[(size_t) std::lround ((double) (kept.size() - 1) * 0.10)];
}

// 1 kHz on both channels, 20 s at each level in dBFS.
juce::AudioBuffer<float> sineSteps (std::initializer_list<double> levels)
{
    juce::AudioBuffer<float> audio (2, (int) levels.size() * 20 * 48000);
    int i = 0;
    for (const double db : levels)
        for (int k = 0; k < 20 * 48000; ++k, ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, (float) (std::pow (10.0, db / 20.0) * std::sin (2.0 * M_PI * 1000.0 * i / 48000.0)));
    return audio;
}
} // namespace

TEST_F (HostTool, LoudnessRangeFollowsTech3342)
{
    const auto rangeOf = [&] (const juce::AudioBuffer<float>& audio)
    {
        const auto in = folder.getChildFile ("programme.wav");
        writeAudio (in, audio, 48000.0, 32);
        int exitCode = -1;
        const auto json = renderJson (tesk::test::hostToolPath, { in.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName(),
                                                                  "--set", "qual.oversampling=Off" },
                                      exitCode);
        EXPECT_EQ (exitCode, 0);
        return (double) json["inputLoudness"]["loudnessRangeLu"];
    };

    // Tech 3342's signals defined by their levels and durations, and their ranges.
    struct Case { std::initializer_list<double> levels; double lu; };
    for (const auto& c : { Case { { -20, -30 }, 10.0 }, Case { { -20, -15 }, 5.0 }, Case { { -40, -20 }, 20.0 },
                           Case { { -50, -35, -20, -35, -50 }, 15.0 } })
        EXPECT_NEAR (rangeOf (sineSteps (c.levels)), c.lu, 0.05) << c.lu;

    // A programme whose level jumps every 0.7 s (a hop of a whole second
    // misses most of its loud windows) against the independent computation.
    juce::AudioBuffer<float> programme (2, 60 * 48000);
    juce::Random random (3342);
    for (int i = 0; i < programme.getNumSamples(); ++i)
    {
        const double db = -32.0 + 18.0 * std::abs (std::sin (0.37 * (i / 33600)) * std::sin (1.3 * (i / 33600)));
        for (int ch = 0; ch < 2; ++ch)
            programme.setSample (ch, i, (float) (std::pow (10.0, db / 20.0) * (random.nextFloat() * 2.0f - 1.0f)));
    }
    const double reference = techLoudnessRange (programme);
    EXPECT_GT (reference, 5.0);
    EXPECT_NEAR (rangeOf (programme), reference, 0.05);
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
            ASSERT_TRUE (mp3.copyFileTo (folder.getChildFile ("headered.mp3")));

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

//==============================================================================
// The LV2 bundle as a third-party host sees it (Debian's lilv tools).

namespace
{
juce::String runLilv (const juce::StringArray& args)
{
    juce::StringArray command { "/usr/bin/env", "LV2_PATH=" + juce::File (tesk::test::lv2BundlePath).getParentDirectory().getFullPathName() };
    command.addArray (args);
    return commandOutput (command, nullptr, true);
}
} // namespace

TEST (Lv2Bundle, HostsFindItByItsUriWithPortsLatencyUiAndPresets)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    ASSERT_TRUE (juce::File ("/usr/bin/lv2info").existsAsFile()) << "the setup script installs lilv-utils";
    constexpr auto uri = "https://harvenlo.github.io/lv2/oviks-saturation";

    // The absolute URI a session stores, not a path that moves with the install folder.
    EXPECT_EQ (runLilv ({ "lv2ls" }).trim(), uri);

    const auto info = runLilv ({ "lv2info", uri });
    EXPECT_TRUE (info.contains ("Name:              Ovik's Saturation")) << info;
    EXPECT_TRUE (info.contains ("Author:            Harvenlo")) << info;
    EXPECT_TRUE (info.contains ("Has latency:       yes")) << info;
    EXPECT_TRUE (info.contains ("ui#X11UI")) << info;
    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "latency" })
        EXPECT_TRUE (info.contains (juce::String ("Symbol:      ") + symbol)) << symbol;
    for (const auto& preset : tesk::state::FactoryPresets::all())
        EXPECT_TRUE (info.contains (juce::String ("         ") + preset.name)) << preset.name;

    // A host's generic controls offer each choice at its scale point: the
    // value must be the choice's number in the parameter's 0..N-1 range.
    const auto ttl = juce::File (tesk::test::lv2BundlePath).getChildFile ("dsp.ttl").loadFileAsString();
    const auto valueOfPoint = [&] (const char* parameter, const char* label)
    {
        const auto block = ttl.fromFirstOccurrenceOf (juce::String ("plug:") + parameter + "\n", false, false).upToFirstOccurrenceOf (" .\n", false, false);
        return block.fromFirstOccurrenceOf (juce::String ("rdfs:label \"") + label + "\"", false, false)
            .fromFirstOccurrenceOf ("rdf:value ", false, false).upToFirstOccurrenceOf (" ", false, false);
    };
    EXPECT_EQ (valueOfPoint ("qual_oversampling", "16x"), "4");
    EXPECT_EQ (valueOfPoint ("qual_oversampling", "2x"), "1");
    EXPECT_EQ (valueOfPoint ("global_circuitVoice", "Pentode"), "1");
    EXPECT_EQ (valueOfPoint ("stereo_mode", "M/S Split"), "3");
    EXPECT_EQ (valueOfPoint ("out_bypass", "On"), "1");
}

// The fix for the wrapper's Turtle: normalised scale points of a choice put in
// its units, anything already in units (a wrapper without the fault) untouched.
TEST (Lv2ScalePoints, NormalisedPointsGoToTheRangeAndUnitsStay)
{
    const std::string normalised = "plug:mode\n\ta lv2:Parameter ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 4\t ;\n"
                                   "\tlv2:scalePoint [\n\t\trdfs:label \"Off\" ;\n\t\trdf:value 0 ;\n\t], [\n"
                                   "\t\trdfs:label \"2x\" ;\n\t\trdf:value 0.25 ;\n\t], [\n\t\trdfs:label \"16x\" ;\n\t\trdf:value 1 ;\n\t] .\n\n";
    std::string expected = normalised;
    expected.replace (expected.find ("0.25"), 4, "1");
    expected.replace (expected.rfind ("rdf:value 1"), 11, "rdf:value 4");
    EXPECT_EQ (tesk::tools::scalePointsInParameterUnits (normalised), expected);
    EXPECT_EQ (tesk::tools::scalePointsInParameterUnits (expected), expected) << "already in units";

    const std::string toggle = "plug:on\n\tlv2:minimum 0 ;\n\tlv2:maximum 1 ;\n\tlv2:scalePoint [ rdf:value 1 ; ] .\n";
    EXPECT_EQ (tesk::tools::scalePointsInParameterUnits (toggle), toggle);
}

namespace
{
// A child process with `JACK_DEFAULT_SERVER` set to `server`; its standard
// input is a pipe this side holds open (console jalv quits at its end).
struct Child
{
    pid_t pid = -1;
    int input = -1;

    // `environment` ("NAME=value") is added to the child's; its output goes to `log`.
    Child (const juce::StringArray& args, const juce::String& server, const juce::StringArray& environment = {},
           const juce::String& log = "/dev/null")
    {
        juce::StringArray command { "/usr/bin/env", "JACK_DEFAULT_SERVER=" + server,
                                    "LV2_PATH=" + juce::File (tesk::test::lv2BundlePath).getParentDirectory().getFullPathName() };
        command.addArray (environment);
        command.addArray (args);
        std::vector<char*> argv;
        for (const auto& a : command)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));
        argv.push_back (nullptr);
        int pipeEnds[2];
        if (::pipe (pipeEnds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[0], 0);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);
        posix_spawn_file_actions_addopen (&actions, 1, log.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, log.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (pipeEnds[0]);
        input = pipeEnds[1];
    }

    ~Child() { stop(); }

    // Its exit status once it ends by itself within `seconds`, or -1.
    int waitForExit (double seconds)
    {
        for (int waited = 0; pid > 0 && waited < (int) (seconds * 20.0); ++waited)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                ::close (input);
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            juce::Thread::sleep (50);
        }
        return -1;
    }

    // Stopped and waited for; whether it was still running until then.
    bool stop()
    {
        if (pid <= 0)
            return false;
        const bool running = ::waitpid (pid, nullptr, WNOHANG) == 0;
        if (running)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
        ::close (input);
        pid = -1;
        return running;
    }
};

juce::String jackOutput (const juce::StringArray& args, const juce::String& server, int& exitCode)
{
    juce::StringArray command { "/usr/bin/env", "JACK_DEFAULT_SERVER=" + server };
    command.addArray (args);
    return commandOutput (command, &exitCode);
}

// A JACK server on the dummy backend: no sound hardware, no real-time rights.
juce::StringArray dummyJackServer()
{
    return { "/usr/bin/jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512" };
}

// Whether the server started as `jackd` answers within 20 s.
bool serverAnswers (const Child& jackd, const juce::String& server)
{
    int exitCode = -1;
    if (jackd.pid > 0)
        jackOutput ({ "/usr/bin/jack_wait", "-w", "-t", "20" }, server, exitCode);
    return exitCode == 0;
}

// The ports the server lists once `port` is among them (or after 20 s).
juce::String portsOnceListed (const juce::String& server, const juce::String& port)
{
    juce::String ports;
    int exitCode = -1;
    for (int attempt = 0; attempt < 200 && ! ports.contains (port); ++attempt)
    {
        juce::Thread::sleep (100);
        ports = jackOutput ({ "/usr/bin/jack_lsp" }, server, exitCode);
    }
    return ports;
}
} // namespace

TEST (Lv2Bundle, JalvRunsItInAJackServer)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    for (const auto* tool : { "/usr/bin/jackd", "/usr/bin/jalv", "/usr/bin/jack_lsp", "/usr/bin/jack_wait" })
        ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << ": the setup script installs jackd2 and jalv";

    // A JACK server of this test's own, on the dummy backend (no sound hardware).
    const auto server = "ovik_test_" + juce::String ((int) ::getpid());
    Child jackd (dummyJackServer(), server);
    ASSERT_TRUE (serverAnswers (jackd, server)) << "the dummy JACK server did not start";

    Child jalv ({ "/usr/bin/jalv", "https://harvenlo.github.io/lv2/oviks-saturation" }, server);
    ASSERT_GT (jalv.pid, 0);
    const auto ports = portsOnceListed (server, "Ovik's Saturation:audio_out_2");
    for (const auto* port : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (ports.contains (juce::String ("Ovik's Saturation:") + port)) << ports;

    EXPECT_TRUE (jalv.stop()) << "jalv ended on its own";
    EXPECT_TRUE (jackd.stop()) << "the server ended on its own";
}

//==============================================================================
// The LV2 through JUCE's LV2 hosting: the same plug-in as the VST3, setting
// for setting, sample for sample.

namespace
{
ToolRun runAs (const juce::String& format, juce::StringArray args)
{
    args.addArray ({ "--format", format, "--bundle", format == "lv2" ? tesk::test::lv2BundlePath : tesk::test::bundlePath });
    return runHostTool (args);
}

juce::StringArray parameterLines (const juce::String& output)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("parameter: "))
            lines.add (line);
    return lines;
}

class Lv2Hosting : public HostTool
{
protected:
    void SetUp() override
    {
        HostTool::SetUp();
        if (! IsSkipped())
        {
            ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
        }
    }
};
} // namespace

TEST_F (Lv2Hosting, RendersTheDemoBitForBitLikeTheVst3)
{
    const std::vector<juce::StringArray> settings {
        {},
        { "--preset", "Tape Crunch" },
        { "--set", "qual.oversampling=16x", "--set", "mband.enabled=on", "--set", "stereo.mode=M/S Split" },
    };
    for (const auto& setting : settings)
    {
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
        EXPECT_GT (files["vst3"].getSize(), (size_t) (6 * 48000 * 2 * 4)) << "six seconds of stereo float";
        EXPECT_TRUE (files["vst3"] == files["lv2"]) << setting.joinIntoString (" ");
    }
}

TEST_F (Lv2Hosting, ReportsTheVst3sLatencyAtEveryQuality)
{
    juce::AudioBuffer<float> tone (2, 4800);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, (float) (0.3 * std::sin (0.05 * i))), tone.setSample (1, i, (float) (0.3 * std::sin (0.07 * i)));
    const auto in = folder.getChildFile ("tone.wav");
    writeWav (in, tone, 48000.0);

    juce::StringArray seen;
    for (const auto* oversampling : { "Off", "2x", "4x", "8x", "16x" })
        for (const auto* phase : { "Minimum Phase", "Linear Phase" })
        {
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
    EXPECT_GE (seen.size(), 6) << "the qualities differ in latency: " << seen.joinIntoString (" | ");
}

TEST_F (Lv2Hosting, StateTravelsBetweenLv2AndVst3)
{
    const auto first = folder.getChildFile ("lv2.state"), second = folder.getChildFile ("vst3.state");
    auto run = runAs ("lv2", { "state", "--set", "qual.oversampling=16x", "--set", "tone.tiltDb=-3.5", "--set", "global.circuitVoice=Germanium",
                               "--set", "out.mixPct=61", "--set", "out.bypass=on", "--save", first.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto asSet = parameterLines (run.output);
    ASSERT_EQ (asSet.size(), 34) << run.output;
    for (const auto* line : { "qual.oversampling = 16x", "tone.tiltDb = -3.5", "global.circuitVoice = Germanium", "out.mixPct = 61.0", "out.bypass = On" })
        EXPECT_TRUE (asSet.contains (juce::String ("parameter: ") + line)) << line << "\n" << run.output;

    // LV2 to VST3 and back, and LV2 to LV2: the same 34 values every time.
    run = runAs ("vst3", { "state", "--restore", first.getFullPathName(), "--save", second.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (parameterLines (run.output), asSet) << run.output;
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
    EXPECT_EQ (juce::StringArray::fromLines (lv2.output.trim()).size(), 48);
    EXPECT_EQ (lv2.output, vst3.output);

    // Program 41 is Tape Crunch: 22 dB into Oxide Tape.
    const auto run = runAs ("lv2", { "state", "--program-first", "41" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("program: 41. Tape Crunch")) << run.output;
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

    const auto run = runAs ("lv2", { "render", in.getFullPathName(), "-o", out.getFullPathName(), "--set", "out.bypass=on",
                                     "--set", "global.driveDb=24" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto result = readWav (out);
    ASSERT_EQ (result.getNumSamples(), tone.getNumSamples());
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (result.getSample (ch, i) - tone.getSample (ch, i)));
    EXPECT_LT (worst, 1e-6f) << "bypassed, the input comes back as it went in";
}

// An LV2 GUI host (jalv.gtk3) resizes its window and with it the plug-in's:
// the whole layout stays in view at the largest zoom that fits, at the top
// left, the rest of the host's area plain background, and the size the host
// chose is not remembered as the user's. (JUCE's wrapper asked for a size
// that kept a wide window's width and cut the bottom bar off.)
TEST (HostWindow, AnLv2HostsResizeKeepsTheWholeLayoutInView)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    for (const auto* tool : { "/usr/bin/jackd", "/usr/bin/jalv.gtk3", "/usr/bin/jack_wait", "/usr/bin/xdotool", "/usr/bin/xwininfo" })
        ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << ": the setup script installs it";
    const auto home = juce::File::createTempFile ("ovik_jalv");
    ASSERT_TRUE (home.createDirectory());
    const auto server = "ovik_jalv_gtk_" + juce::String ((int) ::getpid());
    Child jackd (dummyJackServer(), server);
    ASSERT_TRUE (serverAnswers (jackd, server)) << "the dummy JACK server did not start";
    Child jalv ({ "/usr/bin/jalv.gtk3", "https://harvenlo.github.io/lv2/oviks-saturation" }, server, { "HOME=" + home.getFullPathName() },
                home.getChildFile ("jalv.txt").getFullPathName());
    ASSERT_GT (jalv.pid, 0);

    juce::int64 window = 0;
    for (int attempt = 0; attempt < 100 && window == 0; ++attempt)
    {
        window = commandOutput ({ "/usr/bin/xdotool", "search", "--all", "--pid", juce::String ((int) jalv.pid), "--name", "^Ovik.s Saturation$" })
                     .trim().getLargeIntValue();
        juce::Thread::sleep (100);
    }
    ASSERT_GT (window, 0) << home.getChildFile ("jalv.txt").loadFileAsString();

    struct Case { int width, height; int layoutWidth, layoutHeight; };
    for (const auto& c : { Case { 2000, 1025, 1656, 1000 }, Case { 1400, 1625, 1400, 845 } })
    {
        commandOutput ({ "/usr/bin/xdotool", "windowsize", juce::String (window), juce::String (c.width), juce::String (c.height) });
        juce::Thread::sleep (1000); // the host lays out, the plug-in follows
        // On a bare X server the embedded editor paints once the pointer has come in.
        commandOutput ({ "/usr/bin/xdotool", "mousemove", "--window", juce::String (window), "300", "400" });
        juce::Thread::sleep (1500);
        // The plug-in's area: the host's window less its menu bar above.
        const auto tree = commandOutput ({ "/usr/bin/xwininfo", "-tree", "-id", juce::String (window) });
        const auto geometry = commandOutput ({ "/usr/bin/xwininfo", "-id", juce::String (window) });
        const auto field = [&] (const char* name) { return geometry.fromFirstOccurrenceOf (name, false, false).trim().getIntValue(); };
        const int x = field ("Absolute upper-left X:"), y = field ("Absolute upper-left Y:");
        const int width = field ("Width:"), height = field ("Height:");
        ASSERT_EQ (width, c.width) << geometry;
        // The host's first child of the window's width sits below the menu bar.
        int menu = -1;
        static const std::regex child (R"(([0-9]+)x([0-9]+)\+0\+([0-9]+))");
        for (const auto& line : juce::StringArray::fromLines (tree))
        {
            std::smatch match;
            const auto text = line.toStdString();
            if (menu < 0 && line.contains ("(has no name)") && std::regex_search (text, match, child) && std::stoi (match[1].str()) == width)
                menu = std::stoi (match[3].str());
        }
        ASSERT_GE (menu, 0) << tree;
        const auto pixels = tesk::tools::readScreenPixels (x, y + menu, width, height - menu);
        ASSERT_EQ (pixels.size(), (std::size_t) (width * (height - menu))) << tree;
        const auto at = [&] (int column, int row) { return pixels[(std::size_t) (row * width + column)]; };
        {
            // Kept beside the test's output to be looked at.
            juce::Image shot (juce::Image::RGB, width, height - menu, false);
            for (int row = 0; row < height - menu; ++row)
                for (int column = 0; column < width; ++column)
                    shot.setPixelAt (column, row, juce::Colour (0xff000000u | at (column, row)));
            const auto picture = juce::File::getCurrentWorkingDirectory().getChildFile ("lv2-host-resized-" + juce::String (c.width) + ".png");
            picture.deleteFile();
            juce::FileOutputStream out (picture);
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot.rescaled (width / 4, (height - menu) / 4), out));
        }

        // The bottom bar (the layout's lowest 46 of 640 rows) holds its controls...
        std::set<std::uint32_t> bottomBar;
        for (int row = c.layoutHeight * 600 / 640; row < c.layoutHeight * 634 / 640; row += 2)
            for (int column = 20; column < c.layoutWidth - 20; column += 2)
                bottomBar.insert (at (column, row));
        EXPECT_GT (bottomBar.size(), 100u) << c.width << " x " << c.height << ": the bottom bar is in view";
        // ... and beyond the layout the host's area is plain.
        std::set<std::uint32_t> beyond;
        if (c.layoutWidth + 10 < width)
            for (int row = 0; row < c.layoutHeight; row += 3)
                for (int column = c.layoutWidth + 4; column < width; column += 3)
                    beyond.insert (at (column, row));
        else
            for (int row = c.layoutHeight + 4; row < height - menu; row += 3)
                for (int column = 0; column < width; column += 3)
                    beyond.insert (at (column, row));
        EXPECT_EQ (beyond.size(), 1u) << c.width << " x " << c.height << ": nothing drawn beyond the layout";
    }
    jalv.stop();
    EXPECT_FALSE (home.getChildFile (".local/share/Ovik Audio/Zavod Eruzezadad/window.settings").exists())
        << "a size the host chose is not the user's";
    home.deleteRecursively();
}

//==============================================================================
// The standalone application as an engineer starts it: JACK on a dummy
// server of the test's own, the editor in its window, a close request from
// the X server (what a window manager's close button sends).

TEST (Standalone, StartsOnJackShowsTheEditorAndQuitsCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    ASSERT_TRUE (juce::File (tesk::test::standalonePath).existsAsFile()) << "run through ctest: needs --standalone=";
    for (const auto* tool : { "/usr/bin/jackd", "/usr/bin/jack_lsp", "/usr/bin/jack_wait", "/usr/bin/xdotool", "/usr/bin/xwininfo" })
        ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << ": the setup script installs it";

    // A home of its own: the application keeps its settings and state there.
    const auto home = juce::File::createTempFile ("ovik_standalone");
    ASSERT_TRUE (home.createDirectory());
    const auto log = home.getChildFile ("output.txt");
    const auto server = "ovik_standalone_" + juce::String ((int) ::getpid());
    Child jackd (dummyJackServer(), server);
    ASSERT_TRUE (serverAnswers (jackd, server)) << "the dummy JACK server did not start";

    const auto atoms = tesk::tools::internWindowManagerAtoms();
    ASSERT_NE (atoms, nullptr);
    Child app ({ tesk::test::standalonePath }, server, { "HOME=" + home.getFullPathName() }, log.getFullPathName());
    ASSERT_GT (app.pid, 0);
    const auto ports = portsOnceListed (server, "Ovik's Saturation:out_2");
    for (const auto* port : { "in_1", "in_2", "out_1", "out_2" })
        EXPECT_TRUE (ports.contains (juce::String ("Ovik's Saturation:") + port)) << ports;

    // The window: the 1060 x 640 editor under the application's title bar
    // (and its "input muted" notice), in a thin frame (wider when resizable).
    const auto window = commandOutput ({ "/usr/bin/xdotool", "search", "--name", "^Ovik's Saturation$" }).trim().getLargeIntValue();
    ASSERT_GT (window, 0);
    juce::Thread::sleep (1000); // a few refreshes of the meters and the display
    const auto geometry = commandOutput ({ "/usr/bin/xwininfo", "-id", juce::String (window) });
    const auto field = [&] (const char* name) { return geometry.fromFirstOccurrenceOf (name, false, false).trim().getIntValue(); };
    const int x = field ("Absolute upper-left X:"), y = field ("Absolute upper-left Y:");
    const int width = field ("Width:"), height = field ("Height:");
    EXPECT_GE (width - 1060, 2) << "a frame around the editor\n" << geometry;
    EXPECT_LE (width - 1060, 8) << geometry;
    const int frame = (width - 1060) / 2;
    EXPECT_GE (height - 640 - 2 * frame, 20) << "a title bar above the editor\n" << geometry;
    EXPECT_LE (height - 640 - 2 * frame, 64) << geometry;

    // What the screen shows there, kept beside the test's output to be looked at.
    const auto pixels = tesk::tools::readScreenPixels (x, y, width, height);
    ASSERT_EQ (pixels.size(), (std::size_t) (width * height));
    juce::Image shot (juce::Image::RGB, width, height, false);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            shot.setPixelAt (column, row, juce::Colour (0xff000000u | pixels[(std::size_t) (row * width + column)]));
    const auto picture = juce::File::getCurrentWorkingDirectory().getChildFile ("standalone-window.png");
    picture.deleteFile();
    juce::FileOutputStream out (picture);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    // The editor's bottom 640 rows hold its many colours, not an empty window.
    std::set<std::uint32_t> colours;
    for (int row = height - frame - 640; row < height - frame; ++row)
        for (int column = frame; column < width - frame; column += 3)
            colours.insert (pixels[(std::size_t) (row * width + column)]);
    EXPECT_GT (colours.size(), 500u);

    // A close request quits it: exit status 0, settings and state saved, no leak.
    ASSERT_TRUE (tesk::tools::requestWindowClose ((unsigned long) window));
    EXPECT_EQ (app.waitForExit (20.0), 0);
    const auto output = log.loadFileAsString();
    EXPECT_FALSE (output.contains ("Leaked objects")) << output;
    const auto settings = home.getChildFile (".config/Ovik's Saturation.settings");
    juce::StringArray files;
    for (const auto& f : home.findChildFiles (juce::File::findFiles, true))
        files.add (f.getRelativePathFrom (home));
    EXPECT_TRUE (settings.loadFileAsString().contains ("filterState")) << "the standalone keeps its state in " << settings.getFullPathName()
                                                                       << "; the home holds " << files.joinIntoString (", ");
    EXPECT_TRUE (jackd.stop()) << "the server ended on its own";
    home.deleteRecursively();
}

// On a screen smaller than the chosen zoom, the window stops at the screen's
// edge (an X server of the test's own, 1280 x 800).
// A host's content scale multiplies the zoom, and the product still stops at
// the screen's edge, never below the host's own scale: JUCE's VST3 wrapper
// hands the editor back its unscaled size after the scale, which once made
// 200 % x 2 a 4240 x 2560 window on a 3840 x 2160 screen.
TEST (HostWindow, AHostsScaleStaysOnTheScreen)
{
    ASSERT_TRUE (juce::File ("/usr/bin/Xvfb").existsAsFile()) << "the setup script installs xvfb";
    struct Case { const char* screen; const char* zoom; const char* view; };
    const Case cases[] {
        { "3840x2160x24", "200", "3578 x 2160" }, // 1060 x 2160 / 1280 x 2, as tall as the screen
        { "3840x2160x24", "150", "3180 x 1920" }, // fits as it is
        { "1920x1080x24", "150", "2120 x 1280" }, // too large, but the host's own 2x stays
        { "1920x1080x24", "200", "2120 x 1280" },
    };
    for (const auto& c : cases)
    {
        const int number = 200 + (int) ((::getpid() + 7) % 500);
        const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));
        ASSERT_FALSE (socket.exists()) << "display :" << number << " is taken";
        Child server ({ "/usr/bin/Xvfb", ":" + juce::String (number), "-screen", "0", c.screen, "-nolisten", "tcp" }, "none");
        for (int attempt = 0; attempt < 100 && ! socket.exists(); ++attempt)
            juce::Thread::sleep (50);
        ASSERT_TRUE (socket.exists()) << "the X server did not start";

        const auto home = juce::File::createTempFile ("ovik_home");
        ASSERT_TRUE (home.createDirectory());
        const auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--zoom", c.zoom, "--host-scale", "2" },
                                      { "HOME=" + home.getFullPathName(), "DISPLAY=:" + juce::String (number) });
        home.deleteRecursively();
        EXPECT_TRUE (server.stop()) << "the X server ended on its own";
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (valueOf (run.output, "scaled view"), c.view) << c.screen << " at " << c.zoom << " %: " << run.output;
        for (int attempt = 0; attempt < 100 && socket.exists(); ++attempt)
            juce::Thread::sleep (50);
    }
}

TEST (HostWindow, ZoomStopsAtASmallScreensEdge)
{
    ASSERT_TRUE (juce::File ("/usr/bin/Xvfb").existsAsFile()) << "the setup script installs xvfb";
    const int number = 200 + (int) (::getpid() % 500);
    const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));
    ASSERT_FALSE (socket.exists()) << "display :" << number << " is taken";
    Child server ({ "/usr/bin/Xvfb", ":" + juce::String (number), "-screen", "0", "1280x800x24", "-nolisten", "tcp" }, "none");
    for (int attempt = 0; attempt < 100 && ! socket.exists(); ++attempt)
        juce::Thread::sleep (50);
    ASSERT_TRUE (socket.exists()) << "the X server did not start";

    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--zoom", "200" },
                                  { "HOME=" + home.getFullPathName(), "DISPLAY=:" + juce::String (number) });
    home.deleteRecursively();
    EXPECT_TRUE (server.stop()) << "the X server ended on its own";
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // 200 % would be 2120 x 1280; the widest that fits is 1280 x (640 x 1280 / 1060 = 772.8).
    EXPECT_EQ (valueOf (run.output, "zoomed editor"), "1280 x 773") << run.output;
}

namespace
{
// The host tool run with arguments as raw bytes (possibly not UTF-8); its
// exit code, -1 when it did not end within two minutes.
int runHostToolWithBytes (const std::vector<std::string>& args, const juce::File& log)
{
    std::vector<std::string> all { tesk::test::hostToolPath.toStdString() };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t child = 0;
    const bool started = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! started)
        return -1;
    int status = 0;
    for (int waited = 0; waited < 1200; ++waited)
    {
        if (::waitpid (child, &status, WNOHANG) == child)
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        juce::Thread::sleep (100);
    }
    ::kill (child, SIGKILL);
    ::waitpid (child, &status, 0);
    return -1;
}
} // namespace

// Arguments are UTF-8: accented, CJK and emoji names reach every path option
// as the user typed them (they were read as Latin-1: "café.wav" was not found,
// "out ♫.flac" was written as "out â\x99«.flac"). Invalid UTF-8 is refused.
TEST_F (HostTool, FileNamesBeyondAsciiReachEveryPathOption)
{
    const auto name = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    const auto in = folder.getChildFile (name ("caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\x9a.wav"));
    writeAudio (in, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto out = folder.getChildFile (name ("out \xe2\x99\xab.wav"));
    auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (out.existsAsFile()) << namesIn (folder).joinIntoString (", ");
    EXPECT_EQ (readAudio (out).getNumSamples(), 4800);

    // A preset file and a session block, by names beyond ASCII.
    tesk::state::ParameterSnapshot dry;
    dry.mixPct = 0.0;
    const auto preset = folder.getChildFile (name ("M\xc3\xa4stering \xf0\x9f\x8e\x9a.tesk"));
    ASSERT_TRUE (preset.replaceWithText (tesk::state::StateCodec::encodeXmlText (dry, { 0, "Dry", true })));
    run = render ({ in.getFullPathName(), "-o", folder.getChildFile ("p.wav").getFullPathName(), "--preset", preset.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;

    const auto session = folder.getChildFile (name ("s\xc3\xa9ssion \xe9\x9f\xb3.state"));
    run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--set", "global.driveDb=7", "--save", session.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    ASSERT_TRUE (session.existsAsFile()) << namesIn (folder).joinIntoString (", ");
    run = runHostTool ({ "state", "--bundle", tesk::test::bundlePath, "--restore", session.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("parameter: global.driveDb = 7.0")) << run.output;
    run = render ({ in.getFullPathName(), "-o", folder.getChildFile ("s.wav").getFullPathName(), "--state", session.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;

    // A byte sequence that is no UTF-8 at all.
    const auto log = folder.getChildFile ("log.txt");
    EXPECT_EQ (runHostToolWithBytes ({ "render", folder.getFullPathName().toStdString() + "/\xff\xfe.wav" }, log), 1);
    EXPECT_TRUE (log.loadFileAsString().contains ("is not valid UTF-8")) << log.loadFileAsString();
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

// A batch is checked whole before anything is made: a refused batch leaves no
// folder, an output name with an audio extension is never made a folder, and
// a word that is neither a file nor a folder is refused by its name.
TEST_F (HostTool, RefusedBatchLeavesNothingBehind)
{
    const auto s = folder.getChildFile ("s.wav");
    writeAudio (s, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto album = folder.getChildFile ("album");
    ASSERT_TRUE (album.createDirectory());
    writeAudio (album.getChildFile ("a.wav"), quantisedProgramme (24, 4800), 48000.0, 24);

    struct Case { juce::StringArray args; const char* says; juce::File never; };
    const Case cases[] {
        { { s.getFullPathName(), s.getFullPathName(), "-o", folder.getChildFile ("np6/deeper").getFullPathName() }, "would both write", folder.getChildFile ("np6") },
        { { s.getFullPathName(), "3", "-o", folder.getChildFile ("np4.wav").getFullPathName() }, "no input file or folder", folder.getChildFile ("np4.wav") },
        { { album.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName() }, "names a folder, not the file", folder.getChildFile ("out.wav") },
        { { s.getFullPathName(), album.getFullPathName(), "-o", folder.getChildFile ("x.flac").getFullPathName() }, "names a folder, not the file", folder.getChildFile ("x.flac") },
    };
    for (const auto& c : cases)
    {
        const auto run = render (c.args);
        EXPECT_EQ (run.exitCode, 1) << c.says << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (c.never.exists()) << c.never.getFullPathName();
    }
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "s.wav" }));

    // A batch that passes makes its folder, parents included.
    const auto made = folder.getChildFile ("renders/today");
    const auto run = render ({ s.getFullPathName(), album.getFullPathName(), "-o", made.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (namesIn (made), juce::StringArray ({ "a_saturated.wav", "s_saturated.wav" }));

    // "--" ends the options: what follows is an input, whatever it looks like.
    const auto dashedRun = runHostTool ({ "render", "--bundle", tesk::test::bundlePath, "-o", folder.getChildFile ("d.wav").getFullPathName(),
                                          "--", s.getFullPathName() });
    EXPECT_EQ (dashedRun.exitCode, 0) << dashedRun.output;
    EXPECT_TRUE (folder.getChildFile ("d.wav").existsAsFile());
}

// Whatever the tool reads besides audio may be hostile: a FIFO would block it
// forever, /dev/zero would fill its memory. Only regular files are read.
TEST_F (HostTool, InputsThatAreNoFilesAreRefusedAtOnce)
{
    const auto in = folder.getChildFile ("in.wav");
    writeAudio (in, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto fifo = folder.getChildFile ("pipe.tesk");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto audioFifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (audioFifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    struct Case { juce::StringArray args; const char* says; };
    const Case cases[] {
        { { "render", in.getFullPathName(), "-o", out, "--preset", fifo.getFullPathName() }, "is not a regular file" },
        { { "render", in.getFullPathName(), "-o", out, "--state", fifo.getFullPathName() }, "is not a regular file" },
        { { "render", in.getFullPathName(), "-o", out, "--state", "/dev/zero" }, "is not a regular file" },
        { { "state", "--restore", fifo.getFullPathName() }, "is not a regular file" },
        { { "state", "--restore", "/dev/zero" }, "is not a regular file" },
        { { "render", in.getFullPathName(), "-o", out, "--rate", "44100" }, "--rate sets the built-in demo's sample rate" },
        { { "render", audioFifo.getFullPathName(), "-o", out }, "pipe.wav is not a regular file" },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.addArray ({ "--bundle", tesk::test::bundlePath });
        const auto run = runHostTool (args); // a blocked read would hold it until the test's timeout
        EXPECT_EQ (run.exitCode, 1) << c.args.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
    }
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}
