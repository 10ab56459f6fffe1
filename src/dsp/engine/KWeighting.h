#pragma once

#include <array>

namespace tesk::dsp
{

/** The K-weighting of ITU-R BS.1770 for one channel: the head's high shelf
    (+4 dB above about 1.7 kHz) then the RLB high-pass (about 38 Hz), both
    made for the running sample rate from their analogue prototypes, so at
    48 kHz they are the standard's own coefficients. Loudness is the mean
    square of what comes out. */
class KWeighting
{
public:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    double process (double x) noexcept
    {
        const double shelved = run (shelf, shelfState, x);
        return run (highPass, highPassState, shelved);
    }

    const Biquad& shelfCoefficients() const noexcept { return shelf; }
    const Biquad& highPassCoefficients() const noexcept { return highPass; }

private:
    // Transposed direct form II
    static double run (const Biquad& f, std::array<double, 2>& z, double x) noexcept
    {
        const double y = f.b0 * x + z[0];
        z[0] = f.b1 * x - f.a1 * y + z[1];
        z[1] = f.b2 * x - f.a2 * y;
        return y;
    }

    Biquad shelf, highPass;
    std::array<double, 2> shelfState {}, highPassState {};
};

} // namespace tesk::dsp
