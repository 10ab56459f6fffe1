/*
 * Computes one period of the shaper's settled output for a sine in closed form, without stepping
 * any filter state. Both compute overloads clamp the request into a SineSetup, get the
 * conditioning filter's complex gain at the test frequency, and evaluate the curve on the
 * conditioned sine point by point. The resulting residual goes through a DFT-based DC blocker, and
 * the output mixes it back with the plain input sine. No state is kept between calls.
 */
#include "dsp/SteadyStateSineResponse.h"

#include "dsp/CircuitVoices.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace tesk::dsp
{

namespace
{
struct SineSetup
{
    int n = 0;
    double fs = 8000.0;
    // Phase step per sample at fs, independent of n: n only sets how finely the period is drawn.
    // At 1000 Hz and 48000 Hz a sample step is 7.5 degrees, whatever the point count.
    double omega = 0.0;
    int voice = 0;
};

SineSetup makeSineSetup (int voice, double frequencyHz, double sampleRate, int count) noexcept
{
    SineSetup s;
    s.n = std::min (count, 4096);
    s.fs = std::max (sampleRate, 8000.0);
    // The 0.45 ceiling keeps the test sine below Nyquist; at the 8000 Hz minimum rate that is 3600
    // Hz.
    const double f = frequencyHz < 1.0 ? 1.0 : std::min (frequencyHz, 0.45 * s.fs);
    s.omega = 2.0 * kPi * f / s.fs;
    s.voice = std::clamp (voice, 0, CircuitVoices::numVoices - 1);
    return s;
}

// The conditioning filter's complex gain at the test frequency.
std::complex<double> conditioningResponse (const SineSetup& s, double tapeBlend, double ironBlend) noexcept
{
    const auto lowpass = [&] (double cutoff)
    {
        // One-pole low-pass evaluated on the unit circle, the transfer function of y += (x - y)(1
        // - a).
        const double a = std::exp (-2.0 * kPi * cutoff / s.fs);
        return (1.0 - a) / (1.0 - a * std::polar (1.0, -s.omega));
    };
    if (s.voice == 2) return (1.0 - tapeBlend) + tapeBlend * lowpass (5200.0);
    if (s.voice == 3) return 1.0 + ironBlend * lowpass (140.0);
    return 1.0;
}

// Removes DC from one period of `res` and passes every harmonic through the
// two-stage 5 Hz blocker at its real frequency.
std::vector<double> dcBlockPeriod (const SineSetup& s, const std::vector<double>& res)
{
    const int n = s.n;
    const double pole = std::exp (-2.0 * kPi * 5.0 / s.fs);
    std::vector<std::complex<double>> twiddle ((std::size_t) n);
    for (int j = 0; j < n; ++j)
        twiddle[(std::size_t) j] = std::polar (1.0, -2.0 * kPi * j / n);

    std::vector<double> out ((std::size_t) n, 0.0);
    // Starting at 1 leaves out the mean, so the returned period has no DC. The double loop costs
    // about n squared complex products, some 16.8 million at 4096 points, which is why n is
    // capped.
    for (int h = 1; h <= n / 2; ++h)
    {
        std::complex<double> y {};
        // The twiddles repeat every n entries, so the index wraps: with n = 8, h = 3, j = 5 reads
        // entry 15 % 8 = 7.
        for (int j = 0; j < n; ++j)
            y += res[(std::size_t) j] * twiddle[(std::size_t) ((long long) h * j % n)];

        const auto z = std::polar (1.0, -h * s.omega);
        const auto stage = (1.0 - z) / (1.0 - pole * z);
        const auto filtered = y * stage * stage;
        // Each harmonic stands for itself and its mirror n - h, hence 2/n. For even n the middle
        // bin is its own mirror: with n = 8, h = 4 weighs 1/8 and the others 1/4.
        const double weight = (n % 2 == 0 && h == n / 2) ? 1.0 / n : 2.0 / n;

        for (int l = 0; l < n; ++l)
            out[(std::size_t) l] += weight * (filtered * std::conj (twiddle[(std::size_t) ((long long) h * l % n)])).real();
    }
    return out;
}

struct ConditionedSine
{
    double current, previous;
};

ConditionedSine conditionedSine (const SineSetup& s, std::complex<double> h, double amplitude, int j) noexcept
{
    const double phase = 2.0 * kPi * j / s.n;
    const double gain = std::abs (h) * amplitude;
    const double shift = std::atan2 (h.imag(), h.real());
    // The second value is one sample at fs earlier, not one plotted point earlier.
    return { gain * std::sin (shift + phase), gain * std::sin (shift + phase - s.omega) };
}
} // namespace

void SteadyStateSineResponse::compute (int voice, double drive, double bias, double amplitude, double frequencyHz,
                                               double sampleRate, double* input, double* output, int count)
{
    // Both arrays are written, input included, and each must hold min(count, 4096) values; entries
    // beyond that stay untouched.
    if (input == nullptr || output == nullptr || count < 8)
        return;

    const auto s = makeSineSetup (voice, frequencyHz, sampleRate, count);
    const double d = std::clamp (drive, 0.25, 64.0);
    bias = std::clamp (bias, -1.0, 1.0);
    const double k = CircuitVoices::shaperCurvature (d);
    const double m = CircuitVoices::saturationDepth (d, bias);
    const double makeup = CircuitVoices::driveMakeupGain (m, k);
    const auto h = conditioningResponse (s, CircuitVoices::tapeHfBlend (d), CircuitVoices::ironLfBlend (d));

    std::vector<double> res ((std::size_t) s.n);
    for (int j = 0; j < s.n; ++j)
    {
        input[j] = amplitude * std::sin (2.0 * kPi * j / s.n);
        // The unconditioned input is subtracted, so the residual also carries what the
        // conditioning changed.
        res[(std::size_t) j] = m * (CircuitVoices::evalF0 (s.voice, conditionedSine (s, h, amplitude, j).current, k, bias) - input[j]);
    }

    const auto r = dcBlockPeriod (s, res);
    for (int j = 0; j < s.n; ++j)
        output[j] = (1.0 - m) * input[j] + m * makeup * (input[j] + r[(std::size_t) j]);
}

void SteadyStateSineResponse::compute (int voice, double drive, double driveDb, state::SoundModel soundModel,
                                               double bias, double amplitude, double frequencyHz, double sampleRate,
                                               double* input, double* output, int count)
{
    // At 6 dB the blend weight w is 0, so handing over to the legacy path here leaves no jump.
    // That overload makes its own null and count checks.
    if (soundModel != state::SoundModel::wideRange || driveDb <= 6.0)
    {
        compute (voice, drive, bias, amplitude, frequencyHz, sampleRate, input, output, count);
        return;
    }
    if (input == nullptr || output == nullptr || count < 8)
        return;

    const auto s = makeSineSetup (voice, frequencyHz, sampleRate, count);
    bias = std::clamp (bias, -1.0, 1.0);
    const double d = std::clamp (drive, 0.25, 64.0);
    const double e = std::clamp (driveDb, 6.0, 36.0);
    const double k = CircuitVoices::shaperCurvature (d);
    const double m = CircuitVoices::saturationDepth (drive, bias);
    // Drive relative to the setting's gain: at 20 dB the gain is 10, so a drive of 20 gives q = 2
    // and doubles the wide curvature before its clamp.
    const double q = drive / std::max (std::pow (10.0, std::min (driveDb, 36.0) / 20.0), 1.0);
    const double wideK = std::clamp (std::clamp (q, 0.25, 4.0) * CircuitVoices::wideProfileCurvature (s.voice, e), 0.24, 18.0);
    const double depth = CircuitVoices::wideProfileDepth (s.voice, e);
    const double s12 = smoothstep ((driveDb - 12.0) / 24.0);
    const double wideB = CircuitVoices::wideBias (s.voice, bias, s12);
    // Reaches 1 at 12 dB, where s12 only begins to rise from 0; the legacy share is gone before
    // the wide conditioning moves.
    const double w = smoothstep ((driveDb - 6.0) / 6.0);

    const double tape = CircuitVoices::tapeHfBlend (drive) + (0.58 - CircuitVoices::tapeHfBlend (drive)) * s12;
    const double iron = CircuitVoices::ironLfBlend (drive) + (0.36 - CircuitVoices::ironLfBlend (drive)) * s12;
    const auto h = conditioningResponse (s, tape, iron);
    const double evenTerm = s.voice == 0 ? 0.04 : s.voice == 2 ? 0.1 : 0.0;
    const double makeup = CircuitVoices::driveMakeupGain (m, k);

    std::vector<double> res ((std::size_t) s.n);
    for (int j = 0; j < s.n; ++j)
    {
        input[j] = amplitude * std::sin (2.0 * kPi * j / s.n);
        const auto c = conditionedSine (s, h, amplitude, j);
        const double legacy = m * (CircuitVoices::evalF0 (s.voice, c.current, k, bias) - input[j]);
        // The product of neighbouring samples adds a second harmonic plus a constant, and the DC
        // blocker drops the constant.
        const double wide = depth * (CircuitVoices::evalF0 (s.voice, c.current, wideK, wideB) - input[j])
                          + evenTerm * depth * c.current * c.previous;
        res[(std::size_t) j] = legacy + (wide - legacy) * w;
    }

    const auto r = dcBlockPeriod (s, res);
    const double legacyDry = 1.0 - m + m * makeup;
    // The gains blend with the same w as the residuals. At w = 0 this is the legacy mix, at w = 1
    // both gains are 1 and the output is input plus residual.
    const double dryGain = legacyDry + (1.0 - legacyDry) * w;
    const double wetGain = m * makeup + (1.0 - m * makeup) * w;
    for (int j = 0; j < s.n; ++j)
        output[j] = dryGain * input[j] + wetGain * r[(std::size_t) j];
}

} // namespace tesk::dsp
