// TRUE PEAK and AUTO-TRIM's loudness match through the real VST3, measured by
// the renderer's BS.1770-4 meter (libebur128), not by the plug-in's own
// detector: a representative part of the stress set the README's table covers.

#include "HostToolRunner.h"
#include "audio/ProgrammeSignals.h"

#include <gtest/gtest.h>

using namespace tesk::test::host;

namespace
{
constexpr double twoPi = 6.283185307179586;

// One second of the same signal in both channels. Any kind other than tone and sine gives the
// square: the odd harmonics of 441 Hz up to the ninth, 3969 Hz, which stays below the Nyquist
// frequency at the rates used.
juce::AudioBuffer<float> stressSignal (const juce::String& kind, double rate)
{
    const int length = (int) rate;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        if (kind == "tone") // fs/4 at 45 degrees: the samples sit 3 dB under the waveform's peak
            x = std::sin (0.25 * twoPi * i + 0.125 * twoPi);
        else if (kind == "sine")
            x = std::pow (10.0, -0.2 / 20.0) * std::sin (twoPi * 997.0 * i / rate);
        else
            for (const int h : { 1, 3, 5, 7, 9 })
                x += 0.85 * std::sin (twoPi * 441.0 * h * i / rate) / h;
        audio.setSample (0, i, (float) x);
        audio.setSample (1, i, (float) x);
    }
    return audio;
}

// A juce::var gives 0.0 for a figure that is absent, so it is the exit code that tells whether a
// render worked.
double outputValue (const juce::var& summary, const char* figure)
{
    return (double) summary["outputLoudness"][figure];
}
} // namespace

TEST_F (HostTool, TruePeakHoldsTheCeilingBetweenTheSamples)
{
    struct Case
    {
        const char* signal; // a stress signal, or empty for the built-in demo
        double rate;
        const char *oversampling, *phase;
        // An entry is either "preset:" and a preset's name, or a parameter assignment such as
        // global.driveDb=24. The loop below turns them into --preset and --set arguments.
        juce::StringArray settings;
    };
    const Case cases[] {
        { "tone", 44100.0, "Off", "Minimum Phase", {} },
        { "tone", 96000.0, "16x", "Linear Phase", {} },
        { "sine", 48000.0, "2x", "Minimum Phase", {} },
        { "square", 44100.0, "8x", "Linear Phase", {} },
        { "square", 96000.0, "4x", "Minimum Phase", {} },
        { "", 48000.0, "4x", "Linear Phase", { "global.driveDb=24" } },
        { "", 44100.0, "16x", "Minimum Phase", { "preset:Breathy Air Lift" } },
        { "", 48000.0, "2x", "Linear Phase", { "preset:Hi-Hat Silk Taming" } },
        { "", 96000.0, "Off", "Linear Phase", { "preset:Vocal Triode Velvet" } },
        { "", 48000.0, "8x", "Minimum Phase", { "preset:Heavy Digital Edge" } },
        { "", 44100.0, "4x", "Linear Phase", { "preset:Germanium Parallel Bite" } },
    };
    // Counts the cases in which the clip alone exceeds the ceiling between the samples, which are
    // the ones that put the limiter to work.
    int overs = 0;
    for (const auto& c : cases)
    {
        juce::StringArray args;
        if (juce::String (c.signal).isNotEmpty())
        {
            const auto input = folder.getChildFile (juce::String (c.signal) + juce::String ((int) c.rate) + ".wav");
            writeWav (input, stressSignal (c.signal, c.rate), c.rate);
            args.add (input.getFullPathName());
        }
        else
        {
            // With no input file to carry a sample rate, the demo's rate has to be given as an
            // argument.
            args.addArray ({ "--rate", juce::String ((int) c.rate) });
        }
        // Both renders of a case, and all cases after it, write to this same out.wav. Only the
        // JSON summary is used afterwards.
        args.addArray ({ "-o", folder.getChildFile ("out.wav").getFullPathName(), "--force" });
        for (const auto& setting : c.settings)
            if (setting.startsWith ("preset:"))
                args.addArray ({ "--preset", setting.fromFirstOccurrenceOf (":", false, false) });
            else
                args.addArray ({ "--set", setting });
        // The test signals under a -1 dBFS ceiling; the demo with its own (-0.1 dBFS).
        const double ceiling = juce::String (c.signal).isNotEmpty() ? -1.0 : -0.1;
        args.addArray ({ "--set", juce::String ("qual.oversampling=") + c.oversampling, "--set", juce::String ("qual.phaseMode=") + c.phase,
                         "--set", "out.safetyClipOn=on", "--set", "out.ceilingDb=" + juce::String (ceiling) });
        const auto context = juce::String (c.signal) + " " + c.settings.joinIntoString (" ") + " at " + juce::String (c.rate) + " Hz, "
                              + c.oversampling + ", " + c.phase;

        int exitCode = -1;
        // The two renders differ in this one setting, so a difference between their figures comes
        // from the true peak limiter.
        auto on = args;
        on.addArray ({ "--set", "out.truePeak=on" });
        const double limited = outputValue (renderJson (tesk::test::hostToolPath, on, exitCode), "truePeakDbtp");
        ASSERT_EQ (exitCode, 0) << context;
        const auto clipped = renderJson (tesk::test::hostToolPath, args, exitCode);
        ASSERT_EQ (exitCode, 0) << context;

        // For a ceiling of -1 dBFS the limited render may read up to -0.9 dBTP, while the clipped
        // one may have samples up to -0.99 dBFS.
        EXPECT_LE (limited, ceiling + 0.1) << context;
        EXPECT_LE (outputValue (clipped, "samplePeakDbfs"), ceiling + 0.01) << context << ": the clip alone holds the samples";
        // The lower bound makes sense only where there was something to limit: a render that stays
        // under the ceiling by itself may be much quieter. With a ceiling of -1, the limited peak
        // must then lie between -1.5 and -0.9 dBTP.
        if (outputValue (clipped, "truePeakDbtp") > ceiling + 0.1)
        {
            EXPECT_GE (limited, ceiling - 0.5) << context << ": held at the ceiling, not far under it";
            ++overs;
        }
    }
    // At least five of the eleven cases must go over, or the upper bound on the limited renders
    // would prove little.
    EXPECT_GE (overs, 5) << "the clip alone lets the stress set go over";
}

