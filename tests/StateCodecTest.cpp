/*
 * Checks that plug-in settings survive being written and read back, and that damaged or foreign
 * input yields a defined status instead of settings. Small helpers build state documents by hand
 * or push a snapshot with its metadata through the encoder and decoder, as XML text or as a binary
 * block. Most tests are tables: each row holds an input and the expected status, value or counter,
 * and one loop runs them all. Expected numbers such as the 37 parameters, default values and range
 * limits are written out literally, so a change to the parameter registry can require changes here
 * too.
 */
#include "state/FactoryPresets.h"
#include "state/ParameterRegistry.h"
#include "state/StateCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <random>

using namespace tesk::state;

namespace
{
// A state document written by hand: root attributes, then the PARAM elements.
juce::String documentText (const juce::String& rootAttributes, const juce::String& params,
                           const juce::String& tag = "ZavodEruzezadadState")
{
    // Tag and attributes are pasted in unescaped. The declaration holds the only "?>" in an
    // ordinary document, and several tests search for that mark to strip the declaration or to
    // insert a comment after it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + tag + " " + rootAttributes + ">\r\n" + params + "</" + tag + ">\r\n";
}

juce::String param (const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\r\n";
}

// All 37 parameters at their defaults, with `overrides` first (the first of a duplicate ID wins).
juce::String allParams (const juce::String& overrides = {})
{
    juce::String text = overrides;
    const ParameterSnapshot defaults;
    // Walking the registry keeps the document complete when a parameter is added. An ID given in
    // overrides therefore appears twice, and the decoder has to settle on the earlier element.
    for (const auto& field : ParameterRegistry::fields())
        text += param (field.id, juce::String (field.get (defaults)));
    return text;
}

// A literal beyond ASCII, as the UTF-8 it is written in.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Root attributes that decode as schema 2 with the wide-range model and no fallback. Tests append
// more attributes after a space, so a refusal can be traced to the part they added.
const juce::String kCurrent = "schemaVersion=\"2\" soundModelVersion=\"2\"";

// The sound model is compared separately because it is a member of the snapshot and not one of the
// registry's fields.
void expectSameSettings (const ParameterSnapshot& a, const ParameterSnapshot& b)
{
    EXPECT_EQ (a.soundModel, b.soundModel);
    // The tolerance is relative above 1 and absolute below it: a value of 20000 may differ by
    // 2e-8, one of 0.5 by 1e-12. A purely relative bound would shrink to nothing at zero.
    for (const auto& field : ParameterRegistry::fields())
        EXPECT_NEAR (field.get (a), field.get (b), 1e-12 * std::max (1.0, std::abs (field.get (b)))) << field.id;
}

// Draws each field within its own limits, so decoding has no reason to clamp. The round trip also
// expects no rejected values, so it counts on set leaving stepped parameters such as
// qual.oversampling on a permitted step. The generator is passed by reference so that successive
// calls give different snapshots.
ParameterSnapshot randomSnapshot (std::mt19937& rng)
{
    ParameterSnapshot s;
    for (const auto& field : ParameterRegistry::fields())
        field.set (s, std::uniform_real_distribution<double> (field.minValue, field.maxValue) (rng));
    s.soundModel = rng() % 2 == 0 ? SoundModel::legacy : SoundModel::wideRange;
    return s;
}

// Sends the same settings through either form, so one set of checks covers both. The binary reader
// takes a signed size, hence the cast.
DecodeResult roundTrip (const ParameterSnapshot& s, const StateMetadata& m, bool binary)
{
    if (! binary)
        return StateCodec::decodeXmlText (StateCodec::encodeXmlText (s, m));
    juce::MemoryBlock block;
    StateCodec::encodeBinary (s, m, block);
    return StateCodec::decodeBinary (block.getData(), (int) block.getSize());
}
} // namespace

