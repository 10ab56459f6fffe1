// The display: the analyzer through the real processor, the node and meter
// maths, dragging nodes with synthesised mouse events, the transfer cache.

#include "EditorFixture.h"
#include "ui/DisplayMath.h"
#include "ui/FontOptions.h"
#include "state/FactoryPresets.h"

using tesk::test::EditorFixture;
namespace display = tesk::ui::display;

namespace
{
const juce::Rectangle<float> spectrum { 60.0f, 80.0f, 620.0f, 184.0f }; // the plot's place in the window

// Runs a real editor and processor together. Tests that play audio call prepare first; those about
// parameters, nodes and mouse handling work on an unprepared processor.
class Display : public EditorFixture
{
protected:
    // Until this runs the processor reports a sample rate of 0, which one test relies on.
    void prepare (double rate = 48000.0)
    {
        processor->setPlayConfigDetails (2, 2, rate, block);
        processor->prepareToPlay (rate, block);
        processor->commitHostLatency();
    }

    /** Plays `ticks` editor ticks (1600 samples at 48 kHz each) of a sine, refreshing after each. */
    void playSine (double frequency, float amplitude, int ticks)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int tick = 0; tick < ticks; ++tick)
        {
            // Four blocks of 400 make the 1600 samples of a tick, a thirtieth of a second at 48
            // kHz.
            for (int b = 0; b < 4; ++b)
            {
                // The sample counter belongs to the fixture and runs on across calls, so a tone
                // continued by a later call has no phase jump that would splash over the spectrum.
                for (int i = 0; i < block; ++i, ++sample)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) sample / 48000.0));
                // The processor writes its output over the input, so the buffer is filled anew for
                // each block.
                processor->processBlock (buffer, midi);
            }
            editor->refreshDisplays();
        }
    }

    // The event gives the current point as the press position too, so its distance from the drag
    // start reads zero. A handler can follow a drag made of these events only by its own record of
    // the press.
    juce::MouseEvent mouse (juce::Point<float> at, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, editor.get(), editor.get(),
                                 now, at, now, clicks, false);
    }

    /** A whole drag of the editor's real mouse handlers: press, moves, release. */
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        editor->mouseDown (mouse (from));
        // Eight equal moves, the last of them exactly on the target, so the release adds no
        // movement of its own.
        for (int step = 1; step <= 8; ++step)
            editor->mouseDrag (mouse (from + (to - from) * ((float) step / 8.0f)));
        editor->mouseUp (mouse (to));
    }

    // Positions are worked out from the current parameter values on each call. A point taken
    // before a parameter changes may no longer lie on its node.
    juce::Point<float> node (int index)
    {
        return editor->graphNodePositions (tesk::state::ParameterRegistry::readSnapshot (processor->getParameterTree()))[(size_t) index];
    }

    static constexpr int block = 400;
    // Samples played so far, the time base of the sine.
    long sample = 0;
};

// Counts how often a parameter's gesture begins and ends, to prove that they pair up. The
// parameter refers to the listener while it is registered, so tests remove it before it goes out
// of scope.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0;
};
} // namespace

TEST_F (Display, AnalyzerShowsAFullScaleSineAtZeroDbfs)
{
    prepare();
    set ("out.mixPct", 0.0); // the output is the input, delayed
    // Curves fall by at most 2 dB a tick, so 40 ticks leave room for a fall of 80 dB, enough to
    // get from full scale to below -60 dB.
    playSine (1000.0, 1.0f, 40); // long enough for the onset's splash to fall away

    // A Hann window scallops by less than 1.5 dB between bins.
    EXPECT_NEAR (editor->analyzerOutputDbAt (1000.0), 0.0f, 1.5f);
    EXPECT_NEAR (editor->analyzerInputDbAt (1000.0), 0.0f, 1.5f);
    EXPECT_LT (editor->analyzerOutputDbAt (200.0), -60.0f) << "nothing far from the tone";
}

