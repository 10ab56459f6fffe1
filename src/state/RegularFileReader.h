#pragma once

#include <juce_core/juce_core.h>

namespace tesk::state
{
/** Reads a file the user or anyone else may have put in our way: a FIFO would
    block the caller until a writer appears, a link to /dev/zero never ends.
    Only a regular file is read, opened without blocking, and at most
    `maxBytes` of it. Any thread; never throws. */
struct RegularFileReader
{
    enum class Status
    {
        ok,
        missing,     // nothing there (or a link that leads nowhere)
        notRegular,  // a FIFO, a device, a socket, a folder, or a link where none is allowed
        tooLarge,    // more than maxBytes
        unreadable   // no permission, or the read failed
    };

    struct Result
    {
        Status status = Status::missing;
        juce::MemoryBlock bytes;
        int error = 0; // errno of the failure, when there was one
    };

    enum class Links { follow, refuse };

    static Result read (const juce::File& file, std::size_t maxBytes, Links links = Links::follow);

    /** A short English text for a failed status ("is not a regular file", ...). */
    static juce::String describe (const Result& result);
};
} // namespace tesk::state
