#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <utility>

namespace tesk::host
{
/** Part K of N (`--shard K/N`, K from 1): the K-th of N disjoint, contiguous
    runs of the sorted input list, so N array tasks given 1/N .. N/N cover
    every file exactly once without talking to each other. */
struct Shard
{
    int part = 1, parts = 1;

    /** "K/N" with 1 <= K <= N <= 1000000, or nothing. */
    static std::optional<Shard> parse (const juce::String& text);
    /** [begin, end) of this part in a list of `count` items. */
    std::pair<std::size_t, std::size_t> range (std::size_t count) const noexcept;
};
} // namespace tesk::host
