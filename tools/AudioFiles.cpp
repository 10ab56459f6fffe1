/*
 * Loads a mono or stereo file whole into float memory and writes a float buffer out as WAV, AIFF
 * or FLAC, picking the codec by extension. Reading checks a WAV or AIFF header first, then takes
 * its own path for 64-bit float WAV or a JUCE reader; both paths end by zeroing non-finite
 * samples. Writing quantises integer output itself, sends it through OutputFile and commits only
 * once the writer is destroyed. defaultEncoding and encodingFor produce encodings that fit the
 * extension, which write takes as given. No state is kept between calls.
 */
#include "AudioFiles.h"
#include "Mp3Gapless.h"
#include "OutputFile.h"
#include "PcmHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tesk::tools
{
namespace
{
// Entries are lower case with the leading dot, the form extensionOf returns. Each one needs a
// branch in formatFor, or canRead would accept a file that read then refuses.
const juce::StringArray kReadable { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };
// Leaves out .ogg and .mp3, for which formatFor still returns a format, so write has to ask
// canWrite before it asks formatFor.
const juce::StringArray kWritable { ".wav", ".aif", ".aiff", ".flac" };

juce::String extensionOf (const juce::File& file)
{
    return file.getFileExtension().toLowerCase();
}

std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
{
    if (extension == ".wav")
        return std::make_unique<juce::WavAudioFormat>();
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    if (extension == ".mp3")
        return std::make_unique<juce::MP3AudioFormat>();
    return nullptr;
}
// A float file may hold NaN or infinity: the plug-in plays them as
// silence, so they are read (and measured) as silence and counted.
void silenceNonFinite (AudioFile& file)
{
    for (int ch = 0; ch < file.audio.getNumChannels(); ++ch)
    {
        auto* samples = file.audio.getWritePointer (ch);
        for (int i = 0; i < file.audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++file.nonFiniteSamples;
            }
    }
}

// 64-bit float WAV, which JUCE's reader does not take: little-endian
// doubles, interleaved, from where the header says.
std::optional<AudioFile> readDoubleWav (const juce::File& file, const PcmHeader& header, const juce::String& formatName,
                                        juce::String& error)
{
    // Frame counts become int below. The limit is 536870911 frames, about 3.1 hours at 48 kHz, and
    // is tested before the cast and the allocation.
    if (header.presentFrames > (std::int64_t) std::numeric_limits<int>::max() / 4)
    {
        error = file.getFileName() + " is too long";
        return std::nullopt;
    }
    AudioFile result;
    result.audio.setSize (header.channels, (int) header.presentFrames);
    juce::FileInputStream in (file);
    if (! in.openedOk() || ! in.setPosition (header.dataOffset))
    {
        error = file.getFileName() + ": the samples could not be read";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes ((size_t) 8 * (size_t) header.channels * 4096);
    for (int start = 0; start < result.audio.getNumSamples(); start += 4096)
    {
        const int n = std::min (4096, result.audio.getNumSamples() - start);
        const int size = 8 * header.channels * n;
        if (in.read (bytes.data(), size) != size)
        {
            error = file.getFileName() + ": the samples could not be read";
            return std::nullopt;
        }
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < header.channels; ++ch)
            {
                std::uint64_t bits = 0;
                // Starts at the highest byte and shifts it up, so the result does not depend on
                // the host's byte order. In stereo, frame 1 of channel 1 takes bytes 24 to 31 of
                // the block.
                for (int b = 7; b >= 0; --b)
                    bits = bits << 8 | bytes[(size_t) (8 * (i * header.channels + ch) + b)];
                double value;
                std::memcpy (&value, &bits, sizeof value);
                result.audio.setSample (ch, start + i, (float) value);
            }
    }
    // Comes after the narrowing to float, because a finite double such as 1e300 turns into
    // infinity there and has to be caught too.
    silenceNonFinite (result);
    result.sampleRate = header.sampleRate;
    result.formatName = formatName;
    result.bitsPerSample = 64;
    return result;
}
} // namespace

bool AudioFiles::canRead (const juce::File& file)
{
    return kReadable.contains (extensionOf (file));
}

bool AudioFiles::canWrite (const juce::File& file)
{
    return kWritable.contains (extensionOf (file));
}

std::optional<AudioFile> AudioFiles::read (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no input file " + file.getFullPathName();
        return std::nullopt;
    }
    auto format = formatFor (extensionOf (file));
    if (format == nullptr)
    {
        error = file.getFileName() + ": unknown format (WAV, AIFF, FLAC, Ogg Vorbis and MP3 can be read)";
        return std::nullopt;
    }

    // WAV and AIFF: the header is checked from the file's own bytes first,
    // so a cut or inconsistent file is refused, never padded or misread.
    PcmHeader header;
    if (const auto extension = extensionOf (file); extension == ".wav" || extension == ".aif" || extension == ".aiff")
    {
        juce::String why;
        const bool valid = PcmHeader::read (file, header, why);
        // A header that was not recognised is let through to JUCE's reader below, which then
        // decides. Only a recognised but invalid one is refused here.
        if (! valid && header.recognised)
        {
            error = file.getFileName() + " is not a valid " + format->getFormatName() + ": " + why;
            return std::nullopt;
        }
        if (valid && (header.channels < 1 || header.channels > 2))
        {
            error = file.getFileName() + " has " + juce::String (header.channels) + " channels; only mono and stereo files can be processed";
            return std::nullopt;
        }
        if (valid && header.presentFrames < header.promisedFrames)
        {
            // Refused rather than rendered in part: a master cut short must not pass for a whole one.
            error = file.getFileName() + " is truncated: its header promises " + juce::String (header.promisedFrames)
                  + " samples per channel, the file holds " + juce::String (header.presentFrames);
            return std::nullopt;
        }
        // Comes after the channel and truncation checks because readDoubleWav relies on them and
        // does not repeat them.
        if (valid && header.floatingPoint && header.bitsPerSample == 64 && extension == ".wav")
            return readDoubleWav (file, header, format->getFormatName(), error);
    }

    // The reader takes over the stream; the `true` makes JUCE delete it if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        error = file.getFileName() + ": not a readable " + format->getFormatName();
        return std::nullopt;
    }
    // Needed again for FLAC, Ogg and MP3, and for WAV or AIFF files whose header was not
    // recognised.
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFileName() + " has " + juce::String (reader->numChannels)
              + " channels; only mono and stereo files can be processed";
        return std::nullopt;
    }
    if (reader->lengthInSamples < 0 || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 4)
    {
        error = file.getFileName() + " is too long";
        return std::nullopt;
    }

    AudioFile result;
    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = file.getFileName() + ": the samples could not be read";
        return std::nullopt;
    }
    // MP3: the encoder's delay and padding and the decoder's delay are cut,
    // so the music starts where it did and is as long as it was.
    if (extensionOf (file) == ".mp3")
    {
        const auto gapless = Mp3Gapless::read (file);
        const int total = result.audio.getNumSamples();
        const int from = gapless ? gapless->encoderDelay + Mp3Gapless::decoderDelay : 0;
        // Only the encoder's delay and padding shorten the music; the decoder's delay just moves
        // its start. With 100000 samples, a delay of 576 and padding of 1000, 98424 remain.
        const int length = gapless ? total - gapless->encoderDelay - gapless->padding : 0;
        // from + length equals total plus the decoder's delay less the padding, so the last test
        // holds only if the padding is at least the decoder's delay. Otherwise the copy would run
        // past the end, and the file is kept whole with a note.
        if (gapless && length > 0 && from + length <= total)
        {
            juce::AudioBuffer<float> music (result.audio.getNumChannels(), length);
            for (int ch = 0; ch < music.getNumChannels(); ++ch)
                music.copyFrom (ch, 0, result.audio, ch, from, length);
            result.audio = std::move (music);
        }
        else
            result.note = file.getFileName() + " has no gapless information (LAME/Xing header): the encoder's delay stays "
                          "at its start and its padding at its end";
    }
    // Runs after the MP3 cut, so samples that were cut off are not counted.
    silenceNonFinite (result);
    result.sampleRate = reader->sampleRate;
    result.formatName = format->getFormatName();
    result.bitsPerSample = (int) reader->bitsPerSample;
    return result;
}

