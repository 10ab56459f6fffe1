// The preset menu as built (a menu cannot be shown without a screen), its
// results acted on through the real processor, the help search and overlay,
// and the HTML manual on disk.

#include "EditorFixture.h"
#include "state/FactoryPresets.h"
#include "ui/HelpManualContent.h"

using tesk::state::FactoryPresets;
using tesk::ui::HelpManualContent;
using Editor = tesk::plugin::ZavodEruzezadadAudioProcessorEditor;

namespace
{
// A plain copy of one menu item that stays valid after the menu itself is gone. The vector of its
// own type is allowed inside the struct since C++17.
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, ticked, header;
    std::vector<MenuEntry> sub;
};

// Walks one level and calls itself for sub-menus, so the result has the shape of the menu.
// Everything is copied, because callers pass in a menu that lives only until the end of the
// statement.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are left out, so the fixed positions used in the tests count headers and
        // items only.
        if (item.isSeparator)
            continue;
        // The values follow the member order of MenuEntry. An item without a sub-menu gets an
        // empty vector.
        entries.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader,
                             item.subMenu != nullptr ? entriesOf (*item.subMenu) : std::vector<MenuEntry> {} });
    }
    return entries;
}

// Searches depth first and returns the first match, or null if there is none. The pointer leads
// into the vector passed in, so that vector has to outlive its use; a null check on a temporary
// menu is fine within one statement.
const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, int id)
{
    for (const auto& e : entries)
    {
        // Headers are not choices, so one that happens to carry the id is passed over.
        if (e.id == id && ! e.header)
            return &e;
        if (const auto* inSub = findEntry (e.sub, id))
            return inSub;
    }
    return nullptr;
}

// Lists a parent before the items in its sub-menu, so a ticked category comes before the ticked
// preset inside it.
std::vector<juce::String> tickedTexts (const std::vector<MenuEntry>& entries)
{
    std::vector<juce::String> ticked;
    for (const auto& e : entries)
    {
        if (e.ticked)
            ticked.push_back (e.text);
        for (const auto& t : tickedTexts (e.sub))
            ticked.push_back (t);
    }
    return ticked;
}

// Replaces the editor's two ways of opening things outside the plug-in with recorders, so a test
// can check which paths would have been opened without starting a browser or a file manager.
class PresetMenu : public tesk::test::EditorFixture
{
protected:
    void SetUp() override
    {
        // Has to run first, because the hooks below are set on the editor it provides.
        EditorFixture::SetUp();
        editor->openDocument = [this] (const juce::File& f) { opened.add (f.getFullPathName()); };
        editor->revealFolder = [this] (const juce::File& f) { revealed.add (f.getFullPathName()); };
    }

    // Builds the menu anew on each call, so the result reflects the processor and the preset
    // folder at that moment.
    std::vector<MenuEntry> menu() { return entriesOf (editor->buildPresetMenu().menu); }

    juce::StringArray opened, revealed;
};
} // namespace

