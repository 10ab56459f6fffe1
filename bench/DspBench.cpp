// Per-sample cost of the DSP building blocks, at a 192 kHz processing rate
// (48 kHz at 4x). Each iteration processes one sample.

#include "dsp/Adaa2Batch.h"
#include "dsp/AdaaWaveshapers.h"
#include "dsp/CurveKernels.h"
#include "dsp/ChebyshevSynthesizer.h"
#include "dsp/DeharshConditioner.h"
#include "dsp/TransientSustainSplitter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
using tesk::dsp::AdaaWaveshapers;
using tesk::state::SoundModel;

// Given only to the prepare() calls. The test signal is defined in radians per sample, so changing
// this rate changes how the blocks are set up but not the numbers fed to them.
constexpr double kRate = 192000.0;

// A programme-like input: two partials, so ADAA2 sees realistic spreads.
struct Signal
{
    // The length must stay a power of two, because operator[] wraps with a mask.
    std::array<double, 4096> samples {};
    Signal()
    {
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.6 * std::sin (0.0031 * (double) i) + 0.25 * std::sin (0.047 * (double) i);
    }
    // Masking with 4095 lets the benchmarks count up without a bounds check: index 4096 reads
    // sample 0 again. The partials don't complete whole cycles in the table, so each wrap is a
    // jump, from about -0.11 to 0, where neighbours otherwise differ by at most about 0.014.
    double operator[] (std::size_t i) const { return samples[i & 4095]; }
};

// Filled during static initialisation, before any benchmark runs, so the sines are never timed.
const Signal signal;

void shaper (benchmark::State& state)
{
    const int voice = (int) state.range (0);
    const double driveDb = (double) state.range (1);
    // Only the argument 2 selects the wide-range model; any other value falls back to legacy.
    const auto model = state.range (2) == 2 ? SoundModel::wideRange : SoundModel::legacy;
    // The shaper takes the drive both as a gain and in dB. Converting here keeps pow out of the
    // timed loop; 24 dB gives about 15.85.
    const double drive = std::pow (10.0, driveDb / 20.0);

    AdaaWaveshapers s;
    s.prepare (kRate);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (s.processSample (0, 0, voice, signal[i++], drive, driveDb, model, 0.1));
    state.SetItemsProcessed (state.iterations());
}

// The order inside Args must match the range (0), range (1) and range (2) reads in shaper;
// ArgNames only labels them.
void shaperArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "voice", "driveDb", "model" });
    for (int voice = 0; voice < AdaaWaveshapers::numVoices; ++voice)
        for (const int driveDb : { 3, 24 })
            for (const int model : { 1, 2 })
                b->Args ({ voice, driveDb, model });
}

BENCHMARK (shaper)->Apply (shaperArguments);

// One curve kernel call over `lanes` points spread over the curve's working
// range: ns per call, and per point in "items".
void curveKernel (benchmark::State& state)
{
    const auto set = (tesk::dsp::InstructionSet) state.range (0);
    const auto base = (tesk::dsp::CurveBase) state.range (1);
    const int order = (int) state.range (2);
    const int lanes = (int) state.range (3);
    // Must come before the kernel is called, since running instructions the CPU lacks would end
    // the whole process. After SkipWithError the function returns without entering the timing
    // loop.
    if (! tesk::dsp::canRun (set))
    {
        state.SkipWithError ("not on this CPU");
        return;
    }

    const auto kernel = tesk::dsp::curveKernel (set);
    // Room for the largest "lanes" value registered below, 64; a larger one needs bigger arrays.
    std::array<double, 64> v {}, out {};
    // The stride of 37 scatters the points over the table: 64 lanes reach index 63 * 37 = 2331, so
    // none repeats through wrapping. The factor 3 bounds them to 2.55 either way.
    for (int i = 0; i < lanes; ++i)
        v[(std::size_t) i] = 3.0 * signal[(std::size_t) i * 37];
    for (auto _ : state)
    {
        kernel (base, order, v.data(), out.data(), lanes);
        benchmark::DoNotOptimize (out.data());
        // Makes the compiler treat the stored results as observed, so the writes to out stay in
        // every iteration.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * lanes);
    state.SetLabel (tesk::dsp::instructionSetName (set));
}

BENCHMARK (curveKernel)
    ->ArgNames ({ "set", "base", "order", "lanes" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2, 3, 4 }, { 0, 2 }, { 8, 64 } });

