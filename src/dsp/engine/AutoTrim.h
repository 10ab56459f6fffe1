#pragma once

namespace tesk::dsp
{

/** AUTO-TRIM: a slow servo that brings the wet back to the dry's mean-square
    level. It follows the two levels only while there is signal and nothing is
    fading, so it never chases noise or a switch. Matching loudness, it is
    given K-weighted levels and averages them over 400 ms, a loudness meter's
    momentary window, starting from the mean of what it has heard rather than
    from its first sample: a trim that moves with every beat, or starts from
    one sample's ratio, leaves the programme's integrated loudness off by
    more than half an LU on heavily shaped material. */
class AutoTrim
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** One host sample: the dry and wet mean squares over the channels. While
        `settled` is false the levels are not followed; with `enabled` false the
        gain glides back to unity. Returns the gain for this sample. */
    double advance (double dryMS, double wetMS, bool settled, bool enabled, bool loudness = false) noexcept;

    double gain() const noexcept { return trimGain; }
    double dryMeanSquare() const noexcept { return dryLevel; }
    double wetMeanSquare() const noexcept { return wetLevel; }

private:
    double gateEnvelope = 0.0, dryLevel = 0.0001, wetLevel = 0.0001;
    double trimTarget = 1.0, trimGain = 1.0;
    bool initialised = false;
    double followed = 0.0; // samples averaged since the levels were first taken
    double gateCoeff = 0.0, averageCoeff = 0.0, loudnessAverageCoeff = 0.0, gainCoeff = 0.0;
};

} // namespace tesk::dsp
