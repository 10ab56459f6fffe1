#pragma once

#include <array>
#include <cstddef>

namespace tesk::dsp
{

/** EVEN (2nd/4th) and ODD (3rd/5th) harmonics from two fixed polynomials on a
    soft-limited copy of the input, anti-aliased with closed-form ADAA2 (so one
    sample late, like the circuit voices). The even part is DC-blocked; the
    odd part has the fundamental it would add cancelled by a running
    least-squares estimate, so ODD adds overtones without changing the level. */
class ChebyshevSynthesizer
{
public:
    struct HarmonicSlot
    {
        double lastLimited = 0, prevLimited = 0;
        double lastInput = 0, prevInput = 0;
        double lastEven = 0, evenDcOut = 0;
        double smoothedEven = 0, smoothedOdd = 0;
        double refPower1 = 0, refPower2 = 0;
        double crossPower1 = 0, crossPower2 = 0;
        bool initialised = false;
    };

    /** ADAA2 of 0.385 v^2 + 0.22 v^4 over three consecutive inputs; exact for any spacing. */
    static double evenAdaa2 (double a, double b, double c) noexcept;

    /** ADAA2 of 0.68 v^3 + 0.18 v^5 over three consecutive inputs. */
    static double oddAdaa2 (double a, double b, double c) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Audio thread: the harmonics to add for this sample. Amounts are gains in 0..1. */
    double processSample (int channel, int band, double x, double evenAmount, double oddAmount) noexcept;

private:
    double dcPole = 0, smoothingCoeff = 0, estimateCoeff = 0;
    std::array<HarmonicSlot, 8> slots {};
};

} // namespace tesk::dsp
