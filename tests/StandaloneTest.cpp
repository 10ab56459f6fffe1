// The standalone application as an engineer starts it.

#include "HostToolRunner.h"
#include "state/StateCodec.h"

using namespace tesk::test::host;

TEST (Standalone, StartsOnJackShowsTheEditorAndQuitsCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display: run under xvfb-run (ctest's window test does)";
    ASSERT_TRUE (juce::File (tesk::test::standalonePath).existsAsFile()) << "run through ctest: needs --standalone=";
    for (const auto* tool : { "/usr/bin/jackd", "/usr/bin/jack_lsp", "/usr/bin/jack_wait", "/usr/bin/xdotool", "/usr/bin/xwininfo" })
        ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << ": the setup script installs it";

    // A home of its own: the application keeps its settings and state there.
    const auto home = juce::File::createTempFile ("ovik_standalone");
    ASSERT_TRUE (home.createDirectory());
    const auto log = home.getChildFile ("output.txt");
    const auto server = "ovik_standalone_" + juce::String ((int) ::getpid());
    Child jackd (dummyJackServer(), server);
    ASSERT_TRUE (serverAnswers (jackd, server)) << "the dummy JACK server did not start";

    const auto atoms = tesk::tools::internWindowManagerAtoms();
    ASSERT_NE (atoms, nullptr);
    Child app ({ tesk::test::standalonePath }, server, { "HOME=" + home.getFullPathName() }, log.getFullPathName());
    ASSERT_GT (app.pid, 0);
    const auto ports = portsOnceListed (server, "Ovik's Saturation:out_2");
    for (const auto* port : { "in_1", "in_2", "out_1", "out_2" })
        EXPECT_TRUE (ports.contains (juce::String ("Ovik's Saturation:") + port)) << ports;

    // The window: the 1060 x 640 editor under the application's title bar
    // (and its "input muted" notice), in a thin frame (wider when resizable).
    const auto window = commandOutput ({ "/usr/bin/xdotool", "search", "--name", "^Ovik's Saturation$" }).trim().getLargeIntValue();
    ASSERT_GT (window, 0);
    juce::Thread::sleep (1000); // a few refreshes of the meters and the display
    const auto geometry = commandOutput ({ "/usr/bin/xwininfo", "-id", juce::String (window) });
    const auto field = [&] (const char* name) { return geometry.fromFirstOccurrenceOf (name, false, false).trim().getIntValue(); };
    const int x = field ("Absolute upper-left X:"), y = field ("Absolute upper-left Y:");
    const int width = field ("Width:"), height = field ("Height:");
    EXPECT_GE (width - 1060, 2) << "a frame around the editor\n" << geometry;
    EXPECT_LE (width - 1060, 8) << geometry;
    const int frame = (width - 1060) / 2;
    EXPECT_GE (height - 640 - 2 * frame, 20) << "a title bar above the editor\n" << geometry;
    EXPECT_LE (height - 640 - 2 * frame, 64) << geometry;

    // What the screen shows there, kept beside the test's output to be looked at.
    const auto pixels = tesk::tools::readScreenPixels (x, y, width, height);
    ASSERT_EQ (pixels.size(), (std::size_t) (width * height));
    juce::Image shot (juce::Image::RGB, width, height, false);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            shot.setPixelAt (column, row, juce::Colour (0xff000000u | pixels[(std::size_t) (row * width + column)]));
    const auto picture = juce::File::getCurrentWorkingDirectory().getChildFile ("standalone-window.png");
    picture.deleteFile();
    juce::FileOutputStream out (picture);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    // The editor's bottom 640 rows hold its many colours, not an empty window.
    std::set<std::uint32_t> colours;
    for (int row = height - frame - 640; row < height - frame; ++row)
        for (int column = frame; column < width - frame; column += 3)
            colours.insert (pixels[(std::size_t) (row * width + column)]);
    EXPECT_GT (colours.size(), 500u);

    // The keyboard in the application's window: a click on the header's
    // background, Tab to DRIVE (the 21st stop), 12.5 typed and Return. The
    // state the application saves on quitting then holds 12.5 dB.
    const int editorLeft = x + frame, editorTop = y + height - frame - 640;
    commandOutput ({ "/usr/bin/xdotool", "mousemove", "--sync", juce::String (editorLeft + 1030), juce::String (editorTop + 52) });
    commandOutput ({ "/usr/bin/xdotool", "click", "1" });
    juce::Thread::sleep (300);
    for (int i = 0; i < 21; ++i)
        commandOutput ({ "/usr/bin/xdotool", "key", "Tab" });
    commandOutput ({ "/usr/bin/xdotool", "type", "--delay", "60", "12.5" });
    commandOutput ({ "/usr/bin/xdotool", "key", "Return" });
    juce::Thread::sleep (500);

    // A close request quits it: exit status 0, settings and state saved, no leak.
    ASSERT_TRUE (tesk::tools::requestWindowClose ((unsigned long) window));
    EXPECT_EQ (app.waitForExit (20.0), 0);
    const auto output = log.loadFileAsString();
    EXPECT_FALSE (output.contains ("Leaked objects")) << output;
    const auto settings = home.getChildFile (".config/Ovik's Saturation.settings");
    juce::StringArray files;
    for (const auto& f : home.findChildFiles (juce::File::findFiles, true))
        files.add (f.getRelativePathFrom (home));
    EXPECT_TRUE (settings.loadFileAsString().contains ("filterState")) << "the standalone keeps its state in " << settings.getFullPathName()
                                                                       << "; the home holds " << files.joinIntoString (", ");
    juce::MemoryBlock state;
    if (auto xml = juce::parseXML (settings))
        for (auto* value : xml->getChildIterator())
            if (value->getStringAttribute ("name") == "filterState")
                state.fromBase64Encoding (value->getStringAttribute ("val"));
    const auto decoded = tesk::state::StateCodec::decodeBinary (state.getData(), (int) state.getSize());
    ASSERT_EQ (decoded.status, tesk::state::DecodeStatus::Ok) << "the saved state";
    EXPECT_NEAR (decoded.snapshot.driveDb, 12.5, 1e-3) << "DRIVE typed with the keyboard";
    EXPECT_TRUE (jackd.stop()) << "the server ended on its own";
    home.deleteRecursively();
}