TEST_F (Display, AnalyzerShowsTheAddedHarmonics)
{
    prepare();
    set ("global.driveDb", 18.0);
    set ("global.evenHarmonics", 80.0);
    set ("global.oddHarmonics", 80.0);
    playSine (1000.0, 0.5f, 4);

    EXPECT_GT (editor->analyzerAddedDbAt (2000.0), -80.0f) << "2nd harmonic";
    EXPECT_GT (editor->analyzerAddedDbAt (3000.0), -80.0f) << "3rd harmonic";
    // 3500 Hz lies between two harmonics of the 1 kHz tone, so it shows the floor the 3rd harmonic
    // has to stand out from.
    EXPECT_GT (editor->analyzerAddedDbAt (3000.0), editor->analyzerAddedDbAt (3500.0) + 20.0f) << "a peak, not a floor";
}

TEST_F (Display, SilenceLetsEveryCurveFallTwoDbPerTickToTheFloor)
{
    prepare();
    playSine (1000.0, 0.5f, 2);
    // A sine of amplitude 0.5 sits near -6 dB, which leaves about 114 dB to fall, or 57 ticks.
    const float start = editor->analyzerOutputDbAt (1000.0);
    ASSERT_GT (start, -10.0f) << "the fall starts far above the -120 dB floor";

    // From the first silent tick on: the frames lose the tone within 2048
    // samples, the curve may fall only 2 dB a tick.
    float previous = start;
    // 70 ticks allow 140 dB, so the loop runs past the point where the floor is reached and also
    // shows that the curve stays there.
    for (int tick = 0; tick < 70; ++tick)
    {
        playSine (1000.0, 0.0f, 1);
        const float now = editor->analyzerOutputDbAt (1000.0);
        // The expected value is counted from the starting level rather than from the last reading,
        // so small errors in the step can't add up unnoticed.
        EXPECT_NEAR (now, std::max (start - 2.0f * (float) (tick + 1), -120.0f), 1e-3f) << "tick " << tick;
        previous = now;
    }
    EXPECT_EQ (previous, -120.0f);
    for (const double f : { 20.0, 1000.0, 3000.0, 20000.0 })
    {
        EXPECT_EQ (editor->analyzerOutputDbAt (f), -120.0f) << f;
        EXPECT_EQ (editor->analyzerInputDbAt (f), -120.0f) << f;
        EXPECT_EQ (editor->analyzerAddedDbAt (f), -120.0f) << f;
    }
}

// The meters as drawn: each column lights lround(fraction x 22) segments of
// its own colour for its own level (IN and OUT on 48 dB, HARM on 72 dB).
TEST_F (Display, MetersDrawEachLevelInItsOwnColumn)
{
    prepare();
    set ("out.mixPct", 100.0);
    set ("global.driveDb", 12.0);
    // Lowering the output sets OUT apart from the other columns, which the swap check below
    // depends on.
    set ("out.outputGainDb", -12.0);
    set ("out.autoTrim", 0.0);
    playSine (1000.0, 0.5f, 12);

    // The levels are read right before the snapshot with no tick between, so the picture and the
    // numbers describe the same moment.
    const auto holds = editor->getPeakHolds(); // input, added, output
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), false, 1.0f);
    const juce::Rectangle<float> meters { 908.0f, 86.0f, 86.0f, 182.0f };
    // The 22 segments share the height above a 16 px strip at the bottom: (182 - 16) / 22 = 7.55
    // px each, gap included.
    const float pitch = (meters.getHeight() - 16.0f) / 22.0f;
    const float base = meters.getBottom() - 16.0f;
    const juce::Colour unlit (0xff1d2024), red (0xffff382e);
    const struct
    {
        const char* name;
        float x, level, rangeDb;
        juce::Colour colour;
    } columns[] { { "IN", meters.getX() + 3.0f, holds[0], 48.0f, juce::Colour (0xfff2c14e) },
                  { "HARM", meters.getX() + 33.0f, holds[1], 72.0f, juce::Colour (0xffff5e2b) },
                  { "OUT", meters.getRight() - 19.0f, holds[2], 48.0f, juce::Colour (0xfff2c14e) } };

    // Levels far enough apart that a swap of two columns shows.
    EXPECT_GT (std::abs (std::lround ((holds[1] + 72.0f) / 72.0f * 22.0f) - std::lround ((holds[2] + 48.0f) / 48.0f * 22.0f)), 2)
        << "HARM " << holds[1] << " dB, OUT " << holds[2] << " dB";
    for (const auto& c : columns)
    {
        // For example, -6 dB on the 48 dB scale gives 42 / 48 x 22 = 19.25, so 19 segments; on the
        // 72 dB scale it gives 20.17, so 20.
        const long expectedLit = std::lround (std::clamp ((c.level + c.rangeDb) / c.rangeDb, 0.0f, 1.0f) * 22.0f);
        // With nothing lit, the colour checks in the loop would be skipped without a word.
        ASSERT_GT (expectedLit, 0) << c.name;
        int lit = 0;
        for (int k = 1; k <= 22; ++k)
        {
            // Segments count from the bottom. The sample point is the middle of segment k, whose
            // drawn height is the pitch less a 1.8 px gap: for k = 1 that is y = 252 - 7.55 +
            // 2.87, about 247.
            const auto pixel = image.getPixelAt ((int) (c.x + 7.0f), (int) (base - (float) k * pitch + 0.5f * (pitch - 1.8f)));
            if (pixel != unlit)
            {
                ++lit;
                // The top three segments are red in all three columns; below them a segment has
                // its column's colour.
                EXPECT_EQ (pixel, k >= 20 ? red : c.colour) << c.name << " segment " << k;
            }
        }
        EXPECT_EQ (lit, expectedLit) << c.name << " at " << c.level << " dB";
    }
}

