#pragma once

#include <cstdint>

namespace tesk::dsp
{

/** What the editor reads from the engine. Peaks are the highest since the
    previous read; the other values describe the last process call. */
struct EngineTelemetry
{
    float inputPeakDb = -96.0f;
    float outputPeakDb = -96.0f;
    float addedPeakDb = -96.0f;
    float crestChangeDb = 0.0f;
    float harmonicPercent = 0.0f;
    float transientShare = 0.0f;
    float sustainShare = 1.0f;
    float autoTrimDb = 0.0f;
    std::int32_t latencySamples = 0;
};

} // namespace tesk::dsp
