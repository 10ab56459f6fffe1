#pragma once

#include <memory>

namespace tesk::tools
{
/** Asks the X window `window` to close, as a window manager's close button
    does (a WM_DELETE_WINDOW message), on the display named by $DISPLAY.
    libX11 is loaded at run time, as JUCE does. False when it could not be sent. */
bool requestWindowClose (unsigned long window);

/** Makes the window-manager protocol atoms (WM_PROTOCOLS, WM_DELETE_WINDOW,
    WM_TAKE_FOCUS, _NET_WM_PING) exist on the display, as a desktop's window
    manager has before any application starts: JUCE only looks them up, so on
    a bare X server its windows would not take a close request. A bare X
    server forgets them when its last client leaves: they last as long as the
    returned connection is held (empty when the display could not be opened). */
std::shared_ptr<void> internWindowManagerAtoms();
} // namespace tesk::tools
