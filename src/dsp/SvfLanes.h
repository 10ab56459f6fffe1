#pragma once

#include "dsp/SlotLayout.h"
#include "dsp/SvfCoeffs.h"

#include <array>
#include <cstdint>

namespace tesk::dsp
{

/** One filter section's integrator states for the eight slots, one array per
    state, so one vector instruction steps several slots at once. */
struct SvfLanes
{
    static constexpr int count = numSlots;
    using Values = std::array<double, count>;

    alignas (64) Values ic1 {}, ic2 {};
};

/** A stretch through one section (the same coefficients for every slot): at
    sample k the slots whose bit is set in active[k] take x[k][i] to
    out[k][i]; the others keep their state and their out[k][i]. */
using SvfKernel = void (*) (const SvfCoeffs& c, SvfLanes& lanes, const SvfLanes::Values* x, const std::uint8_t* active,
                            int length, SvfLanes::Values* out) noexcept;

} // namespace tesk::dsp
