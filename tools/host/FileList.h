#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tesk::host
{
/** The inputs a `--files-from` list names, as find, ls or a database export
    writes them: one path per line (a trailing CR dropped, empty lines
    skipped), or NUL-separated (`-0`, as `find -print0` writes them, for names
    holding a newline). Each path is UTF-8, relative paths from the working
    folder. The list is a regular file or standard input ("-"), read up to
    `maxBytes`: a FIFO or a device given by name is refused without waiting. */
class FileList
{
public:
    static constexpr std::size_t maxBytes = 64 * 1024 * 1024;

    struct Result
    {
        std::vector<juce::File> files;
        juce::String error; // empty: read
    };

    static Result read (const juce::String& source, bool nulSeparated);
    /** The paths in `bytes`; `name` names the list in an error. */
    static Result parse (const char* bytes, std::size_t size, bool nulSeparated, const juce::String& name);
};
} // namespace tesk::host