// Switching to 16x moves the aligned input by the latency difference; the
// analyzer must not show that jump as a broadband flash on the IN trace.
TEST_F (Display, AnOversamplingSwitchNeverFlashesTheAnalyzer)
{
    prepare();
    playSine (1000.0, 0.5f, 10);
    // Both frequencies lie far from the tone, where only a broadband splash could lift the input
    // trace.
    const float before = std::max (editor->analyzerInputDbAt (8000.0), editor->analyzerInputDbAt (15000.0));
    ASSERT_LT (before, -90.0f) << "a clean tone leaves the high range near the floor";
    const int latencyBefore = processor->getLatencySamples();
    set ("qual.oversampling", 4); // 16x
    // Starts below the -120 dB floor, so the first reading replaces it.
    float worst = -200.0f;
    for (int tick = 0; tick < 24; ++tick)
    {
        playSine (1000.0, 0.5f, 1);
        // Repeated after each tick because the switch takes effect somewhere within the run. The
        // latency check after the loop needs the new value to have been reported.
        processor->commitHostLatency();
        // Reading after each tick catches a brief flash before the curve has had time to fall
        // back.
        worst = std::max ({ worst, editor->analyzerInputDbAt (8000.0), editor->analyzerInputDbAt (15000.0) });
    }
    // Without a change of latency there would be no jump to hide, and the check below would prove
    // nothing.
    ASSERT_NE (processor->getLatencySamples(), latencyBefore) << "the switch happened";
    EXPECT_LT (worst, before + 6.0f) << "far from the 1 kHz tone, the IN trace stays where it was";
}

TEST_F (Display, UnpreparedProcessorIsTreatedAs48kHz)
{
    ASSERT_EQ (processor->getSampleRate(), 0.0);
    // 48000 x 4 = 192 kHz: the curves are computed at the oversampled rate, with 48 kHz standing
    // in for the missing one.
    EXPECT_EQ (editor->filterCurveSampleRate(), 48000.0 * 4) << "default oversampling 4x";
    set ("qual.oversampling", 4);
    EXPECT_EQ (editor->filterCurveSampleRate(), 48000.0 * 16);

    std::array<float, 1024> magnitudes {};
    // Neighbouring bins differ and the pattern repeats every seven bins, so looking up a point at
    // the wrong frequency is likely to change its value. A constant spectrum would hide that.
    for (size_t bin = 0; bin < magnitudes.size(); ++bin)
        magnitudes[bin] = (float) (bin % 7) * 100.0f;
    // Exact equality requires a rate of 0 to be replaced by 48000 before any bin is computed from
    // it.
    for (int i = 0; i < display::analyzerPoints; i += 9)
        EXPECT_EQ (display::analyzerPointDb (magnitudes.data(), i, 0.0), display::analyzerPointDb (magnitudes.data(), i, 48000.0)) << i;
}