TEST (StateCodec, EverythingWrittenReadsBackUnchanged)
{
    // A fixed seed repeats the same cases on each run, so a failure can be reproduced.
    std::mt19937 rng (7);
    struct Case
    {
        ParameterSnapshot snapshot;
        StateMetadata metadata;
        juce::String title; // as it must read back
    };
    std::vector<Case> cases;
    // The preset name is also the expected title, so a factory name must already be in the form
    // the codec keeps: at most 128 characters, no control characters and no spaces at either end.
    for (const auto& preset : FactoryPresets::all())
        cases.push_back ({ preset.snapshot, { 3, preset.name, false }, preset.name });
    for (int i = 0; i < 200; ++i)
    {
        const auto title = "Random " + juce::String (i);
        // Braced initialisers are evaluated left to right, so the snapshot is drawn before the
        // index and the random sequence stays fixed. The index lies in 0 to 47 and the user flag
        // alternates.
        cases.push_back ({ randomSnapshot (rng), { (int) (rng() % 48), title, i % 2 == 0 }, title });
    }
    // Exercises the corrections made on the way: the index -3 comes back as 0, and tab and line
    // feed are dropped without leaving a space, so the words join up.
    cases.push_back ({ ParameterSnapshot {}, { -3, "  Tabs\tand\nlines  ", true }, "Tabsandlines" });

    for (const bool binary : { true, false })
        for (const auto& [snapshot, metadata, title] : cases)
        {
            const auto r = roundTrip (snapshot, metadata, binary);
            // A fatal check, because the counters and settings below mean nothing once decoding
            // has failed.
            ASSERT_EQ (r.status, DecodeStatus::Ok) << toString (r.status);
            EXPECT_EQ (r.schemaVersion, 2);
            EXPECT_EQ (r.missingParameters, 0);
            EXPECT_EQ (r.rejectedValues, 0);
            EXPECT_EQ (r.soundModelFallbacks, 0);
            expectSameSettings (r.snapshot, snapshot);
            // Mirrors the clamp on the index, so the one negative case expects 0 and the others
            // their own value.
            EXPECT_EQ (r.metadata.presetIndex, std::max (0, (int) metadata.presetIndex));
            EXPECT_EQ (r.metadata.activePresetTitle, title);
            EXPECT_EQ (r.metadata.isUserPresetActive, metadata.isUserPresetActive);
        }
}

TEST (StateCodec, BinaryWrapperIsTheHostsXmlBlock)
{
    juce::MemoryBlock block;
    StateCodec::encodeBinary (ParameterSnapshot {}, {}, block);
    // The wrapper takes 9 bytes: four of magic, four of length and one closing zero. A larger
    // block must hold some text, and the check also guards the direct byte reads below.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // JUCE's own reader agrees.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // Fatal because the pointer is dereferenced next; JUCE returns null when it cannot read the
    // block.
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("ZavodEruzezadadState"));
    // One child element per parameter, so adding or removing a parameter changes this count.
    EXPECT_EQ (xml->getNumChildElements(), 37);
}

TEST (StateCodec, TextFormIsIndentedXmlWithCrLf)
{
    const auto text = StateCodec::encodeXmlText (ParameterSnapshot {}, { 0, "Mine", true });
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // Pins the attribute order and the short decimal form: the default must appear as 2.4, without
    // trailing digits from the binary representation.
    EXPECT_TRUE (text.contains ("<PARAM id=\"global.driveDb\" value=\"2.4\"/>"));
    // The end is trimmed first, so a final line break is allowed but not required.
    EXPECT_TRUE (text.trimEnd().endsWith ("</ZavodEruzezadadState>"));
}

