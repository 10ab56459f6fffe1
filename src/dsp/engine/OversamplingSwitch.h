#pragma once

#include <atomic>
#include <cstdint>

namespace tesk::dsp
{

/** Which oversampling setting and phase mode run, and when a requested one
    takes over: at once when nothing has been heard, after a fade when the
    latency stays, and with the latency handshake on only after the host has
    acknowledged the new latency (held in silence meanwhile). */
class OversamplingSwitch
{
public:
    struct Flags
    {
        bool fadeOut = false; // fade the processed signal towards the dry
        bool hold = false;    // fade everything to silence
    };

    struct Decision
    {
        Flags flags;
        bool switchNow = false; // the requested setting takes over before this sub-block
    };

    /** The setting the next sub-blocks should run with and the latency it
        reports (more than its own when a render setting beside it is longer,
        or with the true-peak look-ahead). */
    void request (int oversamplingIndex, int phaseMode, int latency, bool truePeak = false) noexcept;
    bool requestPending() const noexcept
    {
        return requestedIndex != activeIndex || requestedPhase != activePhase || requestedTruePeak != activeTruePeakOn
            || targetLatency != currentLatency;
    }

    /** Audio thread, once per sub-block: `ack` the host's acknowledged serial
        and how far the output's two fades are (0 = silent, 1 = audible). */
    Decision decide (std::uint32_t ack, double switchFade, double latencyFade) noexcept;

    /** The requested setting and its latency are active from now on. */
    void commit() noexcept;
    /** A fresh start with the active setting's `latency`: nothing pending. */
    void restart (int latency) noexcept;

    int requestedOversamplingIndex() const noexcept { return requestedIndex; }
    int requestedPhaseMode() const noexcept { return requestedPhase; }
    int targetedLatency() const noexcept { return targetLatency; }
    int activeOversamplingIndex() const noexcept { return activeIndex; }
    int activePhaseMode() const noexcept { return activePhase; }
    bool requestedTruePeakOn() const noexcept { return requestedTruePeak; }
    bool activeTruePeak() const noexcept { return activeTruePeakOn; }
    int latency() const noexcept { return currentLatency; }
    int publishedLatency() const noexcept { return published.load(); }

    void setHandshakeEnabled (bool enabled) noexcept { handshakeEnabled = enabled; }
    /** Message thread: lower 32 bits the request serial (0 = nothing pending), upper 32 bits the latency. */
    std::uint64_t pendingRequest() const noexcept;
    void acknowledge (std::uint32_t serial) noexcept { acknowledgedSerial.store (serial); }
    std::uint32_t acknowledged() const noexcept { return acknowledgedSerial.load(); }

    /** The serial that follows `serial`; 0 is skipped so it always means "none". */
    static std::uint32_t nextSerial (std::uint32_t serial) noexcept;

private:
    void publishRequest (int latency) noexcept;
    void clearRequest() noexcept;

    int activeIndex = 2, activePhase = 1;
    int requestedIndex = 2, requestedPhase = 1, targetLatency = 0;
    bool activeTruePeakOn = false, requestedTruePeak = false;
    int currentLatency = 0;
    bool handshakeEnabled = false;
    std::uint32_t requestSerial = 0;
    int requestedLatency = -1;
    std::atomic<std::uint64_t> requestWord { 0 };
    std::atomic<std::uint32_t> acknowledgedSerial { 0 };
    std::atomic<int> published { 0 };
};

} // namespace tesk::dsp