TEST (DisplayMath, NodesSitOnTheirCurvesAndLabelsStayInThePlot)
{
    // Fields not set here keep the snapshot's defaults; the 80 Hz in the SUB label below is one of
    // them.
    tesk::state::ParameterSnapshot s;
    s.deharshPct = 0.0;
    s.lowCutHz = 20.0;
    s.highCutHz = 20000.0;
    s.tiltDb = 0.0;
    const auto nodes = display::graphNodePositions (s, spectrum, 192000.0);
    // 0 dB lies 30 % down the plot: 80 + 0.3 x 184 = 135.2.
    const float zeroDbLine = spectrum.getY() + 0.3f * spectrum.getHeight();

    // The frequency axis is logarithmic over the three decades from 20 Hz to 20 kHz: log10 (3800 /
    // 20) / 3 = 0.7596 of the width.
    EXPECT_NEAR (nodes[display::deharshNode].x, spectrum.getX() + 0.7596f * spectrum.getWidth(), 0.05f) << "3.8 kHz";
    EXPECT_NEAR (nodes[display::deharshNode].y, zeroDbLine, 0.01f) << "no de-harsh: on the 0 dB line";
    EXPECT_NEAR (nodes[display::lowCutNode].x, spectrum.getX(), 1e-3f);
    EXPECT_NEAR (nodes[display::lowCutNode].y, zeroDbLine, 0.05f);
    EXPECT_NEAR (nodes[display::highCutNode].x, spectrum.getRight(), 1e-3f);
    EXPECT_EQ (display::graphNodeLabel (display::lowCutNode, s), "LOW CUT OFF");
    EXPECT_EQ (display::graphNodeLabel (display::highCutNode, s), "HIGH CUT OFF");
    EXPECT_FALSE (display::graphNodeActive (display::lowCutNode, s));
    EXPECT_EQ (display::graphNodeLabel (display::subNode, s), "SUB 80 Hz");
    EXPECT_EQ (display::graphNodeLabel (display::deharshNode, s), "DE-HARSH 0%");

    // De-harsh at 100 % cuts 9 dB at 3.8 kHz: the node drops 9 x 1.8 % of the height.
    s.deharshPct = 100.0;
    // The drop is 9 x 0.018 x 184 = 29.8 px, down to about y = 165.
    EXPECT_NEAR (display::graphNodePositions (s, spectrum, 192000.0)[display::deharshNode].y,
                 zeroDbLine + 9.0f * 0.018f * spectrum.getHeight(), 0.2f);

    // Centred on the node, this 116 px box would start at x = 2, outside the plot. It is pushed in
    // until it stands 2 px inside the left edge, and likewise at the right.
    EXPECT_EQ (display::graphNodeLabelBox ({ spectrum.getX(), 100.0f }, true, spectrum).getX(), spectrum.getX() + 2.0f);
    EXPECT_EQ (display::graphNodeLabelBox ({ spectrum.getRight(), 100.0f }, false, spectrum).getRight(), spectrum.getRight() - 2.0f);
    // In open space the box is centred, 300 - 58 = 242, and starts 8 px below the node when the
    // flag is true. When it is false the box ends 8 px above: 100 - 8 - 14 = 78.
    EXPECT_EQ (display::graphNodeLabelBox ({ 300.0f, 100.0f }, true, spectrum), juce::Rectangle<float> (242.0f, 108.0f, 116.0f, 14.0f));
    EXPECT_EQ (display::graphNodeLabelBox ({ 300.0f, 100.0f }, false, spectrum).getY(), 78.0f);
}

