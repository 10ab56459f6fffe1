#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <optional>

namespace tesk::tools
{

/** How an output file is written: 16 or 24-bit integer (TPDF-dithered unless
    told otherwise, with a fixed seed so a render is reproducible) or 32-bit float. */
struct OutputEncoding
{
    int bits = 32; // 16, 24 or 32
    bool floatingPoint = true;
    bool dither = true;
    std::uint32_t ditherSeed = 1;
};

/** The formats the renderer reads and writes, and how an output is encoded
    (AudioInput and AudioOutput do the reading and writing). */
class AudioFiles
{
public:
    static bool canRead (const juce::File& file);
    static bool canWrite (const juce::File& file);

    /** JUCE's format for the file's extension, or null. */
    static std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file);

    /** The encoding a file gets when none is asked for: 24-bit for FLAC and
        AIFF (neither holds float here), 32-bit float for WAV. */
    static OutputEncoding defaultEncoding (const juce::File& file);

    /** Parses "16", "24" or "32f" for `file`'s format; FLAC and AIFF hold integers only. */
    static std::optional<OutputEncoding> encodingFor (const juce::File& file, const juce::String& bits, juce::String& error);
};

} // namespace tesk::tools
