/*
 * Decides from the extension alone which formats can be read or written, which JUCE codec handles
 * a file and which sample encoding an output gets; it opens no file. encodingFor builds on
 * defaultEncoding, so a WAV may take any of the three encodings while FLAC and AIFF are held to 16
 * or 24-bit integers.
 */
#include "AudioFiles.h"

namespace tesk::tools
{
namespace
{
// formatFor has to cover each entry here, or canRead would accept a file for which no codec is
// found.
const juce::StringArray kReadable { ".wav", ".aif", ".aiff", ".flac", ".ogg", ".mp3" };
const juce::StringArray kWritable { ".wav", ".aif", ".aiff", ".flac" };

juce::String extensionOf (const juce::File& file)
{
    return file.getFileExtension().toLowerCase();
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

std::unique_ptr<juce::AudioFormat> AudioFiles::formatFor (const juce::File& file)
{
    const auto extension = extensionOf (file);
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
    // Also the result for a name without an extension; AudioInput::open reports it as an unknown
    // format.
    return nullptr;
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
    // The default's floatingPoint flag is what admits or refuses 32f below.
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
        // 32f fails only where the default is integer, so whatever is not .flac here is AIFF.
        error = bits == "32f" ? (extensionOf (file) == ".flac" ? juce::String ("FLAC") : juce::String ("AIFF"))
                                    + " holds 16 or 24-bit integers, not 32-bit float"
                              : "--bits takes 16, 24 or 32f, not '" + bits + "'";
        return std::nullopt;
    }
    return encoding;
}

} // namespace tesk::tools
