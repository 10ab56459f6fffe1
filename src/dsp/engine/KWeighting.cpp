#include "dsp/engine/KWeighting.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace tesk::dsp
{

void KWeighting::prepare (double sampleRate) noexcept
{
    // The analogue prototypes behind the standard's 48 kHz table (centre
    // frequency, gain, Q), mapped by the bilinear transform with the centre
    // pre-warped.
    {
        constexpr double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (kPi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (kPi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    reset();
}

void KWeighting::reset() noexcept
{
    shelfState = {};
    highPassState = {};
}

} // namespace tesk::dsp
