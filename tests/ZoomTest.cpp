// The window at every zoom: one layout drawn at a scale, every control and
// node answering where it is drawn, and the size each user chose kept in a
// file of their own, never in the session.

#include "EditorFixture.h"
#include "state/WindowSettings.h"

#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using tesk::test::EditorFixture;
using tesk::state::WindowSettings;
using Editor = tesk::plugin::ZavodEruzezadadAudioProcessorEditor;

namespace
{
constexpr double steps[] { 0.75, 1.0, 1.25, 1.5, 1.75, 2.0 };

class Zoom : public EditorFixture
{
protected:
    juce::MouseEvent mouse (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(), now, at, now, clicks, false);
    }

    juce::Point<float> node (int index)
    {
        return editor->graphNodePositions (tesk::state::ParameterRegistry::readSnapshot (processor->getParameterTree()))[(size_t) index];
    }

    bool isCorner (juce::Component* c) { return dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr; }
};
} // namespace

TEST_F (Zoom, EveryStepScalesTheWindowAndEveryControlByTheSameFactor)
{
    ASSERT_EQ (editor->getZoom(), 1.0) << "a user without a settings file starts at 100 %";
    std::map<juce::Component*, juce::Rectangle<int>> layout;
    for (auto* child : editor->getChildren())
        if (! isCorner (child))
            layout[child] = child->getBoundsInParent();
    ASSERT_GT (layout.size(), 100u);

    for (const double z : steps)
    {
        editor->setZoom (z, false);
        EXPECT_EQ (editor->getZoom(), z);
        EXPECT_EQ (editor->getWidth(), (int) std::lround (1060 * z)) << z;
        EXPECT_EQ (editor->getHeight(), (int) std::lround (640 * z)) << z;
        for (const auto& [child, bounds] : layout)
        {
            const auto expected = (bounds.toFloat() * (float) z).getSmallestIntegerContainer();
            EXPECT_EQ (child->getBoundsInParent(), expected) << child->getComponentID() << " at " << z;
            EXPECT_EQ (child->getBounds(), bounds) << "the layout itself never changes: " << child->getComponentID();
        }
    }
}

TEST_F (Zoom, ControlsAndNodesAnswerWhereTheyAreDrawn)
{
    editor->setVisible (true); // the mouse finds only what is shown
    for (const double z : steps)
    {
        editor->setZoom (z, false);
        // Every visible control is what the mouse finds at its drawn centre.
        for (auto* child : editor->getChildren())
        {
            if (isCorner (child) || ! child->isVisible() || child->getComponentID().isEmpty())
                continue;
            const auto centre = child->getBoundsInParent().toFloat().getCentre().toInt();
            auto* hit = editor->getComponentAt (centre);
            EXPECT_TRUE (hit == child || (hit != nullptr && child->isParentOf (hit))) << child->getComponentID() << " at " << z;
        }

        // The inline name field and the help overlay with its search field too.
        editor->beginInlinePresetSave();
        for (const char* id : { "presetName", "presetOk", "presetCancel" })
        {
            auto& field = control (id);
            EXPECT_EQ (editor->getComponentAt (field.getBoundsInParent().getCentre()), &field) << id << " at " << z;
        }
        editor->cancelInlinePresetSave();
        editor->setHelpOverlayVisible (true);
        for (const char* id : { "helpSearch", "helpText", "closeHelp" })
        {
            auto& part = control (id);
            auto* hit = editor->getComponentAt (part.getBoundsInParent().getCentre());
            EXPECT_TRUE (hit == &part || (hit != nullptr && part.isParentOf (hit))) << id << " at " << z;
        }
        editor->setHelpOverlayVisible (false);

        // A node is grabbed 13 layout pixels from its centre, drawn 13 x zoom away.
        const auto at = node (tesk::ui::display::midHighNode) * (float) z;
        editor->mouseMove (mouse (at + juce::Point<float> (12.0f * (float) z, 0.0f)));
        EXPECT_EQ (editor->getHoveredNode(), tesk::ui::display::midHighNode) << z;
        editor->mouseMove (mouse (at + juce::Point<float> (14.0f * (float) z, 0.0f)));
        EXPECT_EQ (editor->getHoveredNode(), -1) << z;
    }
}

