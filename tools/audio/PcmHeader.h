#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tesk::tools
{

/** What a WAV or AIFF file's own header says, read from its bytes before
    any decoder trusts it: the sample format, where the samples are and how
    many the header promises, so a truncated or inconsistent file is refused
    instead of being padded with invented silence or decoded as noise. */
struct PcmHeader
{
    bool recognised = false; // a RIFF/WAVE or FORM/AIFF file (else nothing below is known)
    bool floatingPoint = false;
    int channels = 0; // as written (up to 65535)
    int bitsPerSample = 0;
    double sampleRate = 0.0;
    std::int64_t dataOffset = 0;    // where the first sample starts
    std::int64_t promisedFrames = 0; // what the header says the file holds
    std::int64_t presentFrames = 0;  // what the file's length holds
    bool lengthUnknown = false;      // data size 0xffffffff, as written to a pipe: the samples run to the end of the file

    /** Reads the header of a .wav/.aif/.aiff file. Returns false with
        `error` set for what is not a valid file of its kind: no data, a
        bit depth or format tag that do not go together, a block alignment
        that does not match, a data chunk that lies beyond the file. A file
        whose data is shorter than promised is read (see presentFrames). */
    static bool read (const juce::File& file, PcmHeader& header, juce::String& error);
};

} // namespace tesk::tools
