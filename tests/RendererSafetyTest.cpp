// The renderer never loses a file and says what went wrong: refusals,
// batches, exit codes, names beyond ASCII, JSON.

#include "HostToolRunner.h"

using namespace tesk::test::host;

// The exit code comes from what failed, never from its wording: an option a
// command does not take is a usage error (2) that names the command, a value
// or file the tool cannot take is a refusal (1), even in a folder named
// "usage:". The snapshot tool reads --set as the renderer does.
TEST_F (HostTool, ExitCodesComeFromTheKindOfFailure)
{
    // The args leave out --bundle, because the loop appends it for each case. The exit code is
    // compared exactly, while says has to appear somewhere in the output.
    struct Case { juce::StringArray args; int exitCode; const char* says; };
    const auto tricky = folder.getChildFile ("usage:dir");
    ASSERT_TRUE (tricky.createDirectory());
    // "does not take" cases pair a command with an option it refuses by name, and "unknown option"
    // is the separate answer for a word such as --no-such-option. The last two cases are
    // well-formed commands with a missing file or a value out of range, so they expect 1. The
    // missing file's path contains "usage:", which would turn the code into 2 if it were picked by
    // searching the message.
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
        // The case is const, so the arguments are copied before --bundle is added. It goes last,
        // after the option or command under test, and must not change which error is reported.
        auto args = c.args;
        args.addArray ({ "--bundle", tesk::test::bundlePath });
        const auto run = runHostTool (args);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.args.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
    }

    // The snapshot tool is looked up three folders above the host tool: for a/b/c/tool the parents
    // are a/b/c, a/b and a, which gives a/ovik_snapshot. A change of the build layout has to be
    // followed here.
    const auto snapshot = juce::File (tesk::test::hostToolPath).getParentDirectory().getParentDirectory().getParentDirectory().getChildFile ("ovik_snapshot");
    ASSERT_TRUE (snapshot.existsAsFile()) << snapshot.getFullPathName();
    // Four kinds of bad setting: a number out of range, a word that is no choice, an id that does
    // not exist and a switch value that is neither on nor off. Both tools get the same text, so
    // their messages can be compared.
    for (const auto* setting : { "global.driveDb=99", "stereo.mode=banana", "global.nothing=1", "out.autoTrim=maybe" })
    {
        // Starts at -1, so a run that sets no exit code cannot pass for the expected 2.
        int exitCode = -1;
        const auto output = commandOutput ({ snapshot.getFullPathName(), "--set", setting, "-o", folder.getChildFile ("s.png").getFullPathName() },
                                           &exitCode, true);
        // The same bad setting ends the snapshot tool with 2 and the renderer with 1. The codes
        // are therefore checked apart, and it is the message that has to agree.
        EXPECT_EQ (exitCode, 2) << setting << ": " << output;
        EXPECT_FALSE (folder.getChildFile ("s.png").exists()) << setting;
        const auto host = runHostTool ({ "render", "--bundle", tesk::test::bundlePath, "--set", setting, "-o", folder.getChildFile ("h.wav").getFullPathName() });
        EXPECT_EQ (host.exitCode, 1) << setting << ": " << host.output;
        // Each tool puts its own name in front of the message. The text after that prefix is
        // compared, and since fromFirstOccurrenceOf returns an empty string when the prefix is not
        // found, the two prefixes here must match what the tools print.
        EXPECT_EQ (output.fromFirstOccurrenceOf ("ovik_snapshot: ", false, false).trim(), host.output.fromFirstOccurrenceOf ("ovik_host: ", false, false).trim())
            << "one reading, one message";
    }
}