TEST_F (PresetMenu, WithNoUserPresetsShowsThePlaceholder)
{
    const auto entries = menu();
    // Stops the test before the fixed positions below could read past the end.
    ASSERT_GE (entries.size(), 8u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "USER PRESET MANAGEMENT");
    // The ids fall into ranges: 1001 to 1005 are commands, 1999 is the placeholder, user presets
    // count up from 2000 and factory presets from 3000.
    EXPECT_EQ (entries[1].id, 1001);
    EXPECT_EQ (entries[1].text, "Save Current Settings As New Preset...");
    EXPECT_EQ (entries[2].id, 1004);
    EXPECT_EQ (entries[2].text, "Open User Presets Folder in File Manager") << "no Finder on Linux";
    EXPECT_EQ (entries[3].id, 1005);
    EXPECT_EQ (entries[3].text, "Open User Guide & Control Reference (.html)");
    EXPECT_TRUE (entries[4].header);
    EXPECT_EQ (entries[4].text, "MY SAVED PRESETS (0)");
    EXPECT_EQ (entries[5].id, 1999);
    EXPECT_EQ (entries[5].text, "(No saved user presets yet - click SAVE to create one)");
    EXPECT_FALSE (entries[5].enabled);
    EXPECT_EQ (entries[6].text, "FACTORY PRESETS (* = PENDING LISTENING APPROVAL)");
    // Overwrite and delete need an active user preset, and a factory preset is active here.
    EXPECT_EQ (findEntry (entries, 1002), nullptr);
    EXPECT_EQ (findEntry (entries, 1003), nullptr);

    // Six category sub-menus holding all 48 presets once, in table order.
    const auto& categories = FactoryPresets::categories();
    // Positions 0 to 6 were checked above, so the categories start at 7 and nothing may follow
    // them.
    ASSERT_EQ (entries.size(), 7u + (size_t) categories.size());
    int count = 0;
    for (int c = 0; c < categories.size(); ++c)
    {
        const auto& sub = entries[7 + (size_t) c];
        EXPECT_EQ (sub.text, categories[c]);
        for (const auto& item : sub.sub)
        {
            // The id is 3000 plus the table index, so 3047 is the last of the 48. The range is
            // asserted before the index is used on the table.
            const int index = item.id - 3000;
            ASSERT_TRUE (index >= 0 && index < 48) << item.id;
            const auto& preset = FactoryPresets::all()[(size_t) index];
            EXPECT_EQ (juce::String (preset.category), categories[c]);
            EXPECT_EQ (item.text, juce::String (preset.name) + (preset.pendingListeningApproval ? " *" : ""));
            ++count;
        }
    }
    EXPECT_EQ (count, 48);
    // Asserted first, because the lines below dereference these results.
    ASSERT_NE (findEntry (entries, 3047), nullptr);
    ASSERT_NE (findEntry (entries, 3000), nullptr);
    EXPECT_TRUE (findEntry (entries, 3047)->text.endsWith (" *")) << "a Wide Range Round 1 preset awaits approval";
    EXPECT_FALSE (findEntry (entries, 3000)->text.endsWith (" *"));
}

TEST_F (PresetMenu, TicksFollowTheActivePreset)
{
    processor->setCurrentProgram (14);
    const auto& preset = FactoryPresets::all()[14];
    auto ticked = tickedTexts (menu());
    // One tick is on the category and one on the preset in it, which lets a user find the preset
    // without opening each sub-menu.
    ASSERT_EQ (ticked.size(), 2u);
    EXPECT_EQ (ticked[0], juce::String (preset.category)) << "its category";
    // Compares the start only, since the menu text may end in an approval mark.
    EXPECT_TRUE (ticked[1].startsWith (preset.name));

    // A user preset whose name is also a factory preset's: ticked by file only.
    ASSERT_TRUE (processor->saveUserPreset ("Zeta"));
    // Saved last, so this preset and not Zeta is the active one.
    ASSERT_TRUE (processor->saveUserPreset (preset.name));
    const auto entries = menu();
    EXPECT_TRUE (std::any_of (entries.begin(), entries.end(), [] (const MenuEntry& e) { return e.header && e.text == "MY SAVED PRESETS (2)"; }));
    ticked = tickedTexts (entries);
    // A single tick shows that the factory preset of the same name, and its category, are not
    // ticked.
    ASSERT_EQ (ticked.size(), 1u);
    EXPECT_EQ (ticked[0], juce::String (preset.name));
    ASSERT_NE (findEntry (entries, 2000), nullptr);
    ASSERT_NE (findEntry (entries, 2001), nullptr);
    // Compares two booleans, so it holds when exactly one of the entries is ticked, whichever way
    // the names sort.
    EXPECT_TRUE (findEntry (entries, 2000)->ticked != findEntry (entries, 2001)->ticked);
    ASSERT_NE (findEntry (entries, 1002), nullptr);
    ASSERT_NE (findEntry (entries, 1003), nullptr);
    EXPECT_EQ (findEntry (entries, 1002)->text, "Overwrite User Preset \"" + juce::String (preset.name) + "\"");
    EXPECT_EQ (findEntry (entries, 1003)->text, "Delete User Preset \"" + juce::String (preset.name) + "\"");

    // The file goes away behind the plug-in's back: nothing left to overwrite or delete.
    processor->currentMeta().presetFile.deleteFile();
    // The menu is built again for this check and finds the file gone, although the processor was
    // not told and still has the preset as its current one.
    EXPECT_EQ (findEntry (menu(), 1002), nullptr);
    EXPECT_EQ (findEntry (menu(), 1003), nullptr);

    // Deleting the active user preset, loaded over a factory one, leaves
    // "Unsaved Settings": nothing is ticked, no category either.
    processor->setCurrentProgram (14);
    // Saving over program 14 keeps the factory index at 14. A tick that went by the index alone
    // would return to that preset once Omega is deleted.
    ASSERT_TRUE (processor->saveUserPreset ("Omega"));
    editor->handlePresetMenuResult (1003, FactoryPresets::listUserPresets());
    ASSERT_EQ (processor->currentMeta().presetTitle, "Unsaved Settings");
    EXPECT_TRUE (tickedTexts (menu()).empty());
}

