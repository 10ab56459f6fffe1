// A back catalogue rendered as batch systems drive the renderer: file lists,
// shards of the sorted list, resuming after a crash, a JSON line per file,
// the CPUs a job may use, GNU parallel, and renders that do not depend on the
// machine's instruction set.

#include "HostToolRunner.h"
#include "dsp/CurveKernels.h"
#include "host/CpuBudget.h"
#include "host/FileList.h"
#include "host/Shard.h"

#include <sched.h>
#include <sys/stat.h>

using namespace tesk::test::host;
using tesk::host::Shard;

namespace
{
// Shell words: the text in single quotes, any quote inside it closed and reopened.
juce::String quotedForShell (const juce::String& text)
{
    return "'" + text.replace ("'", "'\\''") + "'";
}

// "ovik_host render" for a shell, with the tests' bundle.
juce::String renderCommand()
{
    return quotedForShell (tesk::test::hostToolPath) + " render --bundle " + quotedForShell (tesk::test::bundlePath);
}

int runShell (const juce::String& script, juce::String& output)
{
    int exitCode = -1;
    output = commandOutput ({ "/bin/sh", "-c", script }, &exitCode, true);
    return exitCode;
}

// `count` short stereo files, named so that their sorted order differs from
// the order they are listed in; returns them in that listed order.
std::vector<juce::File> makeCatalogue (const juce::File& folder, int count)
{
    const auto in = folder.getChildFile ("in");
    in.createDirectory();
    std::vector<juce::File> files;
    for (int i = 0; i < count; ++i)
    {
        const auto name = juce::String (count - i) + (i % 2 == 0 ? " café" : " track") + ".wav";
        files.push_back (in.getChildFile (name));
        writeAudio (files.back(), quantisedProgramme (24, 2400), 48000.0, 24);
    }
    return files;
}

juce::File writeList (const juce::File& folder, const std::vector<juce::File>& files)
{
    juce::StringArray lines;
    for (const auto& f : files)
        lines.add (f.getFullPathName());
    const auto list = folder.getChildFile ("list.txt");
    list.replaceWithText (lines.joinIntoString ("\n") + "\n");
    return list;
}

// The JSON lines of a run: input path -> status.
std::multimap<juce::String, juce::String> statuses (const juce::String& output)
{
    std::multimap<juce::String, juce::String> result;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("{"))
        {
            const auto json = juce::JSON::parse (line);
            result.emplace (json["input"].toString(), json["status"].toString());
        }
    return result;
}
} // namespace

TEST (CatalogueInputs, ShardsPartitionEveryListIntoContiguousPartsOfNearlyEqualSize)
{
    for (int parts = 1; parts <= 7; ++parts)
        for (std::size_t count = 0; count <= 20; ++count)
        {
            std::vector<int> covered (count, 0);
            std::size_t previousEnd = 0, smallest = count, largest = 0;
            for (int part = 1; part <= parts; ++part)
            {
                const auto [begin, end] = Shard { part, parts }.range (count);
                EXPECT_EQ (begin, previousEnd) << part << "/" << parts << " of " << count;
                previousEnd = end;
                smallest = std::min (smallest, end - begin);
                largest = std::max (largest, end - begin);
                for (auto i = begin; i < end && i < count; ++i)
                    ++covered[i];
            }
            EXPECT_EQ (previousEnd, count);
            EXPECT_LE (largest - smallest, 1u);
            EXPECT_EQ (std::count (covered.begin(), covered.end(), 1), (long) count) << parts << " parts of " << count;
        }

    const std::pair<const char*, bool> texts[] { { "1/1", true },  { "3/7", true },   { "7/7", true },  { "0/3", false },
                                                 { "4/3", false }, { "1/0", false },  { "a/b", false }, { "1/2/3", false },
                                                 { "", false },    { "-1/3", false }, { " 1/3", false }, { "2", false } };
    for (const auto& [text, valid] : texts)
        EXPECT_EQ (Shard::parse (text).has_value(), valid) << text;
}