// Settings whose node labels used to run into each other or a node's ring:
// laid out, no two labels touch, none covers a node, each stays in the plot
// beside its own node.
TEST (DisplayMath, NodeLabelsNeverOverprint)
{
    const auto heavy = std::find_if (tesk::state::FactoryPresets::all().begin(), tesk::state::FactoryPresets::all().end(),
                                     [] (const auto& p) { return juce::String (p.name) == "Heavy Digital Edge"; });
    // The preset's case below dereferences this iterator, so the test has to stop here if the name
    // isn't found.
    ASSERT_NE (heavy, tesk::state::FactoryPresets::all().end());
    const auto font = tesk::ui::fontOptions (11.0f, juce::Font::bold);

    // A case changes a fresh default snapshot, so settings don't carry over to the next one. The
    // preset case replaces the whole snapshot.
    struct Case { const char* what; std::function<void (tesk::state::ParameterSnapshot&)> set; };
    const Case cases[] {
        { "HIGH CUT at 5 kHz beside DE-HARSH", [] (auto& s) { s.highCutHz = 5000.0; } },
        { "Heavy Digital Edge", [&] (auto& s) { s = heavy->snapshot; } },
        { "HIGH CUT at 3.8 kHz on DE-HARSH", [] (auto& s) { s.highCutHz = 3800.0; s.deharshPct = 0.0; } },
        { "LOW CUT on SUB, LO/MID beside", [] (auto& s) { s.lowCutHz = 80.0; s.subAnchorHz = 80.0; s.lowMidHz = 90.0; s.multibandEnabled = true; } },
        { "SUB, LO/MID and LOW CUT at 40 Hz", [] (auto& s) { s.subAnchorHz = 40.0; s.lowMidHz = 40.0; s.lowCutHz = 40.0; } },
        { "MID/HI on DE-HARSH, HIGH CUT near", [] (auto& s) { s.midHighHz = 3800.0; s.highCutHz = 4500.0; s.deharshPct = 100.0; } },
        { "everything at the right edge", [] (auto& s) { s.midHighHz = 8000.0; s.highCutHz = 8000.0; s.deharshPct = 60.0; s.tiltDb = 12.0; } },
    };
    for (const auto& c : cases)
    {
        tesk::state::ParameterSnapshot s;
        c.set (s);
        const auto nodes = display::graphNodePositions (s, spectrum, 192000.0);
        std::array<float, display::numNodes> widths {};
        // The layout gets the real width of the text, rounded up, plus 6 px of room, so the check
        // follows what the labels say in each case.
        for (int i = 0; i < display::numNodes; ++i)
            widths[(size_t) i] = std::ceil (font.getStringWidthFloat (display::graphNodeLabel (i, s))) + 6.0f;
        const auto boxes = display::graphNodeLabelBoxes (nodes, widths, spectrum);

        for (int i = 0; i < display::numNodes; ++i)
        {
            const auto& box = boxes[(size_t) i];
            // The top 18 px of the plot belong to the legend, so labels may start only from y =
            // 98.
            EXPECT_TRUE (spectrum.withTrimmedTop (18.0f).contains (box)) << c.what << ": label " << i << " leaves the plot or meets the legend";
            EXPECT_LT (box.getCentre().getDistanceFrom (nodes[(size_t) i]), 70.0f) << c.what << ": label " << i << " far from its node";
            for (int j = 0; j < display::numNodes; ++j)
            {
                const auto& n = nodes[(size_t) j];
                // A node takes up a square of 14 px around its centre. A label has to keep clear
                // of its own node as well as the others.
                EXPECT_FALSE (box.intersects (juce::Rectangle<float> (n.x - 7.0f, n.y - 7.0f, 14.0f, 14.0f)))
                    << c.what << ": label " << i << " covers node " << j;
                // Overlap works both ways, so each pair of labels is tested once.
                if (j > i)
                {
                    EXPECT_FALSE (box.intersects (boxes[(size_t) j])) << c.what << ": labels " << i << " and " << j;
                }
            }
        }
    }
}

