// Real-time factor of processBlock (stereo, 48 kHz, 512-sample blocks) for
// every oversampling setting, with the default settings and with multiband and
// M/S on, and of the oversamplers alone (up and down, nothing between): the
// floor that the chain cannot go below. The "rtf" counter is seconds of audio
// per second of processing on one core.

#include "dsp/CurveKernels.h"
#include "dsp/SaturationEngine.h"
#include "plugin/PluginProcessor.h"
#include "state/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

void setParameter (tesk::plugin::ZavodEruzezadadAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// One second of programme, computed once so a profile of the benchmark shows
// the plug-in's work and not the test signal's.
const std::vector<float>& programme (int channel)
{
    static const auto channels = []
    {
        std::array<std::vector<float>, 2> c;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < (int) kRate; ++i)
            {
                const double t = i / kRate;
                c[(size_t) ch].push_back ((float) (0.4 * std::sin (2.0 * M_PI * 110.0 * t + ch) + 0.2 * std::sin (2.0 * M_PI * 2300.0 * t)));
            }
        return c;
    }();
    return channels[(size_t) channel];
}

void fillProgramme (juce::AudioBuffer<float>& buffer, int start)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, programme (ch)[(size_t) ((start + i) % (int) kRate)]);
}

void setRealTimeFactor (benchmark::State& state, int samplesPerIteration)
{
    const double audioSeconds = (double) state.iterations() * samplesPerIteration / kRate;
    state.counters["rtf"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// Times `process` on consecutive blocks of the programme.
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    int start = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fillProgramme (buffer, start);
        start += kBlock;
        state.ResumeTiming();
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealTimeFactor (state, kBlock);
}

void runProcessor (benchmark::State& state, tesk::plugin::ZavodEruzezadadAudioProcessor& p)
{
    p.prepareToPlay (kRate, kBlock);
    juce::MidiBuffer midi;
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { p.processBlock (buffer, midi); });
}

void setQuality (tesk::plugin::ZavodEruzezadadAudioProcessor& p, int oversampling, int phase, bool multibandMidSide)
{
    setParameter (p, "qual.oversampling", (float) oversampling);
    setParameter (p, "qual.phaseMode", (float) phase);
    if (multibandMidSide)
    {
        setParameter (p, "mband.enabled", 1.0f);
        setParameter (p, "stereo.mode", 3.0f);
    }
}

void processBlock (benchmark::State& state)
{
    tesk::plugin::ZavodEruzezadadAudioProcessor p;
    setQuality (p, (int) state.range (0), (int) state.range (1), state.range (2) != 0);
    runProcessor (state, p);
}

// The shaper's cost depends on the model and the Drive: at 12 dB and more the
// wide-range model replaces the legacy shaping instead of adding to it.
void processDriven (benchmark::State& state)
{
    tesk::plugin::ZavodEruzezadadAudioProcessor p;
    setQuality (p, (int) state.range (0), 1, state.range (1) != 0);
    p.setSoundModel (state.range (2) == 2 ? tesk::state::SoundModel::wideRange : tesk::state::SoundModel::legacy);
    setParameter (p, "global.driveDb", (float) state.range (3));
    runProcessor (state, p);
}

BENCHMARK (processDriven)
    ->ArgNames ({ "os", "mband_ms", "model", "driveDb" })
    ->Unit (benchmark::kMicrosecond)
    ->ArgsProduct ({ { 2, 4 }, { 0, 1 }, { 1, 2 }, { 3, 24 } });

// "Parallel Room Crush": 28 dB with transient and sustain drive apart and
// dynamics on, so the drive moves every sample.
void processModulatedPreset (benchmark::State& state)
{
    tesk::plugin::ZavodEruzezadadAudioProcessor p;
    p.setCurrentProgram (46);
    setQuality (p, (int) state.range (0), 1, state.range (1) != 0);
    runProcessor (state, p);
}

BENCHMARK (processModulatedPreset)->ArgNames ({ "os", "mband_ms" })->Unit (benchmark::kMicrosecond)->ArgsProduct ({ { 2, 4 }, { 0, 1 } });

// A session with automation: four controls written every block, a step each
// time, so the smoothed controls never rest.
void processAutomated (benchmark::State& state)
{
    tesk::plugin::ZavodEruzezadadAudioProcessor p;
    setQuality (p, (int) state.range (0), 1, state.range (1) != 0);
    p.prepareToPlay (kRate, kBlock);
    juce::MidiBuffer midi;
    bool up = false;
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer)
    {
        up = ! up;
        setParameter (p, tesk::state::ids::driveDb, up ? 9.0f : 6.0f);
        setParameter (p, tesk::state::ids::evenHarmonics, up ? 40.0f : 20.0f);
        setParameter (p, tesk::state::ids::tiltDb, up ? 1.5f : -1.5f);
        setParameter (p, tesk::state::ids::harmonicWidthPct, up ? 120.0f : 80.0f);
        p.processBlock (buffer, midi);
    });
}