// Sets up one good file and three bad inputs, then runs one refusal per case and checks the exit
// code, a single line of output, the reason and that no output appeared. The file count after the
// loop depends on exactly these four files being made, so a new input file here changes that
// number too.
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
    // A new AudioBuffer holds whatever was in memory, so it is cleared before it is written.
    three.clear();
    writeAudio (surround, three, 48000.0, 24);

    // wouldBe is the file the command would have made. It differs from out.wav where the case is
    // about the output's own extension.
    struct Case { juce::StringArray args; const char* says; juce::File wouldBe; };
    const auto out = folder.getChildFile ("out.wav");
    // The first four cases have an input that cannot be used. The other four use good.wav with an
    // output type or bit depth that is refused, so the input cannot be the cause of the failure.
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
        // The output is trimmed before it is split, so the final line break does not count as a
        // second line. A refusal is one line, without usage text after it.
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (c.wouldBe.exists()) << c.says;
    }
    // The four are good.wav, take.xyz, broken.flac and surround.wav; missing.flac was never made.
    // findFiles without the flag to ignore hidden files counts dot files too, so a leftover
    // temporary would make it five.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 4) << "no partial or temporary file left";

    // Asking for help is a success, not a usage error, both after a command and with -h alone.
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
    // 1.5 s at 48000 Hz is 72000 samples, so one second of input gives 120000 in all. The length
    // is exact: the latency of the processing must not lengthen or shorten the file.
    EXPECT_EQ (readAudio (out).getNumSamples(), 48000 + 72000);
}

// The broken file's name sorts between the two good ones and the good ones differ in format and
// sample rate. The run has to go on after a failure, keep each file's own rate and still end with
// an error code.
TEST_F (HostTool, BatchRendersEveryGoodFileAndReportsTheBadOne)
{
    const auto inputs = folder.getChildFile ("album");
    ASSERT_TRUE (inputs.createDirectory());
    writeAudio (inputs.getChildFile ("1 intro.wav"), quantisedProgramme (24, 48000), 48000.0, 24);
    inputs.getChildFile ("2 broken.flac").replaceWithText ("not audio at all");
    writeAudio (inputs.getChildFile ("3 outro.aiff"), quantisedProgramme (16, 44100), 44100.0, 16);

    // The two runs differ in nothing but the number of jobs and the output folder, so a difference
    // between their files could come from the jobs alone.
    const auto runWithJobs = [&] (const juce::String& jobs, const juce::File& out)
    {
        return render ({ inputs.getFullPathName(), "-o", out.getFullPathName(), "--bits", "24", "--jobs", jobs,
                         "--set", "global.driveDb=9" });
    };
    const auto one = folder.getChildFile ("one"), two = folder.getChildFile ("two");
    const auto run = runWithJobs ("1", one);
    EXPECT_NE (run.exitCode, 0) << "one file failed";
    EXPECT_TRUE (run.output.contains ("2 broken.flac: FAILED")) << run.output;
    // The total counts the failed file as well: two rendered and one failed make three.
    EXPECT_TRUE (run.output.contains ("total: 3 files, 1 failed")) << run.output;
    EXPECT_TRUE (one.getChildFile ("1 intro_saturated.wav").existsAsFile());
    EXPECT_TRUE (one.getChildFile ("3 outro_saturated.aiff").existsAsFile());
    EXPECT_EQ (one.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing for the broken file, no temporary files";
    // One second at 44.1 kHz stays 44100 samples. Had the file been taken to the first one's 48
    // kHz, it would have 48000.
    EXPECT_EQ (readAudio (one.getChildFile ("3 outro_saturated.aiff")).getNumSamples(), 44100);

    // Two instances side by side give the same files, byte for byte.
    EXPECT_NE (runWithJobs ("2", two).exitCode, 0);
    // Comparing bytes also covers the dither of integer outputs: its seed must not depend on which
    // job takes a file or on the order in which they finish.
    for (const auto* name : { "1 intro_saturated.wav", "3 outro_saturated.aiff" })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (one.getChildFile (name).loadFileAsData (a));
        ASSERT_TRUE (two.getChildFile (name).loadFileAsData (b));
        EXPECT_TRUE (a == b) << name;
    }
}

