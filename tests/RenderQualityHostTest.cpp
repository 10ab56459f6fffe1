#include "HostToolRunner.h"

#include <gtest/gtest.h>

using namespace tesk::test::host;

// A file render is a bounce: through the real VST3 and LV2, live 2x with
// RENDER QUALITY 16x renders as 16x live does, at the rates and block sizes
// hosts use, and reports the 16x latency.
TEST_F (HostTool, RenderQualityRunsWhenTheHostBounces)
{
    const auto peakOf = [] (const juce::AudioBuffer<float>& a)
    { return std::max (a.getMagnitude (0, 0, a.getNumSamples()), a.getMagnitude (1, 0, a.getNumSamples())); };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto input = folder.getChildFile ("in" + juce::String ((int) rate) + ".wav");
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
                ASSERT_EQ (a.exitCode, 0) << context << a.output;
                ASSERT_EQ (b.exitCode, 0) << context << b.output;
                EXPECT_EQ (valueOf (b.output, "latency"), valueOf (a.output, "latency")) << context;
                EXPECT_EQ (valueOf (b.output, "oversampling"), "16x (the render setting)") << context;
                EXPECT_EQ (valueOf (a.output, "oversampling"), "16x") << context;

                const auto reference = readAudio (live16), rendered = readAudio (bounce);
                ASSERT_EQ (rendered.getNumSamples(), reference.getNumSamples()) << context;
                const double allowed = 1e-7 * peakOf (reference);
                double worst = 0.0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < reference.getNumSamples(); ++i)
                        worst = std::max (worst, (double) std::abs (rendered.getSample (ch, i) - reference.getSample (ch, i)));
                EXPECT_LE (worst, allowed) << context;
            }
    }
}
