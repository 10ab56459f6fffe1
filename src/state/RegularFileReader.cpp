/*
 * Opens a path without blocking, judges the opened file by type and size, and returns either its
 * bytes or the reason it was refused. The checks run fstat on the descriptor, not on the path, so
 * they describe the very file that is then read. Nothing is thrown for an I/O failure: the status
 * and the saved errno go into the Result, and describe turns them into words for a message.
 */
#include "state/RegularFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::state
{
RegularFileReader::Result RegularFileReader::read (const juce::File& file, std::size_t maxBytes, Links links)
{
    Result result;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), flags);
    if (fd < 0)
    {
        result.error = errno;
        // ELOOP is what O_NOFOLLOW gives for a link, and ENXIO what opening a socket gives. Both
        // concern the kind of file, not access to it, so they count as notRegular.
        result.status = errno == ENOENT ? Status::missing
                      : (errno == ELOOP || errno == ENXIO || errno == ENODEV) ? Status::notRegular
                                                                            : Status::unreadable;
        return result;
    }

    struct stat info {};
    if (::fstat (fd, &info) != 0)
    {
        result.error = errno;
        result.status = Status::unreadable;
    }
    else if (! S_ISREG (info.st_mode))
    {
        // A folder ends here too, since it can be opened with O_RDONLY.
        result.status = Status::notRegular;
    }
    else if ((std::uint64_t) info.st_size > maxBytes)
    {
        result.status = Status::tooLarge;
    }
    else
    {
        // The size can change under us: read at most one byte more than allowed.
        result.bytes.setSize ((size_t) info.st_size + 1);
        std::size_t got = 0;
        while (got < result.bytes.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (result.bytes.getData()) + got, result.bytes.getSize() - got);
            // A signal can interrupt the read before any byte has arrived; the same offset is
            // tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result.error = errno;
                result.status = Status::unreadable;
                break;
            }
            if (n == 0)
                break;
            got += (std::size_t) n;
            // The buffer holds at most maxBytes + 1 bytes, so got can pass the limit by one at the
            // most.
            if (got > maxBytes)
                break;
        }
        if (result.error == 0)
        {
            result.status = got > maxBytes ? Status::tooLarge : Status::ok;
            // Cuts off the spare byte. An empty file ends as ok with no bytes.
            result.bytes.setSize (result.status == Status::ok ? got : 0);
        }
    }
    ::close (fd);
    // A read that fails halfway leaves bytes behind; dropping them means a failed result carries
    // none.
    if (result.status != Status::ok)
        result.bytes.reset();
    return result;
}

juce::String RegularFileReader::describe (const Result& result)
{
    switch (result.status)
    {
        case Status::ok:         return "was read";
        case Status::missing:    return "does not exist";
        case Status::notRegular: return "is not a regular file";
        case Status::tooLarge:   return "is too large";
        case Status::unreadable: return "cannot be read" + (result.error != 0 ? " (" + juce::String (std::strerror (result.error)) + ")" : juce::String());
    }
    return "cannot be read";
}
} // namespace tesk::state
