#pragma once

#include "state/ParameterSnapshot.h"

#include <cstdint>

namespace tesk::state
{

enum class SnapshotFieldKind : std::int32_t
{
    real = 0,
    choice = 1,
    toggle = 2
};

/** Describes one parameter's member of a ParameterSnapshot, so generic code can
    walk a snapshot by parameter ID. Exactly one of the member pointers is set,
    the one that matches `kind`. */
struct SnapshotField
{
    const char* id = nullptr;
    SnapshotFieldKind kind = SnapshotFieldKind::real;
    double minValue = 0.0;
    double maxValue = 0.0;
    double ParameterSnapshot::*realMember = nullptr;
    std::int32_t ParameterSnapshot::*choiceMember = nullptr;
    bool ParameterSnapshot::*toggleMember = nullptr;

    /** The member as a double: a choice as its index, a toggle as 1 or 0. Any thread. */
    double get (const ParameterSnapshot& snapshot) const noexcept;

    /** Clamps to [minValue, maxValue], then stores: a choice rounded half away
        from zero, a toggle as (value >= 0.5). Any thread. */
    void set (ParameterSnapshot& snapshot, double value) const noexcept;
};

} // namespace tesk::state