TEST (DisplayMath, HitTestingGrabsTheNearestNodeWithin14Pixels)
{
    const juce::Point<float> a { 200.0f, 150.0f }, b { 220.0f, 150.0f }, edge { spectrum.getRight(), 150.0f };
    // The last three nodes aren't part of the test. They sit at the origin, far beyond reach of
    // the points tried.
    const std::array<juce::Point<float>, display::numNodes> nodes { a, b, edge, { 0.0f, 0.0f }, { 0.0f, 0.0f }, { 0.0f, 0.0f } };

    struct Case { juce::Point<float> at; int node; const char* what; };
    const Case cases[] {
        { { 187.0f, 150.0f }, 0, "13 px left of a grabs it" },
        { { 186.0f, 150.0f }, -1, "14 px is too far" },
        { { 200.0f, 163.9f }, 0, "just under 14 px below" },
        { { 209.0f, 150.0f }, 0, "between a and b, nearer a" },
        { { 211.0f, 150.0f }, 1, "between a and b, nearer b" },
        { { 210.0f, 150.0f }, 0, "a tie goes to the lower index" },
        { { spectrum.getRight() + 9.9f, 150.0f }, 2, "inside the plot grown by 10 px" },
        { { spectrum.getRight() + 10.0f, 150.0f }, -1, "the grown plot's right edge is outside" },
        { { 200.0f, spectrum.getY() - 10.5f }, -1, "above the grown plot" },
    };
    // The result is an index into the nodes, or -1 when nothing is near enough. The distance has
    // to be strictly below 14 px, so 200 - 186 = 14 already misses.
    for (const auto& c : cases)
        EXPECT_EQ (display::nearestGraphNode (nodes, c.at, spectrum), c.node) << c.what;
}

TEST (DisplayMath, MetersLightSegmentsOnTheirScales)
{
    const juce::Colour gold (0xfff2c14e), red (0xffff382e), unlit (0xff1d2024);
    // 0 dB is the top of the scale and lights all 22 segments. Levels above it or below the bottom
    // are held at 22 and 0.
    EXPECT_EQ (display::litMeterSegments (0.0f, 48.0f), 22);
    for (int k = 1; k <= 22; ++k)
        EXPECT_EQ (display::meterSegmentColour (k, 22, gold), k >= 20 ? red : gold) << k;
    // Halfway up the scale lights half the segments: 24 / 48 x 22 = 11, and 36 / 72 x 22 = 11 on
    // the deeper one.
    EXPECT_EQ (display::litMeterSegments (-24.0f, 48.0f), 11);
    EXPECT_EQ (display::meterSegmentColour (12, 11, gold), unlit);
    EXPECT_EQ (display::litMeterSegments (-36.0f, 72.0f), 11) << "HARM's deeper scale";
    EXPECT_EQ (display::litMeterSegments (-96.0f, 48.0f), 0);
    EXPECT_EQ (display::litMeterSegments (6.0f, 48.0f), 22);

    // The "-inf" text depends on the level before rounding: -89.6 rounds to the same -90 but is
    // still shown as a number.
    EXPECT_EQ (display::meterReadout (-90.0f), "-inf");
    EXPECT_EQ (display::meterReadout (-89.6f), "-90");
    EXPECT_EQ (display::meterReadout (-6.4f), "-6");
}

TEST (DisplayMath, TransferDriveIsLimitedAndFloored)
{
    // The two drives add up in dB and stop at 42: 36 + 18 = 54 becomes 42 dB, a factor of about
    // 126. A sum below 0 dB, such as 0 - 5, gives a factor of 1.0 rather than 0.56.
    EXPECT_DOUBLE_EQ (display::transferDrive (36.0, 18.0), std::pow (10.0, 42.0 / 20.0));
    EXPECT_DOUBLE_EQ (display::transferDrive (0.0, -5.0), 1.0);
    EXPECT_DOUBLE_EQ (display::transferDrive (6.0, 0.0), std::pow (10.0, 6.0 / 20.0));

    const juce::String titles[] { "TRANSFER @ 1 kHz", "TRANSFER @ 1 kHz", "TRANSFER @ 1 kHz  (- - 8 kHz)",
                                  "TRANSFER @ 1 kHz  (- - 60 Hz)", "TRANSFER @ 1 kHz", "TRANSFER @ 1 kHz" };
    for (int voice = 0; voice < 6; ++voice)
    {
        EXPECT_EQ (display::transferTitle (voice), titles[voice]) << voice;
        // A second curve has a frequency above 0 just for the two voices whose title names one, so
        // the title and the drawing agree.
        EXPECT_EQ (display::transferSecondCurveHz (voice) > 0.0, voice == 2 || voice == 3) << voice;
    }
}

