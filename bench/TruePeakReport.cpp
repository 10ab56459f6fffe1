// Not a timing: the true peak of the output with TRUE PEAK on, over the whole
// stress set: a tone at fs/4 with 45 degrees of phase (its true peak 3 dB
// above its samples), a 997 Hz sine at -0.2 dBFS and a square-ish wave (odd
// harmonics to the 9th, -0.2 dBFS), these three with the ceiling at -1 dBFS;
// the demo at Drive 24 dB and the demo through each of the 48 factory
// presets, with their own ceiling (-0.1 dBFS, -0.2 for one preset); at every
// oversampling setting and both phase modes, at 44.1, 48 and 96 kHz. True
// peak is measured by libebur128 (BS.1770-4), never by the limiter's own
// detector. TRUE PEAK off is shown beside it at the default 4x linear phase.
// Exits 1 if any output is above its ceiling + 0.1 dB.

#include "EngineRender.h"
#include "audio/DemoSignal.h"
#include "audio/LoudnessMeter.h"
#include "state/FactoryPresets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
constexpr double rates[] { 44100.0, 48000.0, 96000.0 };

struct Signal
{
    juce::String name;
    std::vector<juce::AudioBuffer<float>> audio; // per rate
    tesk::state::ParameterSnapshot settings;
};

juce::AudioBuffer<float> synthetic (double rate, int kind)
{
    constexpr double twoPi = 6.283185307179586;
    const int length = (int) rate;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        double x = 0.0;
        if (kind == 0)
            x = std::sin (0.25 * twoPi * i + 0.125 * twoPi);
        else if (kind == 1)
            x = std::sin (twoPi * 997.0 * i / rate);
        else
            for (const int h : { 1, 3, 5, 7, 9 })
                x += std::sin (twoPi * 441.0 * h * i / rate) / h;
        audio.setSample (0, i, (float) x);
        audio.setSample (1, i, (float) x);
    }
    if (kind != 0)
        audio.applyGain ((float) std::pow (10.0, -0.2 / 20.0) / audio.getMagnitude (0, length));
    return audio;
}

double outputTruePeak (const juce::AudioBuffer<float>& input, double rate, const tesk::state::ParameterSnapshot& settings)
{
    return tesk::tools::LoudnessMeter::measure (tesk::bench::renderAligned (input, rate, settings), rate).truePeakDbtp;
}
} // namespace

int main()
{
    std::vector<Signal> signals;
    tesk::state::ParameterSnapshot base;
    base.safetyClipOn = true;
    base.ceilingDb = -1.0;
    for (const auto& [kind, name] : { std::pair { 0, "tone at fs/4, 45 deg" }, std::pair { 1, "997 Hz sine, -0.2 dBFS" },
                                      std::pair { 2, "square-ish, -0.2 dBFS" } })
    {
        Signal s { name, {}, base };
        for (const double rate : rates)
            s.audio.push_back (synthetic (rate, kind));
        signals.push_back (std::move (s));
    }
    std::vector<juce::AudioBuffer<float>> demo;
    for (const double rate : rates)
        demo.push_back (tesk::tools::makeDemoSignal (rate));
    {
        Signal s { "demo at Drive 24 dB", demo, {} };
        s.settings.driveDb = 24.0;
        signals.push_back (std::move (s));
    }
    const auto& presets = tesk::state::FactoryPresets::all();
    for (size_t p = 0; p < presets.size(); ++p)
    {
        Signal s { "demo, preset " + juce::String (p + 1) + " " + presets[p].name, demo, presets[p].snapshot };
        s.settings.safetyClipOn = true;
        signals.push_back (std::move (s));
    }

    // Per signal and rate: TRUE PEAK off at 4x linear, then on at each of the 10 settings.
    constexpr int perRate = 11, perSignal = perRate * (int) std::size (rates);
    std::vector<double> peak (signals.size() * (size_t) perSignal);
    std::atomic<int> next { 0 };
    const auto work = [&]
    {
        for (int job; (job = next++) < (int) peak.size();)
        {
            const auto& signal = signals[(size_t) (job / perSignal)];
            const int r = (job % perSignal) / perRate, setting = job % perRate;
            auto settings = signal.settings;
            settings.truePeak = setting > 0;
            settings.oversamplingIndex = setting == 0 ? 2 : (setting - 1) / 2;
            settings.phaseMode = setting == 0 ? 1 : (setting - 1) % 2;
            peak[(size_t) job] = outputTruePeak (signal.audio[(size_t) r], rates[r], settings);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max (1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back (work);
    for (auto& w : workers)
        w.join();

    const auto dbtp = [] (double v) { return (v >= 0.0 ? "+" : "") + juce::String (v, 2); };
    std::cout << "| Signal | Ceiling | 44.1 kHz off | on (worst of 10) | 48 kHz off | on | 96 kHz off | on |\n"
              << "|---|---|---|---|---|---|---|---|\n";
    double worstOn = -1e9;
    int over = 0, overBefore = 0;
    for (size_t s = 0; s < signals.size(); ++s)
    {
        const double ceilingDb = signals[s].settings.ceilingDb;
        std::cout << "| " << signals[s].name << " | " << juce::String (ceilingDb, 1);
        for (int r = 0; r < (int) std::size (rates); ++r)
        {
            const double* at = &peak[s * (size_t) perSignal + (size_t) (r * perRate)];
            const double on = *std::max_element (at + 1, at + perRate);
            worstOn = std::max (worstOn, on - ceilingDb);
            over += (int) std::count_if (at + 1, at + perRate, [ceilingDb] (double v) { return v > ceilingDb + 0.1; });
            overBefore += at[0] > ceilingDb + 0.1 ? 1 : 0;
            std::cout << " | " << dbtp (at[0]) << " | " << dbtp (on);
        }
        std::cout << " |\n";
    }
    std::cout << "\nTRUE PEAK off (4x linear): " << overBefore << " of " << signals.size() * std::size (rates)
              << " outputs more than 0.1 dB over their ceiling; on: " << over << " of " << signals.size() * std::size (rates) * 10
              << ", the highest " << dbtp (worstOn) << " dB over its ceiling" << std::endl;
    return over == 0 ? 0 : 1;
}
