// Renders the plug-in's real editor into PNG files, headless: the processor is
// built in-process, optionally fed a few seconds of the demo signal while the
// editor refreshes at 30 Hz, and the window is drawn with createComponentSnapshot.
//
//   ovik_snapshot [-o FILE.png] [--page main|advanced] [--saving]
//                 [--help-overlay] [--help-search TEXT]
//                 [--demo SECONDS] [--set ID=VALUE]... [--zoom PERCENT]
//                 [--crop X,Y,W,H]   a part of the window, in the layout's
//                                    coordinates (the zoom scales it)
//   ovik_snapshot --logo FILE.png     draws the Harvenlo wordmark (2172 x 724)

#include "state/SettingParser.h"
#include "ui/EditorGeometry.h"
#include "audio/DemoSignal.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "ui/FontOptions.h"

#include <cstdlib>
#include <iostream>

namespace
{
// Goes to stderr when main meets an argument it cannot match. The zoom range printed here is
// tested separately in main, so the two have to change together.
const char* const kUsage =
    "usage: ovik_snapshot [-o FILE.png] [--page main|advanced] [--saving] [--help-overlay] [--help-search TEXT]\n"
    "                     [--demo SECONDS] [--set ID=VALUE]... [--zoom 75..200] [--crop X,Y,W,H]\n"
    "                     [--tab N] [--type ID=TEXT] [--tooltip ID]\n"
    "       ovik_snapshot --logo FILE.png\n";

// Filled by main, read by run. Left untouched, the defaults draw the whole window at 100 % with
// the advanced page off, after up to three seconds of demo signal.
struct Options
{
    juce::File output { juce::File::getCurrentWorkingDirectory().getChildFile ("ovik_editor.png") };
    bool advanced = false;
    bool saving = false;
    bool helpOverlay = false;
    juce::String helpSearch;
    double demoSeconds = 3.0;
    // main adds an entry only once its definition is known to be non-null; setParameter relies on
    // that.
    std::vector<tesk::state::SettingParser::Result> settings;
    // An empty File means no logo was asked for, and run goes on to the editor.
    juce::File logo;
    int zoomPercent = 100;
    juce::Rectangle<int> crop { 0, 0, tesk::ui::geometry::width, tesk::ui::geometry::height };
    int tabs = 0;                   // Tab pressed so often: the focus mark
    juce::String typeInto, typed;   // a knob's field open with this text in it
    juce::String tooltipFor;        // the tooltip of this control, shown beside it
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append its PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

// The wordmark: a copper ring around a driven sine, and HARVENLO beside it.
juce::Image drawLogo()
{
    constexpr int width = 2172, height = 724;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    // The radius comes to about 246, so the ring's centre line starts at x = 60 and half of its
    // 34-pixel stroke reaches left to 43.
    const float cy = height * 0.5f, radius = height * 0.34f, cx = 60.0f + radius;
    g.setGradientFill ({ juce::Colour (0xffffb27a), cx, cy - radius, juce::Colour (0xffb5512a), cx, cy + radius, false });
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, 34.0f);

