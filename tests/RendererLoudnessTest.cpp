// The renderer's loudness figures: BS.1770 / EBU R128, Tech 3342's range,
// clipped integer files.

#include "HostToolRunner.h"

using namespace tesk::test::host;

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
