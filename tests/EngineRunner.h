#pragma once

#include "dsp/SaturationEngine.h"

#include <cmath>
#include <functional>
#include <vector>

namespace tesk::test
{
/** Two channels of audio and a way to push them through an engine in blocks. */
struct Stereo
{
    std::vector<double> left, right;

    explicit Stereo (std::size_t n = 0) : left (n, 0.0), right (n, 0.0) {}
    std::size_t size() const { return left.size(); }

    static Stereo sine (std::size_t n, double frequency, double fs, double amplitude, double rightPhase = 0.0)
    {
        Stereo s (n);
        for (std::size_t i = 0; i < n; ++i)
        {
            s.left[i] = amplitude * std::sin (2.0 * M_PI * frequency * (double) i / fs);
            s.right[i] = amplitude * std::sin (2.0 * M_PI * frequency * (double) i / fs + rightPhase);
        }
        return s;
    }
};

inline tesk::state::ParameterSnapshot plainSettings()
{
    // The engine as a plain saturator: nothing that changes level by itself.
    tesk::state::ParameterSnapshot s;
    s.autoTrim = false;
    s.safetyClipOn = false;
    return s;
}

/** Processes `input` in place-copies of `blockSize`; `beforeBlock` may change
    settings or acknowledge requests at each block start. */
inline Stereo runEngine (tesk::dsp::SaturationEngine& engine, const Stereo& input, int channels, int blockSize,
                         const std::function<void (std::size_t)>& beforeBlock = {})
{
    Stereo out = input;
    for (std::size_t start = 0; start < out.size(); start += (std::size_t) blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);
        const int n = (int) std::min ((std::size_t) blockSize, out.size() - start);
        double* ptrs[] { out.left.data() + start, out.right.data() + start };
        engine.process (ptrs, channels, n);
    }
    return out;
}

inline double maxStep (const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double step = 0.0;
    for (std::size_t i = std::max<std::size_t> (from, 1); i < std::min (to, x.size()); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

inline double rms (const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}

inline double peak (const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace tesk::test
