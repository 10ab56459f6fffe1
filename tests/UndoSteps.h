#pragma once

#include "plugin/PluginProcessor.h"

namespace tesk::test
{
/** How many steps the active slot's undo history holds, read by undoing them
    all and redoing them again (the histories are private to the processor). */
inline int undoSteps (plugin::ZavodEruzezadadAudioProcessor& processor)
{
    int n = 0;
    while (processor.undo())
        ++n;
    for (int i = 0; i < n; ++i)
        processor.redo();
    return n;
}
} // namespace tesk::test
