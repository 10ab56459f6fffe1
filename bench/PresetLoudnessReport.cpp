// Not a timing: how far each factory preset moves the loudness of programme
// material with AUTO-TRIM on, matching RMS and matching loudness. Three
// programmes (the demo: drums, bass, chord; a soft piano ballad; a dense rock
// band) run through every preset at 48 kHz; the table gives the output's
// integrated loudness minus the input's (BS.1770-4, measured by libebur128),
// the output aligned by the reported latency. Presets that leave AUTO-TRIM
// off are listed but not counted.

#include "EngineRender.h"
#include "audio/DemoSignal.h"
#include "audio/LoudnessMeter.h"
#include "audio/ProgrammeSignals.h"
#include "state/FactoryPresets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

double loudnessChange (const juce::AudioBuffer<float>& input, const tesk::state::ParameterSnapshot& settings)
{
    return tesk::tools::LoudnessMeter::measure (tesk::bench::renderAligned (input, rate, settings), rate).integratedLufs
         - tesk::tools::LoudnessMeter::measure (input, rate).integratedLufs;
}
} // namespace

int main()
{
    const std::vector<std::pair<const char*, juce::AudioBuffer<float>>> programmes {
        { "demo", tesk::tools::makeDemoSignal (rate) },
        { "ballad", tesk::tools::makeBalladSignal (rate) },
        { "rock", tesk::tools::makeRockSignal (rate) },
    };
    const auto& presets = tesk::state::FactoryPresets::all();

    // [preset][match][programme]
    const int columns = 2 * (int) programmes.size();
    std::vector<double> change (presets.size() * (size_t) columns);
    std::atomic<int> next { 0 };
    const auto work = [&]
    {
        for (int job; (job = next++) < (int) change.size();)
        {
            auto settings = presets[(size_t) (job / columns)].snapshot;
            settings.autoTrimMatch = (job % columns) / (int) programmes.size();
            change[(size_t) job] = loudnessChange (programmes[(size_t) (job % (int) programmes.size())].second, settings);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max (1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back (work);
    for (auto& w : workers)
        w.join();

    std::cout << "| # | Preset | AUTO-TRIM | RMS: demo | ballad | rock | Loudness: demo | ballad | rock |\n"
              << "|---|---|---|---|---|---|---|---|---|\n";
    double worst[2] {}, lowest[2] { 1e9, 1e9 }, highest[2] { -1e9, -1e9 };
    int beyondHalf[2] {};
    for (size_t p = 0; p < presets.size(); ++p)
    {
        const bool trimmed = presets[p].snapshot.autoTrim;
        std::cout << "| " << p + 1 << " | " << presets[p].name << " | " << (trimmed ? "on" : "off");
        for (int c = 0; c < columns; ++c)
        {
            const double lu = change[p * (size_t) columns + (size_t) c];
            std::cout << " | " << (lu >= 0.0 ? "+" : "") << juce::String (lu, 2);
            if (! trimmed)
                continue;
            const int match = c / (int) programmes.size();
            worst[match] = std::max (worst[match], std::abs (lu));
            lowest[match] = std::min (lowest[match], lu);
            highest[match] = std::max (highest[match], lu);
            beyondHalf[match] += std::abs (lu) > 0.5 ? 1 : 0;
        }
        std::cout << " |\n";
    }
    for (int match = 0; match < 2; ++match)
        std::cout << "\nmatching " << (match == 0 ? "RMS" : "loudness") << ", presets with AUTO-TRIM on, all programmes: "
                  << juce::String (lowest[match], 2) << " to +" << juce::String (highest[match], 2) << " LU, largest |change| "
                  << juce::String (worst[match], 2) << " LU, " << beyondHalf[match] << " values beyond 0.5 LU";
    std::cout << std::endl;
    return worst[1] <= 0.5 ? 0 : 1;
}
