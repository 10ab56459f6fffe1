#pragma once

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{

/** What the stage steps written once for a double or a vector of doubles
    (harmonics::step, splitter::envelopeStep) take from their lane type, for
    one double; simd::BatchOps is the same for a vector. */
struct ScalarOps
{
    static double select (bool condition, double a, double b) noexcept { return condition ? a : b; }
    static bool isFinite (double x) noexcept { return std::isfinite (x); }
    static bool greater (double a, double b) noexcept { return a > b; }
    static double abs (double x) noexcept { return std::abs (x); }
    static double sqrt (double x) noexcept { return std::sqrt (x); }
    static double max (double a, double b) noexcept { return std::max (a, b); }
    static double min (double a, double b) noexcept { return std::min (a, b); }
    static double load (const double* p) noexcept { return *p; }
    static void store (double* p, double v) noexcept { *p = v; }
};

} // namespace tesk::dsp
