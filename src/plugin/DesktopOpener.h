#pragma once

#include <juce_core/juce_core.h>

namespace tesk::plugin
{
/** Opens a file or folder the way the desktop does (xdg-open, then the usual
    browsers in turn), without a shell and without leaving a child behind: a
    detached grandchild tries the openers, so a host that stays open for days
    collects no defunct processes. Returns false only when nothing could be
    started. Message thread. */
bool openInDesktop (const juce::File& fileOrFolder);
} // namespace tesk::plugin
