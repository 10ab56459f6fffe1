// The editor in real windows under Xvfb: clicks, keys, zoom, a host's
// scale, an LV2 GUI host's resizes.

#include "HostToolRunner.h"

using namespace tesk::test::host;

// The path every Linux DAW takes: the built bundle's editor in a real X window,
// its timers driven by the host's message loop while audio runs on another
// thread, and a real mouse click (through the X server) on a voice button.
// Through the LV2 too: JUCE's LV2 hosting embeds the plug-in's own X11 UI,
// which acts on the same processor that plays.
class HostWindowFormat : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostWindowFormat, EditorOpensInARealWindowAndTakesARealClick)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    const juce::String format (GetParam());
    const auto bundle = format == "lv2" ? tesk::test::lv2BundlePath : tesk::test::bundlePath;
    ASSERT_TRUE (juce::File (bundle).isDirectory()) << "run through ctest: needs --bundle= and --lv2-bundle=";

    // A home folder of its own, so the manual is written there and not into
    // the user's presets, and a browser that opens nothing.
    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const auto manual = home.getChildFile (".local/share/Ovik Audio/Zavod Eruzezadad/Oviks_Saturation_User_Guide.html");
    const auto run = runHostTool ({ "window", "--format", format, "--bundle", bundle, "--seconds", "2", "--click-voice", "3",
                                    "--open-preset-menu", "--toggle-help" },
                                  { "HOME=" + home.getFullPathName(), "BROWSER=true" });
    const bool manualWritten = manual.existsAsFile();
    home.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "editor"), "1060 x 640") << run.output;
    EXPECT_EQ (valueOf (run.output, "global.circuitVoice"), "Iron Xfmr") << "the click reached the plug-in:\n" << run.output;
    EXPECT_EQ (valueOf (run.output, "preset menu"), "shown, dismissed by Escape") << run.output;
    EXPECT_TRUE (valueOf (run.output, "help").startsWith ("opened and closed")) << run.output;
    EXPECT_TRUE (manualWritten) << "opening the help writes the manual beside the presets";
    EXPECT_EQ (valueOf (run.output, "defunct children after three help openings"), "0") << run.output;
    EXPECT_GT (valueOf (run.output, "audio blocks while open").getIntValue(), 200) << "audio kept running";
    EXPECT_EQ (valueOf (run.output, "closed"), "yes");
    EXPECT_FALSE (run.output.contains ("Leaked objects")) << run.output;

    // JUCE 7's VST3 wrapper on Linux runs the plug-in's message loop on a
    // thread of its own, so the latency report reaches the host's
    // restartComponent from there; JUCE's hosting asserts but copes. Any other
    // assertion (leak detector, timers, components) fails the test.
    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        if (! line.contains ("Assertion failure"))
            continue;
        EXPECT_TRUE (line.contains ("juce_VST3PluginFormat.cpp:3635")) << line;
    }
}

// Without the mouse in a real window, through the X server, in both formats:
// Tab to DRIVE, type 12.5 and Return; a click on EVEN's value and 85 %; a
// click on DRIVE's cap and 7, then a double-click there still resets it;
// HELP opened and closed by Escape.
TEST_P (HostWindowFormat, TheKeyboardReachesEveryControlAndTypesValues)
{
    ASSERT_FALSE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()) << "run under xvfb-run";
    const juce::String format (GetParam());
    const auto bundle = format == "lv2" ? tesk::test::lv2BundlePath : tesk::test::bundlePath;
    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const auto run = runHostTool ({ "window", "--format", format, "--bundle", bundle, "--seconds", "0.3", "--keyboard" },
                                  { "HOME=" + home.getFullPathName(), "BROWSER=true" });
    home.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "drive after Tab and typing"), "12.5") << run.output;
    EXPECT_EQ (valueOf (run.output, "even after a click on its value and typing").getDoubleValue(), 85.0) << run.output;
    EXPECT_EQ (valueOf (run.output, "drive after a click on its cap and typing"), "7.0") << run.output;
    EXPECT_EQ (valueOf (run.output, "drive after a double-click on its cap"), "2.4") << "the double-click still resets\n" << run.output;
    EXPECT_TRUE (valueOf (run.output, "help with Escape").startsWith ("opened and closed")) << run.output;
}

INSTANTIATE_TEST_SUITE_P (HostWindow, HostWindowFormat, ::testing::Values ("vst3", "lv2"),
                          [] (const auto& instance) { return std::string (instance.param); });

