#include "FlacLength.h"

#include <cstring>
#include <vector>

namespace tesk::tools
{
namespace
{
std::uint8_t crc8 (const std::uint8_t* data, size_t n)
{
    std::uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (std::uint8_t) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

std::uint16_t crc16 (const std::uint8_t* data, size_t n)
{
    std::uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= (std::uint16_t) (data[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (std::uint16_t) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
}

// A frame header at p (up to `left` bytes): its first sample and block size,
// or false when these bytes are not a frame header (its CRC-8 decides).
bool frameHeader (const std::uint8_t* p, size_t left, int fixedBlockSize, std::int64_t& first, int& blockSize, size_t& headerBytes)
{
    if (left < 6 || p[0] != 0xff || (p[1] & 0xfe) != 0xf8 || (p[3] & 0x01) != 0)
        return false;
    const bool variable = (p[1] & 0x01) != 0;
    const int sizeCode = p[2] >> 4, rateCode = p[2] & 0x0f;
    if (sizeCode == 0 || rateCode == 0x0f)
        return false;

    // The frame or sample number, UTF-8 coded.
    size_t at = 4;
    std::uint64_t number = p[at];
    int more = 0;
    if ((number & 0x80) == 0) more = 0;
    else if ((number & 0xe0) == 0xc0) { more = 1; number &= 0x1f; }
    else if ((number & 0xf0) == 0xe0) { more = 2; number &= 0x0f; }
    else if ((number & 0xf8) == 0xf0) { more = 3; number &= 0x07; }
    else if ((number & 0xfc) == 0xf8) { more = 4; number &= 0x03; }
    else if ((number & 0xfe) == 0xfc) { more = 5; number &= 0x01; }
    else if (number == 0xfe) { more = 6; number = 0; }
    else return false;
    ++at;
    for (int i = 0; i < more; ++i, ++at)
    {
        if (at >= left || (p[at] & 0xc0) != 0x80)
            return false;
        number = number << 6 | (p[at] & 0x3f);
    }

    if (sizeCode == 1) blockSize = 192;
    else if (sizeCode <= 5) blockSize = 576 << (sizeCode - 2);
    else if (sizeCode == 6) { if (at >= left) return false; blockSize = p[at++] + 1; }
    else if (sizeCode == 7) { if (at + 1 >= left) return false; blockSize = (p[at] << 8 | p[at + 1]) + 1; at += 2; }
    else blockSize = 256 << (sizeCode - 8);
    if (rateCode == 12) ++at;
    else if (rateCode == 13 || rateCode == 14) at += 2;
    if (at >= left || crc8 (p, at) != p[at])
        return false;

    first = variable ? (std::int64_t) number : (std::int64_t) number * fixedBlockSize;
    headerBytes = at + 1;
    return true;
}
} // namespace

std::optional<FlacLength> FlacLength::read (const juce::File& file)
{
    juce::FileInputStream in (file);
    std::uint8_t head[42];
    if (! in.openedOk() || in.read (head, 42) != 42 || std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0)
        return std::nullopt;
    // STREAMINFO: the maximum block size (the size of every fixed-size frame
    // but the last) and the 36-bit total of samples per channel.
    const auto* info = head + 8;
    const int blockSize = info[2] << 8 | info[3];
    const std::int64_t total = (std::int64_t) (info[13] & 0x0f) << 32 | (std::int64_t) info[14] << 24 | info[15] << 16 | info[16] << 8 | info[17];
    if (total == 0)
        return std::nullopt;

    // The last frames lie in the file's tail: a frame is at most a few
    // hundred KB. An ID3v1 tag after them is left out.
    const auto size = in.getTotalLength();
    const std::int64_t tailStart = std::max<std::int64_t> (42, size - (1 << 20));
    std::vector<std::uint8_t> tail ((size_t) (size - tailStart));
    if (! in.setPosition (tailStart) || in.read (tail.data(), (int) tail.size()) != (int) tail.size())
        return std::nullopt;
    size_t end = tail.size();
    if (end >= 128 && std::memcmp (tail.data() + end - 128, "TAG", 3) == 0)
        end -= 128;

    // From the end: the last frame header whose frame checks. A frame is
    // whole when its CRC-16 over everything up to the end (or up to the next
    // frame) checks; bytes that only look like a header inside a frame's
    // data are passed over because no whole frame ends where they start.
    struct Header
    {
        size_t at = 0;
        std::int64_t first = 0;
        int size = 0;
    };
    const auto headerBefore = [&] (size_t limit, Header& h)
    {
        for (size_t at = limit; at-- > 0;)
        {
            size_t bytes = 0;
            if (frameHeader (tail.data() + at, end - at, blockSize, h.first, h.size, bytes) && limit - at >= bytes + 2)
            {
                h.at = at;
                return true;
            }
        }
        return false;
    };
    const auto endsWhole = [&] (size_t from, size_t to)
    {
        return to >= from + 2 && crc16 (tail.data() + from, to - from - 2) == (std::uint16_t) (tail[to - 2] << 8 | tail[to - 1]);
    };

    for (size_t limit = end; limit > 0;)
    {
        Header last;
        if (! headerBefore (limit, last))
            break;
        if (endsWhole (last.at, end))
            return FlacLength { total, last.first + last.size };
        // Cut inside this frame, if it is one: the frame before must end where it starts.
        Header previous;
        if (headerBefore (last.at, previous) && endsWhole (previous.at, last.at) && previous.first + previous.size == last.first)
            return FlacLength { total, last.first };
        limit = last.at;
    }
    return std::nullopt;
}

} // namespace tesk::tools
