#include "AudioInput.h"

#include <optional>

#include "AudioFiles.h"
#include "FlacLength.h"
#include "Mp3Gapless.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace tesk::tools
{

std::unique_ptr<AudioInput> AudioInput::open (const juce::File& file, juce::String& error)
{
    // A FIFO would block the first read until a writer came, a device would
    // never end: only a regular file (or a link to one) is audio to render.
    if (struct stat info {}; ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
    {
        error = file.getFileName() + " is not a regular file";
        return nullptr;
    }
    if (! file.existsAsFile())
    {
        error = "no input file " + file.getFullPathName();
        return nullptr;
    }
    auto format = AudioFiles::formatFor (file);
    if (format == nullptr)
    {
        error = file.getFileName() + ": unknown format (WAV, AIFF, FLAC, Ogg Vorbis and MP3 can be read)";
        return nullptr;
    }
    std::unique_ptr<AudioInput> input (new AudioInput());
    input->format = format->getFormatName();
    input->fileName = file.getFileName();
    const auto extension = file.getFileExtension().toLowerCase();

    // WAV and AIFF: the header is checked from the file's own bytes first,
    // so a cut or inconsistent file is refused, never padded or misread.
    std::optional<std::int64_t> streamedFrames;
    if (extension == ".wav" || extension == ".aif" || extension == ".aiff")
    {
        PcmHeader header;
        juce::String why;
        const bool valid = PcmHeader::read (file, header, why);
        if (! valid && header.recognised)
        {
            error = file.getFileName() + " is not a valid " + format->getFormatName() + ": " + why;
            return nullptr;
        }
        if (valid && (header.channels < 1 || header.channels > 2))
        {
            error = file.getFileName() + " has " + juce::String (header.channels) + " channels; only mono and stereo files can be processed";
            return nullptr;
        }
        if (valid && header.presentFrames < header.promisedFrames)
        {
            // Refused rather than rendered in part: a master cut short must not pass for a whole one.
            error = file.getFileName() + " is truncated: its header promises " + juce::String (header.promisedFrames)
                  + " samples per channel, the file holds " + juce::String (header.presentFrames);
            return nullptr;
        }
        if (valid && header.lengthUnknown)
        {
            // The decoder would take the marker for a length (6.8 hours of a 6 s file).
            streamedFrames = header.presentFrames;
            input->readingNote = file.getFileName() + "'s header gives no length (it was written to a pipe): its "
                                 + juce::String (header.presentFrames) + " whole samples per channel up to the end of the file are read";
        }
        if (valid && header.floatingPoint && header.bitsPerSample == 64 && extension == ".wav")
        {
            input->doubles = std::make_unique<juce::FileInputStream> (file);
            if (! input->doubles->openedOk() || ! input->doubles->setPosition (header.dataOffset))
            {
                error = file.getFileName() + ": the samples could not be read";
                return nullptr;
            }
            input->numChannels = header.channels;
            input->rate = header.sampleRate;
            input->frames = header.presentFrames;
            input->bits = 64;
            return input;
        }
    }

    input->reader.reset (format->createReaderFor (file.createInputStream().release(), true));
    auto& reader = input->reader;
    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        error = file.getFileName() + ": not a readable " + format->getFormatName();
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFileName() + " has " + juce::String (reader->numChannels)
              + " channels; only mono and stereo files can be processed";
        return nullptr;
    }
    if (reader->lengthInSamples < 1)
    {
        error = file.getFileName() + " holds no samples";
        return nullptr;
    }
    // FLAC: a decoder pads a file cut short with silence; its frames say how much is there.
    if (extension == ".flac")
        if (const auto flac = FlacLength::read (file); flac && flac->present < flac->promised)
        {
            error = file.getFileName() + " is truncated: its header promises " + juce::String (flac->promised)
                  + " samples per channel, the file holds " + juce::String (flac->present);
            return nullptr;
        }
    input->numChannels = (int) reader->numChannels;
    input->rate = reader->sampleRate;
    input->bits = (int) reader->bitsPerSample;
    input->frames = streamedFrames ? std::min<std::int64_t> (*streamedFrames, reader->lengthInSamples) : reader->lengthInSamples;

    // MP3: the encoder's delay and padding and the decoder's delay are cut,
    // so the music starts where it did and is as long as it was.
    if (extension == ".mp3")
    {
        const auto gapless = Mp3Gapless::read (file);
        const auto total = reader->lengthInSamples;
        const std::int64_t from = gapless ? gapless->encoderDelay + Mp3Gapless::decoderDelay : 0;
        const std::int64_t length = gapless ? total - gapless->encoderDelay - gapless->padding : 0;
        if (gapless && length > 0 && from + length <= total)
        {
            input->skip = from;
            input->frames = length;
        }
        else
            input->readingNote = file.getFileName() + " has no gapless information (LAME/Xing header): the encoder's delay "
                                 "stays at its start and its padding at its end";
    }
    return input;
}

std::unique_ptr<AudioInput> AudioInput::fromBuffer (juce::AudioBuffer<float> audio, double sampleRate)
{
    std::unique_ptr<AudioInput> input (new AudioInput());
    input->numChannels = audio.getNumChannels();
    input->frames = audio.getNumSamples();
    input->rate = sampleRate;
    input->bits = 32;
    input->format = "built-in demo";
    input->fileName = "the built-in demo";
    input->memory = std::move (audio);
    return input;
}

int AudioInput::read (juce::AudioBuffer<float>& block, int n)
{
    n = (int) std::min<std::int64_t> (n, frames - position);
    if (n <= 0)
        return 0;
    bool ok = true;
    if (memory.getNumChannels() > 0)
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, memory, ch, (int) position, n);
    else if (doubles != nullptr)
        ok = readDoubles (block, n);
    else
        ok = reader->read (&block, 0, n, skip + position, true, true);
    if (! ok)
        return -1;
    position += n;

    // A float file may hold NaN or infinity: the plug-in plays them as
    // silence, so they are read (and measured) as silence and counted.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = block.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++nonFinite;
            }
    }
    return n;
}

// Little-endian doubles, interleaved.
bool AudioInput::readDoubles (juce::AudioBuffer<float>& block, int n)
{
    const int size = 8 * numChannels * n;
    doubleBytes.resize ((size_t) size);
    if (doubles->read (doubleBytes.data(), size) != size)
        return false;
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            std::uint64_t word = 0;
            for (int b = 7; b >= 0; --b)
                word = word << 8 | doubleBytes[(size_t) (8 * (i * numChannels + ch) + b)];
            double value;
            std::memcpy (&value, &word, sizeof value);
            block.setSample (ch, i, (float) value);
        }
    return true;
}

} // namespace tesk::tools