TEST_F (PresetMenu, ResultsActThroughTheProcessor)
{
    set ("global.driveDb", 7.0);
    ASSERT_TRUE (processor->saveUserPreset ("Alpha"));
    ASSERT_TRUE (processor->saveUserPreset ("Beta"));
    const auto alpha = presets.folder.getChildFile ("Alpha.tesk");
    // Taken once and passed to the calls below, as a menu left open would do. Alpha is entry 0 and
    // Beta entry 1.
    auto list = editor->buildPresetMenu().userPresets;
    ASSERT_EQ (list.size(), 2u);

    // 1002 rewrites the active preset's file with the current settings.
    set ("global.driveDb", 11.0);
    // Beta was saved last and is the active preset, so its file is the one rewritten. Alpha keeps
    // its 7 dB, which the load below confirms.
    editor->handlePresetMenuResult (1002, list);
    // Read from disk, so the check does not depend on what the processor holds in memory.
    EXPECT_NEAR (FactoryPresets::readUserPreset (presets.folder.getChildFile ("Beta.tesk")).snapshot.driveDb, 11.0, 1e-4);

    // 2000 + i loads from the list taken when the menu opened, even if the file went since.
    editor->handlePresetMenuResult (2000, list);
    EXPECT_EQ (processor->currentMeta().presetTitle, "Alpha");
    EXPECT_NEAR (value ("global.driveDb"), 7.0, 1e-4);
    EXPECT_EQ (button ("preset").getButtonText(), "[USER] Alpha  v");

    // 1003 deletes it and leaves the settings unsaved.
    editor->handlePresetMenuResult (1003, list);
    EXPECT_FALSE (alpha.exists());
    EXPECT_FALSE (processor->currentMeta().isUserPreset);
    EXPECT_EQ (processor->currentMeta().presetTitle, "Unsaved Settings");
    // A value found in neither preset, so a load that went through after all would be seen.
    set ("global.driveDb", 3.0);
    // Entry 0 still names the deleted Alpha, because the list was taken before the file went.
    editor->handlePresetMenuResult (2000, list);
    EXPECT_NEAR (value ("global.driveDb"), 3.0, 1e-4) << "the processor refuses the missing file, nothing changes";

    editor->handlePresetMenuResult (3005, list);
    // 3005 minus 3000 is table index 5.
    EXPECT_EQ (processor->getCurrentProgram(), 5);
    EXPECT_FALSE (processor->currentMeta().isUserPreset);

    const auto before = tesk::state::ParameterRegistry::readSnapshot (processor->getParameterTree());
    // 0 is what a menu returns when it is dismissed, and 1999 is the placeholder. 2002 is one past
    // the two listed user presets, 2999 lies just below the factory range and 3048 one past its
    // end. All must be ignored without touching the settings.
    for (const int nothing : { 0, 1999, 2002, 2999, 3048, 4000, -1 })
        editor->handlePresetMenuResult (nothing, list);
    EXPECT_TRUE (tesk::state::ParameterRegistry::sameSettings (before, tesk::state::ParameterRegistry::readSnapshot (processor->getParameterTree()), true, 0.0));
    EXPECT_EQ (processor->getCurrentProgram(), 5);

    editor->handlePresetMenuResult (1004, list);
    // A single entry, so none of the earlier results opened the folder.
    EXPECT_EQ (revealed, juce::StringArray { presets.folder.getFullPathName() });
    editor->handlePresetMenuResult (1001, list);
    EXPECT_TRUE (editor->isSavingPreset());
    editor->handlePresetMenuResult (1005, list);
    EXPECT_TRUE (editor->isHelpOverlayVisible());
    // The guide command shows the overlay and opens the manual once; none of the earlier results
    // opened a document.
    EXPECT_EQ (opened.size(), 1);
}

