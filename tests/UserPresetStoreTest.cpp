/*
 * Exercises the user preset store on real files: cleaning names, saving, reading, listing and
 * deleting, then the size limit, concurrent and interrupted saves, and text encodings. The fixture
 * points the store at a temporary folder of its own for each test and removes it afterwards, so no
 * test sees another's files. That folder does not exist at first. Saving a preset or asking for
 * the directory creates it, and a test that writes files by hand has to see to that before it does
 * so.
 */
#include "TemporaryPresetFolder.h"
#include "state/FactoryPresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace tesk::state;

namespace
{
class UserPresetStore : public ::testing::Test
{
protected:
    // Saves a default snapshot and returns the path the store derives from the name, which may
    // differ from the name given. A failed save is recorded but a path is still returned, since
    // ASSERT cannot be used in a function with a return value.
    juce::File savedFile (const juce::String& name)
    {
        EXPECT_TRUE (FactoryPresets::saveUserPreset (name, ParameterSnapshot {}));
        return FactoryPresets::userPresetFile (name);
    }

    // Has to be declared before the two references, which are bound to its members in order of
    // declaration.
    tesk::test::TemporaryPresetFolder presets;
    const juce::File& root = presets.root;
    const juce::File& folder = presets.folder;
};
} // namespace

TEST_F (UserPresetStore, FolderIsCreatedOnDemand)
{
    // Must come before the next call, because asking for the directory is what creates it.
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (FactoryPresets::userPresetsDirectory(), folder);
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (UserPresetStore, NamesNeverLeaveTheFolder)
{
    struct Case { juce::String name; juce::String fileName; };
    // Outer spaces and leading dots go, separators and control characters are dropped, and dots
    // inside a name stay. For "../../escape" losing the slashes leaves "....escape", and losing
    // the dots leaves "escape". A name with nothing left becomes "User Preset".
    const Case cases[] {
        { "  Warm Glue  ", "Warm Glue.tesk" },
        { "...", "User Preset.tesk" },
        { "   ", "User Preset.tesk" },
        { "..hidden", "hidden.tesk" },
        { ". .x", "x.tesk" },
        { " . . ", "User Preset.tesk" },
        { "../../escape", "escape.tesk" },
        { "a/b:c", "abc.tesk" },
        { "v1.2 final", "v1.2 final.tesk" },
        { "Tab\there", "Tabhere.tesk" },
    };
    for (const auto& c : cases)
    {
        const auto file = savedFile (c.name);
        EXPECT_EQ (file.getFileName(), c.fileName) << c.name;
        EXPECT_EQ (file.getParentDirectory(), folder) << c.name;
        EXPECT_TRUE (file.existsAsFile()) << c.name;
        EXPECT_TRUE (FactoryPresets::isUserPresetFile (file)) << c.name;
    }
    // The preset folder lies two levels below root, so "../../escape" taken literally would land
    // in root itself. The recursive count would then exceed the folder's own. The ten names make
    // eight files, as three of them share "User Preset".
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, true, "*").size(), folder.getNumberOfChildFiles (juce::File::findFiles));
}

TEST_F (UserPresetStore, SaveReadAndOverwrite)
{
    ParameterSnapshot first;
    first.driveDb = 11.0;
    first.soundModel = SoundModel::legacy;
    ASSERT_TRUE (FactoryPresets::saveUserPreset ("Mine", first));
    const auto file = FactoryPresets::userPresetFile ("Mine");

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (text.contains ("activePresetTitle=\"Mine\""));
    EXPECT_TRUE (text.contains ("isUserPresetActive=\"1\""));
    // Loading as a string would skip a byte-order mark, so the raw bytes are needed to show there
    // is none.
    juce::MemoryBlock raw;
    ASSERT_TRUE (file.loadFileAsData (raw));
    EXPECT_EQ (raw[0], '<') << "no byte-order mark, straight into the declaration";

    auto r = FactoryPresets::readUserPreset (file);
    ASSERT_EQ (r.status, DecodeStatus::Ok);
    EXPECT_EQ (r.snapshot.driveDb, 11.0);
    EXPECT_EQ (r.snapshot.soundModel, SoundModel::legacy);

    ParameterSnapshot second;
    second.driveDb = 3.0;
    ASSERT_TRUE (FactoryPresets::saveUserPreset ("Mine", second));
    EXPECT_EQ (FactoryPresets::readUserPreset (file).snapshot.driveDb, 3.0);
    // Saving under a used name replaces the file instead of adding a second one.
    EXPECT_EQ (FactoryPresets::listUserPresets().size(), 1u);
}

