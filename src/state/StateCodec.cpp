/*
 * Converts snapshots and their metadata to and from a value tree, XML text and JUCE's binary
 * session block. Encoding builds the tree first and derives both other forms from it. Decoding
 * runs the other way: decodeBinary checks the header and turns the bytes into text, decodeDocument
 * has textForXmlParser screen that text before JUCE parses it, and decodeTree reads the values. A
 * document with some missing or bad values still decodes, with the problems counted in the result.
 */
#include "state/StateCodec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "state/ParameterRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <string>

namespace tesk::state
{
namespace
{
// The word JUCE's copyXmlToBinary puts in front of the XML, so it has to stay equal to JUCE's own.
constexpr std::uint32_t kBinaryMagic = 0x21324356; // "VC2!"
constexpr int kMaxTitleLength = 128;

// The document is two levels deep (the state, its PARAM elements); a few more
// leave room for ignored extras. JUCE's parser recurses once per level, so a
// deeply nested text of a few kilobytes would overflow the stack.
constexpr int kMaxElementDepth = 8;

// How deep JUCE's parser would recurse on a comment-free text, read the way
// it reads tags: a name, then attributes (a name, '=', a quoted value) up to
// "/>" or '>'; an element whose attributes end any other way has no children.
// "</" closes whatever is open. It never counts less than the parser nests.
//
// The parser asks the C library what is white space and what is a letter
// beyond ASCII, so its answer depends on the host's locale: in a UTF-8 locale
// U+3000 separates a tag's name from its attributes, in "C" it does not.
// Our markup is ASCII, so a byte beyond ASCII where markup is read (anywhere
// in a tag but inside a quoted value) makes the text too deep to parse.
constexpr int kUnreadableNesting = 1 << 30;

// One forward scan without recursion. In "<a><b/></a>", a raises the depth to 1, b is counted at 2
// but leaves the depth at 1, and "</" brings it back to 0; the result is 2.
int deepestElementNesting (const std::string& text) noexcept
{
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    const auto isNameChar = [] (char c)
    {
        // The cast is needed because isalnum is undefined for negative values, and char may be
        // signed.
        return std::isalnum ((unsigned char) c) != 0 || c == '_' || c == '-' || c == ':' || c == '.';
    };
    const auto n = text.size();
    const auto skipSpace = [&] (std::size_t p)
    {
        while (p < n && isSpace (text[p]))
            ++p;
        return p;
    };
    const auto beyondAscii = [&] (std::size_t p) { return p < n && (unsigned char) text[p] >= 0x80; };

    int depth = 0, deepest = 0;
    for (std::size_t i = 0; i < n;)
    {
        if (text[i] != '<' || i + 1 >= n || text[i + 1] == '?' || text[i + 1] == '!')
        {
            ++i;
            continue;
        }
        if (text[i + 1] == '/')
        {
            // Held at 0, so that stray closing tags cannot push the depth below zero and hide the
            // nesting of elements after them.
            depth = std::max (0, depth - 1);
            i += 2;
            continue;
        }

        auto p = skipSpace (i + 1);
        const auto nameStart = p;
        while (p < n && isNameChar (text[p]))
            ++p;
        if (beyondAscii (p))
            return kUnreadableNesting;
        // A '<' without a name opens nothing. p is already past the '<', so the scan still moves
        // forward.
        if (p == nameStart)
        {
            i = p;
            continue;
        }
        // Counted before the attributes are read, so an element that closes itself or breaks off
        // still counts its own level.
        deepest = std::max (deepest, depth + 1);

        bool opens = false;
        for (;;)
        {
            p = skipSpace (p);
            if (p >= n)
                break;
            if (text[p] == '/' && p + 1 < n && text[p + 1] == '>')
            {
                p += 2;
                break;
            }
            if (text[p] == '>')
            {
                ++p;
                opens = true;
                break;
            }
            if (beyondAscii (p))
                return kUnreadableNesting;
            if (! isNameChar (text[p]))
                break;
            while (p < n && isNameChar (text[p]))
                ++p;
            p = skipSpace (p);
            if (beyondAscii (p))
                return kUnreadableNesting;
            if (p >= n || text[p] != '=')
                break;
            p = skipSpace (p + 1);
            if (beyondAscii (p))
                return kUnreadableNesting;
            if (p >= n || (text[p] != '"' && text[p] != '\''))
                break;
            // Skips to the matching quote, so a '>' or '<' inside a value is not taken for markup.
            // Without a closing quote the scan ends.
            const auto close = text.find (text[p], p + 1);
            p = close == std::string::npos ? n : close + 1;
        }
        if (opens)
            ++depth;
        i = p;
    }
    return deepest;
}

// Small non-negative integers: 1 to 9 decimal digits, nothing else (after trimming).
bool readSmallInteger (const juce::var& value, int& result)
{
    const auto text = value.toString().trim();
    // Nine digits give at most 999999999, which fits an int, so the conversion cannot overflow.
    // "-1" and "2.0" are refused, and result is left untouched then.
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
        return false;
    result = text.getIntValue();
    return true;
}

// Everything but the status keeps its initial value, so a failure returned this way carries no
// half-decoded settings.
DecodeResult withStatus (DecodeStatus status)
{
    DecodeResult result;
    result.status = status;
    return result;
}

// Recurses once per level; decodeDocument calls it only after the nesting limit has been checked.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

// The whole text of one document: parsed, checked for its root tag and for an
// intact closing tag (a truncated text can still parse), then decoded.
DecodeResult decodeDocument (const juce::String& text)
{
    if (text.trim().isEmpty())
        return withStatus (DecodeStatus::Empty);

    const auto parsable = StateCodec::textForXmlParser (text);
    if (! parsable)
        return withStatus (DecodeStatus::Malformed);

    const auto element = juce::XmlDocument::parse (*parsable);
    if (element == nullptr)
        return withStatus (DecodeStatus::Malformed);

    if (! element->getTagName().equalsIgnoreCase (StateCodec::documentTag)) // another case: refused below, by the closing tag
        return withStatus (DecodeStatus::WrongTag);

    // Checks the screened text, in which comments are gone, so a comment after the root does no
    // harm. The comparison is exact in case and also refuses a root that closes itself.
    if (! parsable->trimEnd().endsWith (juce::String ("</") + StateCodec::documentTag + ">"))
        return withStatus (DecodeStatus::Malformed);

    // A value tree has no text nodes; text between elements means nothing here.
    removeTextElements (*element);
    return StateCodec::decodeTree (juce::ValueTree::fromXml (*element));
}
} // namespace

const char* toString (DecodeStatus status) noexcept
{
    switch (status)
    {
        case DecodeStatus::Ok:             return "Ok";
        case DecodeStatus::Empty:          return "Empty";
        case DecodeStatus::Malformed:      return "Malformed";
        case DecodeStatus::WrongTag:       return "WrongTag";
        case DecodeStatus::InvalidVersion: return "InvalidVersion";
        case DecodeStatus::FutureVersion:  return "FutureVersion";
    }
    return "Unknown";
}

// Drops control characters without a substitute: "A", a line feed and "B" become "AB". Only kept
// characters count towards the limit, and trimming comes last, so the result can be shorter than
// the limit. Used both when writing and when reading, so both sides keep the same rule.
juce::String StateCodec::sanitizeTitle (const juce::String& text)
{
    juce::String result;
    int length = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && length < kMaxTitleLength;)
    {
        const auto c = p.getAndAdvance();
        if (c >= 32 && c != 127)
        {
            result += c;
            ++length;
        }
    }
    return result.trim();
}