TEST_F (Display, TransferModelRecomputesOnlyWhenItsInputsChange)
{
    juce::Image image (juce::Image::ARGB, 1060, 640, true);
    // Paints the whole editor into the image and returns the running count of curve computations.
    // Only differences between two calls mean anything.
    const auto paint = [&]
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return editor->getTransferModelComputations();
    };

    // The first paint may have to fill the cache, so its count is the starting point for the rest.
    const int first = paint();
    EXPECT_EQ (paint(), first) << "nothing changed";
    set ("dyn.sustainDriveDb", 3.0);
    EXPECT_EQ (paint(), first + 1) << "sustain drive alone moves the linear drive";
    set ("global.circuitVoice", 2);
    EXPECT_EQ (paint(), first + 2);
    set ("out.mixPct", 20.0);
    EXPECT_EQ (paint(), first + 2) << "mix is not an input of the curve";
    // The two clicks together may cost only one recomputation, although the shown parameters of
    // the curve stay the same.
    click ("advanced");
    click ("engine");
    EXPECT_EQ (paint(), first + 3) << "the engine button invalidates the cache";
}

TEST_F (Display, DraggingANodeIsOneGestureAndOneUndoStep)
{
    struct Drag { int node; const char* paramId; float toX; double expected; };
    // Targets outside the plot have to stop at the end of the parameter's range: LO/MID dragged 40
    // px past the right edge ends at 500 Hz, not near 20 kHz.
    const Drag drags[] {
        { display::lowMidNode, "mband.lowMidHz", spectrum.getRight() + 40.0f, 500.0 },
        { display::subNode, "tone.subAnchorHz", spectrum.getX() - 30.0f, 20.0 },
        { display::lowCutNode, "tone.lowCutHz", spectrum.getX() - 5.0f, 20.0 },
        { display::highCutNode, "tone.highCutHz", spectrum.getRight() + 5.0f, 20000.0 },
        { display::midHighNode, "mband.midHighHz", spectrum.getX() + 0.5f * spectrum.getWidth(), 20.0 * std::sqrt (1000.0) },
    };
    // Both cuts start away from the ends they are dragged to, so their drags have a change to
    // record as an undo step.
    set ("tone.lowCutHz", 120.0);
    set ("tone.highCutHz", 9000.0);

    for (const auto& d : drags)
    {
        // Taken just before the drag, so steps from the earlier drags don't count.
        const int stepsBefore = undoSteps();
        GestureCounter gestures;
        param (d.paramId).addListener (&gestures);
        const auto from = node (d.node);
        // The height stays that of the node, so the movement is purely horizontal.
        drag (from, { d.toX, from.y });
        param (d.paramId).removeListener (&gestures);

        // Half the width is the geometric middle, 20 x sqrt (1000) = 632 Hz. The clamp moves that
        // to the nearest end if the parameter's range doesn't reach it.
        EXPECT_NEAR (value (d.paramId), std::clamp (d.expected, (double) param (d.paramId).getNormalisableRange().start,
                                                    (double) param (d.paramId).getNormalisableRange().end), 1.0) << d.paramId;
        EXPECT_EQ (gestures.begins, 1) << d.paramId;
        EXPECT_EQ (gestures.ends, 1) << d.paramId;
        EXPECT_EQ (undoSteps(), stepsBefore + 1) << d.paramId;
        // -1 means that no node is held after the release.
        EXPECT_EQ (editor->getDraggedNode(), -1);
    }
}

