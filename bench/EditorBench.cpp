// What the editor costs the message thread: one full paint of the window and
// one 30 Hz tick (telemetry, the three analyzer transforms, labels, and the
// repaint of the display area, which is a paint clipped to that rectangle),
// drawn into an image, with audio playing between ticks (not timed). The
// "recompute" variant changes Sustain Drive every tick, so the transfer model
// is computed again each time: the worst case while a knob is being turned.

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
        for (int block = 0; block < 200; ++block)
            play();
    }

    /** About one tick's worth of a two-tone signal. */
    void play()
    {
        for (int block = 0; block < 3; ++block, ++blocksPlayed)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const double t = (blocksPlayed * 512 + i) / 48000.0;
                    buffer.setSample (ch, i, (float) (0.4 * std::sin (2.0 * M_PI * 110.0 * t + ch) + 0.2 * std::sin (2.0 * M_PI * 2300.0 * t)));
                }
            processor.processBlock (buffer, midi);
        }
    }

    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    long blocksPlayed = 0;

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
    auto* sustain = e.processor.getParameterTree().getParameter ("dyn.sustainDriveDb");
    const bool recompute = state.range (0) != 0;
    int tick = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        e.play();
        if (recompute)
            sustain->setValueNotifyingHost (sustain->convertTo0to1 ((float) (++tick % 2)));
        state.ResumeTiming();

        e.editor->refreshDisplays();
        juce::Graphics g (e.image);
        g.reduceClipRegion (area);
        e.editor->paintEntireComponent (g, true);
    }
}
} // namespace

BENCHMARK (fullPaint)->ArgName ("advanced")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (displayTick)->ArgName ("recompute")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