OutputEncoding AudioFiles::defaultEncoding (const juce::File& file)
{
    OutputEncoding encoding;
    // FLAC holds integers only, and JUCE's AIFF writer writes no float.
    if (const auto extension = extensionOf (file); extension == ".flac" || extension == ".aif" || extension == ".aiff")
    {
        encoding.bits = 24;
        encoding.floatingPoint = false;
    }
    return encoding;
}

std::optional<OutputEncoding> AudioFiles::encodingFor (const juce::File& file, const juce::String& bits, juce::String& error)
{
    auto encoding = defaultEncoding (file);
    if (bits == "16" || bits == "24")
    {
        encoding.bits = bits.getIntValue();
        encoding.floatingPoint = false;
    }
    else if (bits == "32f" && encoding.floatingPoint)
    {
        encoding.bits = 32;
        encoding.floatingPoint = true;
    }
    else
    {
        // A request for 32f gets here only when the default is integer, so the extension is FLAC
        // or one of AIFF's two.
        error = bits == "32f" ? (extensionOf (file) == ".flac" ? juce::String ("FLAC") : juce::String ("AIFF"))
                                    + " holds 16 or 24-bit integers, not 32-bit float"
                              : "--bits takes 16, 24 or 32f, not '" + bits + "'";
        return std::nullopt;
    }
    return encoding;
}

