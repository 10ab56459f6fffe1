#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <optional>

namespace tesk::tools
{

/** A mono or stereo file read whole, with what it was. */
struct AudioFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    juce::String formatName;
    int bitsPerSample = 0;
    std::int64_t nonFiniteSamples = 0; // NaN or infinity in the file, read as silence
    juce::String note;                 // what the user should know about how it was read, or empty
};

/** How an output file is written: 16 or 24-bit integer (TPDF-dithered unless
    told otherwise, with a fixed seed so a render is reproducible) or 32-bit float. */
struct OutputEncoding
{
    int bits = 32; // 16, 24 or 32
    bool floatingPoint = true;
    bool dither = true;
    std::uint32_t ditherSeed = 1;
};

/** Reading and writing the formats the renderer handles. Failures are a
    message for the user; nothing is thrown. */
class AudioFiles
{
public:
    /** WAV, AIFF, FLAC, Ogg Vorbis or MP3, mono or stereo. On failure the
        message says why (missing, unknown extension, unreadable, channels). */
    static std::optional<AudioFile> read (const juce::File& file, juce::String& error);

    static bool canRead (const juce::File& file);
    static bool canWrite (const juce::File& file);

    /** The encoding a file gets when none is asked for: 24-bit for FLAC and
        AIFF (neither holds float here), 32-bit float for WAV. */
    static OutputEncoding defaultEncoding (const juce::File& file);

    /** Parses "16", "24" or "32f" for `file`'s format; FLAC and AIFF hold integers only. */
    static std::optional<OutputEncoding> encodingFor (const juce::File& file, const juce::String& bits, juce::String& error);

    /** Writes through an OutputFile: a temporary beside `file`, every write
        checked, moved into place only when complete and on disk. Returns the number of integer samples that clipped at
        full scale (0 for float output), or nothing with `error` set. */
    static std::optional<std::int64_t> write (const juce::File& file, const juce::AudioBuffer<float>& audio,
                                              double sampleRate, const OutputEncoding& encoding, juce::String& error);
};

} // namespace tesk::tools
