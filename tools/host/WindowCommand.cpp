// ovik_host window: the editor in a real top-level window while audio runs,
// clicked through the X server as a user would.

#include "host/Commands.h"

#include "host/Failure.h"
#include "host/ParameterMapping.h"
#include "host/PluginLoader.h"
#include "state/ParameterIds.h"
#include "ui/EditorGeometry.h"
#include "x11/ScreenPixels.h"
#include "x11/XErrors.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace tesk::host
{

namespace
{
// The editor the way a Linux DAW shows it: the plug-in's view in a top-level
// window, the host's message loop driving its timers, audio on another thread.

// Children of this process that ended and were never reaped (zombies).
int defunctChildren()
{
    int count = 0;
    const auto self = juce::String ((int) getpid());
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto status = entry.getChildFile ("status").loadFileAsString();
        juce::String state, parent;
        for (const auto& line : juce::StringArray::fromLines (status))
        {
            if (line.startsWith ("State:"))
                state = line.fromFirstOccurrenceOf (":", false, false).trim();
            else if (line.startsWith ("PPid:"))
                parent = line.fromFirstOccurrenceOf (":", false, false).trim();
        }
        if (parent == self && state.startsWith ("Z"))
            ++count;
    }
    return count;
}

class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p, double rate, int block)
        : plugin (p), buffer (2, block), sampleRate (rate)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    int blocksProcessed() const { return blocks.load(); }

private:
    void run()
    {
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (buffer.getNumSamples() / sampleRate);
        auto next = std::chrono::steady_clock::now();
        double phase = 0.0;
        while (running)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i, phase += 220.0 / sampleRate)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * phase)));
            plugin.processBlock (buffer, midi);
            ++blocks;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer;
    double sampleRate;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

} // namespace

