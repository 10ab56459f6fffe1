// What the editor costs the message thread: one full paint of the window and
// one 30 Hz refresh (telemetry, labels, and the repaint of the display area,
// which is a paint clipped to that rectangle), drawn into an image.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
struct EditorUnderTest
{
    EditorUnderTest()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<tesk::plugin::ZavodEruzezadadAudioProcessorEditor*> (processor.createEditor()));
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 200; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, (float) (0.5 * std::sin (0.03 * (block * 512 + i) + ch)));
            processor.processBlock (buffer, midi);
        }
    }

    tesk::plugin::ZavodEruzezadadAudioProcessor processor;
    std::unique_ptr<tesk::plugin::ZavodEruzezadadAudioProcessorEditor> editor;
    juce::Image image { juce::Image::ARGB, 1060, 640, true };
};

void fullPaint (benchmark::State& state)
{
    EditorUnderTest e;
    e.editor->setAdvancedPageVisible (state.range (0) != 0);
    for (auto _ : state)
    {
        juce::Graphics g (e.image);
        e.editor->paintEntireComponent (g, true);
    }
}

void displayTick (benchmark::State& state)
{
    EditorUnderTest e;
    const auto area = e.editor->getDisplayArea();
    for (auto _ : state)
    {
        e.editor->refreshDisplays();
        juce::Graphics g (e.image);
        g.reduceClipRegion (area);
        e.editor->paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (fullPaint)->ArgName ("advanced")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (displayTick)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
