#pragma once

#include "AudioFiles.h"
#include "OutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

namespace tesk::tools
{

/** A WAV, AIFF or FLAC file written block by block through an OutputFile
    (a checked temporary, moved into place only when complete): integer
    depths quantised here with TPDF dither of +-1 step from a fixed seed. */
class AudioOutput
{
public:
    /** Null with `error` set when the file cannot be started. */
    static std::unique_ptr<AudioOutput> create (const juce::File& file, int channels, double sampleRate,
                                                const OutputEncoding& encoding, juce::String& error);

    /** Frames start..start+n of `block`; false once anything failed. At an
        integer depth those frames become what the file holds (dithered,
        rounded, clipped), so what measures them afterwards measures the file. */
    bool write (juce::AudioBuffer<float>& block, int start, int n);

    /** Completes the file and puts it in place: how many integer samples
        clipped at full scale (0 for float), or nothing with `error` set
        (and no file written). */
    std::optional<std::int64_t> finish (juce::String& error);

private:
    explicit AudioOutput (const juce::File& file);

    juce::File target;
    OutputFile output;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    OutputEncoding encoding;
    std::mt19937 random;
    std::int64_t clipped = 0;
    bool failed = false;
    std::vector<std::vector<int>> quantised;
};

} // namespace tesk::tools
