/*
 * Judges an existing output by its properties; the samples are not compared, so a change of preset
 * alone does not make it differ.
 */
#include "host/FinishedOutput.h"

#include "audio/AudioInput.h"

namespace tesk::host
{
bool FinishedOutput::matches (const juce::File& output, int channels, double sampleRate, std::int64_t frames)
{
    if (! output.existsAsFile())
        return false;
    juce::String error;
    const auto written = tesk::tools::AudioInput::open (output, error);
    // The null test must stay first.
    return written != nullptr && written->channels() == channels && written->sampleRate() == sampleRate
        && written->length() == frames && written->note().isEmpty();
}
} // namespace tesk::host
