#pragma once

#include "state/ParameterRegistry.h"
#include "state/StateCodec.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>

namespace tesk::fuzz
{
/** Desktop hosts run in the user's UTF-8 locale, where the C library's white
    space and letters beyond ASCII reach JUCE's parser; the fuzzers run there too. */
inline void useDesktopLocale()
{
    if (std::setlocale (LC_ALL, "C.UTF-8") == nullptr)
        __builtin_trap();
}

/** What must hold for any decoded input: a known status; an accepted document
    holds only in-range values and survives its own round trip. */
inline void checkResult (const state::DecodeResult& r)
{
    using state::DecodeStatus;
    if (static_cast<int> (r.status) < 0 || static_cast<int> (r.status) > 5)
        __builtin_trap();
    if (r.status != DecodeStatus::Ok)
        return;

    for (const auto& field : state::ParameterRegistry::fields())
    {
        const double v = field.get (r.snapshot);
        if (! std::isfinite (v) || v < field.minValue || v > field.maxValue)
            __builtin_trap();
    }
    if (r.metadata.presetIndex < 0 || r.metadata.activePresetTitle.length() > 128)
        __builtin_trap();

    const auto again = state::StateCodec::decodeXmlText (state::StateCodec::encodeXmlText (r.snapshot, r.metadata));
    if (again.status != DecodeStatus::Ok || again.snapshot.soundModel != r.snapshot.soundModel
        || ! state::ParameterRegistry::sameSettings (again.snapshot, r.snapshot, true, 1e-9))
        __builtin_trap();
}
} // namespace tesk::fuzz
