// The user preset half of FactoryPresets: files in one per-user folder.

#include "state/FactoryPresets.h"
#include "state/RegularFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tesk::state
{
namespace
{
juce::File& directoryOverride()
{
    static juce::File folder;
    return folder;
}

juce::File defaultDirectory()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
   #if JUCE_MAC
    return home.getChildFile ("Library/Audio/Presets/Ovik Audio/Zavod Eruzezadad");
   #else
    return home.getChildFile (".local/share/Ovik Audio/Zavod Eruzezadad");
   #endif
}

// Symbolic links and relative parts resolved; empty when it cannot be computed.
juce::String canonicalPath (const juce::File& file)
{
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    const auto path = juce::String::fromUTF8 (resolved);
    std::free (resolved);
    return path;
}

bool isRegularFileNotLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
} // namespace

void FactoryPresets::setUserPresetsDirectoryOverride (const juce::File& folder)
{
    directoryOverride() = folder;
}

juce::File FactoryPresets::userPresetsDirectory()
{
    const auto folder = directoryOverride() != juce::File() ? directoryOverride() : defaultDirectory();
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

bool FactoryPresets::isUserPresetFile (const juce::File& file)
{
    if (! file.hasFileExtension (userPresetExtension) || ! isRegularFileNotLink (file))
        return false;

    const auto folder = canonicalPath (userPresetsDirectory());
    return folder.isNotEmpty() && canonicalPath (file.getParentDirectory()) == folder;
}

std::vector<UserPresetInfo> FactoryPresets::listUserPresets()
{
    // Every file, then the extension test: it ignores case, a wildcard here would not.
    auto files = userPresetsDirectory().findChildFiles (juce::File::findFiles, false, "*");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    std::vector<UserPresetInfo> presets;
    for (const auto& file : files)
        if (isUserPresetFile (file))
            presets.push_back ({ file.getFileNameWithoutExtension(), file });
    return presets;
}

juce::String FactoryPresets::userPresetTitle (const juce::String& name)
{
    // Never a hidden file, never outside the folder.
    auto title = juce::File::createLegalFileName (StateCodec::sanitizeTitle (name));
    while (title.startsWithChar ('.') || title.startsWithChar (' '))
        title = title.substring (1);
    title = title.trimEnd();
    return title.isEmpty() ? juce::String ("User Preset") : title;
}

juce::File FactoryPresets::userPresetFile (const juce::String& name)
{
    const auto title = userPresetTitle (name);
    const auto suffixBytes = std::strlen (userPresetExtension) + std::strlen (pendingSaveSuffix);
    const auto fits = [&] (const juce::String& stem) { return stem.getNumBytesAsUTF8() + suffixBytes <= maxFileNameBytes; };
    if (fits (title))
        return userPresetsDirectory().getChildFile (title + userPresetExtension);

    // A title of 128 wide characters can pass the file system's 255-byte name
    // limit: its file name is cut on a character boundary and ends in a hash of
    // the whole title, so two long titles that start alike keep two files and
    // saving the same title again finds the same file.
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (auto* p = title.toRawUTF8(); *p != 0; ++p)
        hash = (hash ^ (std::uint8_t) *p) * 16777619u;
    const auto tag = " ~" + juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 8);
    auto stem = title;
    while (stem.isNotEmpty() && ! fits (stem + tag))
        stem = stem.dropLastCharacters (1);
    return userPresetsDirectory().getChildFile (stem.trimEnd() + tag + userPresetExtension);
}

juce::File FactoryPresets::pendingSaveFile (const juce::File& presetFile)
{
    return presetFile.getSiblingFile (presetFile.getFileName() + pendingSaveSuffix);
}

bool FactoryPresets::saveUserPreset (const juce::String& name, const ParameterSnapshot& snapshot)
{
    const auto text = StateCodec::encodeXmlText (snapshot, { 0, userPresetTitle (name), true });
    return text.isNotEmpty() && writeDurably (userPresetFile (name), text);
}

bool FactoryPresets::writeDurably (const juce::File& file, const juce::String& text, const char* lineEnding)
{
    // Written in full beside the target under a name the list ignores, on the
    // disk before it is renamed over the old file: a crash at any moment
    // leaves the old file or the new one, never half of one. A leftover
    // from an earlier crash is simply overwritten.
    const auto pending = pendingSaveFile (file);
    {
        pending.deleteFile();
        juce::FileOutputStream out (pending);
        if (! out.openedOk() || ! out.writeText (text, false, false, lineEnding))
            return false;
        out.flush(); // fsync
        if (out.getStatus().failed())
        {
            pending.deleteFile();
            return false;
        }
    }
    // rename(2) replaces the old file in one step (File::moveFileTo deletes it first).
    if (::rename (pending.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        pending.deleteFile();
        return false;
    }

    // The rename itself reaches the disk with the folder.
    if (const int folder = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY); folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return true;
}

DecodeResult FactoryPresets::readUserPreset (const juce::File& file)
{
    DecodeResult result;
    if (! isUserPresetFile (file))
        return result;

    // Size and content come from the one opened file, so a save that replaces
    // it meanwhile cannot mix the two; whatever replaced it (a FIFO, a link)
    // is not read.
    const auto read = RegularFileReader::read (file, (std::size_t) maxUserPresetBytes, RegularFileReader::Links::refuse);
    if (read.status == RegularFileReader::Status::tooLarge)
        result.status = DecodeStatus::Malformed;
    if (read.status != RegularFileReader::Status::ok)
        return result;
    return StateCodec::decodeXmlText (StateCodec::textFromBytes (read.bytes.getData(), read.bytes.getSize()));
}

bool FactoryPresets::deleteUserPreset (const juce::File& file)
{
    return isUserPresetFile (file) && file.deleteFile();
}

} // namespace tesk::state
