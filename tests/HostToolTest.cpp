// Runs our VST3 host tool on the built bundle: what a real host loads.

#include "TestEnvironment.h"
#include "dsp/SaturationEngine.h"

#include <gtest/gtest.h>

namespace
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runHostTool (const juce::StringArray& extraArgs)
{
    juce::StringArray args { tesk::test::hostToolPath, tesk::test::bundlePath };
    args.addArray (extraArgs);
    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (120000))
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

class HostTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (tesk::test::hostToolPath.isEmpty() || tesk::test::bundlePath.isEmpty())
            GTEST_SKIP() << "run through ctest: needs --host-tool= and --bundle=";
    }
};
} // namespace

TEST_F (HostTool, LoadsTheBundleAsAHostWould)
{
    const auto run = runHostTool ({});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (valueOf (run.output, "name"), "Ovik's Saturation");
    EXPECT_EQ (valueOf (run.output, "vendor"), "Harvenlo");
    EXPECT_EQ (valueOf (run.output, "version"), "1.0.0");
    EXPECT_EQ (valueOf (run.output, "buses"), "Stereo in, Stereo out");
    EXPECT_EQ (valueOf (run.output, "double precision"), "yes");
    EXPECT_EQ (valueOf (run.output, "parameters"), "34");
    EXPECT_TRUE (run.output.contains ("  global.driveDb | Drive | 2.4 dB")) << run.output;
    EXPECT_TRUE (run.output.contains ("  qual.oversampling | Oversampling | 4x")) << run.output;

    // The host must see the engine's own latency for the default 4x linear phase.
    tesk::dsp::SaturationEngine engine;
    ASSERT_TRUE (engine.prepare (48000.0, 2, 512));
    EXPECT_EQ (valueOf (run.output, "latency"),
               juce::String (engine.latencySamplesFor (2, 1)) + " samples at 48000 Hz");

    EXPECT_TRUE (valueOf (run.output, "float").endsWith ("all finite")) << run.output;
    EXPECT_TRUE (valueOf (run.output, "double").endsWith ("all finite")) << run.output;
    EXPECT_TRUE (valueOf (run.output, "state").endsWith ("round trip identical")) << run.output;
}

TEST_F (HostTool, ReportsTheLatencyAtAnotherRateAndBlockSize)
{
    const auto run = runHostTool ({ "--rate", "96000", "--block", "1000" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "latency"), "60 samples at 96000 Hz");
    EXPECT_TRUE (valueOf (run.output, "float").contains ("blocks of 1000")) << run.output;
}

TEST_F (HostTool, RefusesAMissingBundleWithOneLine)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { tesk::test::hostToolPath, "/nonexistent/Nothing.vst3" },
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput().trim();
    process.waitForProcessToFinish (30000);
    EXPECT_NE (process.getExitCode(), 0u);
    EXPECT_EQ (juce::StringArray::fromLines (output).size(), 1) << output;
}