// The window at the user's zoom, chosen as a user chooses it: a right-click on
// the logo, then the menu. Clicks and drags land at the scaled places, the
// zoom is remembered, and a host's content scale multiplies it.
TEST (HostWindow, ZoomFromTheMenuScalesTheRealWindowAndAHostsScaleMultipliesIt)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const juce::StringArray environment { "HOME=" + home.getFullPathName() };

    auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "1", "--zoom", "150",
                              "--click-voice", "4", "--drag-sub-to", "50" }, environment);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "zoom menu"), "shown") << run.output;
    EXPECT_EQ (valueOf (run.output, "zoomed editor"), "1590 x 960") << run.output;
    EXPECT_EQ (valueOf (run.output, "global.circuitVoice"), "Germanium") << "the click at the scaled place:\n" << run.output;
    // The node follows the pointer to 50 Hz on the plot's logarithmic axis
    // (half a pixel there is 0.6 %).
    EXPECT_NEAR (valueOf (run.output, "sub anchor").getDoubleValue(), 50.0, 0.5) << run.output;

    // The next time, in a new instance, at 150 % from the start; a host's
    // content scale of 2 makes the 4K screen's 3180 x 1920.
    run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--host-scale", "2", "--shortcuts" },
                       environment);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "editor"), "1590 x 960") << run.output;
    EXPECT_EQ (valueOf (run.output, "scaled view"), "3180 x 1920") << run.output;
    // Buttons, a knob drag and a node drag at three times the layout, each undone and redone by its keys.
    for (const auto* action : { "PENTODE, UNDO, REDO", "a knob drag", "a node drag" })
        EXPECT_EQ (valueOf (run.output, juce::String ("shortcuts after ") + action), "undone and redone") << action << "\n" << run.output;

    // A host dragging its window: the view keeps the layout's aspect ratio.
    run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--host-resize", "2000x1400" }, environment);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto resized = juce::StringArray::fromTokens (valueOf (run.output, "resized view"), " x", "");
    ASSERT_GE (resized.size(), 2) << run.output;
    const double width = resized[0].getDoubleValue(), height = resized[resized.size() - 1].getDoubleValue();
    EXPECT_LE (width, 2000.0);
    EXPECT_LE (height, 1400.0);
    EXPECT_NEAR (width / height, 1060.0 / 640.0, 1060.0 / 640.0 / height) << "within a pixel of 1060:640";
    home.deleteRecursively();

    // A fresh user: a host's content scale of 2 alone gives 2120 x 1280.
    const auto fresh = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (fresh.createDirectory());
    run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--host-scale", "2" },
                       { "HOME=" + fresh.getFullPathName() });
    fresh.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (valueOf (run.output, "scaled view"), "2120 x 1280") << run.output;
}

// Ctrl+Z and Ctrl+Shift+Z typed through the X server reach the editor after
// a button that disabled itself (REDO), a knob drag and a node drag.
TEST (HostWindow, ShortcutsReachTheEditorAfterAnyControl)
{
    ASSERT_FALSE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()) << "run under xvfb-run";
    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--shortcuts" },
                                  { "HOME=" + home.getFullPathName() });
    home.deleteRecursively();
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (const char* after : { "PENTODE, UNDO, REDO", "a knob drag", "a node drag" })
        EXPECT_EQ (valueOf (run.output, juce::String ("shortcuts after ") + after), "undone and redone") << run.output;
}