BENCHMARK (processAutomated)->ArgNames ({ "os", "mband_ms" })->Unit (benchmark::kMicrosecond)->ArgsProduct ({ { 2, 4 }, { 0, 1 } });

void processBlockArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "os", "linear", "mband_ms" })->Unit (benchmark::kMicrosecond);
    for (const int features : { 0, 1 })
        for (int os = 0; os <= 4; ++os)
            for (const int phase : { 0, 1 })
                if (os > 0 || phase == 1)
                    b->Args ({ os, phase, features });
}

BENCHMARK (processBlock)->Apply (processBlockArguments);

// The engine alone with the shaper's curves on a chosen instruction set
// (0 scalar reference, 1 SSE2, 2 AVX2+FMA, 3 AVX-512), so the sets can be
// compared in one run.
void engineBySet (benchmark::State& state)
{
    const auto set = (tesk::dsp::InstructionSet) state.range (2);
    if (! tesk::dsp::canRun (set))
    {
        state.SkipWithError ("not on this CPU");
        return;
    }

    tesk::dsp::SaturationEngine engine;
    engine.setInstructionSet (set);
    engine.prepare (kRate, 2, kBlock);
    tesk::state::ParameterSnapshot settings;
    settings.oversamplingIndex = (int) state.range (0);
    settings.multibandEnabled = state.range (1) != 0;
    settings.stereoMode = state.range (1) != 0 ? 3 : 0;
    engine.setParameters (settings);

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { engine.process (buffer.getArrayOfWritePointers(), 2, kBlock); });
    state.SetLabel (tesk::dsp::instructionSetName (set));
}

BENCHMARK (engineBySet)
    ->ArgNames ({ "os", "mband_ms", "set" })
    ->Unit (benchmark::kMicrosecond)
    ->ArgsProduct ({ { 2, 4 }, { 0, 1 }, { 0, 1, 2, 3 } });

// The output options at the defaults (4x linear phase): 0 none, 1 TRUE PEAK,
// 2 AUTO-TRIM matching loudness, 3 both; with the ceiling where it is by
// default (the true-peak detector mostly idle, nothing near the ceiling) and
// at -12 dBFS (the detector reading every interval and the limiter working).
void outputOptions (benchmark::State& state)
{
    tesk::dsp::SaturationEngine engine;
    engine.prepare (kRate, 2, kBlock);
    tesk::state::ParameterSnapshot settings;
    settings.truePeak = (state.range (0) & 1) != 0;
    settings.autoTrimMatch = (state.range (0) & 2) != 0 ? 1 : 0;
    settings.ceilingDb = state.range (1) != 0 ? -12.0 : -0.1;
    engine.setParameters (settings);
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { engine.process (buffer.getArrayOfWritePointers(), 2, kBlock); });
}

BENCHMARK (outputOptions)->ArgNames ({ "options", "limiting" })->Unit (benchmark::kMicrosecond)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } });

void oversamplersAlone (benchmark::State& state)
{
    const auto stages = (size_t) state.range (0);
    const auto type = state.range (1) != 0 ? juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple
                                           : juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR;
    juce::dsp::Oversampling<double> os (2, stages, type, true, false);
    os.initProcessing (256);
    juce::AudioBuffer<double> buffer (2, kBlock);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (ch, i, 0.5 * std::sin (0.03 * i));

    for (auto _ : state)
        for (int start = 0; start < kBlock; start += 256)
        {
            juce::dsp::AudioBlock<double> block (buffer.getArrayOfWritePointers(), 2, (size_t) start, 256);
            os.processSamplesUp (juce::dsp::AudioBlock<const double> (block));
            os.processSamplesDown (block);
        }
    setRealTimeFactor (state, kBlock);
}

BENCHMARK (oversamplersAlone)
    ->ArgNames ({ "os", "linear" })
    ->Unit (benchmark::kMicrosecond)
    ->ArgsProduct ({ { 1, 2, 3, 4 }, { 0, 1 } });
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::AddCustomContext ("shaper curves", tesk::dsp::instructionSetName (tesk::dsp::bestInstructionSet()));
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
