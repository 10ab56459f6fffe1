/*
 * Turns a list of paths into files, from standard input or a named file. Both sources are read
 * whole into memory under the same size limit and then go through parse, so they share one set of
 * rules. Failures come back as text in the result, with no files beside it, and do not throw.
 */
#include "host/FileList.h"

#include "state/RegularFileReader.h"

#include <cerrno>
#include <unistd.h>

namespace tesk::host
{
FileList::Result FileList::parse (const char* bytes, std::size_t size, bool nulSeparated, const juce::String& name)
{
    Result result;
    const char separator = nulSeparated ? '\0' : '\n';
    std::size_t start = 0, entry = 0;
    while (start < size)
    {
        auto end = start;
        while (end < size && bytes[end] != separator)
            ++end;
        ++entry;
        auto length = end - start;
        // Must come before the empty check, so that a line holding only a CR is skipped.
        if (! nulSeparated && length > 0 && bytes[start + length - 1] == '\r')
            --length;
        if (length > 0)
        {
            if (! juce::CharPointer_UTF8::isValidString (bytes + start, (int) length))
            {
                // One bad entry discards the paths already collected, so a caller does not get
                // part of a list.
                result.files.clear();
                result.error = (nulSeparated ? "entry " : "line ") + juce::String ((juce::int64) entry) + " of " + name
                             + " is not valid UTF-8";
                return result;
            }
            result.files.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (bytes + start, (int) length)));
        }
        // Steps over the separator; a last entry without one leaves start past size, which also
        // ends the loop.
        start = end + 1;
    }
    return result;
}

FileList::Result FileList::read (const juce::String& source, bool nulSeparated)
{
    if (source == "-")
    {
        // Standard input: a pipe is what the user asked for here.
        juce::MemoryBlock bytes;
        char buffer[65536];
        for (;;)
        {
            const auto n = ::read (STDIN_FILENO, buffer, sizeof buffer);
            // A signal can interrupt the read before data arrives; that is no failure, so it is
            // tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return { {}, "cannot read the file list from standard input" };
            if (n == 0)
                break;
            bytes.append (buffer, (std::size_t) n);
            // Checked after each append, so memory exceeds the limit by at most one buffer, and
            // exactly 64 MB is accepted.
            if (bytes.getSize() > maxBytes)
                return { {}, "the file list on standard input is larger than 64 MB" };
        }
        return parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), nulSeparated, "standard input");
    }

    using Reader = tesk::state::RegularFileReader;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);
    const auto read = Reader::read (file, maxBytes);
    if (read.status == Reader::Status::tooLarge)
        return { {}, "the file list " + file.getFullPathName() + " is larger than 64 MB" };
    if (read.status != Reader::Status::ok)
        return { {}, "cannot read the file list " + file.getFullPathName() + ": it " + Reader::describe (read) };
    return parse (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize(), nulSeparated, file.getFileName());
}
} // namespace tesk::host
