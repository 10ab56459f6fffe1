#pragma once

#include "state/ParameterSnapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>

namespace tesk::state
{

/** The preset record carried in a state document. */
struct StateMetadata
{
    std::int32_t presetIndex = 0;
    juce::String activePresetTitle;
    bool isUserPresetActive = false;
};

enum class DecodeStatus : std::int32_t
{
    Ok = 0,             // accepted: snapshot and metadata may be applied
    Empty = 1,          // no data at all
    Malformed = 2,      // data, but not a usable document
    WrongTag = 3,       // a different root element
    InvalidVersion = 4, // "schemaVersion" present but not a positive decimal integer
    FutureVersion = 5   // written by a newer version
};

const char* toString (DecodeStatus status) noexcept;

/** What a decoder found. The snapshot is always complete (defaults where the
    document had nothing usable), but only an Ok result may be applied. */
struct DecodeResult
{
    DecodeStatus status = DecodeStatus::Empty;
    std::int32_t schemaVersion = 0;
    ParameterSnapshot snapshot;
    StateMetadata metadata;
    std::int32_t missingParameters = 0;
    std::int32_t rejectedValues = 0;
    std::int32_t soundModelFallbacks = 0;
};

/** The state document "ZavodEruzezadadState": every setting plus the preset
    record, as the binary block a host stores in its project and as the
    indented text of a user preset file. Decoding is strict and never throws.
    Stateless; any thread. */
class StateCodec
{
public:
    static constexpr int currentSchemaVersion = 2;
    static constexpr const char* documentTag = "ZavodEruzezadadState";

    /** The largest session block a restore reads. A document is a few
        kilobytes; anything beyond this is refused at once, before it costs
        seconds and gigabytes in a host's restore. */
    static constexpr int maxSessionBytes = 4 << 20;

    /** Control characters and DEL dropped, cut at 128 characters, then trimmed. */
    static juce::String sanitizeTitle (const juce::String& text);

    static juce::ValueTree encode (const ParameterSnapshot& snapshot, const StateMetadata& metadata);

    /** The binary form (JUCE's "VC2!" wrapper around one line of XML). */
    static void encodeBinary (const ParameterSnapshot& snapshot, const StateMetadata& metadata, juce::MemoryBlock& destination);

    /** The text form: XML declaration, indented, CRLF line ends. */
    static juce::String encodeXmlText (const ParameterSnapshot& snapshot, const StateMetadata& metadata);

    static DecodeResult decodeTree (const juce::ValueTree& tree);
    /** A session block; Malformed when larger than maxSessionBytes. */
    static DecodeResult decodeBinary (const void* data, int size);
    static DecodeResult decodeXmlText (const juce::String& text);

    /** Bytes as text, with every malformed UTF-8 sequence replaced by U+FFFD.
        JUCE's XML parser walks multi-byte sequences by their lead byte alone,
        so text from outside must be well-formed before it gets there. */
    static juce::String textFromUtf8 (const void* data, std::size_t size);

    /** Bytes from a file as text: a UTF-8 byte-order mark is dropped, UTF-16
        with either byte-order mark is converted (unpaired surrogates become
        U+FFFD), and everything else is read as UTF-8 through textFromUtf8. */
    static juce::String textFromBytes (const void* data, std::size_t size);

    /** The text JUCE's XML parser may be given: comments removed; nothing when
        it holds what the parser mishandles (a processing instruction after the
        declaration, a DTD, CDATA, or a character or entity reference other
        than a complete &amp; &lt; &gt; &quot; &apos; &#digits; &#xhex; naming a
        valid character), an unterminated comment, or elements nested more
        than eight deep (JUCE's parser recurses once per level). */
    static std::optional<juce::String> textForXmlParser (const juce::String& text);

    /** True when `text` is a number the decoder accepts: optional sign, digits
        with an optional point, an optional exponent of 1 to 3 digits. */
    static bool isAcceptedNumber (const juce::String& text);
};

} // namespace tesk::state