TEST_F (UserPresetStore, ListingIsSortedIgnoringCaseAndSkipsWhatIsNotAPreset)
{
    for (const auto* name : { "gamma", "Beta", "alpha" })
        savedFile (name);
    // The extension counts in any case, and the listed name comes from the file name.
    folder.getChildFile ("LOUD.TESK").replaceWithText (StateCodec::encodeXmlText ({}, {}));
    folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
    // From here on come entries that must stay out of the list: a preset in a subfolder, a
    // directory named like a preset, and a symbolic link. The link's target is a valid document,
    // so it is being a link that rules it out.
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/inside.tesk").replaceWithText (StateCodec::encodeXmlText ({}, {}));
    folder.getChildFile ("folder.tesk").createDirectory();
    const auto outside = root.getChildFile ("outside.tesk");
    outside.replaceWithText (StateCodec::encodeXmlText ({}, {}));
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("link.tesk").getFullPathName().toRawUTF8()), 0);

    juce::StringArray names;
    for (const auto& p : FactoryPresets::listUserPresets())
        names.add (p.name);
    // Sorted by character code, "Beta" and "LOUD" would come before "alpha".
    EXPECT_EQ (names, juce::StringArray ({ "alpha", "Beta", "gamma", "LOUD" }));
}

TEST_F (UserPresetStore, ReadsAndDeletesOnlyRealPresetFiles)
{
    const auto valid = StateCodec::encodeXmlText ({}, {});
    // Called for its side effect: creating the folder also creates root above it, where
    // outside.tesk is written.
    FactoryPresets::userPresetsDirectory();
    const auto outside = root.getChildFile ("outside.tesk");
    outside.replaceWithText (valid);
    const auto inSubfolder = folder.getChildFile ("sub/inside.tesk");
    // Creates the missing parent folder as well as the file, which the write after it needs.
    inSubfolder.create();
    inSubfolder.replaceWithText (valid);
    const auto link = folder.getChildFile ("link.tesk");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto directory = folder.getChildFile ("folder.tesk");
    directory.createDirectory();
    const auto dotDot = folder.getChildFile ("sub").getChildFile ("..").getChildFile ("..").getChildFile ("outside.tesk");

    // The files with content hold a valid document, so a refusal is due to where or what the entry
    // is. Reading reports Empty for these, not Malformed.
    for (const auto& file : { outside, inSubfolder, link, directory, dotDot, folder.getChildFile ("missing.tesk") })
    {
        EXPECT_FALSE (FactoryPresets::isUserPresetFile (file)) << file.getFullPathName();
        EXPECT_EQ (FactoryPresets::readUserPreset (file).status, DecodeStatus::Empty) << file.getFullPathName();
        EXPECT_FALSE (FactoryPresets::deleteUserPreset (file)) << file.getFullPathName();
    }
    // The refused deletions must have left everything in place, both the link and the file it
    // points to.
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (inSubfolder.existsAsFile());
    EXPECT_TRUE (link.isSymbolicLink());

    // A genuine preset can be deleted, once: the second attempt finds no file and returns false.
    const auto mine = savedFile ("Mine");
    EXPECT_TRUE (FactoryPresets::deleteUserPreset (mine));
    EXPECT_FALSE (mine.exists());
    EXPECT_FALSE (FactoryPresets::deleteUserPreset (mine));
}

TEST_F (UserPresetStore, OversizedFilesAreNotRead)
{
    FactoryPresets::userPresetsDirectory();
    const auto document = StateCodec::encodeXmlText ({}, {});

    // Exactly 1 MiB is still read: the document padded with trailing spaces.
    const auto limit = folder.getChildFile ("limit.tesk");
    // The limit is in bytes, so the padding is worked out from the UTF-8 length, and a space takes
    // one byte.
    limit.replaceWithText (document + juce::String::repeatedString (" ", (int) (1048576 - document.getNumBytesAsUTF8())));
    // Makes sure that the file as written sits exactly on the boundary.
    ASSERT_EQ (limit.getSize(), 1048576);
    EXPECT_EQ (FactoryPresets::readUserPreset (limit).status, DecodeStatus::Ok);

    const auto big = folder.getChildFile ("big.tesk");
    big.replaceWithText (document + juce::String::repeatedString (" ", 2 * 1048576));
    // The content is again a valid document followed by spaces, so only its size can make it
    // Malformed.
    EXPECT_EQ (FactoryPresets::readUserPreset (big).status, DecodeStatus::Malformed);
    EXPECT_EQ (FactoryPresets::listUserPresets().size(), 2u) << "listed all the same";
}