// Chooses the encoding by the byte order mark: EF BB BF is skipped and the rest read as UTF-8, FF
// FE means little-endian UTF-16, FE FF big-endian. Without a mark the bytes are read as UTF-8.
juce::String StateCodec::textFromBytes (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        return textFromUtf8 (bytes + 3, size - 3);

    const bool littleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;
    const bool bigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    if (! littleEndian && ! bigEndian)
        return textFromUtf8 (data, size);

    // Reads bytes i and i + 1; the caller must have checked that both exist.
    const auto unitAt = [&] (std::size_t i)
    {
        return (std::uint32_t) (littleEndian ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]);
    };
    std::u32string text;
    text.reserve (size / 2);
    for (std::size_t i = 2; i < size; i += 2)
    {
        if (i + 1 >= size)
        {
            text += U'\xfffd'; // an odd byte at the end
            break;
        }
        const auto unit = unitAt (i);
        // i + 3 < size means the second half of the pair is complete. A high surrogate cut off by
        // the end falls through to the replacement below.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
        {
            const auto low = unitAt (i + 2);
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                // For the units D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
                // extra step of 2, with the loop's own, consumes all four bytes.
                text += (char32_t) (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner is no character, so it becomes U+FFFD.
        text += (unit >= 0xd800 && unit <= 0xdfff) ? U'\xfffd' : (char32_t) unit;
    }
    // The string is read up to the first zero, so a zero unit in the data ends the text there.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
}

// Returns a copy without comments, or nothing when it meets a construct the parser must not see: a
// '<?' or '<!' after the declaration that is no comment, a reference that is broken or not
// accepted, or too deep a nesting. decodeDocument parses this copy, not the original text.
std::optional<juce::String> StateCodec::textForXmlParser (const juce::String& text)
{
    // JUCE 7's parser loops forever on a comment or processing instruction
    // followed by text inside an element, expands DTD entities without limit,
    // and reads past the end of the text on a cut-off character reference
    // ("<a>&#x"). Markup is ASCII, so the UTF-8 bytes can be scanned directly.
    const std::string in = text.toStdString();
    std::string out;
    out.reserve (in.size());

    std::size_t i = 0;
    const auto startOfBody = in.find_first_not_of (" \t\r\n");
    if (startOfBody != std::string::npos && in.compare (startOfBody, 5, "<?xml") == 0)
    {
        const auto end = in.find ("?>", startOfBody);
        if (end == std::string::npos)
            return std::nullopt;
        // The declaration is copied as it stands, with the white space before it, and the scan
        // starts behind it. That is why the loop can refuse a "<?" it meets.
        i = end + 2;
        out.append (in, 0, i);
    }

    const auto isHex = [] (char c) { return std::isxdigit ((unsigned char) c) != 0; };
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    while (i < in.size())
    {
        const char c = in[i];
        // Quotes are not tracked: JUCE's writer escapes '<' in attribute values, so a raw one is
        // taken as markup.
        if (c == '<' && in.compare (i, 4, "<!--") == 0)
        {
            // Searching from i + 4 keeps the dashes of the opening from serving as the end, as in
            // "<!-->".
            const auto end = in.find ("-->", i + 4);
            if (end == std::string::npos)
                return std::nullopt;
            i = end + 3;
            continue;
        }
        // Comments were handled above, so this refuses DOCTYPE and CDATA along with processing
        // instructions.
        if (c == '<' && i + 1 < in.size() && (in[i + 1] == '?' || in[i + 1] == '!'))
            return std::nullopt;

        if (c == '&')
        {
            std::size_t end = i + 1;
            bool valid = false;
            if (end < in.size() && in[end] == '#')
            {
                const bool hex = end + 1 < in.size() && in[end + 1] == 'x';
                end += hex ? 2 : 1;
                const auto digitsStart = end;
                // Eight digits at most, in hexadecimal or decimal, always fit an unsigned long, so
                // stoul below cannot throw for range. A ninth digit stands where the ';' is
                // expected and makes the reference invalid.
                while (end < in.size() && (hex ? isHex (in[end]) : isDigit (in[end])) && end - digitsStart < 8)
                    ++end;
                // At least one digit is required, which stoul needs as well. "&#X41;" fails here,
                // because only a small x selects hexadecimal.
                if (end > digitsStart && end < in.size() && in[end] == ';')
                {
                    const auto code = std::stoul (in.substr (digitsStart, end - digitsStart), nullptr, hex ? 16 : 10);
                    // What a title may hold (the writer escapes everything beyond ASCII), no
                    // NUL, no other control character, no surrogate, nothing past U+10FFFF.
                    valid = (code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code < 0xd800)
                             || (code >= 0xe000 && code <= 0x10ffff));
                }
            }
            else
            {
                // The names include the ';', so "&amp" without it is refused. end finishes on the
                // ';', just as in the numeric branch: for "&amp;" at 0 it goes from 1 to 4, and
                // five characters are copied below.
                for (const char* name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                    if (in.compare (end, std::strlen (name), name) == 0)
                    {
                        end += std::strlen (name) - 1;
                        valid = true;
                        break;
                    }
            }
            if (! valid)
                return std::nullopt;
            // The reference is copied undecoded; resolving it is left to the parser.
            out.append (in, i, end + 1 - i);
            i = end + 1;
            continue;
        }

        out += c;
        ++i;
    }
    // Measured on the output, because the count expects a text without comments and has to match
    // what the parser will get.
    if (deepestElementNesting (out) > kMaxElementDepth)
        return std::nullopt;
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

// Copies well-formed sequences and puts U+FFFD in place of each byte that starts none, then goes
// on with the very next byte. After a lone C3 followed by a quote, only the C3 is replaced and the
// quote survives, so damage in a title does not swallow the markup behind it.
juce::String StateCodec::textFromUtf8 (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::string text;
    text.reserve (size);
    const char replacement[] = "\xef\xbf\xbd";

    for (std::size_t i = 0; i < size;)
    {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80)
        {
            text += (char) lead;
            ++i;
            continue;
        }

        // Well-formed sequences only: no overlong forms, no surrogates, nothing above U+10FFFF.
        const int length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
        // The length check comes first, so the continuation bytes read below lie within the data.
        bool wellFormed = length > 0 && i + (std::size_t) length <= size;
        for (int k = 1; wellFormed && k < length; ++k)
            wellFormed = (bytes[i + (std::size_t) k] & 0xc0) == 0x80;
        if (wellFormed && length >= 3)
        {
            const std::uint8_t second = bytes[i + 1];
            // The first continuation byte decides these cases: E0 below A0 and F0 below 90 would
            // be overlong, ED above 9F a surrogate, and F4 above 8F past U+10FFFF.
            wellFormed = ! ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f)
                            || (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second > 0x8f));
        }

        if (wellFormed)
        {
            text.append (reinterpret_cast<const char*> (bytes + i), (std::size_t) length);
            i += (std::size_t) length;
        }
        else
        {
            text += replacement;
            ++i;
        }
    }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Requires the whole text to be a number before decodeTree converts it, as getDoubleValue would
