/*
 * Checks a K/N text, then turns it into index bounds by integer arithmetic, each part starting
 * where the previous one ends.
 */
#include "host/Shard.h"

namespace tesk::host
{
std::optional<Shard> Shard::parse (const juce::String& text)
{
    const auto k = text.upToFirstOccurrenceOf ("/", false, false), n = text.fromFirstOccurrenceOf ("/", false, false);
    // Seven digits admit 1000000 yet cannot overflow getIntValue; signs, spaces and a second slash
    // fail here.
    const auto whole = [] (const juce::String& t) { return t.isNotEmpty() && t.length() <= 7 && t.containsOnly ("0123456789"); };
    if (! text.contains ("/") || ! whole (k) || ! whole (n))
        return std::nullopt;
    const Shard shard { k.getIntValue(), n.getIntValue() };
    if (shard.parts < 1 || shard.parts > 1000000 || shard.part < 1 || shard.part > shard.parts)
        return std::nullopt;
    return shard;
}

std::pair<std::size_t, std::size_t> Shard::range (std::size_t count) const noexcept
{
    // Boundaries at floor(i * count / N): sizes differ by at most one.
    const auto boundary = [&] (int i) { return (std::size_t) ((unsigned long long) count * (unsigned long long) i / (unsigned long long) parts); };
    // Ten items in 3 parts cut at 0, 3, 6, 10, so part 2 is [3, 6); fewer items than parts leaves
    // some ranges empty.
    return { boundary (part - 1), boundary (part) };
}
} // namespace tesk::host
