#pragma once

#include "plugin/PresetMeta.h"
#include "state/ParameterSnapshot.h"

namespace tesk::plugin
{

/** One recorded state: every setting with the sound model, and the preset record. */
struct UndoEntry
{
    state::ParameterSnapshot snapshot;
    PresetMeta meta;
};

} // namespace tesk::plugin