// One sample's ADAA2 batch: `requests` slots of Silk Triode at 24 dB.
void adaaBatch (benchmark::State& state)
{
    const auto set = (tesk::dsp::InstructionSet) state.range (0);
    const int requests = (int) state.range (1);
    tesk::dsp::Adaa2Batch batch;
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Each pass starts empty, so evaluate sees exactly `requests` entries. The index advances
        // by one per request, so neighbouring requests share two of their three points.
        batch.clear();
        for (int r = 0; r < requests; ++r, ++i)
            batch.add ({ signal[i + 2], signal[i + 1], signal[i], 4.0, 0.1, 0 });
        batch.evaluate (tesk::dsp::curveKernel (set), tesk::dsp::taylorKernel (set), tesk::dsp::shapeKernel (set));
        benchmark::DoNotOptimize (batch.result (0));
    }
    state.SetItemsProcessed (state.iterations() * requests);
    state.SetLabel (tesk::dsp::instructionSetName (set));
}

BENCHMARK (adaaBatch)->ArgNames ({ "set", "requests" })->ArgsProduct ({ { 0, 1, 2, 3 }, { 2, 6 } });

void harmonicSynthesizer (benchmark::State& state)
{
    tesk::dsp::ChebyshevSynthesizer s;
    s.prepare (kRate);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (s.processSample (0, 0, signal[i++], 0.0105, 0.006));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (harmonicSynthesizer);

void splitter (benchmark::State& state)
{
    tesk::dsp::TransientSustainSplitter s;
    s.prepare (kRate);
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (s.computeSample (0, 0, signal[i++], 6.0, 3.0, -2.0, 40.0, -3.0));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (splitter);

// One pass of every per-sample function the signal path calls on both
// channels: sub anchor, three-band split and wet tone over a stretch of 16
// samples, pre/post de-harsh on four bands; per sample.
void conditionerPass (benchmark::State& state)
{
    using Values = tesk::dsp::DeharshConditioner::ChannelValues;
    tesk::dsp::DeharshConditioner c;
    c.prepare (kRate);
    std::array<Values, 16> in {}, sub {}, low {}, mid {}, high {}, wet {};
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Left and right take adjacent table entries, so the channels differ; one pass uses up 32
        // entries.
        for (auto& x : in)
        {
            x = { signal[i], signal[i + 1] };
            i += 2;
        }
        c.extractSubFundamental (in.data(), sub.data(), 16);
        c.splitThreeBand (in.data(), low.data(), mid.data(), high.data(), 16);
        for (std::size_t k = 0; k < 16; ++k)
        {
            // Slots 0 to 3 carry channel 0 and slots 4 to 7 channel 1: slot 5 reads in[k][5 / 4],
            // channel 1. Below, post[4 * ch] picks the first slot of each channel.
            tesk::dsp::DeharshConditioner::SlotValues bands {}, cut {}, post {};
            for (std::size_t band = 0; band < 8; ++band)
                bands[band] = in[k][band / 4];
            c.processPreDeharsh (bands, 0xffu, cut);
            c.processPostDeharsh (cut, 0xffu, post);
            for (std::size_t ch = 0; ch < 2; ++ch)
                wet[k][ch] = sub[k][ch] + low[k][ch] + mid[k][ch] + high[k][ch] + post[4 * ch];
        }
        c.processWetTone (wet.data(), wet.data(), 16);
        benchmark::DoNotOptimize (wet);
    }
    // An item is one stereo sample, both channels together.
    state.SetItemsProcessed (16 * state.iterations());
}
BENCHMARK (conditionerPass);

void conditionerUpdateUnchanged (benchmark::State& state)
{
    // The arguments never vary, so every call after the first repeats the values already set.
    tesk::dsp::DeharshConditioner c;
    c.prepare (kRate);
    for (auto _ : state)
        c.updateParameters (35, 80, 20, 20000, 0, 140, 2800);
}
BENCHMARK (conditionerUpdateUnchanged);
} // namespace
