#pragma once

#include "state/ParameterSnapshot.h"

namespace tesk::dsp
{

/** What the shaper settles into on a steady sine, without running it: the
    same conditioning, curve, depth, makeup and model blend, with the
    conditioning filters and the two-stage DC blocker taken exactly at every
    harmonic (ADAA2 averaging is not modelled). The editor's transfer plot
    draws it. Pure; allocates its scratch, so never on the audio thread. */
class SteadyStateSineResponse
{
public:
    /** One period of what the shaper settles into on a steady sine, legacy model.
        Writes min(count, 4096) values to input and output; nothing when a
        pointer is null or count < 8. Message thread; allocates scratch. */
    static void compute (int voice, double drive, double bias, double amplitude, double frequencyHz,
                                         double sampleRate, double* input, double* output, int count);

    /** The same for either sound model. */
    static void compute (int voice, double drive, double driveDb, state::SoundModel soundModel, double bias,
                                         double amplitude, double frequencyHz, double sampleRate,
                                         double* input, double* output, int count);
};

} // namespace tesk::dsp
