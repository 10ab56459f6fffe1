/*
 * Finds the sample format and the extent of the sample data in a WAV or AIFF file by walking its
 * chunks, without decoding a sample. PcmHeader::read chooses the walker from the first twelve
 * bytes, and the walker fills the caller's header as it goes and returns at the sample chunk. The
 * format chunk has to come first, because bytes are turned into frames with its channels and bits.
 * After a failure the header can still hold the fields read up to that point.
 */
#include "PcmHeader.h"

#include <cmath>

namespace tesk::tools
{
namespace
{
// Each byte is widened to unsigned before its shift; a byte of 0x80 or more shifted by 24 as a
// plain int would reach the sign bit.
std::uint32_t little32 (const std::uint8_t* p) { return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24; }
std::uint16_t little16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] | p[1] << 8); }
std::uint32_t big32 (const std::uint8_t* p) { return (std::uint32_t) p[3] | (std::uint32_t) p[2] << 8 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[0] << 24; }
std::uint16_t big16 (const std::uint8_t* p) { return (std::uint16_t) (p[1] | p[0] << 8); }

// The 80-bit extended float AIFF keeps its rate in.
double extended80 (const std::uint8_t* p)
{
    // The 64-bit mantissa has its integer bit at the top, so 63 comes off along with the bias of
    // 16383. For 44100 Hz the bytes 40 0E AC 44 give 16398 - 16383 - 63 = -48, and 0xAC44 shifted
    // up by 48 comes back down to 44100.
    const int exponent = ((p[0] & 0x7f) << 8 | p[1]) - 16383 - 63;
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | p[i];
    const double value = std::ldexp ((double) mantissa, exponent);
    return (p[0] & 0x80) != 0 ? -value : value;
}