// also accept a number followed by other text. "5.", ".5" and "-2e3" pass; ".", "1e", "1,5" and
// "nan" do not. The digit loops need no length check, since the string's closing zero is not a
// digit.
bool StateCodec::isAcceptedNumber (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 64)
        return false;

    auto p = text.getCharPointer();
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (isDigit (*p)) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p)) { ++p; ++digits; }
    }
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponentDigits = 0;
        while (isDigit (*p)) { ++p; ++exponentDigits; }
        // This limits only the length of the exponent: "1e999" passes, and decodeTree tests
        // separately whether the value is finite.
        if (exponentDigits < 1 || exponentDigits > 3)
            return false;
    }
    return p.isEmpty();
}

juce::ValueTree StateCodec::encode (const ParameterSnapshot& snapshot, const StateMetadata& metadata)
{
    juce::ValueTree tree (documentTag);
    tree.setProperty ("schemaVersion", currentSchemaVersion, nullptr);
    tree.setProperty ("soundModelVersion", static_cast<int> (snapshot.soundModel), nullptr);
    // A negative index is written as 0, because readSmallInteger accepts no minus sign when the
    // document is read back.
    tree.setProperty ("presetIndex", std::max (0, static_cast<int> (metadata.presetIndex)), nullptr);
    tree.setProperty ("activePresetTitle", sanitizeTitle (metadata.activePresetTitle), nullptr);
    tree.setProperty ("isUserPresetActive", metadata.isUserPresetActive, nullptr);

    // Each value is written in the parameter's own unit, a choice as its index and a toggle as 1
    // or 0. decodeTree looks values up by ID, so the order of the elements does not matter to it.
    for (const auto& field : ParameterRegistry::fields())
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", juce::String (field.id), nullptr);
        param.setProperty ("value", field.get (snapshot), nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
}

void StateCodec::encodeBinary (const ParameterSnapshot& snapshot, const StateMetadata& metadata, juce::MemoryBlock& destination)
{
    // Cleared first, so no earlier content is left if no XML can be created.
    destination.reset();
    if (const auto xml = encode (snapshot, metadata).createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

juce::String StateCodec::encodeXmlText (const ParameterSnapshot& snapshot, const StateMetadata& metadata)
{
    if (const auto xml = encode (snapshot, metadata).createXml())
        return xml->toString();
    return {};
}

// Checks the tag and version before it reads any setting. After that, single bad values are only
// counted, and the decoding fails as a whole only when not one known parameter is present.
DecodeResult StateCodec::decodeTree (const juce::ValueTree& tree)
{
    DecodeResult result;
    if (! tree.isValid())
        return withStatus (DecodeStatus::Malformed);
    if (tree.getType().toString() != documentTag)
        return withStatus (DecodeStatus::WrongTag);

    if (tree.hasProperty ("schemaVersion"))
    {
        int version = 0;
        if (! readSmallInteger (tree.getProperty ("schemaVersion"), version) || version < 1)
            return withStatus (DecodeStatus::InvalidVersion);
        result.schemaVersion = version;
        // A newer document is refused before its values are read; its version is passed on for the
        // caller.
        if (version > currentSchemaVersion)
        {
            auto future = withStatus (DecodeStatus::FutureVersion);
            future.schemaVersion = version;
            return future;
        }
    }

    // Documents from before sound models were stored are legacy.
    result.snapshot.soundModel = SoundModel::legacy;
    // In a version 1 document soundModelVersion is not looked at. From version 2 on, a missing or
    // unknown model also reads as legacy, but is counted as a fallback.
    if (result.schemaVersion >= 2)
    {
        int model = 0;
        if (tree.hasProperty ("soundModelVersion") && readSmallInteger (tree.getProperty ("soundModelVersion"), model)
            && (model == 1 || model == 2))
            result.snapshot.soundModel = static_cast<SoundModel> (model);
        else
            result.soundModelFallbacks = 1;
    }

    // First occurrence of an ID wins; unknown IDs are ignored.
    std::map<juce::String, juce::String> values;
    // A PARAM with an ID but no value is entered with an empty text, so it counts as rejected
    // below, not as missing.
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child.hasProperty ("id"))
            values.emplace (child.getProperty ("id").toString(), child.getProperty ("value").toString());

    for (const auto& field : ParameterRegistry::fields())
    {
        const auto found = values.find (juce::String (field.id));
        if (found == values.end())
        {
            // The member keeps the value the snapshot started with.
            ++result.missingParameters;
            continue;
        }

        const auto text = found->second.trim();
        const double value = isAcceptedNumber (text) ? text.getDoubleValue() : std::numeric_limits<double>::quiet_NaN();
        if (! std::isfinite (value))
        {
            ++result.rejectedValues;
            continue;
        }

        field.set (result.snapshot, value);
        // set clamps and rounds, so reading the member back shows whether the value was taken as
        // given. A toggle of 0.7 is stored as on and reads back as 1: the difference of 0.3 counts
        // it as rejected, although the adjusted value stays in the snapshot.
        if (std::abs (field.get (result.snapshot) - value) > 1e-6)
            ++result.rejectedValues;
    }

    // The root tag alone is not enough: without one known parameter, the caller would get plain
    // initial values reported as Ok.
    if (result.missingParameters == (int) ParameterRegistry::numParameters)
    {
        auto malformed = withStatus (DecodeStatus::Malformed);
        malformed.schemaVersion = result.schemaVersion;
        malformed.missingParameters = result.missingParameters;
        return malformed;
    }

    int index = 0;
    if (readSmallInteger (tree.getProperty ("presetIndex"), index))
        result.metadata.presetIndex = index;
    result.metadata.activePresetTitle = sanitizeTitle (tree.getProperty ("activePresetTitle").toString());
    // JUCE turns a bool into "1" or "0", while text may say "true" in any case. Anything else, a
    // missing property included, means false.
    const auto userFlag = tree.getProperty ("isUserPresetActive").toString().trim().toLowerCase();
    result.metadata.isUserPresetActive = userFlag == "1" || userFlag == "true";

    result.status = DecodeStatus::Ok;
    return result;
}

DecodeResult StateCodec::decodeBinary (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return withStatus (DecodeStatus::Empty);

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // Puts the bytes together in little-endian order whatever the host's own order is. offset + 3
    // must lie inside the data.
    const auto readWord = [bytes] (int offset)
    {
        return (std::uint32_t) bytes[offset] | ((std::uint32_t) bytes[offset + 1] << 8)
             | ((std::uint32_t) bytes[offset + 2] << 16) | ((std::uint32_t) bytes[offset + 3] << 24);
    };

    // Nine bytes are the two header words and at least one byte of text. The size is tested before
    // the first word is read.
    if (size < 9 || size > maxSessionBytes || readWord (0) != kBinaryMagic)
        return withStatus (DecodeStatus::Malformed);

    const std::uint32_t length = readWord (4);
    // Compared unsigned, so a length with its top bit set is too large rather than negative. With
    // a size of 20 the text may take up to 12 bytes; bytes after it are ignored.
    if (length < 1 || length > (std::uint32_t) size - 8u)
        return withStatus (DecodeStatus::Malformed);

    auto result = decodeDocument (textFromBytes (bytes + 8, length));
    // Empty stands for no data at all; a block with a valid header but blank text is damaged
    // instead.
    if (result.status == DecodeStatus::Empty)
        result.status = DecodeStatus::Malformed;
    return result;
}

DecodeResult StateCodec::decodeXmlText (const juce::String& text)
{
    // Here a blank text keeps the status Empty.
    return decodeDocument (text);
}

} // namespace tesk::state