// Points the output at the input by three other names and then lets a batch's default output name
// fall on its second input. The input's bytes are taken beforehand and compared after each try,
// since an error code alone would not show that the file was left as it was.
TEST_F (HostTool, RendererNeverWritesOverAnInput)
{
    const auto in = folder.getChildFile ("take.wav");
    writeAudio (in, quantisedProgramme (24, 4800), 48000.0, 24);
    const auto original = bytesOf (in);

    // The same file by other paths: a symlinked folder, a symlink, a hard link.
    const auto linkedFolder = folder.getChildFile ("linked");
    // The link lies inside the folder it points to, so linked/take.wav is take.wav itself under a
    // path that reads differently.
    ASSERT_TRUE (folder.createSymbolicLink (linkedFolder, true));
    const auto symlink = folder.getChildFile ("alias.wav");
    ASSERT_TRUE (in.createSymbolicLink (symlink, true));
    const auto hardLink = folder.getChildFile ("hard.wav");
    // A hard link has no target to resolve: both names are equal entries for one file. Comparing
    // paths cannot find this, even with symlinks resolved; the file's identity on disk has to be
    // compared.
    ASSERT_EQ (::link (in.getFullPathName().toRawUTF8(), hardLink.getFullPathName().toRawUTF8()), 0);

    for (const auto& output : { linkedFolder.getChildFile ("take.wav"), symlink, hardLink })
    {
        const auto run = render ({ in.getFullPathName(), "-o", output.getFullPathName() });
        EXPECT_NE (run.exitCode, 0) << output.getFullPathName();
        EXPECT_TRUE (run.output.contains ("would overwrite the input")) << run.output;
        EXPECT_TRUE (bytesOf (in) == original) << output.getFullPathName();
    }
    // Had the output been moved into place over the link, alias.wav would now be a regular file
    // while take.wav still had its old bytes. The comparison above would not notice that.
    EXPECT_TRUE (symlink.isSymbolicLink());

    // A batch whose output would be one of its inputs renders nothing.
    const auto second = folder.getChildFile ("take_saturated.wav");
    // This is the name take.wav gets when no -o is given, so rendering the first input would write
    // over the second.
    writeAudio (second, quantisedProgramme (16, 4800), 48000.0, 16);
    const auto secondBytes = bytesOf (second);
    const auto run = render ({ in.getFullPathName(), second.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("would overwrite the input")) << run.output;
    EXPECT_TRUE (bytesOf (second) == secondBytes);
    // The second input's own output would not collide with anything. Its absence shows that the
    // whole batch was refused, not just the file with the clash.
    EXPECT_FALSE (folder.getChildFile ("take_saturated_saturated.wav").exists());
}

// The .mp3 holds plain text, yet the expected error is about the shared output name. The names
// must be compared before the inputs are decoded, or the batch would start and report an
// unreadable file instead.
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

// Renders the same folder twice into the same place, with one input damaged in between. A failed
// render must not delete or empty the output that an earlier run left under the same name.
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
    // Makes sure the first run left real audio to compare with; two empty blocks would be equal as
    // well.
    ASSERT_GT (earlier.getSize(), 1000u);

    // a.wav is damaged now: the batch reports it and leaves its old master as it was.
    a.replaceWithText ("RIFF no longer audio");
    const auto run = render ({ album.getFullPathName(), "-o", masters.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("a.wav: FAILED")) << run.output;
    EXPECT_TRUE (bytesOf (masters.getChildFile ("a_saturated.wav")) == earlier);
    // namesIn lists dot files too, so a temporary left by the failed file would show up here.
    EXPECT_EQ (namesIn (masters), juce::StringArray ({ "a_saturated.wav", "b_saturated.wav" }));
}

// Runs the renderer under a file-size limit, with an older file already at the output path. That
// file has to keep its content, which rules out writing into it directly: the new data must be
// complete elsewhere before it takes the name.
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
    // In the command above, $0 is the tool and "$@" its arguments, and exec replaces the shell, so
    // the exit code is the tool's own. sh counts ulimit -f in blocks of 512 bytes: 128 * 512 =
    // 65536. The output needs 48000 frames * 4 bytes = 192000. Passing the limit also raises
    // SIGXFSZ, which ends a process by default, so the tool must outlive that signal to report the
    // error.
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // The output is read to its end before the wait. The other way round, a child with more to say
    // than the pipe holds would block, and the wait would run into its timeout.
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (120000));
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_EQ (juce::StringArray::fromLines (output.trim()).size(), 1) << output;
    // "File too large" is the system's own text for EFBIG, so the message has to carry the cause
    // as well as the outcome.
    EXPECT_TRUE (output.contains ("File too large") && output.contains ("nothing was written")) << output;
    EXPECT_EQ (out.loadFileAsString(), "an older file the user keeps");
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "in.wav", "out.wav" }));

    // A missing output folder is refused before anything renders.
    const auto nowhere = render ({ in.getFullPathName(), "-o", folder.getChildFile ("gone/out.wav").getFullPathName() });
    // A single output file needs a folder that is already there. This differs from a batch, which
    // makes its output folder itself.
    EXPECT_NE (nowhere.exitCode, 0);
    EXPECT_TRUE (nowhere.output.contains ("does not exist")) << nowhere.output;
}

