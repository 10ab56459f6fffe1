/*
 * Sends a close request to a window and, separately, creates the atoms such requests rely on. Both
 * functions go through one struct that loads libX11 and connects when built and undoes both when
 * destroyed, so a null display is the single failure test. The close request drops its connection
 * on return, while the atom function hands its own to the caller.
 */
#include "WindowClose.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <initializer_list>

namespace tesk::tools
{
namespace
{
// The few libX11 functions used here, loaded at run time, and a connection
// to $DISPLAY; empty (display null) when either is missing.
struct X11
{
    using OpenFn = Display* (*) (const char*);
    using CloseFn = int (*) (Display*);
    using AtomFn = Atom (*) (Display*, const char*, Bool);
    using SendFn = Status (*) (Display*, Window, Bool, long, XEvent*);
    using FlushFn = int (*) (Display*);

    // Members initialise in declaration order, so the library must precede the lookups and the
    // display must come last.
    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    OpenFn open = function<OpenFn> ("XOpenDisplay");
    CloseFn close = function<CloseFn> ("XCloseDisplay");
    AtomFn atom = function<AtomFn> ("XInternAtom");
    SendFn send = function<SendFn> ("XSendEvent");
    FlushFn flush = function<FlushFn> ("XFlush");
    Display* display = open != nullptr && close != nullptr && atom != nullptr && send != nullptr && flush != nullptr
                           ? open (nullptr) : nullptr;

    template <typename Fn>
    Fn function (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Fn> (dlsym (library, name)) : nullptr;
    }

    // The connection goes first, because close points into the library.
    ~X11()
    {
        if (display != nullptr)
            close (display);
        if (library != nullptr)
            dlclose (library);
    }
};
} // namespace

bool requestWindowClose (unsigned long window)
{
    const X11 x11;
    if (x11.display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x11.atom (x11.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x11.atom (x11.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // Nonzero means the event was queued, not that the window closed.
    const bool sent = x11.send (x11.display, window, False, NoEventMask, &event) != 0;
    x11.flush (x11.display);
    return sent;
}

std::shared_ptr<void> internWindowManagerAtoms()
{
    auto x11 = std::make_shared<X11>();
    if (x11->display == nullptr)
        return {};
    for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
        x11->atom (x11->display, name, False);
    // The void pointer keeps the X11 deleter, so dropping the last copy still disconnects.
    return x11; // the connection stays open while it is held
}
} // namespace tesk::tools
