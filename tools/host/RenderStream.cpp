/*
 * Formats levels in decibels and draws the progress that renderStream reports while it works.
 */
#include "host/RenderStream.h"

#include <unistd.h>

namespace tesk::host
{

double dbfs (double x)
{
    return x > 1e-6 ? 20.0 * std::log10 (x) : -96.0;
}

void showProgress (double fraction)
{
    static const bool terminal = ::isatty (STDERR_FILENO) != 0;
    if (! terminal)
    {
        if (fraction >= 1.0)
            std::cerr << "  rendered 100%" << std::flush;
        return;
    }
    const int width = 40;
    // At a fraction of 0.5, 20 of the 40 cells are filled; a fraction above 1 would make the count
    // of dots negative.
    const int filled = (int) (fraction * width);
    std::cerr << "\r  [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
              << (int) (fraction * 100.0) << "%" << std::flush;
}
} // namespace tesk::host
