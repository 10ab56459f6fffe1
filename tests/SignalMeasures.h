#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace tesk::test
{
/** Amplitude of the component at `cyclesPerSample` (a plain DFT bin; use a
    whole number of periods). */
inline double toneAmplitude (const std::vector<double>& x, double cyclesPerSample)
{
    std::complex<double> sum {};
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += x[i] * std::polar (1.0, -2.0 * 3.14159265358979323846 * cyclesPerSample * (double) i);
    return 2.0 * std::abs (sum) / (double) x.size();
}

/** |sum h[n] e^(-i w n)| at `cyclesPerSample`. */
inline double responseMagnitude (const std::vector<double>& impulseResponse, double cyclesPerSample)
{
    std::complex<double> sum {};
    for (std::size_t i = 0; i < impulseResponse.size(); ++i)
        sum += impulseResponse[i] * std::polar (1.0, -2.0 * 3.14159265358979323846 * cyclesPerSample * (double) i);
    return std::abs (sum);
}
} // namespace tesk::test