TEST_F (Display, DeharshNodeDragsUpAndDown)
{
    const float zeroDbLine = spectrum.getY() + 0.3f * spectrum.getHeight();
    const auto from = node (display::deharshNode);
    // Above the 0 dB line the position would mean a boost, which de-harsh can't give, so the value
    // stops at 0 %.
    drag (from, { from.x, zeroDbLine - 20.0f });
    EXPECT_NEAR (value ("tone.deharshPct"), 0.0, 1e-6) << "above the 0 dB line: no de-harsh";

    // The node is looked up again because its height follows the de-harsh amount. The target lies
    // 29.8 px below the line, the inverse of the placement at 100 %.
    drag (node (display::deharshNode), { from.x, zeroDbLine + 0.018f * spectrum.getHeight() * 9.0f });
    EXPECT_NEAR (value ("tone.deharshPct"), 100.0, 0.1) << "9 dB down: all of it";
    // One step for each drag, so the eight moves within a drag aren't recorded singly.
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (Display, DoubleClickResetsANodeAsOneUndoableChange)
{
    set ("tone.lowCutHz", 150.0);
    // This point stays where the node was at 150 Hz. After the reset the node sits at the left
    // edge, so the resting mouse no longer touches it.
    const auto at = node (display::lowCutNode);

    // As JUCE delivers it: the second press opens a gesture, then the double-click, then the release.
    editor->mouseMove (mouse (at));
    ASSERT_EQ (editor->getHoveredNode(), display::lowCutNode);
    editor->mouseDown (mouse (at));
    editor->mouseUp (mouse (at));
    editor->mouseDown (mouse (at, 2));
    editor->mouseDoubleClick (mouse (at, 2));
    editor->mouseUp (mouse (at, 2));
    EXPECT_NEAR (value ("tone.lowCutHz"), 20.0, 1e-6) << "OFF";
    EXPECT_EQ (editor->getHoveredNode(), -1) << "the node left the mouse: no longer drawn highlighted";
    // Neither setting the parameter nor the first plain click may leave a step: the one counted
    // here is the reset.
    EXPECT_EQ (undoSteps(), 1);
    processor->undo();
    EXPECT_NEAR (value ("tone.lowCutHz"), 150.0, 0.5);

    // A double-click without an open gesture wraps the reset in one of its own.
    set ("tone.lowCutHz", 150.0);
    // The undo and the line above put the node back at 150 Hz, so its place is looked up anew. No
    // press comes first, so the handler finds no gesture to join.
    editor->mouseDoubleClick (mouse (node (display::lowCutNode), 2));
    EXPECT_NEAR (value ("tone.lowCutHz"), 20.0, 1e-6);
}

TEST_F (Display, NothingReactsWhileTheHelpIsOpen)
{
    set ("mband.lowMidHz", 200.0);
    const auto at = node (display::lowMidNode);
    editor->mouseMove (mouse (at));
    EXPECT_EQ (editor->getHoveredNode(), display::lowMidNode);

    // A drag that started before the help opened still ends its gesture.
    GestureCounter gestures;
    param ("mband.lowMidHz").addListener (&gestures);
    // The order matters: the press has to open the gesture before the help covers the editor, and
    // the move and release then arrive with it open.
    editor->mouseDown (mouse (at));
    editor->setHelpOverlayVisible (true);
    editor->mouseDrag (mouse ({ at.x + 100.0f, at.y }));
    editor->mouseUp (mouse ({ at.x + 100.0f, at.y }));
    // A gesture left open would keep the host treating the parameter as being touched.
    EXPECT_EQ (gestures.begins, gestures.ends);

    // The mouse is back on the node that was highlighted before, so only the open help can be the
    // reason for -1.
    editor->mouseMove (mouse (at));
    EXPECT_EQ (editor->getHoveredNode(), -1);
    drag (at, { at.x + 100.0f, at.y });
    editor->mouseDoubleClick (mouse (at, 2));
    param ("mband.lowMidHz").removeListener (&gestures);

    // Two drags of 100 px and a double-click have arrived since the value was set. Its staying at
    // 200 Hz shows that all of them were ignored.
    EXPECT_NEAR (value ("mband.lowMidHz"), 200.0, 0.5);
    // The second drag would have raised this to 2 if its press had been accepted.
    EXPECT_EQ (gestures.begins, 1) << "only the press before the help opened";
}