TEST_F (Zoom, ANodeDraggedAt150PercentEndsUnderThePointer)
{
    editor->setZoom (1.5, false);
    const auto spectrum = juce::Rectangle<float> (60.0f, 80.0f, 620.0f, 184.0f); // the plot in the layout
    const auto from = node (tesk::ui::display::midHighNode) * 1.5f;
    // 5 kHz on the 20 Hz - 20 kHz logarithmic axis: log10 (5000 / 20) of its three decades.
    const float x5k = spectrum.getX() + spectrum.getWidth() * (float) (std::log10 (5000.0 / 20.0) / 3.0);
    const juce::Point<float> to (x5k * 1.5f, from.y);
    editor->mouseDown (mouse (from));
    for (int step = 1; step <= 8; ++step)
        editor->mouseDrag (mouse (from + (to - from) * ((float) step / 8.0f)));
    editor->mouseUp (mouse (to));

    EXPECT_NEAR (value ("mband.midHighHz"), 5000.0, 10.0);
    EXPECT_NEAR ((node (tesk::ui::display::midHighNode) * 1.5f).getDistanceFrom (to), 0.0f, 1.5f);

    // A double-click there puts it back to its default, as at 100 %.
    editor->mouseDown (mouse (to));
    editor->mouseUp (mouse (to));
    editor->mouseDown (mouse (to, juce::ModifierKeys::leftButtonModifier, 2));
    editor->mouseDoubleClick (mouse (to, juce::ModifierKeys::leftButtonModifier, 2));
    editor->mouseUp (mouse (to, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (value ("mband.midHighHz"), param ("mband.midHighHz").convertFrom0to1 (param ("mband.midHighHz").getDefaultValue()), 1.0);
}

TEST_F (Zoom, TheMenuOffersEachStepAndTicksTheChosenOne)
{
    auto menu = editor->buildZoomMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            items.add (it.getItem().text + (it.getItem().isTicked ? " *" : ""));
    EXPECT_EQ (items, juce::StringArray ({ "75 %", "100 % *", "125 %", "150 %", "175 %", "200 %", "Show tooltips *" }));

    editor->handleZoomMenuResult (Editor::firstZoomItem + 3);
    EXPECT_EQ (editor->getWidth(), 1590);
    EXPECT_EQ (editor->getHeight(), 960);
    menu = editor->buildZoomMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        EXPECT_EQ (it.getItem().isTicked, it.getItem().text == "150 %" || it.getItem().text == "Show tooltips") << it.getItem().text;

    // The menu scales with the window, as the preset menu does (JUCE scales a
    // menu by its target component), and still opens at the mouse.
    const auto options = editor->zoomMenuOptions();
    ASSERT_NE (options.getTargetComponent(), nullptr);
    EXPECT_EQ (options.getTargetScreenArea().getPosition(), juce::Desktop::getMousePosition());
    EXPECT_NEAR (juce::Component::getApproximateScaleFactorForComponent (options.getTargetComponent()), 1.5f, 1e-3f);
}

TEST_F (Zoom, ChosenSizeIsKeptPerUserAndNeverInTheSession)
{
    juce::MemoryBlock before, after;
    processor->getStateInformation (before);
    editor->setZoom (1.5, true);
    processor->getStateInformation (after);
    EXPECT_TRUE (before == after) << "a project opens at each user's own size";
    EXPECT_TRUE (WindowSettings::settingsFile().existsAsFile());
    EXPECT_TRUE (tesk::state::FactoryPresets::listUserPresets().empty()) << "the settings file is not a preset";

    // Closing and reopening the editor, and a new instance, open at 150 %.
    editor.reset (dynamic_cast<Editor*> (processor->createEditor()));
    EXPECT_EQ (editor->getWidth(), 1590);
    tesk::plugin::ZavodEruzezadadAudioProcessor another;
    std::unique_ptr<juce::AudioProcessorEditor> second (another.createEditor());
    EXPECT_EQ (second->getWidth(), 1590);
    EXPECT_EQ (second->getHeight(), 960);
}

TEST_F (Zoom, DamagedOrForeignSettingsOpenAt100Percent)
{
    const std::vector<std::string> contents {
        "", "zoom=", "zoom=abc", "zoom=5", "zoom=0.1", "zoom=nan", "zoom=-1.5", "zoom=1.5\nzoom=2",
        "<?xml version=\"1.0\"?><zoom>1.5</zoom>", std::string ("\0\xff\xfe zoom=1.5", 12), std::string (10000, '1'),
    };
    WindowSettings::settingsFile().getParentDirectory().createDirectory();
    for (const auto& text : contents)
    {
        ASSERT_TRUE (WindowSettings::settingsFile().replaceWithData (text.data(), text.size()));
        EXPECT_EQ (WindowSettings::readZoom(), 1.0) << text;
        std::unique_ptr<juce::AudioProcessorEditor> opened (processor->createEditor());
        EXPECT_EQ (opened->getWidth(), 1060) << text;
    }
    // A folder where the file would be: read as nothing, and a save says it failed.
    WindowSettings::settingsFile().deleteFile();
    ASSERT_TRUE (WindowSettings::settingsFile().createDirectory());
    EXPECT_EQ (WindowSettings::readZoom(), 1.0);
    EXPECT_FALSE (WindowSettings::writeZoom (1.5));

    // And a good one is read; a line per setting, each ending in a Unix line
    // feed. Writing one setting keeps the other.
    WindowSettings::settingsFile().deleteRecursively();
    EXPECT_TRUE (WindowSettings::readTooltips()) << "tooltips are shown until turned off";
    ASSERT_TRUE (WindowSettings::writeZoom (1.75));
    ASSERT_TRUE (WindowSettings::writeTooltips (false));
    EXPECT_EQ (WindowSettings::readZoom(), 1.75);
    EXPECT_FALSE (WindowSettings::readTooltips());
    EXPECT_EQ (WindowSettings::settingsFile().loadFileAsString(), "zoom=1.7500\ntooltips=off\n");
    ASSERT_TRUE (WindowSettings::writeZoom (1.25));
    EXPECT_FALSE (WindowSettings::readTooltips());

    // A file from before the tooltip setting keeps its zoom and shows tips;
    // a damaged tooltip line is as foreign as a damaged zoom.
    const struct { const char* text; double zoom; bool tooltips; } older[] {
        { "zoom=1.5\n", 1.5, true }, { "tooltips=off\n", 1.0, false }, { "zoom=1.5\ntooltips=maybe\n", 1.0, true },
        { "zoom=1.5\ntooltips=off\ntooltips=on\n", 1.0, true },
    };
    for (const auto& c : older)
    {
        ASSERT_TRUE (WindowSettings::settingsFile().replaceWithText (c.text, false, false, "\n"));
        EXPECT_EQ (WindowSettings::readZoom(), c.zoom) << c.text;
        EXPECT_EQ (WindowSettings::readTooltips(), c.tooltips) << c.text;
    }
}

// The file is read as the editor opens, on the host's message thread: a FIFO
// there blocked the open until a writer came (the host's whole window froze),
// a link to /dev/zero was read until memory ran out. Both open at 100 %, at
// once, and a chosen size replaces the entry with a file of ours.
TEST_F (Zoom, ASettingsEntryThatIsNoFileNeitherBlocksNorFillsMemory)
{
    const auto settings = WindowSettings::settingsFile();
    const auto path = settings.getFullPathName().toStdString();
    struct Case { const char* what; std::function<bool()> make; };
    const Case cases[] {
        { "a FIFO", [&] { return ::mkfifo (path.c_str(), 0644) == 0; } },
        { "a link to /dev/zero", [&] { return ::symlink ("/dev/zero", path.c_str()) == 0; } },
        { "a link to /dev/urandom", [&] { return ::symlink ("/dev/urandom", path.c_str()) == 0; } },
        { "a link to a good file", [&] { return settings.getSiblingFile ("elsewhere").replaceWithText ("zoom=1.5\n", false, false, "\n") && ::symlink ("elsewhere", path.c_str()) == 0; } },
    };
    for (const auto& c : cases)
    {
        settings.deleteRecursively();
        ASSERT_TRUE (c.make()) << c.what;
        auto reading = std::async (std::launch::async, [] { return WindowSettings::readZoom(); });
        if (reading.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            // Let the reader go (a writer on the FIFO) before failing.
            const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << c.what << ": the read blocked";
            reading.wait();
            if (fd >= 0)
                ::close (fd);
            continue;
        }
        EXPECT_EQ (reading.get(), 1.0) << c.what;

        ASSERT_TRUE (WindowSettings::writeZoom (1.25)) << c.what;
        struct stat info {};
        ASSERT_EQ (::lstat (path.c_str(), &info), 0);
        EXPECT_TRUE (S_ISREG (info.st_mode)) << c.what << ": replaced by a regular file";
        EXPECT_EQ (WindowSettings::readZoom(), 1.25) << c.what;
    }
    EXPECT_EQ (settings.getSiblingFile ("elsewhere").loadFileAsString(), "zoom=1.5\n") << "a linked file is never written through";
    settings.getSiblingFile ("elsewhere").deleteFile();
}

// A host that hands the editor an area (an LV2 host's window, through JUCE's
// wrapper, which asks the editor's constrainer with no edge dragged) gets the
// largest layout that fits it, whole, at its top left: JUCE's own rule kept
// a wide area's width and grew the height past it. Such a size is shown but
// never remembered; a size dragged with the corner is.
TEST_F (Zoom, AHostsAreaShowsTheWholeLayoutAndIsNotRemembered)
{
    WindowSettings::settingsFile().deleteFile();
    struct Case { int width, height; int expectedWidth, expectedHeight; };
    const Case cases[] {
        { 2000, 1000, 1656, 1000 }, // wide: as tall as the area (1000 x 1060 / 640 = 1656.25)
        { 1400, 1400, 1400, 845 },  // tall: as wide as the area (1400 x 640 / 1060 = 845.3)
        { 1325, 800, 1325, 800 },   // 125 % exactly
        { 5000, 5000, 2120, 1280 }, // never above 200 %
        { 300, 200, 795, 480 },     // never below 75 %
    };
    for (const auto& c : cases)
    {
        editor->setBoundsConstrained ({ 0, 0, c.width, c.height });
        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ (editor->getHeight(), c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_EQ (editor->getPosition(), juce::Point<int> (0, 0));
        EXPECT_EQ (editor->findChildWithID ("out.bypass")->getBoundsInParent().getBottom() <= editor->getHeight(), true);
        pump (50);
    }
    std::unique_ptr<juce::AudioProcessorEditor> next (processor->createEditor());
    EXPECT_EQ (next->getWidth(), 1060) << "a host's size is not the user's";
    EXPECT_FALSE (WindowSettings::settingsFile().exists());

    // The corner drags the bottom right edges: that size is the user's.
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    constrainer->resizeStart(); // as the corner does on a mouse down
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 1590, 960 }, false, false, true, true);
    constrainer->resizeEnd();
    EXPECT_EQ (editor->getWidth(), 1590);
    EXPECT_EQ (editor->getHeight(), 960);
    pump (100);
    EXPECT_NEAR (WindowSettings::readZoom(), 1.5, 1e-3) << "remembered once the drag is over";
}

TEST (WindowZoom, FitsTheScreenButKeepsTheHostsScale)
{
    struct Case { double user, host; int workWidth, workHeight; double expected; const char* why; };
    const Case cases[] {
        { 1.5, 2.0, 3840, 2160, 1.5, "3180 x 1920 fits a 4K screen" },
        { 1.5, 2.0, 1920, 1080, 1.0, "2120 x 1280 does not fit, but the host's own 2x stays" },
        { 2.0, 1.0, 1920, 1080, 1080.0 / 640.0, "as large as the height allows: 1789 x 1080" },
        { 0.75, 1.0, 1280, 800, 0.75, "smaller always fits" },
        { 1.25, 1.0, 0, 0, 1.25, "no display: nothing to fit" },
        { 3.0, 1.0, 0, 0, 2.0, "never above 200 %" },
        { 0.5, 1.0, 0, 0, 0.75, "never below 75 %" },
    };
    for (const auto& c : cases)
    {
        const double z = WindowSettings::fittedZoom (c.user, c.host, 1060, 640, c.workWidth, c.workHeight);
        EXPECT_NEAR (z, c.expected, 1e-12) << c.why;
        if (c.workWidth > 0 && z > 1.0)
        {
            EXPECT_LE (1060.0 * z * c.host, c.workWidth + 1e-9) << c.why;
            EXPECT_LE (640.0 * z * c.host, c.workHeight + 1e-9) << c.why;
        }
    }
}

// Drawn, not stretched: the 200 % window shrunk to half is the 100 % window
// (every control where it was), while the 100 % window stretched to double is
// far from the 200 % one (text and arcs drawn at the finer grid).
TEST_F (Zoom, TwoHundredPercentIsDrawnAtItsResolutionNotStretched)
{
    const juce::Rectangle<int> still (0, 300, 1060, 294); // voices and knobs: nothing moves there
    editor->setZoom (1.0, false);
    const auto small = editor->createComponentSnapshot (still, true, 1.0f);
    editor->setZoom (2.0, false);
    const auto large = editor->createComponentSnapshot (still * 2, true, 1.0f);
    ASSERT_EQ (large.getWidth(), 2 * small.getWidth());

    const auto level = [] (const juce::Image& image, int x, int y) { return (double) image.getPixelAt (x, y).getPerceivedBrightness(); };
    double shrunkError = 0.0, stretchedError = 0.0;
    for (int y = 0; y < small.getHeight(); ++y)
        for (int x = 0; x < small.getWidth(); ++x)
        {
            const double base = level (small, x, y);
            const double box = 0.25 * (level (large, 2 * x, 2 * y) + level (large, 2 * x + 1, 2 * y) + level (large, 2 * x, 2 * y + 1)
                                       + level (large, 2 * x + 1, 2 * y + 1));
            shrunkError += std::abs (box - base);
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    stretchedError += 0.25 * std::abs (level (large, 2 * x + dx, 2 * y + dy) - base);
        }
    const double pixels = (double) small.getWidth() * small.getHeight();
    EXPECT_LT (shrunkError / pixels, 0.02) << "on average within 2 % of full brightness: the same picture";
    EXPECT_GT (stretchedError, 2.0 * shrunkError) << "the detail a stretch would not have";
}

// The 30 Hz refresh asks for the display's pixels only, at every zoom: the
// window's other pixels are not painted again.
TEST_F (Zoom, RefreshRepaintsOnlyTheDisplayAtEveryZoom)
{
    struct RepaintRecorder : juce::CachedComponentImage
    {
        std::vector<juce::Rectangle<int>>& areas;
        explicit RepaintRecorder (std::vector<juce::Rectangle<int>>& a) : areas (a) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.push_back ({ 0, 0, 100000, 100000 }); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
        void releaseResources() override {}
    };
    std::vector<juce::Rectangle<int>> areas;
    editor->setVisible (true);
    editor->setCachedComponentImage (new RepaintRecorder (areas)); // the editor owns it

    for (const double z : { 1.0, 2.0 })
    {
        editor->setZoom (z, false);
        editor->refreshDisplays(); // settles the labels at this size
        areas.clear();
        for (int tick = 0; tick < 3; ++tick)
            editor->refreshDisplays();
        const auto display = (juce::Rectangle<float> (16.0f, 64.0f, 1028.0f, 228.0f) * (float) z).getSmallestIntegerContainer().expanded (1);
        ASSERT_FALSE (areas.empty());
        for (const auto& area : areas)
            EXPECT_TRUE (display.contains (area)) << area.toString() << " at " << z;
    }
    editor->setCachedComponentImage (nullptr); // before `areas` goes
}
