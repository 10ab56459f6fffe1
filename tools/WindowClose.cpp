/*
 * Asks an X11 window to close through the WM_DELETE_WINDOW protocol, and can keep that protocol's
 * atoms alive on a connection of its own. Both functions load libX11 at run time, so this code
 * needs no link to it, and report failure by false or an empty pointer.
 */
#include "WindowClose.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <initializer_list>

namespace tesk::tools
{
bool requestWindowClose (unsigned long window)
{
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenFn = Display* (*) (const char*);
    using CloseFn = int (*) (Display*);
    using AtomFn = Atom (*) (Display*, const char*, Bool);
    using SendFn = Status (*) (Display*, Window, Bool, long, XEvent*);
    using FlushFn = int (*) (Display*);
    const auto open = reinterpret_cast<OpenFn> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseFn> (dlsym (x11, "XCloseDisplay"));
    const auto atom = reinterpret_cast<AtomFn> (dlsym (x11, "XInternAtom"));
    const auto send = reinterpret_cast<SendFn> (dlsym (x11, "XSendEvent"));
    const auto flush = reinterpret_cast<FlushFn> (dlsym (x11, "XFlush"));

    bool sent = false;
    if (open != nullptr && close != nullptr && atom != nullptr && send != nullptr && flush != nullptr)
        if (Display* display = open (nullptr))
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = atom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) atom (display, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;
            // Nonzero means only that Xlib could encode the event; whether the window closes is up
            // to its client.
            sent = send (display, window, False, NoEventMask, &event) != 0;
            flush (display);
            close (display);
        }
    dlclose (x11);
    return sent;
}
std::shared_ptr<void> internWindowManagerAtoms()
{
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return {};

    using OpenFn = Display* (*) (const char*);
    using CloseFn = int (*) (Display*);
    using AtomFn = Atom (*) (Display*, const char*, Bool);
    const auto open = reinterpret_cast<OpenFn> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseFn> (dlsym (x11, "XCloseDisplay"));
    const auto atom = reinterpret_cast<AtomFn> (dlsym (x11, "XInternAtom"));

    Display* display = open != nullptr && close != nullptr && atom != nullptr ? open (nullptr) : nullptr;
    if (display == nullptr)
    {
        dlclose (x11);
        return {};
    }
    // An X server by default resets when its last connection closes, and forgets its atoms. The
    // open connection prevents that for as long as the caller holds the pointer.
    for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
        atom (display, name, False);
    // The deleter keeps its own copies of the library handle and the close function. The display
    // must be closed first, since `close` points into the library that dlclose may unload.
    return std::shared_ptr<void> (display, [x11, close] (void* held)
    {
        close (static_cast<Display*> (held));
        dlclose (x11);
    });
}
} // namespace tesk::tools
