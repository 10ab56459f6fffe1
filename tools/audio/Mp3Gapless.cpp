#include "Mp3Gapless.h"

#include <array>

namespace tesk::tools
{

std::optional<Mp3Gapless> Mp3Gapless::read (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    // An ID3v2 tag first: its size is four 7-bit bytes, plus a footer when flagged.
    std::array<std::uint8_t, 10> id3 {};
    std::int64_t start = 0;
    if (in.read (id3.data(), 10) == 10 && id3[0] == 'I' && id3[1] == 'D' && id3[2] == '3')
        start = 10 + ((std::int64_t) (id3[6] & 0x7f) << 21 | (id3[7] & 0x7f) << 14 | (id3[8] & 0x7f) << 7 | (id3[9] & 0x7f))
              + ((id3[5] & 0x10) != 0 ? 10 : 0);

    // The first frame: the Xing/Info header sits after the side information.
    std::array<std::uint8_t, 256> frame {};
    if (! in.setPosition (start) || in.read (frame.data(), (int) frame.size()) != (int) frame.size())
        return std::nullopt;
    if (frame[0] != 0xff || (frame[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const bool mpeg1 = (frame[1] & 0x18) == 0x18;
    const bool mono = (frame[3] & 0xc0) == 0xc0;
    const int xing = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const auto tag = juce::String::fromUTF8 ((const char*) frame.data() + xing, 4);
    if (tag != "Xing" && tag != "Info")
        return std::nullopt;

    // The fields the flags announce (frames, bytes, table of contents,
    // quality), then the LAME tag: a 9-character version, then 12 bytes
    // before the 12-bit delay and 12-bit padding.
    const std::uint32_t flags = (std::uint32_t) frame[(size_t) xing + 7] | (std::uint32_t) frame[(size_t) xing + 6] << 8;
    int lame = xing + 8 + ((flags & 1) != 0 ? 4 : 0) + ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0)
             + ((flags & 8) != 0 ? 4 : 0);
    if (lame + 24 > (int) frame.size())
        return std::nullopt;
    const auto encoder = juce::String::fromUTF8 ((const char*) frame.data() + lame, 4);
    if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc")
        return std::nullopt;
    const auto* p = frame.data() + lame + 21;
    Mp3Gapless gapless;
    gapless.encoderDelay = p[0] << 4 | p[1] >> 4;
    gapless.padding = (p[1] & 0x0f) << 8 | p[2];
    return gapless;
}

} // namespace tesk::tools