TEST (CatalogueInputs, ListsAreReadAsFindAndExportsWriteThem)
{
    using tesk::host::FileList;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const std::string lines = "a.wav\nsub/b c.wav\r\n\n/abs/d.flac\n";
    const auto byLine = FileList::parse (lines.data(), lines.size(), false, "list");
    ASSERT_EQ (byLine.error, "");
    ASSERT_EQ (byLine.files.size(), 3u);
    EXPECT_EQ (byLine.files[0], cwd.getChildFile ("a.wav"));
    EXPECT_EQ (byLine.files[1], cwd.getChildFile ("sub/b c.wav")) << "a CR before the line break is not part of the name";
    EXPECT_EQ (byLine.files[2], juce::File ("/abs/d.flac"));

    const std::string nul ("x\ny.wav\0z\r.wav\0", 15);
    const auto byNul = FileList::parse (nul.data(), nul.size(), true, "list");
    ASSERT_EQ (byNul.files.size(), 2u);
    EXPECT_EQ (byNul.files[0].getFileName(), "x\ny.wav") << "a line break inside a name";
    EXPECT_EQ (byNul.files[1].getFileName(), "z\r.wav");

    const std::string latin1 = "ok.wav\ncaf\xe9.wav\n";
    const auto refused = FileList::parse (latin1.data(), latin1.size(), false, "list");
    EXPECT_TRUE (refused.files.empty());
    EXPECT_TRUE (refused.error.contains ("line 2")) << refused.error;

    // A FIFO named as the list is refused at once, not waited on.
    const auto fifo = juce::File::createTempFile ("ovik_list_fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto fromFifo = FileList::read (fifo.getFullPathName(), false);
    EXPECT_TRUE (fromFifo.error.contains ("not a regular file")) << fromFifo.error;
    fifo.deleteFile();
}

TEST (CatalogueInputs, CgroupQuotasRoundUpAndNoLimitMeansNone)
{
    using tesk::host::CpuBudget;
    const std::pair<const char*, int> lines[] { { "max 100000", 0 },    { "150000 100000", 2 }, { "50000 100000", 1 },
                                                { "400000 100000", 4 }, { "", 0 },              { "abc 100000", 0 } };
    for (const auto& [line, cpus] : lines)
        EXPECT_EQ (CpuBudget::cpusOfCpuMax (line), cpus) << line;
    EXPECT_EQ (CpuBudget::cpusOfQuota (-1, 100000), 0) << "cgroup v1 writes -1 for no limit";
    EXPECT_GE (CpuBudget::usableCpus(), 1);

    // A hierarchy of our own: the tightest limit on the way up binds, in
    // v2 (cpu.max) and in v1 (cpu,cpuacct's quota and period).
    const auto root = juce::File::createTempFile ("ovik_cgroups");
    const auto write = [&] (const char* path, const char* text)
    {
        const auto file = root.getChildFile (path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
    };
    write ("cpu.max", "max 100000\n");
    write ("job/cpu.max", "300000 100000\n");
    write ("job/step/cpu.max", "max 100000\n");
    write ("job/step/task/cpu.max", "max 100000\n");
    write ("cpu,cpuacct/slurm/cpu.cfs_quota_us", "250000\n");
    write ("cpu,cpuacct/slurm/cpu.cfs_period_us", "100000\n");
    write ("cpu,cpuacct/slurm/uid/cpu.cfs_quota_us", "-1\n");
    write ("cpu,cpuacct/slurm/uid/cpu.cfs_period_us", "100000\n");
    const auto base = root.getFullPathName().toStdString();
    EXPECT_EQ (CpuBudget::cpusOfCgroups ("0::/job/step/task\n", base), 3);
    EXPECT_EQ (CpuBudget::cpusOfCgroups ("0::/\n", base), 0);
    EXPECT_EQ (CpuBudget::cpusOfCgroups ("4:cpu,cpuacct:/slurm/uid\n1:name=systemd:/\n", base), 3);
    EXPECT_EQ (CpuBudget::cpusOfCgroups ("4:cpu,cpuacct:/slurm/uid\n0::/job/step/task\n", base), 3);
    EXPECT_EQ (CpuBudget::cpusOfCgroups ("4:memory:/job\n", base), 0) << "another controller's group sets no CPU limit";
    root.deleteRecursively();
}

TEST (CatalogueInputs, TheEnvironmentChoosesANarrowerInstructionSet)
{
    using tesk::dsp::InstructionSet;
    const auto best = tesk::dsp::bestInstructionSet();
    for (const auto& [name, set] : { std::pair { "reference", InstructionSet::reference }, std::pair { "sse2", InstructionSet::sse2 } })
    {
        ::setenv ("OVIK_INSTRUCTION_SET", name, 1);
        EXPECT_EQ (tesk::dsp::bestInstructionSet(), tesk::dsp::canRun (set) ? set : best) << name;
    }
    ::setenv ("OVIK_INSTRUCTION_SET", "fastest", 1);
    EXPECT_EQ (tesk::dsp::bestInstructionSet(), best) << "an unknown name changes nothing";
    ::unsetenv ("OVIK_INSTRUCTION_SET");
}

// N array tasks given 1/N .. N/N render each listed file exactly once, even
// when each task's list comes in another order (find on another machine) and
// names a file twice.
TEST_F (HostTool, ShardsOfTheSortedListRenderEveryFileExactlyOnce)
{
    auto files = makeCatalogue (folder, 9);
    for (int parts = 1; parts <= 7; ++parts)
    {
        const auto out = folder.getChildFile ("out" + juce::String (parts));
        std::map<juce::String, int> rendered;
        for (int part = 1; part <= parts; ++part)
        {
            std::rotate (files.begin(), files.begin() + part % (int) files.size(), files.end());
            auto listed = files;
            listed.push_back (files[3]); // an export that names a file twice
            const auto list = writeList (folder, listed);
            const auto run = render ({ "--files-from", list.getFullPathName(), "--shard", juce::String (part) + "/" + juce::String (parts),
                                       "-o", out.getFullPathName(), "--json-lines", "--jobs", "1" });
            EXPECT_EQ (run.exitCode, 0) << run.output;
            for (const auto& [input, status] : statuses (run.output))
            {
                EXPECT_EQ (status, "ok") << input;
                ++rendered[input];
            }
        }
        ASSERT_EQ (rendered.size(), files.size()) << parts << " shards";
        for (const auto& f : files)
            EXPECT_EQ (rendered[f.getFullPathName()], 1) << f.getFileName() << " in " << parts << " shards";
        EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), (int) files.size());
    }
}