std::optional<std::int64_t> AudioFiles::write (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                                               const OutputEncoding& encoding, juce::String& error)
{
    auto format = canWrite (file) ? formatFor (extensionOf (file)) : nullptr;
    if (format == nullptr)
    {
        error = file.getFileName() + ": outputs are .wav, .aiff or .flac";
        return std::nullopt;
    }

    // Declared outside the block below so that it outlives the writer, which must be destroyed
    // before commit.
    OutputFile output (file);
    std::int64_t clipped = 0;
    {
        auto stream = output.open (error);
        if (stream == nullptr)
            return std::nullopt;
        // A failed call leaves the stream with its unique_ptr, which frees it on return. It is
        // released only once a writer exists; without that release it would be deleted twice.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), encoding.bits, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz and "
                  + juce::String (encoding.bits) + " bits";
            return std::nullopt;
        }
        stream.release(); // the writer owns it now

        bool written = true;
        if (encoding.floatingPoint)
            written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        else
        {
            // Quantised here, so the file holds exactly round(x * 2^(bits-1) + TPDF
            // dither of +-1 LSB); the writer takes the top bits of left-justified ints.
            const int channels = audio.getNumChannels();
            // At 16 bits this is 32768, so q may run from -32768 to 32767: without dither, a
            // sample of +1.0 clips while -1.0 fits.
            const double scale = std::ldexp (1.0, encoding.bits - 1);
            const auto lowest = (std::int64_t) -scale, highest = (std::int64_t) scale - 1;
            std::mt19937 random (encoding.ditherSeed);
            std::uniform_real_distribution<double> uniform (0.0, 1.0);
            constexpr int slice = 8192;
            std::vector<std::vector<int>> data ((size_t) channels, std::vector<int> (slice));
            // One entry more than there are channels: JUCE's write expects the list to end in a
            // null.
            std::vector<const int*> pointers ((size_t) channels + 1, nullptr);
            for (int start = 0; start < audio.getNumSamples() && written; start += slice)
            {
                const int n = std::min (slice, audio.getNumSamples() - start);
                // Frames outside, channels inside: this order fixes which random numbers each
                // sample gets, so swapping the loops would change a stereo file's dither for the
                // same seed.
                for (int i = 0; i < n; ++i)
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        // The difference of two uniform draws has a triangular spread between -1
                        // and 1, in units of one output step.
                        const double dither = encoding.dither ? uniform (random) - uniform (random) : 0.0;
                        auto q = (std::int64_t) std::llround ((double) audio.getSample (ch, start + i) * scale + dither);
                        // Tested after dither and rounding, so a sample just below full scale can
                        // clip through its dither.
                        if (q > highest || q < lowest)
                        {
                            ++clipped;
                            q = std::clamp (q, lowest, highest);
                        }
                        // At 16 bits the factor is 65536: 0.5 without dither gives q = 16384,
                        // stored as 1073741824. The product is taken in 64 bits, and the clamp
                        // above ensures that it fits an int.
                        data[(size_t) ch][(size_t) i] = (int) (q * (std::int64_t) (1u << (32 - encoding.bits)));
                    }
                for (int ch = 0; ch < channels; ++ch)
                    pointers[(size_t) ch] = data[(size_t) ch].data();
                written = writer->write (pointers.data(), n);
            }
        }
        if (! written)
        {
            // The temporary goes with `output`; nothing is moved into place.
            error = "writing " + file.getFullPathName() + " failed"
                  + (output.problem().isNotEmpty() ? " (" + output.problem() + ")" : juce::String()) + "; nothing was written";
            return std::nullopt;
        }
    }
    // The writer has gone: it wrote the header and handed every byte to the stream.
    if (! output.commit (error))
        return std::nullopt;
    return clipped;
}

} // namespace tesk::tools
