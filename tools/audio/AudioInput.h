#pragma once

#include "PcmHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace tesk::tools
{

/** A mono or stereo input read block by block, so memory does not grow
    with its length: a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file (WAV and AIFF
    headers checked from the file's own bytes first; an MP3's encoder and
    decoder delays cut), or audio already in memory. */
class AudioInput
{
public:
    /** The file opened, or null with `error` saying why (missing, unknown
        extension, unreadable, cut short, inconsistent, channels). */
    static std::unique_ptr<AudioInput> open (const juce::File& file, juce::String& error);

    /** Audio already in memory (the built-in demo). */
    static std::unique_ptr<AudioInput> fromBuffer (juce::AudioBuffer<float> audio, double sampleRate);

    int channels() const noexcept { return numChannels; }
    double sampleRate() const noexcept { return rate; }
    std::int64_t length() const noexcept { return frames; }
    const juce::String& formatName() const noexcept { return format; }
    /** The file's name, for messages ("built-in demo" for the demo). */
    const juce::String& name() const noexcept { return fileName; }
    int bitsPerSample() const noexcept { return bits; }

    /** What the user should know about how the file was read, or empty. */
    const juce::String& note() const noexcept { return readingNote; }

    /** NaN or infinite samples read so far; they are read as silence. */
    std::int64_t nonFiniteSamples() const noexcept { return nonFinite; }

    /** The next min(n, what is left) frames into block's channels from 0;
        how many, or -1 when the file could not be read. */
    int read (juce::AudioBuffer<float>& block, int n);

private:
    AudioInput() = default;
    bool readDoubles (juce::AudioBuffer<float>& block, int n);

    int numChannels = 0, bits = 0;
    double rate = 0.0;
    std::int64_t frames = 0, position = 0, skip = 0, nonFinite = 0;
    juce::String format, readingNote, fileName;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::FileInputStream> doubles; // 64-bit float WAV, which JUCE's reader does not take
    std::vector<std::uint8_t> doubleBytes;
    juce::AudioBuffer<float> memory;
};

} // namespace tesk::tools