// A re-run after a crash renders what is missing or incomplete and leaves
// what is complete, judged by the file's header and length, never its name.
TEST_F (HostTool, SkipExistingLeavesCompleteOutputsAndNeverATruncatedOne)
{
    const auto files = makeCatalogue (folder, 4);
    const auto list = writeList (folder, files);
    const auto out = folder.getChildFile ("out");
    const juce::StringArray args { "--files-from", list.getFullPathName(), "-o", out.getFullPathName(), "--bits", "24", "--jobs", "1" };
    ASSERT_EQ (render (args).exitCode, 0);

    std::vector<juce::File> outputs;
    std::vector<juce::MemoryBlock> complete;
    for (const auto& f : files)
    {
        outputs.push_back (out.getChildFile (f.getFileNameWithoutExtension() + "_saturated.wav"));
        complete.push_back (bytesOf (outputs.back()));
        ASSERT_GT (complete.back().getSize(), 1000u) << outputs.back().getFullPathName();
    }

    // 0: complete (and read-only: leaving it needs no --force); 1: cut short,
    // its header promising more; 2: a whole WAV, but shorter; 3: empty.
    ASSERT_EQ (::chmod (outputs[0].getFullPathName().toRawUTF8(), 0444), 0);
    {
        juce::MemoryBlock cut (complete[1].getData(), complete[1].getSize() - 3000);
        ASSERT_TRUE (outputs[1].replaceWithData (cut.getData(), cut.getSize()));
    }
    writeAudio (outputs[2], quantisedProgramme (24, 1200), 48000.0, 24);
    ASSERT_TRUE (outputs[3].replaceWithText (""));

    auto resumed = args;
    resumed.addArray ({ "--skip-existing", "--json-lines" });
    const auto run = render (resumed);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto status = statuses (run.output);
    ASSERT_EQ (status.size(), files.size()) << run.output;
    EXPECT_EQ (status.find (files[0].getFullPathName())->second, "skipped");
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (status.find (files[(size_t) i].getFullPathName())->second, "ok") << i;
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE (bytesOf (outputs[i]) == complete[i]) << "output " << i << " is the complete render";

    // Nothing left to do: every file skipped, nothing touched.
    const auto again = render (resumed);
    EXPECT_EQ (again.exitCode, 0) << again.output;
    for (const auto& [input, st] : statuses (again.output))
        EXPECT_EQ (st, "skipped") << input;
    ::chmod (outputs[0].getFullPathName().toRawUTF8(), 0644);
}

// The README's recipe: GNU parallel runs shards of one list side by side on
// this machine; the files are the ones a single batch writes, byte for byte.
TEST_F (HostTool, GnuParallelRecipeWritesWhatASingleBatchWrites)
{
    ASSERT_TRUE (juce::File ("/usr/bin/parallel").existsAsFile()) << "the setup script installs parallel";
    const auto files = makeCatalogue (folder, 5);
    const auto list = writeList (folder, files);

    juce::String output;
    // As a reader copies it, the tool by its path (it finds the bundle built beside it).
    const auto recipe = "cd " + quotedForShell (folder.getFullPathName()) + " && parallel --will-cite -j2 "
                      + quotedForShell (tesk::test::hostToolPath)
                      + " render --files-from list.txt --shard {}/4 -o masters --bits 24 --json-lines ::: 1 2 3 4 > render-log.jsonl";
    ASSERT_EQ (runShell (recipe, output), 0) << output;
    const auto single = render ({ "--files-from", list.getFullPathName(), "-o", folder.getChildFile ("single").getFullPathName(),
                                  "--bits", "24" });
    ASSERT_EQ (single.exitCode, 0) << single.output;

    const auto log = statuses (folder.getChildFile ("render-log.jsonl").loadFileAsString());
    EXPECT_EQ (log.size(), files.size());
    for (const auto& f : files)
    {
        const auto name = f.getFileNameWithoutExtension() + "_saturated.wav";
        const auto parallelFile = folder.getChildFile ("masters").getChildFile (name);
        EXPECT_TRUE (bytesOf (parallelFile) == bytesOf (folder.getChildFile ("single").getChildFile (name))) << name;
        EXPECT_EQ (log.count (f.getFullPathName()), 1u) << name;
    }
}

