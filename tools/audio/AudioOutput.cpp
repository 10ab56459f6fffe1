/*
 * Encodes float blocks into an audio file through a chain: the format writer encodes into a
 * stream, which fills the OutputFile's temporary. create builds that chain, write is called once
 * per block, and finish closes the writer before committing the temporary. A failed write sticks:
 * later writes do nothing and finish refuses to commit.
 */
#include "AudioOutput.h"

#include <algorithm>
#include <cmath>

namespace tesk::tools
{

AudioOutput::AudioOutput (const juce::File& file) : target (file), output (file) {}

std::unique_ptr<AudioOutput> AudioOutput::create (const juce::File& file, int channels, double sampleRate,
                                                  const OutputEncoding& encoding, juce::String& error)
{
    auto format = AudioFiles::canWrite (file) ? AudioFiles::formatFor (file) : nullptr;
    if (format == nullptr)
    {
        error = file.getFileName() + ": outputs are .wav, .aiff or .flac";
        return nullptr;
    }
    // Declared before the stream, so an early return destroys the stream first, while the
    // OutputFile it refers to still exists.
    std::unique_ptr<AudioOutput> out (new AudioOutput (file));
    out->encoding = encoding;
    out->random.seed (encoding.ditherSeed);
    auto stream = out->output.open (error);
    if (stream == nullptr)
        return nullptr;
    out->writer.reset (format->createWriterFor (stream.get(), sampleRate, (unsigned int) channels, encoding.bits, {}, 0));
    if (out->writer == nullptr)
    {
        error = "cannot write " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz and "
              + juce::String (encoding.bits) + " bits";
        return nullptr;
    }
    // Released only after the writer exists, because a failed createWriterFor leaves the stream
    // with its caller.
    stream.release(); // the writer owns it now
    out->quantised.assign ((size_t) channels, {});
    return out;
}

bool AudioOutput::write (juce::AudioBuffer<float>& block, int start, int n)
{
    if (failed || n <= 0)
        return ! failed;
    if (encoding.floatingPoint)
    {
        failed = ! writer->writeFromAudioSampleBuffer (block, start, n);
        return ! failed;
    }

    // Quantised here, so the file holds exactly round(x * 2^(bits-1) + TPDF
    // dither of +-1 LSB); the writer takes the top bits of left-justified ints.
    const int channels = (int) quantised.size();
    // At 16 bits the scale is 32768 and the range -32768 to 32767, so an undithered 1.0 becomes
    // 32768, counts as clipped and is held at 32767.
    const double scale = std::ldexp (1.0, encoding.bits - 1);
    const auto lowest = (std::int64_t) -scale, highest = (std::int64_t) scale - 1;
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    // The extra null entry ends the channel list, as JUCE's writer expects.
    std::vector<const int*> pointers ((size_t) channels + 1, nullptr);
    for (auto& q : quantised)
        q.resize ((size_t) n);
    // Frames run in the outer loop so the dither sequence does not depend on how the audio is
    // split into blocks.
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const double dither = encoding.dither ? uniform (random) - uniform (random) : 0.0;
            auto q = (std::int64_t) std::llround ((double) block.getSample (ch, start + i) * scale + dither);
            if (q > highest || q < lowest)
            {
                ++clipped;
                q = std::clamp (q, lowest, highest);
            }
            // At 16 bits this multiplies by 65536, putting the sample in the top half of the int.
            quantised[(size_t) ch][(size_t) i] = (int) (q * (std::int64_t) (1u << (32 - encoding.bits)));
            block.setSample (ch, start + i, (float) ((double) q / scale)); // what the file holds
        }
    for (int ch = 0; ch < channels; ++ch)
        pointers[(size_t) ch] = quantised[(size_t) ch].data();
    failed = ! writer->write (pointers.data(), n);
    return ! failed;
}

std::optional<std::int64_t> AudioOutput::finish (juce::String& error)
{
    // The writer goes first: it writes the header and hands every byte to the stream.
    writer.reset();
    if (failed)
    {
        // The temporary goes with `output`; nothing is moved into place.
        error = "writing " + target.getFullPathName() + " failed"
              + (output.problem().isNotEmpty() ? " (" + output.problem() + ")" : juce::String()) + "; nothing was written";
        return std::nullopt;
    }
    // Closing the writer can still flush bytes, and commit reports an error from that.
    if (! output.commit (error))
        return std::nullopt;
    return clipped;
}

} // namespace tesk::tools