bool validIntegerBits (int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Reads `size` bytes at `offset`; false past the end of the file.
bool readAt (juce::FileInputStream& in, std::int64_t offset, std::uint8_t* out, int size)
{
    return in.setPosition (offset) && in.read (out, size) == size;
}

bool readWav (juce::FileInputStream& in, std::int64_t fileSize, PcmHeader& h, juce::String& error)
{
    bool haveFormat = false;
    int blockAlign = 0;
    // Chunks start after the 12 bytes of RIFF, size and WAVE. The RIFF size itself is not
    // consulted; the file's real length bounds the walk. Positions are 64-bit, so adding a chunk
    // size near 4 GiB cannot wrap round, and each step is at least 8 bytes, so the loop ends.
    for (std::int64_t at = 12; at + 8 <= fileSize;)
    {
        std::uint8_t chunk[8];
        if (! readAt (in, at, chunk, 8))
            break;
        const auto size = (std::int64_t) little32 (chunk + 4);
        const auto id = juce::String::fromUTF8 ((const char*) chunk, 4);
        if (id == "fmt ")
        {
            // Zeroed because a plain format chunk is only 16 or 18 bytes long; what it does not
            // fill reads as 0.
            std::uint8_t f[40] {};
            if (size < 16 || ! readAt (in, at + 8, f, (int) std::min<std::int64_t> (size, 40)))
            {
                error = "its format chunk is damaged";
                return false;
            }
            int tag = little16 (f);
            if (tag == 0xfffe && size >= 40)
                tag = little16 (f + 24); // the extensible format's sub-format
            h.channels = little16 (f + 2);
            h.sampleRate = little32 (f + 4);
            blockAlign = little16 (f + 12);
            h.bitsPerSample = little16 (f + 14);
            h.floatingPoint = tag == 3;
            if (tag != 1 && tag != 3)
            {
                error = "its samples are in format " + juce::String (tag) + ", not PCM or float";
                return false;
            }
            if (h.floatingPoint ? (h.bitsPerSample != 32 && h.bitsPerSample != 64) : ! validIntegerBits (h.bitsPerSample))
            {
                error = "it declares " + juce::String (h.bitsPerSample) + "-bit " + (h.floatingPoint ? "float" : "integer")
                      + " samples, which no WAV file holds";
                return false;
            }
            haveFormat = true;
        }
        else if (id == "data")
        {
            if (! haveFormat)
            {
                error = "its samples come before their format";
                return false;
            }
            // A frame wider than the 16-bit field (thousands of channels) cannot
            // be described; the channel count itself says what is wrong then.
            const int frameBytes = h.channels * h.bitsPerSample / 8;
            if (h.channels < 1 || (frameBytes <= 0xffff && blockAlign != frameBytes))
            {
                error = "its block alignment (" + juce::String (blockAlign) + " bytes) does not match "
                      + juce::String (h.channels) + " channels of " + juce::String (h.bitsPerSample) + " bits";
                return false;
            }
            h.dataOffset = at + 8;
            const std::int64_t available = std::max<std::int64_t> (0, fileSize - h.dataOffset);
            // 0xffffffff: written while streaming, the data runs to the end of the file.
            h.lengthUnknown = size == 0xffffffffLL;
            const std::int64_t promised = h.lengthUnknown ? available : size;
            // Partial frames are dropped. With 4-byte frames, a chunk of 1000 bytes of which 600
            // are in the file promises 250 frames and has 150 present; that still returns true, so
            // the caller has to compare the two.
            h.promisedFrames = promised / frameBytes;
            h.presentFrames = std::min (promised, available) / frameBytes;
            return true;
        }
        // Chunks are padded to an even length and the pad byte is not counted in the size: a
        // 5-byte chunk at 12 puts the next one at 26.
        at += 8 + size + (size & 1);
    }
    error = haveFormat ? "it holds no data chunk (or one that begins beyond its end)" : "it holds no format chunk";
    return false;
}

bool readAiff (juce::FileInputStream& in, std::int64_t fileSize, bool compressed, PcmHeader& h, juce::String& error)
{
    bool haveCommon = false;
    for (std::int64_t at = 12; at + 8 <= fileSize;)
    {
        std::uint8_t chunk[8];
        if (! readAt (in, at, chunk, 8))
            break;
        const auto size = (std::int64_t) big32 (chunk + 4);
        const auto id = juce::String::fromUTF8 ((const char*) chunk, 4);
        if (id == "COMM")
        {
            std::uint8_t c[22] {};
            if (size < 18 || ! readAt (in, at + 8, c, (int) std::min<std::int64_t> (size, 22)))
            {
                error = "its common chunk is damaged";
                return false;
            }
            h.channels = big16 (c);
            // Unlike in WAV, the promised count is stated here directly and does not come from the
            // size of the sound chunk.
            h.promisedFrames = big32 (c + 2);
            h.bitsPerSample = big16 (c + 6);
            h.sampleRate = extended80 (c + 8);
            // Only AIFC carries a compression type, in the four bytes after the 18 common ones;
            // otherwise the samples count as plain integers. "sowt" passes too, being PCM with its
            // bytes swapped, but the header does not record that byte order.
            const auto type = compressed && size >= 22 ? juce::String::fromUTF8 ((const char*) c + 18, 4) : juce::String ("NONE");
            h.floatingPoint = type.equalsIgnoreCase ("fl32") || type.equalsIgnoreCase ("fl64");
            if (! h.floatingPoint && type != "NONE" && type != "sowt")
            {
                error = "its samples are compressed as '" + type + "'";
                return false;
            }
            if (h.floatingPoint ? (h.bitsPerSample != 32 && h.bitsPerSample != 64) : ! validIntegerBits (h.bitsPerSample))
            {
                error = "it declares " + juce::String (h.bitsPerSample) + "-bit samples, which no AIFF file holds";
                return false;
            }
            haveCommon = true;
        }
        else if (id == "SSND")
        {
            std::uint8_t s[8];
            if (! haveCommon || h.channels < 1 || ! readAt (in, at + 8, s, 8))
            {
                error = "its sound data comes before its format";
                return false;
            }
            // The samples follow the 8-byte chunk header, a 4-byte offset and a 4-byte block size,
            // plus as many bytes as the offset says. A chunk at 54 with offset 0 has its first
            // sample at 70.
            h.dataOffset = at + 16 + big32 (s);
            const std::int64_t frameBytes = (std::int64_t) h.channels * h.bitsPerSample / 8;
            // Ends at the chunk or the file, whichever is shorter, so later chunks are not counted
            // as samples. An offset pointing past that end gives 0 instead of a negative length.
            const std::int64_t available = std::max<std::int64_t> (0, std::min (fileSize, at + 8 + size) - h.dataOffset);
            h.presentFrames = std::min (h.promisedFrames, available / frameBytes);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    error = haveCommon ? "it holds no sound data chunk" : "it holds no common chunk";
    return false;
}
} // namespace

bool PcmHeader::read (const juce::File& file, PcmHeader& header, juce::String& error)
{
    // Clears what an earlier read left in a reused header.
    header = {};
    juce::FileInputStream in (file);
    std::uint8_t top[12];
    if (! in.openedOk() || in.read (top, 12) != 12)
    {
        error = "it is too short to be an audio file";
        header.recognised = in.openedOk();
        return false;
    }
    const auto fileSize = in.getTotalLength();
    const auto magic = juce::String::fromUTF8 ((const char*) top, 4);
    const auto kind = juce::String::fromUTF8 ((const char*) top + 8, 4);
    bool ok = false;
    header.recognised = true;
    if (magic == "RIFF" && kind == "WAVE")
        ok = readWav (in, fileSize, header, error);
    else if (magic == "FORM" && (kind == "AIFF" || kind == "AIFC"))
        ok = readAiff (in, fileSize, kind == "AIFC", header, error);
    else
    {
        header.recognised = false;
        error = "it is not a WAV or AIFF file";
        return false;
    }
    // Catches both an empty sample chunk and one smaller than a single frame, as well as a
    // streamed WAV with nothing after its data header.
    if (ok && header.promisedFrames == 0)
    {
        error = "it holds no samples";
        return false;
    }
    return ok;
}

} // namespace tesk::tools
