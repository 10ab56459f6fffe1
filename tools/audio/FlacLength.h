#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace tesk::tools
{

/** How many samples a FLAC file promises (its STREAMINFO) and how many its
    frames hold: the last frame whose CRC-16 checks ends the music. A decoder
    pads a file cut short with silence; this is how the renderer knows. */
struct FlacLength
{
    std::int64_t promised = 0, present = 0;

    /** Nothing when the file is not FLAC, its STREAMINFO gives no total, or
        no frame header is found (the decoder then says what is wrong). */
    static std::optional<FlacLength> read (const juce::File& file);
};

} // namespace tesk::tools
