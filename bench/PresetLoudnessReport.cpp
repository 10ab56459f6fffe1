// Not a timing: how far each factory preset moves the level of programme
// material with AUTO-TRIM on. The demo signal (drums, bass, chord; 6 s at
// 48 kHz) runs through every preset; the table gives output minus input RMS
// over the last 4 s, once the loudness servo has settled.

#include "audio/DemoSignal.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
double rmsDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
    return 10.0 * std::log10 (sum / (length * audio.getNumChannels()) + 1e-30);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto demo = tesk::tools::makeDemoSignal (rate);
    const int settled = (int) (2.0 * rate);

    double worst = 0.0;
    const auto& presets = tesk::state::FactoryPresets::all();
    for (int p = 0; p < (int) presets.size(); ++p)
    {
        tesk::plugin::ZavodEruzezadadAudioProcessor processor;
        processor.setCurrentProgram (p);
        auto* trim = processor.getParameterTree().getParameter ("out.autoTrim");
        trim->setValueNotifyingHost (1.0f);
        processor.prepareToPlay (rate, block);
        processor.commitHostLatency();
        const int latency = processor.getLatencySamples();

        auto audio = demo;
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            const int n = std::min (block, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (view, midi);
        }

        const int length = audio.getNumSamples() - settled - latency;
        const double change = rmsDb (audio, settled + latency, length) - rmsDb (demo, settled, length);
        worst = std::max (worst, std::abs (change));
        std::cout << juce::String (p + 1).paddedLeft (' ', 2) << ". " << juce::String (presets[(size_t) p].name).paddedRight (' ', 32)
                  << (change >= 0.0 ? "+" : "") << juce::String (change, 2) << " dB" << (std::abs (change) > 1.0 ? "  OUTSIDE +/-1 dB" : "")
                  << "\n";
    }
    std::cout << "largest change: " << juce::String (worst, 2) << " dB\n";
    return 0;
}