TEST (StateCodec, BinaryBlocksThatAreRefused)
{
    juce::MemoryBlock valid;
    StateCodec::encodeBinary (ParameterSnapshot {}, {}, valid);
    // Returns a copy of the valid block with four bytes replaced, lowest byte first: 0x12345678 is
    // stored as 78 56 34 12. Offset 0 overwrites the magic and offset 4 the length.
    const auto withWord = [&] (int offset, std::uint32_t word)
    {
        juce::MemoryBlock b (valid);
        for (int i = 0; i < 4; ++i)
            static_cast<std::uint8_t*> (b.getData())[offset + i] = (std::uint8_t) (word >> (8 * i));
        return b;
    };
    // Builds a block around arbitrary text, so that the wrapper is right and only the content is
    // at issue. The length field counts the text without its closing zero, and writeInt stores the
    // low byte first, which makes the magic read "VC2!".
    const auto wrapped = [] (const juce::String& text)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return b;
    };

    // A size of -1 stands for the whole block. Any other size hands the decoder just the beginning
    // of it.
    struct Case { const char* what; juce::MemoryBlock block; int size; DecodeStatus status; };
    // After the 8-byte header, size - 8 bytes remain, so size - 7 is the smallest length that
    // overruns: a 1000-byte block leaves 992 and claims 993. The length 0xfffffff0 is -16 when
    // read as a signed int and would pass a plain "not too large" comparison. Eight bytes are a
    // header with no text. The unaltered block comes last as a control, showing that the refusals
    // stem from the changes.
    const std::vector<Case> cases {
        { "wrong magic", withWord (0, 0x12345678), -1, DecodeStatus::Malformed },
        { "length 0", withWord (4, 0), -1, DecodeStatus::Malformed },
        { "length beyond the block", withWord (4, (std::uint32_t) valid.getSize() - 7), -1, DecodeStatus::Malformed },
        { "length that wraps negative", withWord (4, 0xfffffff0u), -1, DecodeStatus::Malformed },
        { "one byte", valid, 1, DecodeStatus::Malformed },
        { "eight bytes", valid, 8, DecodeStatus::Malformed },
        { "truncated text", valid, (int) valid.getSize() / 2, DecodeStatus::Malformed },
        { "white space text", wrapped ("  \r\n\t "), -1, DecodeStatus::Malformed },
        { "another document", wrapped ("<OtherState/>"), -1, DecodeStatus::WrongTag },
        { "the valid block", valid, -1, DecodeStatus::Ok },
    };
    for (const auto& c : cases)
    {
        const int size = c.size >= 0 ? c.size : (int) c.block.getSize();
        const auto r = StateCodec::decodeBinary (c.block.getData(), size);
        EXPECT_EQ (r.status, c.status) << c.what << ": " << toString (r.status);
    }

    // No data at all is reported as Empty, apart from the Malformed given to a block of one byte.
    // Null must be caught even when the size claims 100 bytes, and a negative size must not be
    // turned into a huge unsigned one.
    EXPECT_EQ (StateCodec::decodeBinary (nullptr, 100).status, DecodeStatus::Empty);
    EXPECT_EQ (StateCodec::decodeBinary (valid.getData(), 0).status, DecodeStatus::Empty);
    EXPECT_EQ (StateCodec::decodeBinary (valid.getData(), -5).status, DecodeStatus::Empty);
}

