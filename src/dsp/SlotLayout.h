#pragma once

namespace tesk::dsp
{
/** Per-sample state lives in slots: 2 channels x 4 bands (the full band and
    the three of the split), slot = channel * 4 + band. */
inline constexpr int numSlots = 8;

/** A stretch is up to 16 oversampled samples that the shaping chain works
    on together, each stage over the whole stretch a vector of slots at a
    time; every per-slot lane array holds one stretch. */
inline constexpr int maxStretch = 16;
} // namespace tesk::dsp