// Starts the renderer, waits until its temporary file shows up in the folder, sends the signal and
// checks what is left. It is done once for SIGINT and once for SIGTERM, and as each round must
// leave just the input, the second starts from the same state as the first.
TEST_F (HostTool, InterruptedWriteLeavesNoTemporary)
{
    // Two minutes of 16-bit dithered stereo take long enough to write that
    // the temporary is seen and the renderer is stopped halfway through.
    const auto in = folder.getChildFile ("long.wav");
    // 120 s * 48000 are 5760000 frames, about 23 MB at 4 bytes a frame.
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
        // argv holds pointers into the strings of args and copies nothing, so args must stay alive
        // and unchanged until the process has been started.
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);
        pid_t child = 0;
        // Spawned directly because the process id is needed below, for the signal and for the
        // status that tells a death by signal from a normal exit.
        ASSERT_EQ (::posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);

        bool seen = false;
        const auto until = juce::Time::getMillisecondCounter() + 120000;
        // waitpid with WNOHANG returns 0 while the child runs. If the child ends early the loop
        // stops with seen still false and the assertion below fails. seen is tested first, so once
        // the temporary is found the child is not reaped here and its id is still valid for kill.
        while (! seen && ::waitpid (child, nullptr, WNOHANG) == 0 && juce::Time::getMillisecondCounter() < until)
        {
            // The temporary is named after the output: a dot, the file name, then .ovik-partial-
            // and a suffix. This prefix has to follow the tool's naming, or the loop waits in
            // vain.
            for (const auto& name : namesIn (folder))
                seen = seen || name.startsWith (".out.wav.ovik-partial-");
            if (! seen)
                juce::Thread::sleep (1);
        }
        ASSERT_TRUE (seen) << "the temporary was never seen";
        ::kill (child, signal);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        // The tool has to remove its temporary and then still die of the signal. Ending with an
        // ordinary exit code after the cleanup would fail here, since a caller could not tell that
        // the run was interrupted.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "ended by the signal, not by finishing";
        EXPECT_EQ (namesIn (folder), juce::StringArray ({ "long.wav" })) << "signal " << signal;
    }
}