TEST (StateCodec, DocumentsThatAreRefused)
{
    struct Case { const char* what; juce::String text; DecodeStatus status; };
    // The complete, valid document from which several cases are cut or extended.
    const auto full = documentText (kCurrent, allParams());
    // The truncated case drops 30 characters: 25 for the closing tag with its line break, and 5
    // that end the last PARAM, so its value is left without a closing quote. Parameter IDs are
    // case-sensitive, which makes "Global.DriveDb" unknown. For the depth limit the root is level
    // 1 and PARAM level 2, so b to g reach level 8, and h makes nine. In the pairs case each
    // <a><b/> leaves one a open, so the depth still grows by one per repeat.
    const std::vector<Case> cases {
        { "empty", "", DecodeStatus::Empty },
        { "blank", " \r\n\t", DecodeStatus::Empty },
        { "not XML", "settings: loud", DecodeStatus::Malformed },
        { "truncated", full.substring (0, full.length() - 30), DecodeStatus::Malformed },
        { "self-closing root", "<ZavodEruzezadadState schemaVersion=\"2\"/>", DecodeStatus::Malformed },
        { "other root", documentText (kCurrent, allParams(), "OtherPluginState"), DecodeStatus::WrongTag },
        { "root in other letter case", documentText (kCurrent, allParams(), "zavodEruzezadadState"), DecodeStatus::Malformed },
        { "no parameters", documentText (kCurrent, ""), DecodeStatus::Malformed },
        { "only unknown parameters", documentText (kCurrent, param ("global.foo", "1") + param ("Global.DriveDb", "3")), DecodeStatus::Malformed },
        { "trailing white space", full + "  \r\n\r\n", DecodeStatus::Ok },
        { "no declaration", full.fromFirstOccurrenceOf ("?>", false, false), DecodeStatus::Ok },
        // Markup that stalls or expands in JUCE's parser, or makes it read past the text.
        { "processing instruction before text", documentText (kCurrent, allParams() + "<?pi x?>text"), DecodeStatus::Malformed },
        { "document type", "<!DOCTYPE z [<!ENTITY a \"aaaa\">]>" + full.fromFirstOccurrenceOf ("?>", false, false), DecodeStatus::Malformed },
        { "character data section", documentText (kCurrent, allParams() + "<![CDATA[x]]>"), DecodeStatus::Malformed },
        { "unfinished declaration", "<?xml version=\"1.0\"", DecodeStatus::Malformed },
        { "unterminated comment", documentText (kCurrent, allParams() + "<!-- note"), DecodeStatus::Malformed },
        // A user's notes in a preset file are kept out of the way of the parser.
        { "comment before text", documentText (kCurrent, "<!-- note -->text" + allParams()), DecodeStatus::Ok },
        { "comments between parameters", documentText (kCurrent, "<!-- a -->" + allParams() + "\r\n  <!-- b <PARAM/> & -->"), DecodeStatus::Ok },
        { "comment before the root", full.replace ("?>", "?>\r\n<!-- my mastering chain -->"), DecodeStatus::Ok },
        { "comment after the root", full + "\r\n<!-- saved for the album -->\r\n", DecodeStatus::Ok },
        // JUCE's parser recurses once per level: 30,000 levels (90 KB) overflowed the stack.
        { "30,000 nested elements", "<ZavodEruzezadadState>" + juce::String::repeatedString ("<a>", 30000), DecodeStatus::Malformed },
        { "30,000 nested self-closing pairs", documentText (kCurrent, allParams() + juce::String::repeatedString ("<a><b/>", 30000)), DecodeStatus::Malformed },
        // Elements inside a PARAM are ignored, up to eight levels in all; quoted markup is no element.
        { "eight levels", documentText (kCurrent, allParams().replace ("/>", "><b><c><d><e><f><g/></f></e></d></c></b></PARAM>")), DecodeStatus::Ok },
        { "nine levels", documentText (kCurrent, allParams().replace ("/>", "><b><c><d><e><f><g><h/></g></f></e></d></c></b></PARAM>")), DecodeStatus::Malformed },
        { "markup inside quotes", documentText (kCurrent + " note=\"<a><b><c><d><e><f><g><h><i>\"", allParams()), DecodeStatus::Ok },
        // A value followed by a stray quote: the parser ends that element there and goes on.
        { "30,000 levels behind a stray quote", documentText (kCurrent, param ("global.driveDb", "ue=\"1.0") + allParams()
                                                                            + juce::String::repeatedString ("<a>", 30000)), DecodeStatus::Malformed },
        // In a UTF-8 locale (every desktop host's) the parser takes U+3000, U+1680,
        // U+2000-U+200A, U+2028, U+2029 and U+205F for white space and letters beyond
        // ASCII for a name: 30,000 levels of <a\u3000b=""> overflowed its stack there.
        { "30,000 levels parted by U+3000", documentText (kCurrent, allParams() + juce::String::repeatedString (utf8 ("<a\u3000b=\"\">"), 30000)), DecodeStatus::Malformed },
        { "30,000 levels parted by U+2028", documentText (kCurrent, allParams() + juce::String::repeatedString (utf8 ("<a\u2028>"), 30000)), DecodeStatus::Malformed },
        { "30,000 levels after '<' and U+205F", documentText (kCurrent, allParams() + juce::String::repeatedString (utf8 ("<\u205fa>"), 30000)), DecodeStatus::Malformed },
        { "30,000 levels named in Cyrillic", documentText (kCurrent, allParams() + juce::String::repeatedString (utf8 ("<\u0436>"), 30000)), DecodeStatus::Malformed },
        { "a title beyond ASCII", documentText (kCurrent + utf8 (" activePresetTitle=\"Caf\u00e9 \u266b\u3000Master\""), allParams()), DecodeStatus::Ok },
        { "text beyond ASCII between parameters", documentText (kCurrent, allParams() + utf8 ("\u3000\u2028 notes \u00e9")), DecodeStatus::Ok },
    };
    // The second decode belongs to the failure message and runs only when the comparison fails.
    for (const auto& c : cases)
        EXPECT_EQ (StateCodec::decodeXmlText (c.text).status, c.status) << c.what << ": " << toString (StateCodec::decodeXmlText (c.text).status);
}