// With AUTO-TRIM matching loudness, presets that change the loudness most
// when it matches RMS stay within half an LU of the input's integrated
// loudness, on the demo and on two other programmes.
TEST_F (HostTool, LoudnessMatchedTrimKeepsTheProgrammesLoudness)
{
    constexpr double rate = 48000.0;
    const std::pair<const char*, juce::AudioBuffer<float>> programmes[] {
        { "ballad", tesk::tools::makeBalladSignal (rate) }, { "rock", tesk::tools::makeRockSignal (rate) } };
    // The first entry is an empty argument list, not an empty vector. Programme 0 in the failure
    // messages is therefore the demo, 1 the ballad and 2 the rock signal.
    std::vector<juce::StringArray> inputs { {} }; // the built-in demo
    for (const auto& [name, audio] : programmes)
    {
        const auto file = folder.getChildFile (juce::String (name) + ".wav");
        writeWav (file, audio, rate);
        inputs.push_back ({ file.getFullPathName() });
    }

    // Renders one programme through a preset and returns output minus input integrated loudness in
    // LU. An input at -18 LUFS that comes out at -17.6 gives 0.4, which is within the limit below.
    const auto change = [&] (const juce::StringArray& input, const juce::String& preset, const juce::String& match)
    {
        auto args = input;
        args.addArray ({ "-o", folder.getChildFile ("out.wav").getFullPathName(), "--force", "--preset", preset,
                         "--set", "out.autoTrimMatch=" + match });
        int exitCode = -1;
        const auto summary = renderJson (tesk::test::hostToolPath, args, exitCode);
        // GoogleTest's ASSERT macros need a function that returns void, so a failed render is
        // recorded here and the lambda still returns a number.
        EXPECT_EQ (exitCode, 0) << preset;
        return (double) summary["outputLoudness"]["integratedLufs"] - (double) summary["inputLoudness"]["integratedLufs"];
    };

    for (const juce::String preset : { "Breathy Air Lift", "Background Vocal Blend", "Heavy Digital Edge", "Wavefold Extreme",
                                       "Germanium Parallel Bite" })
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_LE (std::abs (change (inputs[i], preset, "Loudness")), 0.5) << preset << ", programme " << i;

    // The counter-check: this preset does shift the loudness when RMS is matched, so its small
    // change above is the work of the loudness match and not of a neutral preset.
    EXPECT_GT (change (inputs[0], "Breathy Air Lift", "RMS"), 0.5) << "matching RMS, the same preset is louder";
}
