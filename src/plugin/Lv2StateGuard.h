#pragma once

#include <cstddef>

namespace tesk::plugin
{
/** What an LV2 host restores must pass this before JUCE's LV2 wrapper decodes
    it. The wrapper turns the state string "SIZE.BASE64" into a block of SIZE
    bytes first: "-1.AAAA" asked for 2^64 bytes and std::bad_alloc left the C
    callback (the host aborted), and a 50 MB string held the restore for
    seconds. The wrapper is patched at build time to call it (CMakeLists.txt). */
struct Lv2StateGuard
{
    /** True for a state string whose size prefix is 1 to 9 digits naming at
        most StateCodec::maxSessionBytes, and whose whole text is no longer
        than such a block in base 64. `size` may count a closing NUL. */
    static bool accepts (const char* text, std::size_t size) noexcept;
};
} // namespace tesk::plugin