// Standard input as the list, names ending with NUL: a name may hold a line break.
TEST_F (HostTool, ListOnStandardInputTakesNamesWithLineBreaks)
{
    const auto in = folder.getChildFile ("in");
    in.createDirectory();
    const auto odd = in.getChildFile ("two\nlines.wav");
    writeAudio (odd, quantisedProgramme (24, 2400), 48000.0, 24);
    writeAudio (in.getChildFile ("plain.wav"), quantisedProgramme (24, 2400), 48000.0, 24);

    juce::String output;
    const auto script = "cd " + quotedForShell (folder.getFullPathName()) + " && find in -name '*.wav' -print0 | " + renderCommand()
                      + " --files-from - -0 -o out --json-lines";
    EXPECT_EQ (runShell (script, output), 0) << output;
    EXPECT_TRUE (folder.getChildFile ("out").getChildFile ("two\nlines_saturated.wav").existsAsFile()) << output;
    EXPECT_TRUE (folder.getChildFile ("out").getChildFile ("plain_saturated.wav").existsAsFile()) << output;

    // The same list read line by line splits that name: its halves do not exist,
    // each fails alone and the other file still renders.
    const auto byLine = "cd " + quotedForShell (folder.getFullPathName()) + " && find in -name '*.wav' | " + renderCommand()
                      + " --files-from - -o out2 --json-lines";
    EXPECT_EQ (runShell (byLine, output), 1) << output;
    EXPECT_TRUE (folder.getChildFile ("out2").getChildFile ("plain_saturated.wav").existsAsFile()) << output;
}

TEST_F (HostTool, DefaultJobsFollowTheCpusThisProcessMayUse)
{
    const auto files = makeCatalogue (folder, 3);
    juce::String output;
    const auto script = "taskset -c 0 " + renderCommand() + " " + quotedForShell (folder.getChildFile ("in").getFullPathName())
                      + " -o " + quotedForShell (folder.getChildFile ("out").getFullPathName()) + " --json";
    ASSERT_EQ (runShell (script, output), 0) << output;
    const auto json = juce::JSON::parse (output.fromFirstOccurrenceOf ("{", true, false));
    EXPECT_EQ ((int) json["total"]["jobs"], 1) << output;
}

// Renders at the mastering setting with each instruction set this CPU runs
// agree within the engine's accuracy bound, 1e-7 of the peak.
TEST_F (HostTool, RendersAgreeAcrossInstructionSets)
{
    using tesk::dsp::InstructionSet;
    const auto in = folder.getChildFile ("programme.wav");
    writeAudio (in, quantisedProgramme (24, 24000), 48000.0, 24);
    std::map<juce::String, juce::AudioBuffer<float>> renders;
    for (const auto& [name, set] : { std::pair { "reference", InstructionSet::reference }, std::pair { "sse2", InstructionSet::sse2 },
                                     std::pair { "avx2", InstructionSet::avx2 }, std::pair { "avx512", InstructionSet::avx512 } })
    {
        if (! tesk::dsp::canRun (set))
            continue; // named in the output below: only the sets this CPU runs are compared
        const auto out = folder.getChildFile (juce::String (name) + ".wav");
        juce::StringArray args { "render", in.getFullPathName(), "-o", out.getFullPathName(), "--bundle", tesk::test::bundlePath,
                                 "--set", "qual.oversampling=16x", "--set", "qual.phaseMode=Linear Phase", "--set", "mband.enabled=on",
                                 "--set", "stereo.mode=M/S Split", "--set", "global.driveDb=12" };
        const auto run = runHostTool (args, { "OVIK_INSTRUCTION_SET=" + juce::String (name) });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        renders[name] = readAudio (out);
    }
    ASSERT_GE (renders.size(), 3u) << "reference, SSE2 and AVX2 at least";
    const auto& reference = renders["reference"];
    const float peak = std::max (reference.getMagnitude (0, 0, reference.getNumSamples()), reference.getMagnitude (1, 0, reference.getNumSamples()));
    ASSERT_GT (peak, 0.1f);
    for (const auto& [name, audio] : renders)
    {
        ASSERT_EQ (audio.getNumSamples(), reference.getNumSamples()) << name;
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (audio.getSample (ch, i) - reference.getSample (ch, i)));
        std::cout << name << ": worst difference from the reference render " << worst / peak << " of the peak" << std::endl;
        EXPECT_LT (worst / peak, 1e-7) << name;
    }
}