// An LV2 GUI host (jalv.gtk3) resizes its window and with it the plug-in's:
// the whole layout stays in view at the largest zoom that fits, at the top
// left, the rest of the host's area plain background, and the size the host
// chose is not remembered as the user's. (JUCE's wrapper asked for a size
// that kept a wide window's width and cut the bottom bar off.)
TEST (HostWindow, AnLv2HostsResizeKeepsTheWholeLayoutInView)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    for (const auto* tool : { "/usr/bin/jackd", "/usr/bin/jalv.gtk3", "/usr/bin/jack_wait", "/usr/bin/xdotool", "/usr/bin/xwininfo" })
        ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << ": the setup script installs it";
    const auto home = juce::File::createTempFile ("ovik_jalv");
    ASSERT_TRUE (home.createDirectory());
    const auto server = "ovik_jalv_gtk_" + juce::String ((int) ::getpid());
    Child jackd (dummyJackServer(), server);
    ASSERT_TRUE (serverAnswers (jackd, server)) << "the dummy JACK server did not start";
    Child jalv ({ "/usr/bin/jalv.gtk3", "https://harvenlo.github.io/lv2/oviks-saturation" }, server, { "HOME=" + home.getFullPathName() },
                home.getChildFile ("jalv.txt").getFullPathName());
    ASSERT_GT (jalv.pid, 0);

    juce::int64 window = 0;
    for (int attempt = 0; attempt < 100 && window == 0; ++attempt)
    {
        window = commandOutput ({ "/usr/bin/xdotool", "search", "--all", "--pid", juce::String ((int) jalv.pid), "--name", "^Ovik.s Saturation$" })
                     .trim().getLargeIntValue();
        juce::Thread::sleep (100);
    }
    ASSERT_GT (window, 0) << home.getChildFile ("jalv.txt").loadFileAsString();

    struct Case { int width, height; int layoutWidth, layoutHeight; };
    for (const auto& c : { Case { 2000, 1025, 1656, 1000 }, Case { 1400, 1625, 1400, 845 } })
    {
        commandOutput ({ "/usr/bin/xdotool", "windowsize", juce::String (window), juce::String (c.width), juce::String (c.height) });
        juce::Thread::sleep (1000); // the host lays out, the plug-in follows
        // On a bare X server the embedded editor paints once the pointer has come in.
        commandOutput ({ "/usr/bin/xdotool", "mousemove", "--window", juce::String (window), "300", "400" });
        juce::Thread::sleep (1500);
        // The plug-in's area: the host's window less its menu bar above.
        const auto tree = commandOutput ({ "/usr/bin/xwininfo", "-tree", "-id", juce::String (window) });
        const auto geometry = commandOutput ({ "/usr/bin/xwininfo", "-id", juce::String (window) });
        const auto field = [&] (const char* name) { return geometry.fromFirstOccurrenceOf (name, false, false).trim().getIntValue(); };
        const int x = field ("Absolute upper-left X:"), y = field ("Absolute upper-left Y:");
        const int width = field ("Width:"), height = field ("Height:");
        ASSERT_EQ (width, c.width) << geometry;
        // The host's first child of the window's width sits below the menu bar.
        int menu = -1;
        static const std::regex child (R"(([0-9]+)x([0-9]+)\+0\+([0-9]+))");
        for (const auto& line : juce::StringArray::fromLines (tree))
        {
            std::smatch match;
            const auto text = line.toStdString();
            if (menu < 0 && line.contains ("(has no name)") && std::regex_search (text, match, child) && std::stoi (match[1].str()) == width)
                menu = std::stoi (match[3].str());
        }
        ASSERT_GE (menu, 0) << tree;
        const auto pixels = tesk::tools::readScreenPixels (x, y + menu, width, height - menu);
        ASSERT_EQ (pixels.size(), (std::size_t) (width * (height - menu))) << tree;
        const auto at = [&] (int column, int row) { return pixels[(std::size_t) (row * width + column)]; };
        {
            // Kept beside the test's output to be looked at.
            juce::Image shot (juce::Image::RGB, width, height - menu, false);
            for (int row = 0; row < height - menu; ++row)
                for (int column = 0; column < width; ++column)
                    shot.setPixelAt (column, row, juce::Colour (0xff000000u | at (column, row)));
            const auto picture = juce::File::getCurrentWorkingDirectory().getChildFile ("lv2-host-resized-" + juce::String (c.width) + ".png");
            picture.deleteFile();
            juce::FileOutputStream out (picture);
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot.rescaled (width / 4, (height - menu) / 4), out));
        }

        // The bottom bar (the layout's lowest 46 of 640 rows) holds its controls...
        std::set<std::uint32_t> bottomBar;
        for (int row = c.layoutHeight * 600 / 640; row < c.layoutHeight * 634 / 640; row += 2)
            for (int column = 20; column < c.layoutWidth - 20; column += 2)
                bottomBar.insert (at (column, row));
        EXPECT_GT (bottomBar.size(), 100u) << c.width << " x " << c.height << ": the bottom bar is in view";
        // ... and beyond the layout the host's area is plain.
        std::set<std::uint32_t> beyond;
        if (c.layoutWidth + 10 < width)
            for (int row = 0; row < c.layoutHeight; row += 3)
                for (int column = c.layoutWidth + 4; column < width; column += 3)
                    beyond.insert (at (column, row));
        else
            for (int row = c.layoutHeight + 4; row < height - menu; row += 3)
                for (int column = 0; column < width; column += 3)
                    beyond.insert (at (column, row));
        EXPECT_EQ (beyond.size(), 1u) << c.width << " x " << c.height << ": nothing drawn beyond the layout";
    }
    jalv.stop();
    EXPECT_FALSE (home.getChildFile (".local/share/Ovik Audio/Zavod Eruzezadad/window.settings").exists())
        << "a size the host chose is not the user's";
    home.deleteRecursively();
}

