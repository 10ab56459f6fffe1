#include "dsp/engine/ScopeRings.h"

namespace tesk::dsp
{

ScopeRings::ScopeRings() noexcept
{
    for (auto& ring : rings)
        for (auto& v : ring)
            v.store (0.0f, std::memory_order_relaxed);
}

std::uint64_t ScopeRings::beginBlock (int n) noexcept
{
    const auto base = publishedCount.load (std::memory_order_relaxed);
    // The ring values are release stores: a reader that sees one also sees
    // this count, and so knows the region is being overwritten.
    writeCount.store (base + (std::uint64_t) n, std::memory_order_relaxed);
    return base;
}

void ScopeRings::endBlock (std::uint64_t base, int n) noexcept
{
    writeCount.store (base + (std::uint64_t) n, std::memory_order_relaxed);
    publishedCount.store (base + (std::uint64_t) n, std::memory_order_release);
}

void ScopeRings::markJump() noexcept
{
    jumpCount.store (publishedCount.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool ScopeRings::copy (Frames& frames) const noexcept
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto published = publishedCount.load (std::memory_order_acquire);
        for (std::size_t r = 0; r < frames.size(); ++r)
            for (std::size_t i = 0; i < (std::size_t) frameSize; ++i)
            {
                const auto pos = (published - (std::uint64_t) frameSize + i) % (std::uint64_t) ringSize;
                frames[r][i] = rings[r][(std::size_t) pos].load (std::memory_order_acquire);
            }

        if (writeCount.load (std::memory_order_relaxed) - published <= (std::uint64_t) frameSize)
        {
            // A frame across a latency change would show the jump as a flash.
            const auto jump = jumpCount.load (std::memory_order_acquire);
            return jump == 0 || jump - 1 + (std::uint64_t) frameSize <= published || jump - 1 >= published;
        }
    }
    return false;
}

} // namespace tesk::dsp
