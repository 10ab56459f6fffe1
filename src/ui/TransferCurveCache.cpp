/*
 * Keeps the last computed transfer curves together with the inputs that produced them, and
 * recomputes on a change or after invalidate().
 */
#include "ui/TransferCurveCache.h"

#include "dsp/SteadyStateSineResponse.h"
#include "ui/DisplayMath.h"

namespace tesk::ui
{

void TransferCurveCache::update (int voice, double drive, double driveDb, state::SoundModel model, double bias, double sampleRate)
{
    const auto modelNumber = (std::int32_t) model;
    // The comparison is exact, so even a tiny change in drive recomputes both curves.
    if (valid && curveVoice == voice && curveDrive == drive && curveDriveDb == driveDb && soundModel == modelNumber
        && curveBias == bias && curveRate == sampleRate)
        return;

    curveVoice = voice;
    curveDrive = drive;
    curveDriveDb = driveDb;
    soundModel = modelNumber;
    curveBias = bias;
    curveRate = sampleRate;
    valid = true;
    ++computationCount;

    using dsp::SteadyStateSineResponse;
    SteadyStateSineResponse::compute (voice, drive, driveDb, model, bias, 1.0, 1000.0, sampleRate, in.data(), out.data(), points);
    const double second = display::transferSecondCurveHz (voice);
    // Without a second frequency in2 and out2 keep their old values, so readers must check
    // hasSecondCurve() first.
    secondCurve = second > 0.0;
    if (secondCurve)
        SteadyStateSineResponse::compute (voice, drive, driveDb, model, bias, 1.0, second, sampleRate, in2.data(), out2.data(),
                                          points);
}

} // namespace tesk::ui
