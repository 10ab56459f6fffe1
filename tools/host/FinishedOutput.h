#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tesk::host
{
/** Whether an output a render would write is already there in full, so a
    resumed batch (`--skip-existing`) can leave it: the file must open as
    this renderer writes it (a header that holds together and a length its
    bytes bear out, which a file cut short does not) with the channels, rate
    and number of frames this render would write. Never its name alone. */
class FinishedOutput
{
public:
    static bool matches (const juce::File& output, int channels, double sampleRate, std::int64_t frames);
};
} // namespace tesk::host
