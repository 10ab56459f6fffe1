/*
 * Replaces libX11's process-wide error handler with one that ignores every error; if the library
 * or symbol is missing, nothing changes.
 */
#include "x11/XErrors.h"

#include <dlfcn.h>

namespace tesk::tools
{
void installLenientXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
} // namespace tesk::tools