// Character and entity references: only complete ones naming a real character
// reach the parser (a cut-off "&#x" made JUCE read past the end of the text).
TEST (StateCodec, IncompleteReferencesAreRefusedEverywhere)
{
    // Inserts the title without escaping, so that the reference reaches the decoder exactly as
    // written in the table.
    const auto withTitle = [] (const juce::String& title)
    {
        return documentText (kCurrent + " activePresetTitle=\"" + title + "\"", allParams());
    };
    // The control for the table: with a plain title the same document decodes, so the refusals
    // below come from the reference alone.
    ASSERT_EQ (StateCodec::decodeXmlText (withTitle ("Seed")).status, DecodeStatus::Ok);

    // A null shown means that only the status is checked, not the resulting title.
    struct Case { juce::String title; DecodeStatus status; const char* shown; };
    // The upper bound is U+10FFFF: 1114112 is 0x110000, one past it. Zero and the surrogate D800
    // are refused, while U+FFFF, U+FFFE and 128 pass. Names are case-sensitive, so &AMP; fails.
    // The last row would mean 65 but is refused for its nine digits.
    const Case cases[] {
        { "Bass &amp; Drums", DecodeStatus::Ok, "Bass & Drums" }, { "&lt;&gt;&quot;&apos;", DecodeStatus::Ok, "<>\"'" },
        { "&#65;&#x42;&#x1F600;", DecodeStatus::Ok, nullptr },  { "&#65535;&#xFFFE;&#128;", DecodeStatus::Ok, nullptr },
        { "&", DecodeStatus::Malformed, nullptr },         { "&amp", DecodeStatus::Malformed, nullptr },
        { "&#", DecodeStatus::Malformed, nullptr },        { "&#x", DecodeStatus::Malformed, nullptr },
        { "&#x41", DecodeStatus::Malformed, nullptr },     { "&#;", DecodeStatus::Malformed, nullptr },
        { "&#xZ;", DecodeStatus::Malformed, nullptr },     { "&foo;", DecodeStatus::Malformed, nullptr },
        { "&AMP;", DecodeStatus::Malformed, nullptr },     { "&#x0;", DecodeStatus::Malformed, nullptr },
        { "&#xD800;", DecodeStatus::Malformed, nullptr },  { "&#1114112;", DecodeStatus::Malformed, nullptr },
        { "&#x000000041;", DecodeStatus::Malformed, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto r = StateCodec::decodeXmlText (withTitle (c.title));
        EXPECT_EQ (r.status, c.status) << c.title << ": " << toString (r.status);
        if (c.shown != nullptr)
        {
            EXPECT_EQ (r.metadata.activePresetTitle, c.shown);
        }
    }

    // Cut off at the end of the text, inside an element: in text and in a session block.
    for (const juce::String tail : { "&#x", "&#x41", "&#", "&", "&am" })
    {
        // The root here is not the state's tag, yet the answer must be Malformed and not WrongTag:
        // the broken text takes precedence.
        EXPECT_EQ (StateCodec::decodeXmlText ("<a>" + tail).status, DecodeStatus::Malformed) << tail;
        const auto truncated = documentText (kCurrent, allParams()).upToLastOccurrenceOf ("</PARAM", false, false) + tail;
        EXPECT_NE (StateCodec::decodeXmlText (truncated).status, DecodeStatus::Ok) << tail;
        juce::MemoryBlock block;
        block.append ("VC2!", 4);
        const auto text = ("<a>" + tail).toStdString();
        // Here the length includes the closing zero, unlike in the wrapped helper of the binary
        // test, so the text the decoder is given ends in a zero byte.
        const auto length = (std::uint32_t) text.size() + 1;
        block.append (&length, 4);
        block.append (text.c_str(), text.size() + 1);
        EXPECT_EQ (StateCodec::decodeBinary (block.getData(), (int) block.getSize()).status, DecodeStatus::Malformed) << tail;
    }
}

// Text editors save with a byte-order mark, some as UTF-16: the same preset.
TEST (StateCodec, ByteOrderMarksAndUtf16AreRead)
{
    // The title holds one character of two UTF-8 bytes and one of four. The second lies beyond
    // U+FFFF and so needs a surrogate pair in UTF-16.
    const auto text = documentText (kCurrent + " activePresetTitle=\"" + juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb9")) + "\"", allParams());
    const auto utf8 = text.toStdString();
    ASSERT_EQ (StateCodec::decodeXmlText (text).status, DecodeStatus::Ok);

    std::u16string utf16;
    // Converts by hand, so the expected bytes do not depend on the library being tested.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (std::uint32_t) p.getAndAdvance();
        if (c >= 0x10000)
        {
            // For U+1F3B9 the remainder is 0xF3B9: its upper ten bits, 0x3C, give the high
            // surrogate D83C, and the lower ten, 0x3B9, give the low surrogate DFB9.
            utf16 += (char16_t) (0xd800 + ((c - 0x10000) >> 10));
            utf16 += (char16_t) (0xdc00 + ((c - 0x10000) & 0x3ff));
        }
        else
            utf16 += (char16_t) c;
    }
    // Puts the byte-order mark first, FF FE or FE FF, then each unit in the matching order: 'A'
    // becomes 41 00 in little-endian and 00 41 in big-endian.
    const auto encode16 = [&] (bool littleEndian)
    {
        std::string bytes = littleEndian ? "\xff\xfe" : "\xfe\xff";
        for (const char16_t unit : utf16)
        {
            const char lo = (char) (unit & 0xff), hi = (char) (unit >> 8);
            bytes += littleEndian ? lo : hi;
            bytes += littleEndian ? hi : lo;
        }
        return bytes;
    };

    for (const auto& [what, bytes] : { std::pair<const char*, std::string> { "UTF-8", utf8 },
                                       { "UTF-8 with BOM", "\xef\xbb\xbf" + utf8 },
                                       { "UTF-16 LE", encode16 (true) }, { "UTF-16 BE", encode16 (false) } })
    {
        // The size is passed explicitly because UTF-16 text is full of zero bytes, which would end
        // a C string early.
        const auto r = StateCodec::decodeXmlText (StateCodec::textFromBytes (bytes.data(), bytes.size()));
        EXPECT_EQ (r.status, DecodeStatus::Ok) << what;
        EXPECT_EQ (r.metadata.activePresetTitle, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb9"))) << what;
    }

    // Broken UTF-16 is repaired like broken UTF-8, never read past.
    const std::string lonely ("\xff\xfe" "A\0" "\x00\xd8" "B\0" "C", 9);
    // The nine bytes are the mark, 'A', a high surrogate with no partner, 'B' and half a unit. The
    // stray surrogate and the odd last byte each become U+FFFD, and the 'B' between them must
    // survive. The literals are split because a B straight after \xbd would be read as another hex
    // digit.
    EXPECT_EQ (StateCodec::textFromBytes (lonely.data(), lonely.size()), juce::String (juce::CharPointer_UTF8 ("A\xef\xbf\xbd" "B\xef\xbf\xbd")));
}


TEST (StateCodec, SchemaVersions)
{
    struct Case { juce::String attribute; DecodeStatus status; int version; };
    // Only plain digits count, with spaces around them allowed: a sign or decimal point is
    // invalid. Nine digits are read, so 000000009 is version 9, but ten are refused even though
    // 1234567890 fits an int. An empty attribute is invalid, whereas an absent one is accepted as
    // version 0. A future version is refused yet still reported by number.
    const Case cases[] {
        { "schemaVersion=\"0\"", DecodeStatus::InvalidVersion, 0 },
        { "schemaVersion=\"-1\"", DecodeStatus::InvalidVersion, 0 },
        { "schemaVersion=\"2.0\"", DecodeStatus::InvalidVersion, 0 },
        { "schemaVersion=\"\"", DecodeStatus::InvalidVersion, 0 },
        { "schemaVersion=\"1234567890\"", DecodeStatus::InvalidVersion, 0 },
        { "schemaVersion=\"+2\"", DecodeStatus::InvalidVersion, 0 },
        { "schemaVersion=\"3\"", DecodeStatus::FutureVersion, 3 },
        { "schemaVersion=\"000000009\"", DecodeStatus::FutureVersion, 9 },
        { "schemaVersion=\" 2 \"", DecodeStatus::Ok, 2 },
        { "schemaVersion=\"1\"", DecodeStatus::Ok, 1 },
        { "", DecodeStatus::Ok, 0 },
    };
    for (const auto& c : cases)
    {
        const auto r = StateCodec::decodeXmlText (documentText (c.attribute + " soundModelVersion=\"2\"", allParams()));
        EXPECT_EQ (r.status, c.status) << c.attribute << ": " << toString (r.status);
        EXPECT_EQ (r.schemaVersion, c.version) << c.attribute;
    }
}

TEST (StateCodec, SoundModelFallsBackToLegacy)
{
    struct Case { juce::String attributes; SoundModel model; int fallbacks; };
    // A fallback is counted only where a choice was expected: a schema 2 document whose model is
    // absent, out of range or not a number. For schema 1, or none, legacy is the rule, so even an
    // explicit 2 is ignored and nothing is counted.
    const Case cases[] {
        { "schemaVersion=\"2\" soundModelVersion=\"2\"", SoundModel::wideRange, 0 },
        { "schemaVersion=\"2\" soundModelVersion=\"1\"", SoundModel::legacy, 0 },
        { "schemaVersion=\"2\"", SoundModel::legacy, 1 },
        { "schemaVersion=\"2\" soundModelVersion=\"0\"", SoundModel::legacy, 1 },
        { "schemaVersion=\"2\" soundModelVersion=\"3\"", SoundModel::legacy, 1 },
        { "schemaVersion=\"2\" soundModelVersion=\"wide\"", SoundModel::legacy, 1 },
        { "schemaVersion=\"1\" soundModelVersion=\"2\"", SoundModel::legacy, 0 }, // older documents are legacy
        { "soundModelVersion=\"2\"", SoundModel::legacy, 0 },
    };
    for (const auto& c : cases)
    {
        const auto r = StateCodec::decodeXmlText (documentText (c.attributes, allParams()));
        EXPECT_EQ (r.status, DecodeStatus::Ok) << c.attributes;
        EXPECT_EQ (r.snapshot.soundModel, c.model) << c.attributes;
        EXPECT_EQ (r.soundModelFallbacks, c.fallbacks) << c.attributes;
    }
}

TEST (StateCodec, ValuesAreClampedOrRejectedAndCounted)
{
    struct Case { const char* id; juce::String value; double stored; int rejected; };
    // Two outcomes share one counter. A number outside the limits or between steps is moved to a
    // permitted value, 50 to 36 and 2.5 to 3, while text that gives no finite number leaves the
    // default, such as 2.4. Spaces around a number are not an error.
    const Case cases[] {
        { "global.driveDb", "50", 36.0, 1 },
        { "global.driveDb", "loud", 2.4, 1 },
        { "global.driveDb", "9e999", 2.4, 1 }, // passes the syntax, not finite
        { "global.driveDb", " 12.5 ", 12.5, 0 },
        { "global.driveDb", "1.25E+1", 12.5, 0 },
        { "qual.oversampling", "2.5", 3.0, 1 },
        { "qual.oversampling", "4", 4.0, 0 },
        { "out.bypass", "0.7", 1.0, 1 },
        { "out.bypass", "1", 1.0, 0 },
        { "out.ceilingDb", "-7", -6.0, 1 },
        { "tone.lowCutHz", "", 20.0, 1 },
    };
    for (const auto& c : cases)
    {
        // The tested value precedes the default for the same ID. That the later duplicate is
        // ignored shows in the stored value, and it must not add to the rejected count.
        const auto r = StateCodec::decodeXmlText (documentText (kCurrent, allParams (param (c.id, c.value))));
        ASSERT_EQ (r.status, DecodeStatus::Ok);
        EXPECT_DOUBLE_EQ (ParameterRegistry::findField (c.id)->get (r.snapshot), c.stored) << c.id << " = '" << c.value << "'";
        EXPECT_EQ (r.rejectedValues, c.rejected) << c.id << " = '" << c.value << "'";
        EXPECT_EQ (r.missingParameters, 0);
    }

    // Missing parameters keep their defaults and are counted; a PARAM without a value is rejected.
    const auto partial = StateCodec::decodeXmlText (documentText (kCurrent, param ("global.driveDb", "7")
                                                                               + "  <PARAM id=\"tone.tiltDb\"/>\r\n"
                                                                               + "  <OTHER id=\"out.mixPct\" value=\"3\"/>\r\n"));
    EXPECT_EQ (partial.status, DecodeStatus::Ok);
    // Of 37 parameters, two have a PARAM element. The one without a value counts as rejected, not
    // as missing, which leaves 35.
    EXPECT_EQ (partial.missingParameters, 35);
    EXPECT_EQ (partial.rejectedValues, 1);
    EXPECT_EQ (partial.snapshot.driveDb, 7.0);
    // The element named OTHER carries a known ID and the value 3, but only PARAM elements are
    // read, so the default of 100 stays.
    EXPECT_EQ (partial.snapshot.mixPct, 100.0);
}

TEST (StateCodec, NumberSyntax)
{
    // This judges syntax alone: 9e999 passes here although it overflows a double, and the decoder
    // rejects it later. A digit is enough on either side of the point.
    for (const auto* text : { "2.4", "-0.1", ".5", "5.", "1e-05", "2.0E+3", "+3", "0", "007", "1e123", "9e999" })
        EXPECT_TRUE (StateCodec::isAcceptedNumber (text)) << text;
    // The exponent needs one to three digits, so "1e" and "1e1234" fail. "1 " fails as well, so
    // the decoder has to trim a value before asking.
    for (const auto* text : { "", ".", "1,5", "0x10", "inf", "nan", "1e", "1e1234", "1.2.3", "- 1", "1 ", "e5", "+-1", "1e+" })
        EXPECT_FALSE (StateCodec::isAcceptedNumber (text)) << text;
    // The limit is 64 characters, tested on both sides.
    EXPECT_FALSE (StateCodec::isAcceptedNumber (juce::String::repeatedString ("1", 65)));
    EXPECT_TRUE (StateCodec::isAcceptedNumber (juce::String::repeatedString ("1", 64)));
}

TEST (StateCodec, TitlesAndMetadata)
{
    EXPECT_EQ (StateCodec::sanitizeTitle (juce::String::repeatedString ("a", 200)).length(), 128);
    EXPECT_EQ (StateCodec::sanitizeTitle ("Warm\tGlue"), "WarmGlue");
    EXPECT_EQ (StateCodec::sanitizeTitle ("   Spaced Out  "), "Spaced Out");
    EXPECT_EQ (StateCodec::sanitizeTitle ("\t\t\t"), "");
    // DEL is removed like the lower control characters, while an accented letter is kept.
    EXPECT_EQ (StateCodec::sanitizeTitle (juce::String ("Caf") + juce::String::charToString (0xe9) + "\x7f"), "Caf" + juce::String::charToString (0xe9));
    // The cut comes before the trim: 128 spaces and a word keep only the spaces, then nothing.
    EXPECT_EQ (StateCodec::sanitizeTitle (juce::String::repeatedString (" ", 128) + "word"), "");

    struct Case { juce::String attributes; int index; bool user; juce::String title; };
    // The flag ignores letter case and surrounding spaces and accepts "true" or "1"; other words
    // such as "yes" mean false. A negative or ten-digit index falls back to 0 without making the
    // document fail.
    const Case cases[] {
        { "presetIndex=\"7\" isUserPresetActive=\"TRUE\" activePresetTitle=\"  Mine \"", 7, true, "Mine" },
        { "presetIndex=\"-3\" isUserPresetActive=\"yes\"", 0, false, "" },
        { "presetIndex=\"1234567890\" isUserPresetActive=\"1\"", 0, true, "" },
        { "presetIndex=\" 12 \" isUserPresetActive=\" False \"", 12, false, "" },
    };
    for (const auto& c : cases)
    {
        const auto r = StateCodec::decodeXmlText (documentText (kCurrent + " " + c.attributes, allParams()));
        ASSERT_EQ (r.status, DecodeStatus::Ok) << c.attributes;
        EXPECT_EQ (r.metadata.presetIndex, c.index) << c.attributes;
        EXPECT_EQ (r.metadata.isUserPresetActive, c.user) << c.attributes;
        EXPECT_EQ (r.metadata.activePresetTitle, c.title) << c.attributes;
    }

    // The writer clamps the index itself, so a negative one does not reach the document. The
    // reader's own clamp, tested above, covers documents edited by hand.
    EXPECT_TRUE (StateCodec::encodeXmlText ({}, { -3, "x", false }).contains ("presetIndex=\"0\""));
    // A status without an enumerator must still give printable text, since these tests stream it
    // into their messages.
    EXPECT_STREQ (toString (static_cast<DecodeStatus> (9)), "Unknown");
}

TEST (StateCodec, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case { std::vector<std::uint8_t> bytes; juce::String text; };
    const auto fffd = juce::String::charToString (0xfffd);
    // The replacement is per byte and not per sequence: the three bytes of the encoded surrogate
    // give three U+FFFD. A broken lead byte must not swallow what follows it, so the '>' after
    // three of them stays, as it could be the end of a tag.
    const Case cases[] {
        { { 'a', 'b' }, "ab" },
        { { 'C', 'a', 'f', 0xc3, 0xa9 }, "Caf" + juce::String::charToString (0xe9) },
        { { 'x', 0xe7 }, "x" + fffd },                               // a sequence cut off by the end
        { { 0xe7, 0xe7, 0xe7, '>' }, fffd + fffd + fffd + ">" },     // lead bytes without their continuation
        { { 0xff, 0xfe, 'z' }, fffd + fffd + "z" },                  // never valid in UTF-8
        { { 0xc0, 0xaf }, fffd + fffd },                             // an overlong '/'
        { { 0xed, 0xa0, 0x80 }, fffd + fffd + fffd },                // a surrogate
        { { 0xf0, 0x9f, 0x8e, 0xb8 }, juce::String::charToString (0x1f3b8) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (StateCodec::textFromUtf8 (c.bytes.data(), c.bytes.size()), c.text);
}