int runWindow (const Options& options)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        fail ("the window command needs an X display (try xvfb-run)");
    tesk::tools::installLenientXErrorHandler();

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, rate, block, desc);
    plugin->prepareToPlay (rate, block);

    int blocks = 0;
    bool closed = false;
    {
        const AudioThread audio (*plugin, rate, block);

        if (options.reopen > 0)
        {
            // A host opening and closing the plug-in's window, as a user does
            // all day: what stays on the heap after each round.
            const auto openAndClose = [&]
            {
                auto* shown = plugin->createEditorIfNeeded();
                if (shown == nullptr)
                    fail ("the plug-in has no editor");
                {
                    juce::DocumentWindow window (desc.name, juce::Colours::black, 0);
                    window.setContentOwned (shown, true);
                    window.setVisible (true);
                    pumpMessages (60);
                }
                pumpMessages (60);
            };
            for (int i = 0; i < 5; ++i)
                openAndClose(); // caches and first-time allocations settle
            const auto before = ::mallinfo2().uordblks;
            for (int i = 0; i < options.reopen; ++i)
                openAndClose();
            const auto after = ::mallinfo2().uordblks;
            std::cout << "heap growth per editor: " << juce::String (((double) after - (double) before) / options.reopen, 0)
                      << " bytes over " << options.reopen << " openings" << std::endl;
        }

        auto* editor = plugin->createEditorIfNeeded();
        if (editor == nullptr)
            fail ("the plug-in has no editor");
        auto window = std::make_unique<juce::DocumentWindow> (desc.name, juce::Colours::black, 0);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentOwned (editor, true);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);
        pumpMessages (1500);

        std::cout << "editor: " << editor->getWidth() << " x " << editor->getHeight() << std::endl;

        // The X server's test extension clicks and types like a user does;
        // the host's message loop keeps running between the steps.
        const auto xdotool = [] (const juce::StringArray& args)
        {
            juce::StringArray command { "xdotool" };
            command.addArray (args);
            juce::ChildProcess process;
            if (! process.start (command))
                fail ("cannot run xdotool");
            const auto output = process.readAllProcessOutput();
            process.waitForProcessToFinish (10000);
            return output;
        };
        // "mousemove --sync" waits for the pointer to arrive, which it never
        // does when it is already there (xdotool gives up after 15 s).
        juce::Point<int> pointer { -1, -1 };
        const auto moveTo = [&] (juce::Point<int> at)
        {
            if (at != pointer)
                xdotool ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y) });
            pointer = at;
        };
        // Where the layout's point is on the screen at the editor's zoom.
        double zoom = 1.0;
        const auto onScreen = [&] (juce::Point<int> inLayout)
        {
            return editor->getScreenPosition() + (inLayout.toDouble() * zoom).roundToInt();
        };
        const auto clickAt = [&] (juce::Point<int> inEditor)
        {
            const auto at = onScreen (inEditor);
            moveTo (at);
            xdotool ({ "click", "1" });
            pumpMessages (600);
            return at;
        };
        const auto menuShowing = [&] { return xdotool ({ "search", "--onlyvisible", "--name", "^menu$" }).trim().isNotEmpty(); };
        // A press, four moves and a release, between two of the layout's points.
        const auto drag = [&] (juce::Point<int> from, juce::Point<int> to)
        {
            const auto a = onScreen (from), b = onScreen (to);
            moveTo (a);
            xdotool ({ "mousedown", "1" });
            pumpMessages (200);
            for (int step = 1; step <= 4; ++step)
            {
                moveTo (a + (b - a) * step / 4);
                pumpMessages (100);
            }
            xdotool ({ "mouseup", "1" });
            pumpMessages (400);
        };
        // The SUB node sits on its frequency's place of the plot's logarithmic
        // 20 Hz - 20 kHz axis, 86 % down.
        const auto subNodeAt = [] (double hz)
        {
            const auto& plot = tesk::ui::geometry::spectrum;
            return juce::Point<int> (plot.getX() + (int) std::lround (plot.getWidth() * std::log (hz / 20.0) / std::log (1000.0)),
                                     plot.getY() + (int) std::lround (0.86 * plot.getHeight()));
        };

        // An LV2 host shows the plug-in's own window inside its one, which
        // paints once the plug-in's message loop has run a while (its host
        // drives it at 60 Hz) and the pointer has come in: wait until the
        // screen shows the editor.
        moveTo (editor->getScreenPosition() + juce::Point<int> (530, 620));
        for (int waited = 0; waited < 150; ++waited)
        {
            const auto at = editor->getScreenPosition();
            const auto pixels = tesk::tools::readScreenPixels (at.x, at.y + 300, editor->getWidth(), 40);
            if (std::set<std::uint32_t> (pixels.begin(), pixels.end()).size() > 50)
                break;
            pumpMessages (100);
        }

        if (options.zoomPercent > 0)
        {
            // A right-click on the logo opens the zoom menu; the keys choose the step.
            moveTo (onScreen (tesk::ui::geometry::logo.getCentre()));
            xdotool ({ "click", "3" });
            pumpMessages (600);
            const bool shown = menuShowing();
            for (int step = 75; step <= options.zoomPercent; step += 25)
            {
                xdotool ({ "key", "Down" });
                pumpMessages (60);
            }
            xdotool ({ "key", "Return" });
            pumpMessages (1200);
            zoom = options.zoomPercent / 100.0;
            std::cout << "zoom menu: " << (shown ? "shown" : "not shown") << "\n"
                      << "zoomed editor: " << editor->getWidth() << " x " << editor->getHeight() << std::endl;
        }

        // What a host with a content scale sees: the plug-in's view in the
        // screen's pixels (JUCE's hosting sizes its component to the view).
        double hostScale = 1.0;
        const auto printView = [&] (const char* what)
        {
            std::cout << what << ": " << editor->getWidth() << " x " << editor->getHeight() << std::endl;
        };
        if (options.hostScale > 0.0)
        {
            hostScale = options.hostScale;
            editor->setScaleFactor ((float) hostScale);
            pumpMessages (800);
            printView ("scaled view");
            zoom = (double) editor->getWidth() / tesk::ui::geometry::width;
        }
        if (options.hostResize.x > 0)
        {
            // The host drags its window: the view checks the size, then takes it.
            editor->setSize (options.hostResize.x, options.hostResize.y);
            pumpMessages (800);
            printView ("resized view");
            zoom = (double) editor->getWidth() / tesk::ui::geometry::width;
        }

        if (options.dragSubToHz > 0.0)
        {
            auto* sub = findParameter (*plugin, tesk::state::ids::subAnchorHz);
            const auto* definition = tesk::state::ParameterRegistry::findDefinition (tesk::state::ids::subAnchorHz);
            if (sub == nullptr || definition == nullptr)
                fail ("no SUB node to drag");
            drag (subNodeAt (unitsOf (*plugin, *sub, *definition)), subNodeAt (options.dragSubToHz));
            pumpMessages (200);
            std::cout << "sub anchor: " << unitsText (*definition, unitsOf (*plugin, *sub, *definition)) << " Hz" << std::endl;
        }

        if (options.clickVoice >= 0)
        {
            // The voice buttons sit in a row at the same place on both pages.
            const auto at = clickAt (tesk::ui::geometry::voiceButton (options.clickVoice).getCentre());
            std::cout << "clicked: voice " << options.clickVoice << " at " << at.x << "," << at.y << std::endl;
        }

        if (options.openPresetMenu)
        {
            clickAt (tesk::ui::geometry::presetButton.getCentre());
            const bool shown = menuShowing();
            xdotool ({ "key", "Escape" });
            pumpMessages (400);
            std::cout << "preset menu: " << (shown ? "shown" : "not shown") << ", "
                      << (menuShowing() ? "still open after Escape" : "dismissed by Escape") << std::endl;
        }

        if (options.toggleHelp)
        {
            // What the screen shows below the voice buttons, where nothing
            // moves with the audio: the help overlay covers it while open.
            const juce::Rectangle<int> still (40, 360, 980, 200);
            const auto grab = [&]
            {
                const auto at = editor->getScreenPosition() + still.getPosition();
                return tesk::tools::readScreenPixels (at.x, at.y, still.getWidth(), still.getHeight());
            };
            const auto changedPercent = [] (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
            {
                if (a.empty() || a.size() != b.size())
                    return -1.0;
                std::size_t changed = 0;
                for (std::size_t i = 0; i < a.size(); ++i)
                    changed += a[i] != b[i] ? 1u : 0u;
                return 100.0 * (double) changed / (double) a.size();
            };
            const auto before = grab();
            clickAt ({ 986 + 30, 13 + 15 });
            const double whileOpen = changedPercent (before, grab());
            clickAt ({ 986 + 30, 13 + 15 });
            const double afterClose = changedPercent (before, grab());
            const bool opened = whileOpen > 50.0, shut = afterClose >= 0.0 && afterClose < 1.0;
            std::cout << "help: " << (whileOpen < 0.0 ? "screen unreadable" : opened && shut ? "opened and closed"
                                                                          : opened ? "opened, not closed" : "not opened")
                      << " (" << juce::String (whileOpen, 1) << " % of the pixels below the voices changed while open, "
                      << juce::String (afterClose, 1) << " % after closing)" << std::endl;

            // Twice more: each opening starts the desktop's opener for the manual.
            for (int round = 0; round < 2; ++round)
            {
                clickAt ({ 986 + 30, 13 + 15 });
                clickAt ({ 986 + 30, 13 + 15 });
            }
            pumpMessages (1500);
            std::cout << "defunct children after three help openings: " << defunctChildren() << std::endl;
        }

        if (options.shortcuts)
        {
            // Ctrl+Z and Ctrl+Shift+Z typed through the X server after what used
            // to leave the keys nowhere: a button that disabled itself, a knob
            // drag, a node drag. Each line says what the keys did.
            const auto valueOf = [&] (const char* id)
            {
                auto* parameter = findParameter (*plugin, id);
                return parameter != nullptr ? parameter->getValue() : -1.0f;
            };
            const auto type = [&] (const char* keys)
            {
                xdotool ({ "key", keys });
                pumpMessages (500);
            };
            const auto report = [&] (const char* after, const char* id, float before, float edited)
            {
                type ("ctrl+z");
                const bool undone = valueOf (id) == before;
                type ("ctrl+shift+z");
                const bool redone = valueOf (id) == edited;
                std::cout << "shortcuts after " << after << ": " << (edited == before ? "no edit to undo"
                                                                    : undone && redone ? "undone and redone"
                                                                    : undone ? "undone, not redone" : "not undone")
                          << std::endl;
            };

            const float voiceBefore = valueOf (tesk::state::ids::circuitVoice);
            clickAt (tesk::ui::geometry::voiceButton (1).getCentre()); // PENTODE
            clickAt ({ 244 + 21, 13 + 15 });          // UNDO
            clickAt ({ 288 + 21, 13 + 15 });          // REDO, which then disables itself
            report ("PENTODE, UNDO, REDO", tesk::state::ids::circuitVoice, voiceBefore, valueOf (tesk::state::ids::circuitVoice));

            const float driveBefore = valueOf (tesk::state::ids::driveDb);
            drag ({ 530, 460 }, { 530, 400 });        // the DRIVE knob, upwards
            report ("a knob drag", tesk::state::ids::driveDb, driveBefore, valueOf (tesk::state::ids::driveDb));

            const float subBefore = valueOf (tesk::state::ids::subAnchorHz);
            float subHz = 80.0f;
            if (auto* sub = findParameter (*plugin, tesk::state::ids::subAnchorHz))
                subHz = sub->getText (subBefore, 32).getFloatValue();
            drag (subNodeAt (subHz), subNodeAt (subHz) + juce::Point<int> (40, 0));
            report ("a node drag", tesk::state::ids::subAnchorHz, subBefore, valueOf (tesk::state::ids::subAnchorHz));
        }

        if (options.keyboard)
        {
            // Without the mouse, through the X server: Tab to DRIVE (the 21st
            // stop of a fresh window: ten header controls, six voices, four
            // knobs) and type a value; type into EVEN's value after a click on
            // it; open HELP and close it with Escape. Each line says what came of it.
            const auto shown = [&] (const char* id)
            {
                auto* parameter = findParameter (*plugin, id);
                const auto* definition = tesk::state::ParameterRegistry::findDefinition (id);
                return parameter != nullptr && definition != nullptr ? unitsText (*definition, unitsOf (*plugin, *parameter, *definition))
                                                                     : juce::String ("(none)");
            };
            const auto keys = [&] (const juce::StringArray& args)
            {
                xdotool (args);
                pumpMessages (400);
            };
            clickAt ({ 1030, 52 }); // the header's background: the window has the keys, no control the focus
            for (int i = 0; i < 21; ++i)
            {
                xdotool ({ "key", "Tab" });
                pumpMessages (40);
            }
            keys ({ "type", "--delay", "60", "12.5" });
            keys ({ "key", "Return" });
            std::cout << "drive after Tab and typing: " << shown (tesk::state::ids::driveDb) << std::endl;

            clickAt (tesk::ui::geometry::mainKnobColumn (0).value.getCentre());
            keys ({ "type", "--delay", "60", "85 %" });
            keys ({ "key", "Return" });
            std::cout << "even after a click on its value and typing: " << shown (tesk::state::ids::evenHarmonics) << std::endl;

            // DRIVE's read-out sits in its cap: one click opens the field once
            // a double-click's time has passed; a double-click still resets.
            const auto cap = tesk::ui::geometry::driveValueBadge.getCentre();
            clickAt (cap); // clickAt waits 600 ms, past the double-click time
            keys ({ "type", "--delay", "60", "7" });
            keys ({ "key", "Return" });
            std::cout << "drive after a click on its cap and typing: " << shown (tesk::state::ids::driveDb) << std::endl;
            moveTo (onScreen (cap));
            xdotool ({ "click", "--repeat", "2", "--delay", "80", "1" });
            pumpMessages (800);
            std::cout << "drive after a double-click on its cap: " << shown (tesk::state::ids::driveDb) << std::endl;
            keys ({ "key", "Escape" }); // a field opened by mistake would close without writing

            const juce::Rectangle<int> still (40, 360, 980, 200); // below the voices, where nothing moves with the audio
            const auto grab = [&]
            {
                const auto at = editor->getScreenPosition() + still.getPosition();
                return tesk::tools::readScreenPixels (at.x, at.y, still.getWidth(), still.getHeight());
            };
            const auto before = grab();
            clickAt (tesk::ui::geometry::helpButton.getCentre());
            const auto open = grab();
            keys ({ "key", "Escape" });
            const auto after = grab();
            const auto changed = [] (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
            {
                std::size_t n = 0;
                for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
                    n += a[i] != b[i] ? 1u : 0u;
                return a.empty() || a.size() != b.size() ? 100.0 : 100.0 * (double) n / (double) a.size();
            };
            const bool opened = changed (before, open) > 50.0, shut = changed (before, after) < 1.0;
            std::cout << "help with Escape: " << (opened && shut ? "opened and closed" : opened ? "opened, not closed" : "not opened")
                      << " (" << juce::String (changed (before, open), 1) << " % changed while open, "
                      << juce::String (changed (before, after), 1) << " % after Escape)" << std::endl;
        }

        pumpMessages ((int) (options.windowSeconds * 1000.0));
        if (auto* voice = findParameter (*plugin, tesk::state::ids::circuitVoice))
            std::cout << "global.circuitVoice: "
                      << unitsText (*tesk::state::ParameterRegistry::findDefinition (tesk::state::ids::circuitVoice),
                                    unitsOf (*plugin, *voice, *tesk::state::ParameterRegistry::findDefinition (tesk::state::ids::circuitVoice)))
                      << std::endl;

        window = nullptr; // deletes the editor first, as a host closing the window does
        pumpMessages (200);
        closed = plugin->getActiveEditor() == nullptr;
        blocks = audio.blocksProcessed();
    }
    plugin->releaseResources();
    plugin = nullptr;
    std::cout << "audio blocks while open: " << blocks << "\nclosed: " << (closed ? "yes" : "no, the plug-in still has an editor")
              << std::endl;
    return 0;
}
} // namespace tesk::host