// A host's content scale multiplies the zoom, and the product still stops at
// the screen's edge, never below the host's own scale: JUCE's VST3 wrapper
// hands the editor back its unscaled size after the scale, which once made
// 200 % x 2 a 4240 x 2560 window on a 3840 x 2160 screen.
TEST (HostWindow, AHostsScaleStaysOnTheScreen)
{
    ASSERT_TRUE (juce::File ("/usr/bin/Xvfb").existsAsFile()) << "the setup script installs xvfb";
    struct Case { const char* screen; const char* zoom; const char* view; };
    const Case cases[] {
        { "3840x2160x24", "200", "3578 x 2160" }, // 1060 x 2160 / 1280 x 2, as tall as the screen
        { "3840x2160x24", "150", "3180 x 1920" }, // fits as it is
        { "1920x1080x24", "150", "2120 x 1280" }, // too large, but the host's own 2x stays
        { "1920x1080x24", "200", "2120 x 1280" },
    };
    for (const auto& c : cases)
    {
        const int number = 200 + (int) ((::getpid() + 7) % 500);
        const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));
        ASSERT_FALSE (socket.exists()) << "display :" << number << " is taken";
        Child server ({ "/usr/bin/Xvfb", ":" + juce::String (number), "-screen", "0", c.screen, "-nolisten", "tcp" }, "none");
        for (int attempt = 0; attempt < 100 && ! socket.exists(); ++attempt)
            juce::Thread::sleep (50);
        ASSERT_TRUE (socket.exists()) << "the X server did not start";

        const auto home = juce::File::createTempFile ("ovik_home");
        ASSERT_TRUE (home.createDirectory());
        const auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--zoom", c.zoom, "--host-scale", "2" },
                                      { "HOME=" + home.getFullPathName(), "DISPLAY=:" + juce::String (number) });
        home.deleteRecursively();
        EXPECT_TRUE (server.stop()) << "the X server ended on its own";
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (valueOf (run.output, "scaled view"), c.view) << c.screen << " at " << c.zoom << " %: " << run.output;
        for (int attempt = 0; attempt < 100 && socket.exists(); ++attempt)
            juce::Thread::sleep (50);
    }
}

// On a screen smaller than the chosen zoom, the window stops at the screen's
// edge (an X server of the test's own, 1280 x 800).
TEST (HostWindow, ZoomStopsAtASmallScreensEdge)
{
    ASSERT_TRUE (juce::File ("/usr/bin/Xvfb").existsAsFile()) << "the setup script installs xvfb";
    const int number = 200 + (int) (::getpid() % 500);
    const auto socket = juce::File ("/tmp/.X11-unix/X" + juce::String (number));
    ASSERT_FALSE (socket.exists()) << "display :" << number << " is taken";
    Child server ({ "/usr/bin/Xvfb", ":" + juce::String (number), "-screen", "0", "1280x800x24", "-nolisten", "tcp" }, "none");
    for (int attempt = 0; attempt < 100 && ! socket.exists(); ++attempt)
        juce::Thread::sleep (50);
    ASSERT_TRUE (socket.exists()) << "the X server did not start";

    const auto home = juce::File::createTempFile ("ovik_home");
    ASSERT_TRUE (home.createDirectory());
    const auto run = runHostTool ({ "window", "--bundle", tesk::test::bundlePath, "--seconds", "0.5", "--zoom", "200" },
                                  { "HOME=" + home.getFullPathName(), "DISPLAY=:" + juce::String (number) });
    home.deleteRecursively();
    EXPECT_TRUE (server.stop()) << "the X server ended on its own";
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // 200 % would be 2120 x 1280; the widest that fits is 1280 x (640 x 1280 / 1060 = 772.8).
    EXPECT_EQ (valueOf (run.output, "zoomed editor"), "1280 x 773") << run.output;
}