// Works on the help content alone, so it needs neither the processor nor the editor.
TEST (HelpSearch, FindsTopicsHoldingEveryWord)
{
    const auto& topics = HelpManualContent::topics();
    ASSERT_EQ (topics.size(), 30u);
    EXPECT_STREQ (topics.front().title, "PRESETS & SAVING");
    EXPECT_STREQ (topics.back().title, "SESSIONS & MONITORING SAFETY");

    // Turns the indices that a search returns into titles and keeps their order, so the
    // comparisons below check the order of the results too.
    const auto titles = [&] (const juce::String& query)
    {
        juce::StringArray found;
        for (const int i : HelpManualContent::search (query))
            found.add (topics[(size_t) i].title);
        return found;
    };
    // A query without words excludes nothing, so blank input gives the full list and not an empty
    // one.
    EXPECT_EQ (HelpManualContent::search ("").size(), 30u);
    EXPECT_EQ (HelpManualContent::search (" \t\n ").size(), 30u);
    // A topic has to hold both words, though they need not stand together or in this order.
    EXPECT_EQ (titles ("delta mix"), (juce::StringArray { "DELTA (LISTEN TO THE ADDED SIGNAL)", "ANALYZER (IN / OUT / ADDED)", "ADVANCED: MULTIBAND" }));
    EXPECT_EQ (titles ("MIX   Delta"), titles ("delta mix")) << "any case, any spacing";
    EXPECT_EQ (titles ("undo"), (juce::StringArray { "A/B COMPARE & COPY", "UNDO & REDO", "ENGINE MODEL", "TYPED VALUES, KEYS & TOOLTIPS" }));
    EXPECT_EQ (titles ("tab escape"), (juce::StringArray { "TYPED VALUES, KEYS & TOOLTIPS" })) << "the keys are found";
    EXPECT_GT (titles ("mi").size(), titles ("mix").size()) << "substrings: mid, minimum, ...";
    // A topic that holds the longer text also holds its beginning, so the shorter query may add
    // topics but never lose one.
    for (const auto& title : titles ("mix"))
        EXPECT_TRUE (titles ("mi").contains (title));
    EXPECT_TRUE (titles ("a/b").contains ("A/B COMPARE & COPY"));
    EXPECT_TRUE (titles ("a/b").contains ("BYPASS")) << "A/B against bypass";
    EXPECT_FALSE (titles ("a/b").contains ("DRIVE")) << "the slash belongs to the word";
    EXPECT_EQ (titles ("render quality"), (juce::StringArray { "OVERSAMPLING & LATENCY" }));
    EXPECT_EQ (titles ("bounce latency"), (juce::StringArray { "OVERSAMPLING & LATENCY" })) << "the padded latency explained";

    // The message quotes the query without its outer spaces.
    EXPECT_EQ (HelpManualContent::searchResultsText ("  xyz  "),
               "No help topics match \"xyz\". Try a control name such as DRIVE, DELTA or UNDO.");
    // Indices outside the 30 topics are skipped, so -1 and 99 leave no gap. Topics are parted by a
    // blank line and their bodies indented by two spaces, a layout that the overlay test uses to
    // tell titles from bodies.
    EXPECT_EQ (HelpManualContent::renderTopics ({ 5, -1, 99, 22 }),
               juce::String ("BYPASS\n  ") + topics[5].body + "\n\nMIX\n  " + topics[22].body);
}

TEST (HelpSearch, SaysWhatIsTrueOnThisPlatform)
{
    // An empty query returns the text of all topics, so one search covers the whole help.
    const auto all = HelpManualContent::searchResultsText ("");
    EXPECT_TRUE (all.contains ("~/.local/share/Ovik Audio/Zavod Eruzezadad/"));
    EXPECT_TRUE (all.contains ("Ctrl+Z / Ctrl+Shift+Z"));
    EXPECT_FALSE (all.contains ("Library/Audio"));
    EXPECT_FALSE (all.contains ("Cmd"));
    EXPECT_FALSE (all.contains ("Finder"));
}

