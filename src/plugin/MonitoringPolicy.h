#pragma once

#include <cstdint>

namespace tesk::plugin
{

/** How a bulk write treats the monitoring switches "out.bypass" and "out.deltaListen". */
enum class MonitoringPolicy : std::int32_t
{
    Keep = 0,          // both left as they are (sound model switch, undo, redo, A/B)
    TurnOff = 1,       // both set off (preset loads, construction)
    RestoreBypass = 2  // bypass from the snapshot, delta off (session restore)
};

} // namespace tesk::plugin
