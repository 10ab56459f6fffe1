#pragma once

#include "state/ParameterSnapshot.h"

#include <array>
#include <cstdint>

namespace tesk::ui
{

/** The transfer plot's curves (the shaper's settled response to a 1 kHz sine,
    and for the voices with a phase loop a second frequency), computed only
    when something they depend on changes. */
class TransferCurveCache
{
public:
    static constexpr int points = 192;
    using Values = std::array<double, points>;

    /** Recomputes when the voice, drive, model, bias or rate differ from the last call. */
    void update (int voice, double drive, double driveDb, state::SoundModel model, double bias, double sampleRate);
    /** The next update recomputes whatever it is given. */
    void invalidate() noexcept { valid = false; }

    int voice() const noexcept { return curveVoice; }
    bool hasSecondCurve() const noexcept { return secondCurve; }
    const Values& input() const noexcept { return in; }
    const Values& output() const noexcept { return out; }
    const Values& secondInput() const noexcept { return in2; }
    const Values& secondOutput() const noexcept { return out2; }
    /** How many times the curves were computed: the cache's proof for tests. */
    int computations() const noexcept { return computationCount; }

private:
    bool valid = false, secondCurve = false;
    std::int32_t curveVoice = -1, soundModel = 2;
    double curveDrive = 0.0, curveBias = 0.0, curveRate = 0.0, curveDriveDb = 0.0;
    Values in {}, out {}, in2 {}, out2 {};
    int computationCount = 0;
};

} // namespace tesk::ui