TEST_F (PresetMenu, HelpButtonOpensTheOverlayAndTheManual)
{
    // The component ids of everything that belongs to the overlay. They are shown and hidden
    // together, and a new part of the overlay has to be added here to be checked.
    const juce::StringArray overlay { "helpBackdrop", "helpText", "helpSearch", "openManual", "closeHelp" };
    const auto manual = presets.folder.getChildFile (HelpManualContent::manualFileName);

    click ("help");
    EXPECT_TRUE (editor->isHelpOverlayVisible());
    EXPECT_TRUE (button ("help").getToggleState());
    // The button writes the manual into the preset folder before handing its path to the opener.
    EXPECT_TRUE (manual.existsAsFile());
    EXPECT_EQ (opened, juce::StringArray { manual.getFullPathName() });
    for (const auto& id : overlay)
        EXPECT_TRUE (control (id).isVisible()) << id;

    // The overlay lies above every other control (JUCE's resize corner, the
    // window's own, and a tooltip stay above it).
    int lowestOverlay = editor->getNumChildComponents();
    // Finds the rearmost part of the overlay. A higher child index means closer to the front, so
    // every other control must have a lower index than this one.
    for (const auto& id : overlay)
        lowestOverlay = std::min (lowestOverlay, editor->getIndexOfChildComponent (&control (id)));
    for (int i = 0; i < editor->getNumChildComponents(); ++i)
    {
        if (overlay.contains (editor->getChildComponent (i)->getComponentID())
            || dynamic_cast<juce::ResizableCornerComponent*> (editor->getChildComponent (i)) != nullptr
            || dynamic_cast<juce::TooltipWindow*> (editor->getChildComponent (i)) != nullptr)
            continue;
        // Prints the id of the control that lies in front, since the index alone would not tell
        // which one it is.
        EXPECT_LT (i, lowestOverlay) << editor->getChildComponent (i)->getComponentID().toStdString();
    }
    // A hidden component finds nothing at a point, so the editor has to be visible for the lookup
    // below.
    editor->setVisible (true);
    EXPECT_EQ (editor->getComponentAt (500, 300), &control ("helpText")) << "a click over the knobs lands on the help";

    click ("help");
    EXPECT_FALSE (editor->isHelpOverlayVisible()) << "pressed again it only closes";
    // Still one, so closing the overlay did not open the manual a second time.
    EXPECT_EQ (opened.size(), 1);
    for (const auto& id : overlay)
        EXPECT_FALSE (control (id).isVisible()) << id;

    // Opened directly and not through the help button, so the count of opened documents stays at
    // one for the check below.
    editor->setHelpOverlayVisible (true);
    click ("closeHelp");
    EXPECT_FALSE (editor->isHelpOverlayVisible());

    click ("openManual");
    EXPECT_EQ (opened.size(), 2) << "the manual opens without touching the overlay";
    EXPECT_FALSE (editor->isHelpOverlayVisible());
}

TEST_F (PresetMenu, HelpSearchFiltersAndEscapeShowsAll)
{
    auto& search = control<juce::TextEditor> ("helpSearch");
    auto& text = control<juce::TextEditor> ("helpText");
    // The topic titles the text shows: its lines that are not indented bodies.
    const auto shownTitles = [&]
    {
        juce::StringArray titles;
        for (const auto& line : juce::StringArray::fromLines (text.getText()))
            if (line.isNotEmpty() && ! line.startsWith (" "))
                titles.add (line);
        return titles;
    };
    // Taken before the overlay is opened, so the full text must already be in place by then. It
    // also serves as the reference for the check after Escape.
    const auto all = shownTitles();
    EXPECT_EQ (all.size(), 30);
    EXPECT_EQ (all[0], "PRESETS & SAVING");
    EXPECT_EQ (all[29], "SESSIONS & MONITORING SAFETY");

    editor->setHelpOverlayVisible (true);
    // The change notification arrives through the message queue, so the text is filtered only once
    // pump has run.
    search.setText ("delta mix", true); // as typed: the change notification runs the search
    pump();
    EXPECT_EQ (shownTitles(), (juce::StringArray { "DELTA (LISTEN TO THE ADDED SIGNAL)", "ANALYZER (IN / OUT / ADDED)", "ADVANCED: MULTIBAND" }));

    // Handed straight to the search field, because a test without a screen cannot count on
    // keyboard focus.
    search.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    EXPECT_EQ (search.getText(), "");
    // Clearing the field must also run the search again, or the filtered topics would stay on show
    // beside an empty query.
    EXPECT_EQ (shownTitles(), all);
}

