/*
 * Keeps a requested setting beside the active one and works out, sub-block by sub-block, when it
 * may take over. request() only records the wish, decide() answers with fades to run or with
 * switchNow, and commit() copies the wish over the active state. With the handshake on, a latency
 * change also waits until its numbered request comes back as `ack`.
 */
#include "dsp/engine/OversamplingSwitch.h"

namespace tesk::dsp
{

void OversamplingSwitch::request (int oversamplingIndex, int phaseMode, int latency, bool truePeak) noexcept
{
    requestedIndex = oversamplingIndex;
    requestedPhase = phaseMode;
    requestedTruePeak = truePeak;
    targetLatency = latency;
}

std::uint32_t OversamplingSwitch::nextSerial (std::uint32_t serial) noexcept
{
    const auto next = serial + 1u;
    return next == 0u ? 1u : next;
}

void OversamplingSwitch::commit() noexcept
{
    activeIndex = requestedIndex;
    activePhase = requestedPhase;
    activeTruePeakOn = requestedTruePeak;
    currentLatency = targetLatency;
    published.store (targetLatency);
}

void OversamplingSwitch::restart (int latency) noexcept
{
    currentLatency = latency;
    clearRequest();
    published.store (latency);
}

void OversamplingSwitch::publishRequest (int latency) noexcept
{
    requestSerial = nextSerial (requestSerial);
    requestedLatency = latency;
    // A single 64-bit store, so a reader never pairs a new serial with an old latency.
    requestWord.store ((static_cast<std::uint64_t> (requestSerial) << 32) | static_cast<std::uint32_t> (latency));
}

void OversamplingSwitch::clearRequest() noexcept
{
    // requestSerial stays, so a late acknowledgement of this request cannot match the next one.
    requestedLatency = -1;
    requestWord.store (0);
}

std::uint64_t OversamplingSwitch::pendingRequest() const noexcept
{
    const auto word = requestWord.load();
    // Swaps the halves: serial 3 with latency 64 is stored as 0x0000000300000040 and returned as
    // 0x0000004000000003.
    return (word << 32) | (word >> 32);
}

OversamplingSwitch::Decision OversamplingSwitch::decide (std::uint32_t ack, double switchFade, double latencyFade) noexcept
{
    Decision d;
    const int newLatency = targetLatency;
    // A request the host still holds is settled once the output is silent:
    // re-asked when the latency moved back, dropped once acknowledged.
    const auto settleOutstandingRequest = [&]
    {
        if (handshakeEnabled && requestedLatency >= 0 && latencyFade <= 0.0)
        {
            if (requestedLatency != currentLatency)
                publishRequest (currentLatency);
            else if (ack == requestSerial)
                clearRequest();
        }
        d.flags.hold = requestedLatency >= 0;
    };

    if (! requestPending())
    {
        settleOutstandingRequest();
        return d;
    }

    if (newLatency == currentLatency)
    {
        // The latency stays, so only the processed signal must have faded out.
        d.flags.fadeOut = switchFade > 0.0;
        d.switchNow = ! d.flags.fadeOut;
        settleOutstandingRequest();
        return d;
    }

    d.flags.fadeOut = d.flags.hold = true;

    if (! handshakeEnabled)
    {
        if (switchFade <= 0.0 && latencyFade <= 0.0)
            d = { {}, true };
        return d;
    }

    if (switchFade > 0.0 || latencyFade > 0.0)
        return d;

    // Also taken when the target moves during the wait: the new serial makes an earlier
    // acknowledgement worthless.
    if (requestedLatency != newLatency)
    {
        publishRequest (newLatency);
    }
    else if (ack == requestSerial)
    {
        clearRequest();
        d = { {}, true };
    }
    return d;
}

} // namespace tesk::dsp
