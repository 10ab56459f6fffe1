#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tesk::tools
{

/** An MP3 file's gapless information from its LAME/Xing ("Info") header: how
    many samples the encoder put in front of the music and after it. With the
    decoder's own delay of 529 samples, this is what a decoder cuts so the
    music comes out where it was and as long as it was (as ffmpeg does). */
struct Mp3Gapless
{
    static constexpr int decoderDelay = 529;

    int encoderDelay = 0;
    int padding = 0;

    /** The file's gapless information, or nothing when its first frame has
        no LAME tag (an encoder that wrote none, or a damaged file). */
    static std::optional<Mp3Gapless> read (const juce::File& file);
};

} // namespace tesk::tools