TEST_F (PresetMenu, ManualIsACompleteValidPageRewrittenOnEveryOpening)
{
    const auto file = HelpManualContent::ensureManualFileOnDisk();
    EXPECT_EQ (file, presets.folder.getChildFile ("Oviks_Saturation_User_Guide.html"));

    // Loaded as raw bytes, so that a byte-order mark and the line endings can be seen as they are
    // on disk.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const juce::String raw (juce::CharPointer_UTF8 (static_cast<const char*> (bytes.getData())), bytes.getSize());
    // Guards against a page that is cut short, and makes sure that the first byte can be read.
    ASSERT_GT (bytes.getSize(), 12000u);
    // The byte-order mark of UTF-8 begins with 0xef.
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (raw.startsWith ("<!DOCTYPE html>\r\n"));
    // Once the CRLF pairs are taken out, a line feed that is left must have stood alone.
    EXPECT_EQ (raw.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CRLF";

    // The strings are written as in the HTML source, entities included. Those enclosed in > and <
    // match the whole text of an element, and those that run from a name across the closing span
    // into a range tie that range to its control, so a range under the wrong control is noticed.
    const char* required[] {
        "<html lang=\"en\">", "<meta charset=\"UTF-8\">",
        "<title>Ovik's Saturation &mdash; Mastering Studio Reference &amp; Control Guide</title>",
        "Ovik's SATURATION &mdash; Studio Reference &amp; Control Guide",
        "Dynamic Harmonic &amp; Crest-Factor Sculptor &bull; Tamberlit Edition",
        "background: #0e1014", "max-width: 960px", "h1 { color: #ffb84d", ".ctrl-name { color: #ff9b3d", "code { background: #232832",
        "1. Top Header Bar &amp; User Presets",
        "2. Interactive Upper Display (Analyzer, Filter Curves, Nodes, Transfer Curve &amp; Meters)",
        "3. Six Circuit Voice Selector Buttons", "4. Center Hero Dial &amp; Left Wing (Harmonic Voicing)",
        "5. Right Wing (Dynamic Envelope &amp; Crest-Factor Sculpting)",
        "6. Bottom Footer Bar (Oversampling, Advanced, De-Harsh, Safety Clip &amp; Mix)", "7. ADVANCED Page",
        "Preset Browser Pill (&lt; / Preset Name / &gt;)", "UNDO / REDO", "SAVE Button", "A/B Comparison",
        "DELTA (Harmonic Difference Listen)", "AUTO-TRIM (Loudness Servo)", ">BYPASS<", ">? HELP<", ">Sessions<",
        "Live Spectrum Analyzer", ">Filter Curves<", "own &plusmn;12 dB scale, 0 dB = thin copper line", "Draggable Nodes",
        ">Transfer Curve<", "IN / HARM / OUT LED Meters",
        "<th>Circuit Voice</th><th>Analog Topology</th><th>Sonic Character &amp; Best Use Cases</th>",
        "<td>SILK TRIODE</td><td>Class-A Dual Triode Valve</td>", "<td>PENTODE</td><td>Push-Pull Pentode Tube Stage</td>",
        "<td>OXIDE TAPE</td><td>15/30 IPS Magnetic Tape</td>", "<td>IRON XFMR</td><td>Nickel/Iron Output Transformer</td>",
        "<td>GERMANIUM</td><td>Vintage Germanium Diode Clipper</td>", "<td>WAVEFOLD</td><td>West-Coast Sine Wavefolder</td>",
        "DRIVE (Center Hero Dial)</span><span class=\"ctrl-range\">0.0 dB to +36.0 dB",
        "EVEN (2nd / 4th)</span><span class=\"ctrl-range\">0% to 100%", "ODD (3rd / 5th)</span><span class=\"ctrl-range\">0% to 100%",
        "ASYMMETRY BIAS</span><span class=\"ctrl-range\">-100% to +100%", "SUB ANCHOR</span><span class=\"ctrl-range\">20 Hz to 160 Hz",
        "TRANSIENT DRIVE</span><span class=\"ctrl-range\">-18.0 dB to +18.0 dB",
        "SUSTAIN DRIVE</span><span class=\"ctrl-range\">-18.0 dB to +18.0 dB",
        "DYNAMICS (Upward / Downward Bias)</span><span class=\"ctrl-range\">-100% to +100%",
        "CREST SCULPT</span><span class=\"ctrl-range\">-12.0 dB to +6.0 dB",
        "OVERSAMPLING SELECTOR (OFF / 2x / 4x / 8x / 16x)", "RENDER QUALITY (SAME / 2x / 4x / 8x / 16x)",
        "the reported latency is the larger of the live and the render setting's", ">ADVANCED<", "DE-HARSH</span><span class=\"ctrl-range\">0% to 100%",
        "SAFETY CLIP</span><span class=\"ctrl-range\">On / Off (ceiling set on the ADVANCED page, default -0.1 dBFS)",
        "MIX</span><span class=\"ctrl-range\">0% to 100%", "Every knob on both pages resets to its default on double-click.",
        "Typed values</span>", "Keyboard</span> Tab and Shift+Tab", "Page Up and Page Down by ten steps", "Tooltips</span> Hover",
        "ENGINE: WIDE RANGE / ENGINE: LEGACY", "TONE (wet path)", ">MULTIBAND<", ">STEREO<", "GAIN, CEILING &amp; PHASE",
        "WARM (0 to 6 dB), SATURATE (6 to 18 dB), CRUNCH (18 to 28 dB) and EXTREME (28 to 36 dB)", "up to 100 steps",
        "from 0 at the top to -90", "<code>delta mix</code>",
        "<code>~/.local/share/Ovik Audio/Zavod Eruzezadad/</code>", "<code>Ctrl+Z</code>", "<code>Ctrl+Shift+Z</code>",
    };
    // Each string is checked on its own and printed if it is not found, so one run lists all that
    // are absent.
    for (const auto* text : required)
        EXPECT_TRUE (raw.contains (text)) << text;
    EXPECT_FALSE (raw.contains ("Library/Audio"));
    EXPECT_FALSE (raw.contains ("Cmd"));
    // The page is written with these marks replaced by the platform's own words, so none may
    // remain in the file.
    for (const auto* placeholder : { "{PRESET_FOLDER}", "{COMMAND}", "{FILE_MANAGER}" })
        EXPECT_FALSE (raw.contains (placeholder)) << placeholder;

    // A full HTML checker (the setup script installs it).
    {
        ASSERT_TRUE (juce::File ("/usr/bin/tidy").existsAsFile()) << "tidy is missing: run tools/setup.sh";
        juce::ChildProcess tidy;
        // Passed as separate arguments, so a space in the path needs no quoting. The options make
        // tidy leave out its summary and report problems without printing the page.
        ASSERT_TRUE (tidy.start (juce::StringArray { "/usr/bin/tidy", "-q", "-e", file.getFullPathName() }));
        // Reads to the end before waiting. A child whose output pipe is full would block, and the
        // wait would then run into its time limit.
        const auto report = tidy.readAllProcessOutput();
        ASSERT_TRUE (tidy.waitForProcessToFinish (20000)) << "tidy did not finish";
        // tidy ends with 0 when it has nothing to report, 1 for warnings and 2 for errors, so a
        // warning fails the test as well.
        EXPECT_EQ (tidy.getExitCode(), 0u) << report;
    }

    // Rewritten whole on every opening.
    ASSERT_TRUE (file.replaceWithText ("stale"));
    HelpManualContent::ensureManualFileOnDisk();
    // The five bytes written above have been replaced by a page of the first one's size, so an
    // existing file does not stop the rewrite.
    EXPECT_EQ (file.getSize(), (juce::int64) bytes.getSize());
}
