// What the editor costs the message thread: one full paint of the window and
// one 30 Hz tick (telemetry, the three analyzer transforms, labels, and the
// repaint of the display area, which is a paint clipped to that rectangle),
// drawn into an image, with audio playing between ticks (not timed). The
// "recompute" variant changes Sustain Drive every tick, so the transfer model
// is computed again each time: the worst case while a knob is being turned.
// Each is measured at 100 % and 200 % zoom ("zoom" in percent).

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
struct EditorUnderTest
{
    explicit EditorUnderTest (int zoomPercent)
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<tesk::plugin::ZavodEruzezadadAudioProcessorEditor*> (processor.createEditor()));
        editor->setZoom (zoomPercent / 100.0, false);
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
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
    juce::Image image;
};

void fullPaint (benchmark::State& state)
{
    EditorUnderTest e ((int) state.range (1));
    e.editor->setAdvancedPageVisible (state.range (0) != 0);
    for (auto _ : state)
    {
        juce::Graphics g (e.image);
        e.editor->paintEntireComponent (g, true);
    }
}

void displayTick (benchmark::State& state)
{
    EditorUnderTest e ((int) state.range (1));
    // The area the tick repaints, in the window's pixels.
    const auto area = e.editor->getDisplayArea().toFloat()
                          .transformedBy (juce::AffineTransform::scale ((float) e.editor->getZoom()))
                          .getSmallestIntegerContainer().expanded (1);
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

BENCHMARK (fullPaint)->ArgNames ({ "advanced", "zoom" })->ArgsProduct ({ { 0, 1 }, { 100, 200 } })->Unit (benchmark::kMillisecond);
BENCHMARK (displayTick)->ArgNames ({ "recompute", "zoom" })->ArgsProduct ({ { 0, 1 }, { 100, 200 } })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
