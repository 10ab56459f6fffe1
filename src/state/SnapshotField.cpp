/*
 * Moves one parameter between its typed member of a snapshot and a plain double, so callers can
 * treat all kinds alike. Both methods pick the member pointer by kind; when that pointer is null,
 * get returns 0 and set stores nothing.
 */
#include "state/SnapshotField.h"

#include <algorithm>
#include <cmath>

namespace tesk::state
{

double SnapshotField::get (const ParameterSnapshot& snapshot) const noexcept
{
    switch (kind)
    {
        case SnapshotFieldKind::real:   return realMember != nullptr ? snapshot.*realMember : 0.0;
        case SnapshotFieldKind::choice: return choiceMember != nullptr ? static_cast<double> (snapshot.*choiceMember) : 0.0;
        case SnapshotFieldKind::toggle: return toggleMember != nullptr && snapshot.*toggleMember ? 1.0 : 0.0;
    }
    return 0.0;
}

void SnapshotField::set (ParameterSnapshot& snapshot, double value) const noexcept
{
    // The value must not be NaN, which clamping does not remove. For a choice from 0 to 3, 7.2 is
    // stored as 3 and 1.5 as 2.
    const auto clamped = std::clamp (value, minValue, maxValue);

    switch (kind)
    {
        case SnapshotFieldKind::real:
            if (realMember != nullptr)
                snapshot.*realMember = clamped;
            break;
        case SnapshotFieldKind::choice:
            if (choiceMember != nullptr)
                snapshot.*choiceMember = static_cast<std::int32_t> (std::lround (clamped));
            break;
        case SnapshotFieldKind::toggle:
            if (toggleMember != nullptr)
                snapshot.*toggleMember = clamped >= 0.5;
            break;
    }
}

} // namespace tesk::state