// Runs a batch of three with a bad file in the middle and reads the single JSON object it prints.
// Entries are looked up by position, so they must come in the order of the inputs, even though two
// jobs may finish in another order.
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
    // getArray returns null when the value is no array, so this stops the test before the pointer
    // is used.
    ASSERT_NE (files, nullptr) << juce::JSON::toString (json);
    ASSERT_EQ (files->size(), 3) << juce::JSON::toString (json);
    const juce::String expectedStatus[] { "ok", "failed", "ok" };
    for (int i = 0; i < 3; ++i)
    {
        const auto& f = (*files)[i];
        EXPECT_EQ (f["status"].toString(), expectedStatus[i]) << juce::JSON::toString (f);
        // The error belongs to the failed entry alone. A property that is missing or null reads as
        // void, so the good entries at 0 and 2 must be void and entry 1 must not.
        EXPECT_EQ (f["error"].isVoid(), i != 1) << juce::JSON::toString (f);
        if (i != 1)
        {
            EXPECT_TRUE (juce::File (f["output"].toString()).existsAsFile());
            EXPECT_LT ((double) f["outputLoudness"]["integratedLufs"], 0.0);
        }
    }
    // 48000 samples at 48000 Hz are exactly one second.
    EXPECT_NEAR ((double) (*files)[0]["seconds"], 1.0, 1e-9);
    // AIFF holds no float: without --bits it is written at 24 bits.
    std::unique_ptr<juce::AudioFormatReader> aiff (juce::AiffAudioFormat().createReaderFor (
        juce::File ((*files)[2]["output"].toString()).createInputStream().release(), true));
    // The reader is null if the output is not AIFF inside, whatever its extension says. The depth
    // below is read from the file itself and not taken from the JSON.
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
    // The list is there even when it is empty, so a reader of the JSON need not test for it first.
    EXPECT_NE ((*files)[0]["warnings"].getArray(), nullptr) << juce::JSON::toString ((*files)[0]);
    EXPECT_TRUE (json["preset"].isVoid() || json["preset"].toString().isEmpty()) << juce::JSON::toString (json);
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
    // The setting is given back as it was typed, so it can be passed to --set again.
    EXPECT_EQ (json["set"][0].toString(), "global.driveDb=9");
    auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--preset", "Tape Crunch", "--set", "global.driveDb=9" });
    EXPECT_TRUE (run.output.contains ("settings: preset Tape Crunch, --set global.driveDb=9")) << run.output;

    // A failed run still prints JSON that can be parsed, so a script reads the reason from the
    // same place as the result, next to the exit code of 1.
    json = renderJson (tesk::test::hostToolPath, { folder.getChildFile ("missing.wav").getFullPathName(), "-o", out.getFullPathName() }, exitCode);
    EXPECT_EQ (exitCode, 1);
    EXPECT_EQ (json["status"].toString(), "failed") << juce::JSON::toString (json);
    EXPECT_TRUE (json["error"].toString().contains ("missing.wav")) << juce::JSON::toString (json);

    // A temporary of a run that was killed (its process is gone) is removed
    // and named; one of a run still going, or another file's, is left alone.
    const auto deadPid = [] { pid_t p = ::fork(); if (p == 0) ::_exit (0); ::waitpid (p, nullptr, 0); return (int) p; }();
    // The process id is a real one whose process is gone: the child exits at once and waitpid
    // reaps it, so it does not linger as a zombie that would still count as existing. _exit keeps
    // the child from running the test program's own exit handlers.
    const auto stale = folder.getChildFile (".out.wav.ovik-partial-" + juce::String (deadPid) + "-0");
    // The test's own process id stands for a render still going, since this process is alive for
    // as long as the check runs.
    const auto running = folder.getChildFile (".out.wav.ovik-partial-" + juce::String ((int) ::getpid()) + "-0");
    // The process is gone here too, but the name belongs to other.wav. A render of out.wav may
    // clean up just the leftovers of its own output.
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
    // The drive differs from the earlier run's, so an overwritten file would have other contents
    // and the comparison with before would show it.
    run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "global.driveDb=20" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("is read-only; --force replaces it")) << run.output;
    EXPECT_EQ (out.loadFileAsString(), before);
    run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", "global.driveDb=20", "--force" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    struct stat info {};
    ASSERT_EQ (::stat (out.getFullPathName().toRawUTF8(), &info), 0);
    // The mask drops the file type and keeps the permission bits. A replacement is a new file with
    // default permissions unless the old mode is carried over, so 0444 has to be set on it.
    EXPECT_EQ (info.st_mode & 07777, 0444u);

    // Output names up to the file system's 255 bytes (the temporary's name is longer).
    for (const int bytes : { 230, 255 })
    {
        // The name is bytes - 4 letters plus the 4 of ".wav": 251 + 4 = 255. The temporary's usual
        // pattern adds a dot, .ovik-partial-, the process id and -0, which is 17 bytes and the
        // id's digits. At 230 that gives 247 plus the digits and still fits, but at 255 it does
        // not, so the long name needs a shorter temporary.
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
    // Several of these begin with a valid number or are accepted by the C library: "6.0.0" would
    // read as 6, "1-2" as 1, and strtod takes inf, nan and 0x10. The whole text has to be a plain
    // decimal number.
    for (const auto* text : { "e", "-", ".", "+-3", "--5", "1-2", "6.0.0", "inf", "nan", "0x10" })
    {
        const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", juce::String ("global.driveDb=") + text });
        EXPECT_NE (run.exitCode, 0) << text;
        EXPECT_TRUE (run.output.contains ("needs a number")) << text << ": " << run.output;
    }
    // Option and value are joined by a bar and split again below, which gives for example "--tail"
    // and "1.5.0".
    for (const auto* args : { "--tail|1.5.0", "--rate|48k" })
    {
        const auto option = juce::StringArray::fromTokens (args, "|", "");
        EXPECT_NE (render ({ "-o", out.getFullPathName(), option[0], option[1] }).exitCode, 0) << args;
    }
    // Has to stand before the next loop, whose accepted numbers do write out.wav.
    EXPECT_FALSE (out.exists());
    // Signs, a missing leading zero and exponents are valid: "1e1" is 10 and "+2" is 2. They end
    // with 0, while "-3" is expected to end with 1.
    for (const auto* number : { "-3", "6.5", ".5", "1e1", "+2" })
        EXPECT_EQ (render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--set", juce::String ("global.driveDb=") + number })
                       .exitCode,
                   number[0] == '-' ? 1 : 0)
            << number; // Drive runs from 0 dB: -3 is a number out of range

    // A session file larger than a session block may be is refused unread.
    const auto huge = folder.getChildFile ("huge.state");
    // One byte more than the limit, as each x is a single byte in UTF-8. It tests the edge itself,
    // and the error must name the size, not the unreadable content.
    huge.replaceWithText (juce::String::repeatedString ("x", tesk::state::StateCodec::maxSessionBytes + 1));
    const auto run = render ({ in.getFullPathName(), "-o", out.getFullPathName(), "--state", huge.getFullPathName() });
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("is larger than a session state can be")) << run.output;
}

