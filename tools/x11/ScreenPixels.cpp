/*
 * Copies a rectangle of the root window into a vector through libX11 functions looked up by name.
 * Each call stands alone: it loads the library, opens its own connection, fetches one image and
 * then releases these in reverse order. A failed step yields the same empty vector, so callers
 * cannot tell the causes apart.
 */
#include "ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace tesk::tools
{
std::vector<std::uint32_t> readScreenPixels (int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return pixels;

    using OpenFn = Display* (*) (const char*);
    using CloseFn = int (*) (Display*);
    using RootFn = Window (*) (Display*);
    using GetImageFn = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    const auto open = reinterpret_cast<OpenFn> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseFn> (dlsym (x11, "XCloseDisplay"));
    const auto root = reinterpret_cast<RootFn> (dlsym (x11, "XDefaultRootWindow"));
    const auto getImage = reinterpret_cast<GetImageFn> (dlsym (x11, "XGetImage"));

    // Sizes are tested while still signed: a width of -1 cast to unsigned would ask for 4294967295
    // columns.
    if (open != nullptr && close != nullptr && root != nullptr && getImage != nullptr && width > 0 && height > 0)
        if (Display* display = open (nullptr))
        {
            if (XImage* image = getImage (display, root (display), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
            {
                // Image coordinates start at 0 whatever x and y are; with width 4, column 1 of row
                // 2 lands at index 9.
                pixels.reserve ((std::size_t) width * (std::size_t) height);
                for (int row = 0; row < height; ++row)
                    for (int column = 0; column < width; ++column)
                        pixels.push_back ((std::uint32_t) XGetPixel (image, column, row) & 0xffffffu);
                XDestroyImage (image);
            }
            close (display);
        }
    dlclose (x11);
    return pixels;
}
} // namespace tesk::tools