TEST_F (UserPresetStore, AReaderNeverSeesAHalfWrittenFile)
{
    ParameterSnapshot a, b;
    a.driveDb = 5.0;
    b.driveDb = 30.0;
    // The preset exists before the reader starts, so a read that finds no file counts as bad too.
    // That covers a save that would remove the old file before the new one is in place.
    ASSERT_TRUE (FactoryPresets::saveUserPreset ("Busy", a));
    const auto file = FactoryPresets::userPresetFile ("Busy");

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 }, reads { 0 };
    std::thread reader ([&]
    {
        while (! stop)
        {
            const auto r = FactoryPresets::readUserPreset (file);
            ++reads;
            // A read must give one of the two saved versions complete: drive 5 or 30, never
            // another value.
            if (r.status != DecodeStatus::Ok || (r.snapshot.driveDb != 5.0 && r.snapshot.driveDb != 30.0))
                ++bad;
        }
    });
    // Until both sides have done plenty: 300 saves, 100 reads.
    for (int i = 0; i < 300 || reads.load() < 100; ++i)
        ASSERT_TRUE (FactoryPresets::saveUserPreset ("Busy", i % 2 == 0 ? b : a));
    // The reader loops until this is set, so it has to come before the join.
    stop = true;
    reader.join();
    EXPECT_EQ (bad.load(), 0) << "out of " << reads.load() << " reads";
}

// A crash or power cut during a save: the pending file never looks like a
// preset, the old version survives until the new one is complete, and a
// leftover from an earlier crash is ignored and then replaced.
TEST_F (UserPresetStore, AnInterruptedSaveNeverShowsOrLosesAPreset)
{
    ParameterSnapshot old;
    old.driveDb = 7.0;
    ASSERT_TRUE (FactoryPresets::saveUserPreset ("Album", old));
    const auto file = FactoryPresets::userPresetFile ("Album");

    // What a crash half-way through the next save leaves behind.
    const auto pending = FactoryPresets::pendingSaveFile (file);
    // The different extension is what keeps a pending file from passing for a preset.
    EXPECT_FALSE (pending.hasFileExtension (FactoryPresets::userPresetExtension));
    ASSERT_TRUE (pending.replaceWithText ("<?xml version=\"1.0\"?><ZavodEruzezadadState schemaVersion=\"2\"><PARA"));

    const auto listed = FactoryPresets::listUserPresets();
    // Stops the test when the count is wrong, since the next line reads the first element.
    ASSERT_EQ (listed.size(), 1u) << "the half-written file is not a preset";
    EXPECT_EQ (listed[0].file, file);
    EXPECT_FALSE (FactoryPresets::isUserPresetFile (pending));
    EXPECT_EQ (FactoryPresets::readUserPreset (file).snapshot.driveDb, 7.0) << "the previous version is intact";

    ParameterSnapshot next;
    next.driveDb = 9.0;
    ASSERT_TRUE (FactoryPresets::saveUserPreset ("Album", next));
    EXPECT_FALSE (pending.exists()) << "the leftover is cleaned up by the next save of that name";
    EXPECT_EQ (FactoryPresets::readUserPreset (file).snapshot.driveDb, 9.0);
    // Counts every file in the folder, so a leftover under any other name would show up as well.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (UserPresetStore, PresetsSavedByTextEditorsLoad)
{
    ParameterSnapshot snapshot;
    snapshot.driveDb = 12.5;
    const auto text = StateCodec::encodeXmlText (snapshot, { 0, "Edited", true });
    const auto utf8 = text.toStdString();
    std::string utf16le = "\xff\xfe";
    // Points into storage that belongs to text, which has to outlive the loop.
    const auto wide = text.toUTF16();
    for (const auto* unit = wide.getAddress(); *unit != 0; ++unit)
    {
        // Little-endian, as the mark FF FE announces: the low byte goes first, so "<" is written
        // as 3C 00.
        utf16le += (char) (*unit & 0xff);
        utf16le += (char) (*unit >> 8);
    }
    for (const auto& [name, bytes] : { std::pair<const char*, std::string> { "Bom", "\xef\xbb\xbf" + utf8 }, { "Wide", utf16le } })
    {
        const auto file = folder.getChildFile (juce::String (name) + ".tesk");
        // Nothing has been saved in this test, so the folder is not there yet. On the second pass
        // it exists already, which is no error.
        ASSERT_TRUE (folder.createDirectory());
        // The size is passed along because the UTF-16 bytes contain zeros, which would end a C
        // string early.
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        const auto r = FactoryPresets::readUserPreset (file);
        EXPECT_EQ (r.status, DecodeStatus::Ok) << name;
        EXPECT_EQ (r.snapshot.driveDb, 12.5) << name;
    }
}