// Arguments are UTF-8: accented, CJK and emoji names reach every path option
// as the user typed them (they were read as Latin-1: "café.wav" was not found,
// "out ♫.flac" was written as "out â\x99«.flac"). Invalid UTF-8 is refused.
TEST_F (HostTool, FileNamesBeyondAsciiReachEveryPathOption)
{
    // A plain char pointer given to juce::String is meant for ASCII, so the bytes are decoded as
    // UTF-8 explicitly.
    const auto name = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };
    // The name mixes UTF-8 sequences of two, three and four bytes. In such literals a \x escape
    // takes in all the hex digits that follow, so a letter from a to f right after one would
    // change the character; the names here avoid that.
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
    // The state command writes this file, then both the state command and the renderer read it
    // back. That takes the name through --save, --restore and --state, with a drive of 7 to
    // recognise the content by.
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
    // Goes through a helper that takes raw bytes, because 0xff and 0xfe occur nowhere in valid
    // UTF-8 and the name has to reach the tool unchanged. The output is collected in log.txt.
    EXPECT_EQ (runHostToolWithBytes ({ "render", folder.getFullPathName().toStdString() + "/\xff\xfe.wav" }, log), 1);
    EXPECT_TRUE (log.loadFileAsString().contains ("is not valid UTF-8")) << log.loadFileAsString();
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

    // never is the path that must not exist afterwards.
    struct Case { juce::StringArray args; const char* says; juce::File never; };
    // The first case gives s.wav twice, so both would become s_saturated.wav. It checks np6, the
    // parent of the folder asked for, because making deeper would make np6 as well. The last two
    // have a folder among their inputs, so -o must name a folder, and an audio extension there is
    // refused.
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
    // namesIn lists files and no folders, which is why album is not expected here.
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "s.wav" }));

    // A batch that passes makes its folder, parents included.
    const auto made = folder.getChildFile ("renders/today");
    const auto run = render ({ s.getFullPathName(), album.getFullPathName(), "-o", made.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Files given by name and files found in a folder land side by side in the output, without a
    // subfolder for album.
    EXPECT_EQ (namesIn (made), juce::StringArray ({ "a_saturated.wav", "s_saturated.wav" }));

    // "--" ends the options: what follows is an input, whatever it looks like.
    const auto dashedRun = runHostTool ({ "render", "--bundle", tesk::test::bundlePath, "-o", folder.getChildFile ("d.wav").getFullPathName(),
                                          "--", s.getFullPathName() });
    // --bundle and -o have to come before the "--", or they would be taken for inputs themselves.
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
    // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
    // does here. The tool must therefore check the kind of file before an ordinary open, not after
    // it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // This one has an audio extension, so it takes the path of the audio inputs, while pipe.tesk
    // is read as a preset or a session.
    const auto audioFifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (audioFifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    struct Case { juce::StringArray args; const char* says; };
    // The --rate case has a regular input file. It is refused because the option belongs to the
    // built-in demo and would otherwise go unheeded beside an input.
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
    // Checked once after the loop, as the render cases share this output path and none of them may
    // create it.
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
}
