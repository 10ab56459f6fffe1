#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tesk::dsp
{

/** The editor's scope streams (aligned input, output, added), written by the
    audio thread and copied by the message thread without a lock: a copy the
    writer overtook, or one across a latency jump, is refused. */
class ScopeRings
{
public:
    static constexpr int ringSize = 4096;
    static constexpr int frameSize = 2048;
    using Frames = std::array<std::array<float, frameSize>, 3>;

    ScopeRings() noexcept;

    /** Audio thread: `n` values follow; returns the position write() counts from. */
    std::uint64_t beginBlock (int n) noexcept;

    void write (std::uint64_t base, int i, double input, double output, double added) noexcept
    {
        const auto pos = (std::size_t) ((base + (std::uint64_t) i) % ringSize);
        rings[0][pos].store ((float) input, std::memory_order_release);
        rings[1][pos].store ((float) output, std::memory_order_release);
        rings[2][pos].store ((float) added, std::memory_order_release);
    }

    void endBlock (std::uint64_t base, int n) noexcept;

    /** Audio thread: the aligned streams jump at the next value (the latency changed). */
    void markJump() noexcept;

    /** Message thread: the latest 2048 values of each ring, oldest first. */
    bool copy (Frames& frames) const noexcept;

private:
    std::array<std::array<std::atomic<float>, ringSize>, 3> rings;
    std::atomic<std::uint64_t> writeCount { 0 };
    std::atomic<std::uint64_t> publishedCount { 0 };
    std::atomic<std::uint64_t> jumpCount { 0 }; // 1 + the count where the aligned streams last jumped; 0: never
};

} // namespace tesk::dsp