    juce::Path wave;
    for (int i = 0; i <= 200; ++i)
    {
        const float t = (float) i / 200.0f;
        const float x = cx - 0.7f * radius + 1.4f * radius * t;
        // tanh flattens the peaks of the sine. Dividing by tanh (2.6) brings them back to exactly
        // 1, so the wave swings 0.55 of the radius whatever the drive. The minus is there because
        // y grows downwards: the first half-wave has to rise.
        const float y = cy - 0.55f * radius * std::tanh (2.6f * std::sin (juce::MathConstants<float>::twoPi * t)) / std::tanh (2.6f);
        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }
    g.setColour (juce::Colour (0xffff8a3d));
    g.strokePath (wave, juce::PathStrokeType (30.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The name fills the space right of the ring, on a copper rule.
    const float textX = cx + radius + 80.0f, textWidth = (float) width - textX - 50.0f;
    auto font = tesk::ui::fontOptions (100.0f, juce::Font::bold).withExtraKerningFactor (0.04f);
    // Text width grows in proportion to height, kerning included, so one measurement at height 100
    // is enough. If the name measured 600 there, the 1490 or so pixels available would give a
    // height of about 248.
    font = font.withHeight (100.0f * textWidth / font.getStringWidthFloat ("HARVENLO"));
    // 62 % of the box lies above the centre line and 38 % below, which leaves room for the rule
    // underneath.
    const juce::Rectangle<float> textArea (textX, cy - 0.62f * font.getHeight(), textWidth, font.getHeight());
    g.setGradientFill ({ juce::Colour (0xfff3d2b3), 0.0f, textArea.getY(), juce::Colour (0xffc9835a), 0.0f, textArea.getBottom(), false });
    g.setFont (font);
    g.drawText ("HARVENLO", textArea, juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (0xffb5774f));
    g.fillRoundedRectangle (textX + 8.0f, textArea.getBottom() + 10.0f, textWidth - 16.0f, 22.0f, 11.0f);
    return image;
}

void setParameter (tesk::plugin::ZavodEruzezadadAudioProcessor& processor, const tesk::state::SettingParser::Result& setting)
{
    // setting.units is on the parameter's own scale, while the host call takes 0 to 1. The clamp
    // keeps rounding in the conversion from leaving that range.
    auto* parameter = processor.getParameterTree().getParameter (setting.definition->field.id);
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 ((float) setting.units)));
}

// Returns the process exit code: 0 when the image was written, 1 when the editor or the file could
// not be made. main uses 2 for bad arguments.
int run (const Options& options)
{
    if (options.logo != juce::File())
        return writePng (drawLogo(), options.logo) ? 0 : 1;

    tesk::plugin::ZavodEruzezadadAudioProcessor processor;
    // Applied in command-line order, so the last --set wins when an ID is repeated. This comes
    // before prepareToPlay, so the demo blocks already run with these values.
    for (const auto& setting : options.settings)
        setParameter (processor, setting);

    constexpr double rate = 48000.0;
    constexpr int block = 400; // 1/120 s: four blocks per editor tick
    processor.setPlayConfigDetails (2, 2, rate, block);
    processor.prepareToPlay (rate, block);

    // Declared after the processor and therefore destroyed before it, as JUCE requires of an
    // editor. base keeps the ownership; editor is just a typed view of it.
    std::unique_ptr<juce::AudioProcessorEditor> base (processor.createEditor());
    auto* editor = dynamic_cast<tesk::plugin::ZavodEruzezadadAudioProcessorEditor*> (base.get());
    if (editor == nullptr)
        return 1;

    const auto demo = tesk::tools::makeDemoSignal (rate);
    const int total = std::min (demo.getNumSamples(), (int) (options.demoSeconds * rate));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Whole blocks only; a remainder shorter than 400 samples is dropped. Three seconds are 144000
    // samples, hence 360 blocks and 90 refreshes. With --demo 0 the loop does not run.
    for (int start = 0, n = 0; start + block <= total; start += block, ++n)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, demo, ch, start, block);
        processor.processBlock (buffer, midi);
        processor.commitHostLatency();
        // No message loop is dispatched here, so the refresh is called by hand after blocks 3, 7,
        // 11 and so on, which is 30 times per second of signal.
        if (n % 4 == 3)
            editor->refreshDisplays();
    }

    editor->setZoom (options.zoomPercent / 100.0, false); // never the user's remembered size
    editor->setAdvancedPageVisible (options.advanced);
    if (options.saving)
        editor->beginInlinePresetSave();
    if (options.helpOverlay)
    {
        editor->setHelpOverlayVisible (true);
        editor->setHelpSearchText (options.helpSearch);
    }
    editor->syncUiFromParameters();
    for (int i = 0; i < options.tabs; ++i)
        editor->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    if (options.typeInto.isNotEmpty())
    {
        // The field has to be open before text can go in at its caret. No Return key is sent
        // afterwards, so the picture shows the entry still being typed.
        editor->openValueEntry (options.typeInto);
        editor->getValueEntry().editor().insertTextAtCaret (options.typed);
    }
    // The empty test matters because findChildWithID would match a child that has no ID. An
    // unknown ID shows no tip, and the picture is still written.
    if (auto* control = editor->findChildWithID (options.tooltipFor); control != nullptr && options.tooltipFor.isNotEmpty())
        for (auto* child : editor->getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child))
            {
                // displayTip expects a screen position, so the point goes from the control to the
                // editor and then to global coordinates. The tip window must be a child of the
                // editor to appear in its snapshot.
                const auto below = editor->getLocalArea (control, control->getLocalBounds()).getCentre().translated (6, 10);
                tip->displayTip (editor->localPointToGlobal (below), dynamic_cast<juce::TooltipClient&> (*control).getTooltip());
            }

    // Rounds outwards so no partly covered pixel is lost: at zoom 1.5 a crop of 100,50,33,20
    // becomes 150,75,49.5,30 and then 150,75,50,30. The intersection cuts off what the rounding
    // adds beyond the window. Needs setZoom to have run.
    const auto area = options.crop.toFloat().transformedBy (juce::AffineTransform::scale ((float) editor->getZoom()))
                          .getSmallestIntegerContainer().getIntersection (editor->getLocalBounds());
    // Scale 1.0 gives one image pixel per editor unit, so the PNG's size follows from zoom and
    // crop alone.
    const auto image = editor->createComponentSnapshot (area, true, 1.0f);
    if (! writePng (image, options.output))
    {
        std::cerr << "ovik_snapshot: cannot write " << options.output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << options.output.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    processor.releaseResources();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Stable text: always the same fonts, whatever the desktop has configured.
    setenv ("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 0);

    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option that lacks its value fails its own test and falls through to the usage text.
        // Each ++i below consumes the value, so tests on that value peek at argv[i + 1] first.
        const bool hasValue = i + 1 < argc;
        if ((arg == "-o" || arg == "--output") && hasValue)
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--page" && hasValue && (juce::String (argv[i + 1]) == "main" || juce::String (argv[i + 1]) == "advanced"))
            options.advanced = juce::String (argv[++i]) == "advanced";
        else if (arg == "--saving")
            options.saving = true;
        else if (arg == "--help-overlay")
            options.helpOverlay = true;
        else if (arg == "--help-search" && hasValue)
        {
            // Searching implies the overlay, since run passes the text on only when the overlay is
            // shown.
            options.helpOverlay = true;
            options.helpSearch = juce::String::fromUTF8 (argv[++i]);
        }
        else if (arg == "--demo" && hasValue)
            options.demoSeconds = juce::jlimit (0.0, 6.0, juce::String (argv[++i]).getDoubleValue());
        else if (arg == "--set" && hasValue)
        {
            // Read as the renderer reads it: what one tool refuses, the other does too.
            const auto setting = tesk::state::SettingParser::parse (juce::String::fromUTF8 (argv[++i]));
            if (setting.definition == nullptr)
            {
                std::cerr << "ovik_snapshot: " << setting.error << "\n";
                return 2;
            }
            options.settings.push_back (setting);
        }
        else if (arg == "--zoom" && hasValue && juce::String (argv[i + 1]).containsOnly ("0123456789")
                 && juce::String (argv[i + 1]).getIntValue() >= 75 && juce::String (argv[i + 1]).getIntValue() <= 200)
            options.zoomPercent = juce::String (argv[++i]).getIntValue();
        else if (arg == "--crop" && hasValue)
        {
            const auto parts = juce::StringArray::fromTokens (argv[++i], ",", "");
            // StringArray yields an empty string past its end, so missing parts read as 0 and the
            // size check can wait until afterwards.
            const juce::Rectangle<int> area (parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue());
            // 0,0,1060,640 passes; 700,0,400,100 ends at x = 1100 and is refused, as is a zero
            // width or height.
            if (parts.size() != 4 || area.isEmpty() || ! juce::Rectangle<int> (0, 0, tesk::ui::geometry::width, tesk::ui::geometry::height).contains (area))
            {
                std::cerr << "ovik_snapshot: --crop takes X,Y,W,H inside 1060 x 640\n";
                return 2;
            }
            options.crop = area;
        }
        else if (arg == "--tab" && hasValue)
            options.tabs = juce::jlimit (0, 200, juce::String (argv[++i]).getIntValue());
        else if (arg == "--type" && hasValue && juce::String (argv[i + 1]).contains ("="))
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);
            // Splits at the first equals sign, so later ones stay in the text: gain=a=b types a=b
            // into gain. With nothing before the sign, run opens no field.
            options.typeInto = value.upToFirstOccurrenceOf ("=", false, false);
            options.typed = value.fromFirstOccurrenceOf ("=", false, false);
        }
        else if (arg == "--tooltip" && hasValue)
            options.tooltipFor = argv[++i];
        else if (arg == "--logo" && hasValue)
            options.logo = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            std::cerr << kUsage;
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }

    // Must outlive every component and font that run creates. Bad arguments have returned by now,
    // without starting the GUI.
    const juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
