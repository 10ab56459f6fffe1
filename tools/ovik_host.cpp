// Our own host for "Ovik's Saturation": loads the built VST3 or LV2 bundle
// through JUCE's hosting of that format, headless, the way a DAW does.
//
//   ovik_host info    what a host sees: identity, buses, parameters, latency,
//                     float and double processing, a state round trip
//   ovik_host render  processes a WAV file (or a built-in demo) into a WAV file
//   ovik_host presets the host's program list
//   ovik_host state   restores and saves the plug-in's session block
//   ovik_host window  opens the plug-in's editor in a real window (needs an X
//                     display) while audio runs, and clicks it through the X
//                     server: a voice button, the preset menu, the help
//
// Errors are one line on stderr and a non-zero exit status.

#include "AudioFiles.h"
#include "state/ParameterIds.h"
#include "AudioInput.h"
#include "AudioOutput.h"
#include "DemoSignal.h"
#include "LoudnessMeter.h"
#include "OutputFile.h"
#include "ScreenPixels.h"
#include "state/FactoryPresets.h"
#include "state/ParameterRegistry.h"
#include "state/RegularFileReader.h"
#include "state/SettingParser.h"
#include "ui/EditorGeometry.h"
#include "state/StateCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/ipluginbase.h>
#pragma GCC diagnostic pop

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <iostream>
#include <malloc.h>
#include <unistd.h>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace
{
// Why a run ends early: the kind decides the exit code, never the wording.
struct Failure
{
    enum class Kind { refused = 1, usage = 2 }; // the exit codes
    juce::String message;
    Kind kind = Kind::refused;
};

// A value, a file or a state the run cannot take: exit 1.
[[noreturn]] void fail (const juce::String& message)
{
    throw Failure { message, Failure::Kind::refused };
}

// A command line that is not this tool's: exit 2, with the usage.
[[noreturn]] void failUsage (const juce::String& message);

const char* const kUsage =
    "usage: ovik_host COMMAND [--format vst3|lv2] [--bundle DIR] ...\n"
    "         --format: the bundle a host loads, VST3 (default) or LV2; --bundle names its folder\n"
    "           (default: the one built beside this tool)\n"
    "       ovik_host info [--bundle DIR] [--rate HZ] [--block N]\n"
    "       ovik_host render [INPUT] [-o OUTPUT] [--bits 16|24|32f] [--no-dither] [--dither-seed N]\n"
    "                        [--tail SECONDS] [--json] [--force] [--bundle DIR] [--preset NAME|NUMBER|FILE.tesk]\n"
    "                        [--state SESSION_BLOCK]\n"
    "                        [--set ID=VALUE]... [--rate HZ] [--block N] [--double]\n"
    "       ovik_host render INPUT|FOLDER... [-o FOLDER] [--jobs N] [options as above]\n"
    "         INPUT: WAV, AIFF, FLAC, Ogg Vorbis or MP3, mono or stereo (none: the built-in demo)\n"
    "         OUTPUT: .wav, .aiff or .flac (default: INPUT_saturated beside the input); an existing\n"
    "           folder takes the file under that name\n"
    "         --bits: default 32f for WAV, 24 for FLAC and AIFF (they hold no float); 16 and 24 are\n"
    "           TPDF-dithered\n"
    "           unless --no-dither (seed 1 unless --dither-seed)\n"
    "         --preset: a factory preset's name or its number from 1, as 'ovik_host presets' lists them,\n"
    "           or a user preset file\n"
    "         a batch writes NAME_saturated.wav/.aiff/.flac for WAV/AIFF/FLAC inputs and\n"
    "           NAME_saturated.wav for Ogg Vorbis and MP3, beside each input or into -o FOLDER;\n"
    "           it renders nothing if two inputs would write one file or an output is an input\n"
    "         --force: replace an output that is read-only (an existing output keeps its permissions)\n"
    "         --jobs N: files rendered at once, each by its own plug-in instance (default: one per core)\n"
    "         exit code: 0 every file written; 1 a file failed or a value was refused (nothing of it\n"
    "           written, nothing removed); 2 an unknown command or option\n"
    "       ovik_host presets [--bundle DIR]\n"
    "       ovik_host state [--bundle DIR] [--set ID=VALUE]... [--program-first N] [--restore BLOCK] [--save BLOCK]\n"
    "       ovik_host window [--bundle DIR] [--seconds S] [--zoom PERCENT] [--host-scale S] [--host-resize WxH]\n"
    "                        [--click-voice N] [--drag-sub-to HZ] [--open-preset-menu] [--toggle-help] [--shortcuts]\n"
    "                        [--reopen N]\n";

[[noreturn]] void failUsage (const juce::String& message)
{
    throw Failure { message + "\n" + kUsage, Failure::Kind::usage };
}

// Which command takes which option: anything else is refused by name.
struct OptionRule
{
    const char* name;
    const char* alias;
    std::initializer_list<const char*> commands; // empty: every command
};

const OptionRule kOptionRules[] {
    { "--bundle", nullptr, {} },
    { "--format", nullptr, {} },
    { "--help", "-h", {} },
    { "--rate", nullptr, { "info", "render" } },
    { "--block", nullptr, { "info", "render" } },
    { "--output", "-o", { "render" } },
    { "--preset", nullptr, { "render" } },
    { "--state", nullptr, { "render" } },
    { "--set", nullptr, { "render", "state" } },
    { "--double", nullptr, { "render" } },
    { "--bits", nullptr, { "render" } },
    { "--no-dither", nullptr, { "render" } },
    { "--dither-seed", nullptr, { "render" } },
    { "--tail", nullptr, { "render" } },
    { "--json", nullptr, { "render" } },
    { "--force", nullptr, { "render" } },
    { "--jobs", nullptr, { "render" } },
    { "--", nullptr, { "render" } },
    { "--restore", nullptr, { "state" } },
    { "--save", nullptr, { "state" } },
    { "--program-first", nullptr, { "state" } },
    { "--seconds", nullptr, { "window" } },
    { "--zoom", nullptr, { "window" } },
    { "--host-scale", nullptr, { "window" } },
    { "--host-resize", nullptr, { "window" } },
    { "--click-voice", nullptr, { "window" } },
    { "--drag-sub-to", nullptr, { "window" } },
    { "--open-preset-menu", nullptr, { "window" } },
    { "--toggle-help", nullptr, { "window" } },
    { "--shortcuts", nullptr, { "window" } },
    { "--reopen", nullptr, { "window" } },
};

// Refuses an option that no command takes, or that this command does not.
void checkOptionFor (const juce::String& command, const juce::String& option)
{
    for (const auto& rule : kOptionRules)
    {
        if (option != rule.name && (rule.alias == nullptr || option != rule.alias))
            continue;
        if (rule.commands.size() == 0)
            return;
        for (const auto* taker : rule.commands)
            if (command == taker)
                return;
        failUsage ("ovik_host " + command + " does not take " + option);
    }
    failUsage ("unknown option " + option);
}

struct Options
{
    juce::String command;
    bool lv2 = false; // the LV2 bundle instead of the VST3
    juce::File bundle;
    std::optional<double> sampleRate;
    int blockSize = 512;
    juce::File input, output;
    juce::Array<juce::File> batchInputs; // more than one input, or a folder
    int jobs = 0;                        // 0: one per core
    juce::String preset;
    juce::StringArray settings;
    bool doublePrecision = false;
    juce::File restoreBlock, saveBlock;
    juce::MemoryBlock sessionState; // render: a user preset file or a saved session, as the block a host restores
    juce::File sessionStateFile;    // --state
    juce::String bits;
    bool dither = true;
    std::uint32_t ditherSeed = 1;
    double tailSeconds = 0.0;
    bool json = false;
    bool force = false; // replace an output its owner made read-only
    double windowSeconds = 3.0;
    int clickVoice = -1;
    int programFirst = 0;
    bool openPresetMenu = false;
    bool toggleHelp = false;
    bool shortcuts = false;
    int zoomPercent = 0;     // chosen through the editor's zoom menu
    double hostScale = 0.0;  // the VST3 content scale a host passes
    juce::Point<int> hostResize;
    double dragSubToHz = 0.0;
    int reopen = 0; // window: open and close the editor this many times first, reporting the heap's growth
};

// The plug-in's LV2 URI: what an LV2 host stores in its sessions to find it again.
const char* const kLv2Uri = "https://harvenlo.github.io/lv2/oviks-saturation";

// The bundle is the folder ending in ".vst3" or ".lv2"; accept any path inside it too.
juce::File bundleFolderFor (const juce::File& file)
{
    for (auto f = file; f != f.getParentDirectory(); f = f.getParentDirectory())
        if ((f.getFileExtension() == ".vst3" || f.getFileExtension() == ".lv2") && f.isDirectory())
            return f;
    return file;
}

juce::File defaultBundle (bool lv2)
{
    // <build>/ovik_host_artefacts/<Config>/ovik_host next to <build>/OviksSaturation_artefacts/<Config>/VST3 (LV2)
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto config = exe.getParentDirectory().getFileName();
    return exe.getParentDirectory().getParentDirectory().getParentDirectory()
        .getChildFile ("OviksSaturation_artefacts").getChildFile (config)
        .getChildFile (lv2 ? "LV2/Ovik's Saturation.lv2" : "VST3/Ovik's Saturation.vst3");
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A whole number from `lowest` to `highest` (at most nine digits), or the
// run ends with `complaint` and the text given.
int wholeNumber (const juce::String& text, int lowest, int highest, const juce::String& complaint)
{
    const int number = text.getIntValue();
    if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789") || number < lowest || number > highest)
        fail (complaint + ", not '" + text + "'");
    return number;
}

// A preset or session file, read only up to the plug-in's own limit for it:
// a FIFO, a device (/dev/zero) or a folder is refused without waiting or
// reading, a larger file without reading it whole.
juce::MemoryBlock readSmallFile (const juce::File& file, const juce::String& what, std::size_t limit)
{
    using Reader = tesk::state::RegularFileReader;
    auto read = Reader::read (file, limit);
    if (read.status == Reader::Status::tooLarge)
        fail (file.getFileName() + " is larger than a " + what + " can be (" + juce::String ((int) (limit / 1024)) + " KB)");
    if (read.status != Reader::Status::ok)
        fail ("cannot read the " + what + " " + file.getFullPathName() + ": it " + Reader::describe (read));
    return std::move (read.bytes);
}

// Arguments arrive as the bytes the shell passed: file names in UTF-8
// ("café.wav", "out ♫.flac"), never Latin-1. Anything else is refused.
juce::String argumentText (const char* argument, int position)
{
    const auto length = (int) std::strlen (argument);
    if (! juce::CharPointer_UTF8::isValidString (argument, length))
        fail ("argument " + juce::String (position) + " is not valid UTF-8");
    return juce::String::fromUTF8 (argument, length);
}

Options parseOptions (int argc, char** argv)
{
    if (argc < 2)
        failUsage ("no command given");

    Options options;
    options.command = argumentText (argv[1], 1);
    if (options.command == "--help" || options.command == "-h" || options.command == "help")
    {
        options.command = "help";
        return options;
    }
    if (! juce::StringArray { "info", "render", "presets", "state", "window" }.contains (options.command))
        failUsage ("unknown command '" + options.command + "'");

    bool onlyInputs = false; // after "--" every argument is an input, even "-x.wav"
    for (int i = 2; i < argc; ++i)
    {
        const auto arg = argumentText (argv[i], i);
        const auto value = [&]
        {
            if (i + 1 >= argc)
                fail ("option " + arg + " needs a value");
            ++i;
            return argumentText (argv[i], i);
        };

        if (! onlyInputs && arg.startsWith ("-"))
            checkOptionFor (options.command, arg);

        if (onlyInputs)
        {
            if (options.command != "render")
                failUsage ("unexpected argument '" + arg + "'");
            options.batchInputs.add (fileFromArgument (arg));
        }
        else if (arg == "--")
            onlyInputs = true;
        else if (arg == "--bundle")
            options.bundle = bundleFolderFor (fileFromArgument (value()));
        else if (arg == "--format")
        {
            const auto format = value().toLowerCase();
            if (format != "vst3" && format != "lv2")
                fail ("--format takes vst3 or lv2, not '" + format + "'");
            options.lv2 = format == "lv2";
        }
        else if (arg == "--rate")
        {
            const auto text = value();
            const auto rate = tesk::state::SettingParser::decimalNumber (text);
            if (! rate || *rate < 8000.0 || *rate > 768000.0)
                fail ("sample rate must be a number from 8000 to 768000 Hz, not '" + text + "'");
            options.sampleRate = *rate;
        }
        else if (arg == "--block")
            options.blockSize = wholeNumber (value(), 1, 65536, "block size must be a whole number from 1 to 65536");
        else if (arg == "-o" || arg == "--output")
            options.output = fileFromArgument (value());
        else if (arg == "--preset")
        {
            options.preset = value();
            // A user preset file: its settings reach the plug-in as a session restore.
            if (const auto file = fileFromArgument (options.preset); options.preset.endsWithIgnoreCase (".tesk") || file.existsAsFile())
            {
                const auto bytes = readSmallFile (file, "preset file", (std::size_t) tesk::state::FactoryPresets::maxUserPresetBytes);
                const auto decoded = tesk::state::StateCodec::decodeXmlText (tesk::state::StateCodec::textFromBytes (bytes.getData(), bytes.getSize()));
                if (decoded.status != tesk::state::DecodeStatus::Ok)
                    fail (file.getFileName() + " is not a preset file this plug-in can load ("
                          + tesk::state::toString (decoded.status) + ")");
                tesk::state::StateCodec::encodeBinary (decoded.snapshot, decoded.metadata, options.sessionState);
            }
        }
        else if (arg == "--state")
        {
            const auto file = fileFromArgument (value());
            options.sessionStateFile = file;
            options.sessionState = readSmallFile (file, "session state", (std::size_t) tesk::state::StateCodec::maxSessionBytes);
            if (tesk::state::StateCodec::decodeBinary (options.sessionState.getData(), (int) options.sessionState.getSize()).status
                != tesk::state::DecodeStatus::Ok)
                fail (file.getFileName() + " is not a session state of this plug-in");
        }
        else if (arg == "--set")
            options.settings.add (value());
        else if (arg == "--double")
            options.doublePrecision = true;
        else if (arg == "--restore")
            options.restoreBlock = fileFromArgument (value());
        else if (arg == "--save")
            options.saveBlock = fileFromArgument (value());
        else if (arg == "--seconds")
            options.windowSeconds = juce::jlimit (0.5, 600.0, value().getDoubleValue());
        else if (arg == "--help" || arg == "-h")
        {
            options.command = "help";
            return options;
        }
        else if (arg == "--bits")
            options.bits = value();
        else if (arg == "--no-dither")
            options.dither = false;
        else if (arg == "--dither-seed")
            options.ditherSeed = (std::uint32_t) wholeNumber (value(), 0, 999999999, "--dither-seed takes a whole number");
        else if (arg == "--tail")
        {
            const auto text = value();
            const auto seconds = tesk::state::SettingParser::decimalNumber (text);
            if (! seconds || *seconds < 0.0 || *seconds > 600.0)
                fail ("--tail takes seconds from 0 to 600, not '" + text + "'");
            options.tailSeconds = *seconds;
        }
        else if (arg == "--json")
            options.json = true;
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--jobs")
            options.jobs = wholeNumber (value(), 1, 64, "--jobs takes a number from 1 to 64");
        else if (arg == "--program-first")
            options.programFirst = wholeNumber (value(), 1, 999999999, "--program-first takes a program number from 1");
        else if (arg == "--open-preset-menu")
            options.openPresetMenu = true;
        else if (arg == "--toggle-help")
            options.toggleHelp = true;
        else if (arg == "--shortcuts")
            options.shortcuts = true;
        else if (arg == "--zoom")
        {
            options.zoomPercent = wholeNumber (value(), 75, 200, "--zoom takes 75, 100, 125, 150, 175 or 200");
            if (options.zoomPercent % 25 != 0)
                fail ("--zoom takes 75, 100, 125, 150, 175 or 200");
        }
        else if (arg == "--host-scale")
        {
            const auto text = value();
            const auto scale = tesk::state::SettingParser::decimalNumber (text);
            if (! scale || *scale < 1.0 || *scale > 4.0)
                fail ("--host-scale takes a scale from 1 to 4, not '" + text + "'");
            options.hostScale = *scale;
        }
        else if (arg == "--host-resize")
        {
            const auto text = value();
            options.hostResize = { wholeNumber (text.upToFirstOccurrenceOf ("x", false, false), 100, 8000, "--host-resize takes WIDTHxHEIGHT"),
                                   wholeNumber (text.fromFirstOccurrenceOf ("x", false, false), 100, 8000, "--host-resize takes WIDTHxHEIGHT") };
        }
        else if (arg == "--drag-sub-to")
        {
            const auto text = value();
            const auto hz = tesk::state::SettingParser::decimalNumber (text);
            if (! hz || *hz < 20.0 || *hz > 20000.0)
                fail ("--drag-sub-to takes a frequency from 20 to 20000 Hz, not '" + text + "'");
            options.dragSubToHz = *hz;
        }
        else if (arg == "--reopen")
            options.reopen = wholeNumber (value(), 1, 10000, "--reopen takes a number of times from 1 to 10000");
        else if (arg == "--click-voice")
            options.clickVoice = wholeNumber (value(), 0, 5, "--click-voice takes a voice number from 0 to 5");
        else if (arg.startsWith ("-"))
            failUsage ("unknown option " + arg);
        else if (options.command == "render")
            options.batchInputs.add (fileFromArgument (arg));
        else
            failUsage ("unexpected argument '" + arg + "'");
    }
    if (options.bundle == juce::File())
        options.bundle = defaultBundle (options.lv2);
    else if (options.bundle.getFileExtension() == (options.lv2 ? ".vst3" : ".lv2"))
        fail (options.bundle.getFileName() + " is not a" + juce::String (options.lv2 ? "n LV2" : " VST3")
              + " bundle (--format " + (options.lv2 ? "lv2" : "vst3") + ")");
    if (options.batchInputs.size() == 1 && ! options.batchInputs[0].isDirectory())
    {
        options.input = options.batchInputs[0];
        options.batchInputs.clear();
    }
    if (options.command == "render" && options.sampleRate && (options.input != juce::File() || ! options.batchInputs.isEmpty()))
        fail ("--rate sets the built-in demo's sample rate; an input file is rendered at its own rate");
    return options;
}

// The plug-in's programs in its own order, as the LV2 bundle declares them
// (<URI:presetN> with its label): an LV2 host lists presets in an order of
// its own, which may differ from one run to the next.
juce::StringArray& declaredLv2Programs()
{
    static juce::StringArray names;
    return names;
}

void readDeclaredLv2Programs (const juce::File& bundle)
{
    auto& names = declaredLv2Programs();
    names.clear();
    static const std::regex subject (R"re(^<.*:preset([0-9]+)>\s*$)re"), label (R"re(^\s*rdfs:label "(.*)" ;\s*$)re");
    int number = 0;
    for (const auto& line : juce::StringArray::fromLines (bundle.getChildFile ("manifest.ttl").loadFileAsString()))
    {
        std::smatch match;
        const auto text = line.toStdString();
        if (std::regex_match (text, match, subject))
            number = std::stoi (match[1].str());
        else if (number > 0 && std::regex_match (text, match, label))
        {
            names.ensureStorageAllocated (number);
            while (names.size() < number)
                names.add ({});
            names.set (number - 1, juce::String::fromUTF8 (match[1].str().c_str()));
            number = 0;
        }
    }
}

//==============================================================================
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const Options& options, double sampleRate, int blockSize,
                                                       juce::PluginDescription& description)
{
    const auto& bundle = options.bundle;
    const juce::String kind = options.lv2 ? "LV2" : "VST3";
    if (! bundle.isDirectory())
        fail ("no " + kind + " bundle at " + bundle.getFullPathName());

    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> format;
    if (options.lv2)
    {
        // An LV2 host finds a plug-in by its URI among the bundles on its
        // search path: here the folder that holds this bundle. The bundle
        // must be the one that declares our URI, not another copy of it.
        if (! bundle.getChildFile ("manifest.ttl").loadFileAsString().contains (juce::String ("<") + kLv2Uri + ">"))
            fail ("no LV2 bundle of this plug-in at " + bundle.getFullPathName());
        readDeclaredLv2Programs (bundle);
        format = std::make_unique<juce::LV2PluginFormat>();
        format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
        format->findAllTypesForFile (types, kLv2Uri);
    }
    else
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (types, bundle.getFullPathName());
    }
    if (types.isEmpty())
        fail ("no plug-in found in " + bundle.getFullPathName());

    juce::String error;
    auto plugin = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (plugin == nullptr)
        fail ("could not load the plug-in: " + error);
    description = *types[0];
    return plugin;
}

bool isLv2 (const juce::AudioPluginInstance& plugin)
{
    return plugin.getPluginDescription().pluginFormatName == "LV2";
}

// The host's index of the plug-in's program `number` (from 0).
int hostProgram (juce::AudioPluginInstance& plugin, int number)
{
    if (! isLv2 (plugin))
        return number;
    const auto name = declaredLv2Programs()[number];
    for (int i = 0; name.isNotEmpty() && i < plugin.getNumPrograms(); ++i)
        if (plugin.getProgramName (i) == name)
            return i;
    return -1;
}

// The class ID a host stores in its projects to find the plug-in again, read
// from the bundle's own factory: 32 hex digits, or empty.
juce::String classIdOf (const juce::File& bundle)
{
    const auto binaries = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    if (binaries.isEmpty())
        return {};
    auto* library = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        return {};

    juce::String id;
    using GetFactory = Steinberg::IPluginFactory* (*)();
    if (auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory")))
        if (auto* factory = getFactory())
        {
            for (Steinberg::int32 i = 0; i < factory->countClasses() && id.isEmpty(); ++i)
            {
                Steinberg::PClassInfo info {};
                if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && juce::String (info.category) == "Audio Module Class")
                    id = juce::String::toHexString (reinterpret_cast<const std::uint8_t*> (info.cid), 16, 0).toUpperCase();
            }
            factory->release();
        }
    dlclose (library);
    return id;
}

// The session block as the plug-in writes it travels inside the host's own
// wrapper. JUCE's VST3 hosting keeps the component state as base64 under
// "IComponent" of a "VST3PluginState" element; an LV2 host keeps an LV2 state
// (Turtle text) in which the block is the base64 string value of the
// plug-in's "StateString" property.
const juce::String lv2StateKey = juce::String ("<") + kLv2Uri + ":StateString>";

// The base64 literal's bounds inside an LV2 state, or {-1, -1}.
std::pair<int, int> lv2StateValue (const juce::String& turtle)
{
    const int key = turtle.indexOf (lv2StateKey);
    const int open = key < 0 ? -1 : turtle.indexOfChar (key + lv2StateKey.length(), '"');
    const int close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    return close < 0 ? std::pair { -1, -1 } : std::pair { open + 1, close };
}

juce::MemoryBlock wrapForHost (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    juce::MemoryBlock wrapped;
    if (isLv2 (plugin))
    {
        // The plug-in's own current LV2 state with the block put in.
        plugin.getStateInformation (wrapped);
        const auto turtle = wrapped.toString();
        const auto [begin, end] = lv2StateValue (turtle);
        if (begin < 0)
            fail ("the plug-in's LV2 state has no " + lv2StateKey);
        const auto text = turtle.substring (0, begin) + block.toBase64Encoding() + turtle.substring (end);
        wrapped.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return wrapped;
    }
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    return wrapped;
}

juce::MemoryBlock unwrapFromHost (const juce::AudioPluginInstance& plugin, const juce::MemoryBlock& wrapped)
{
    juce::MemoryBlock block;
    if (isLv2 (plugin))
    {
        const auto turtle = wrapped.toString();
        const auto [begin, end] = lv2StateValue (turtle);
        if (begin < 0 || ! block.fromBase64Encoding (turtle.substring (begin, end)))
            fail ("the plug-in returned no session state");
        return block;
    }
    const auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
        fail ("the plug-in returned no session state");
    return block;
}

// A VST3 host sees numeric parameter IDs; JUCE's VST3 wrapper derives them from
// the string IDs (hash code with the sign bit cleared), so map them back. An
// LV2 host sees each as the URI "PLUGIN:ID" with the ID's '.' written as '_'.
juce::String parameterId (juce::AudioProcessorParameter& p)
{
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&p);
    if (hosted == nullptr)
        return juce::String (p.getParameterIndex());

    const auto hostId = hosted->getParameterID();
    const auto lv2Name = hostId.contains (kLv2Uri) ? hostId.fromLastOccurrenceOf (":", false, false) : juce::String();
    for (const auto& field : tesk::state::ParameterRegistry::fields())
    {
        const juce::String id (field.id);
        const auto hash = static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu;
        if (juce::String (hash) == hostId || (lv2Name.isNotEmpty() && id.replaceCharacter ('.', '_') == lv2Name))
            return id;
    }
    return hostId;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* p : plugin.getParameters())
        if (parameterId (*p) == id)
            return p;
    return nullptr;
}

// A parameter's value in its own units (dB, Hz, %, a choice's index, 0 or 1),
// read from what the host holds. A VST3 host holds the plug-in's own
// normalised value; an LV2 host holds the value in units, which it scales
// linearly over the parameter's range.
using Definition = tesk::state::ParameterRegistry::Definition;

juce::NormalisableRange<float> rangeOf (const Definition& d)
{
    const auto& f = d.field;
    if (f.kind != tesk::state::SnapshotFieldKind::real)
        return { (float) f.minValue, (float) f.maxValue, 1.0f };
    const auto skew = d.centre != 0.0 ? tesk::state::ParameterRegistry::skewForCentre (f.minValue, f.maxValue, d.centre) : 1.0f;
    return { (float) f.minValue, (float) f.maxValue, (float) d.interval, skew };
}

double unitsOf (const juce::AudioPluginInstance& plugin, const juce::AudioProcessorParameter& p, const Definition& d)
{
    const auto v = p.getValue();
    if (isLv2 (plugin))
        return d.field.minValue + (double) v * (d.field.maxValue - d.field.minValue);
    return rangeOf (d).convertFrom0to1 (v);
}

// What the plug-in's own parameter shows for that value, whichever format
// carried it: a choice's name, On or Off, a number to its step's decimals.
juce::String unitsText (const Definition& d, double units)
{
    switch (d.field.kind)
    {
        case tesk::state::SnapshotFieldKind::choice:
            return d.choices[juce::jlimit (0, d.numChoices - 1, (int) std::lround (units))];
        case tesk::state::SnapshotFieldKind::toggle:
            return units >= 0.5 ? "On" : "Off";
        case tesk::state::SnapshotFieldKind::real:
            break;
    }
    int decimals = 0;
    for (double step = d.interval; decimals < 7 && std::abs (step - std::round (step)) > 1e-9; step *= 10.0)
        ++decimals;
    const double snapped = d.interval > 0.0 ? d.field.minValue + d.interval * std::round ((units - d.field.minValue) / d.interval) : units;
    return juce::String (snapped, decimals);
}

// Our parameters in the plug-in's order, whatever order the host lists them in.
std::vector<std::pair<const Definition*, juce::AudioProcessorParameter*>> ourParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<std::pair<const Definition*, juce::AudioProcessorParameter*>> result;
    for (const auto& d : tesk::state::ParameterRegistry::definitions())
        if (auto* p = findParameter (plugin, d.field.id))
            result.emplace_back (&d, p);
    return result;
}

// Prepared as a host prepares it. An LV2 host hands the plug-in its settings
// as messages with a run, and reads the latency from an output port that
// holds a value only after a run: runs of no samples do both and process
// nothing, with the message loop in between for the latency to be reported.
void prepare (juce::AudioPluginInstance& plugin, double rate, int blockSize)
{
    plugin.prepareToPlay (rate, blockSize);
    if (! isLv2 (plugin))
        return;

    juce::AudioBuffer<float> none (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()), 0);
    juce::MidiBuffer midi;
    plugin.processBlock (none, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    plugin.processBlock (none, midi);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

double dbfs (double x)
{
    return x > 1e-6 ? 20.0 * std::log10 (x) : -96.0;
}

//==============================================================================
// --set ID=VALUE: the value in the parameter's own unit, a choice by name or
// index, a toggle as on/off. Anything unknown or out of range is refused.
void applySetting (juce::AudioPluginInstance& plugin, const juce::String& setting)
{
    const auto parsed = tesk::state::SettingParser::parse (setting);
    if (parsed.definition == nullptr)
        fail (parsed.error);
    const auto& definition = *parsed.definition;
    const auto& field = definition.field;
    auto* parameter = findParameter (plugin, field.id);
    if (parameter == nullptr)
        fail ("unknown parameter ID '" + juce::String (field.id) + "'");

    // An LV2 host scales the value linearly over the range and passes it on
    // in units; a VST3 host hands the plug-in its own text for the value.
    if (isLv2 (plugin))
        parameter->setValueNotifyingHost ((float) ((parsed.units - field.minValue) / (field.maxValue - field.minValue)));
    else
    {
        const auto hostText = field.kind == tesk::state::SnapshotFieldKind::real ? juce::String (parsed.units)
                            : field.kind == tesk::state::SnapshotFieldKind::toggle ? juce::String (parsed.units > 0.5 ? "On" : "Off")
                                                                                    : juce::String (definition.choices[(int) parsed.units]);
        parameter->setValueNotifyingHost (parameter->getValueForText (hostText));
    }
}

int presetNumber (juce::AudioPluginInstance& plugin, const juce::String& preset)
{
    const int count = plugin.getNumPrograms();
    if (preset.containsOnly ("0123456789"))
    {
        const int number = preset.getIntValue();
        if (number >= 1 && number <= count && hostProgram (plugin, number - 1) >= 0)
            return hostProgram (plugin, number - 1);
    }
    for (int i = 0; i < count; ++i)
        if (plugin.getProgramName (i).equalsIgnoreCase (preset))
            return i;
    fail ("no factory preset '" + preset + "' (see ovik_host presets)");
}


struct Levels
{
    double peak = 0.0, sumSquares = 0.0;
    juce::int64 count = 0;

    void add (const juce::AudioBuffer<float>& buffer, int start, int n)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = start; i < start + n; ++i)
            {
                const double x = buffer.getSample (ch, i);
                peak = std::max (peak, std::abs (x));
                sumSquares += x * x;
                ++count;
            }
    }

    juce::String describe() const
    {
        const double r = count > 0 ? std::sqrt (sumSquares / (double) count) : 0.0;
        return "peak " + juce::String (dbfs (peak), 2) + " dBFS, RMS " + juce::String (dbfs (r), 2) + " dBFS";
    }
};

// Progress goes to stderr, so stdout keeps only the summary (or the JSON): a
// bar redrawn in place on a terminal, one final line when stderr is a file.
void showProgress (double fraction)
{
    static const bool terminal = ::isatty (STDERR_FILENO) != 0;
    if (! terminal)
    {
        if (fraction >= 1.0)
            std::cerr << "  rendered 100%" << std::flush;
        return;
    }
    const int width = 40;
    const int filled = (int) (fraction * width);
    std::cerr << "\r  [" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '.') << "] "
              << (int) (fraction * 100.0) << "%" << std::flush;
}

template <typename Sample>
void processBlockAs (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& block, juce::AudioBuffer<Sample>& scratch,
                     juce::MidiBuffer& midi)
{
    if constexpr (std::is_same_v<Sample, float>)
    {
        juce::ignoreUnused (scratch);
        plugin.processBlock (block, midi);
    }
    else
    {
        scratch.makeCopyOf (block, true);
        plugin.processBlock (scratch, midi);
        block.makeCopyOf (scratch, true);
    }
}

// Runs the input through the plug-in block by block, in memory that does not
// grow with its length: `source` sees each input block as read, `sink` gets
// the output aligned with the input (the reported latency flushed at the end
// and cut from the front), length + tail frames in order, and returns false
// to stop.
template <typename Sample, typename Source, typename Sink>
bool renderStream (juce::AudioPluginInstance& plugin, tesk::tools::AudioInput& input, int blockSize, int latency,
                   std::int64_t tail, bool progress, Source&& source, Sink&& sink, juce::String& error)
{
    const int channels = input.channels();
    const std::int64_t total = input.length() + tail;
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::AudioBuffer<Sample> scratch (channels, blockSize);
    juce::MidiBuffer midi;
    std::int64_t fed = 0, produced = 0;
    int lastShown = -1;

    while (produced < total)
    {
        block.clear();
        const int got = input.read (block, blockSize);
        if (got < 0)
        {
            error = input.name() + " could not be read to its end";
            return false;
        }
        if (got > 0)
            source (block, got);

        processBlockAs<Sample> (plugin, block, scratch, midi);

        // Output frame fed + i belongs to input frame fed + i - latency.
        const auto first = std::max<std::int64_t> (0, latency - fed);
        const auto count = std::min<std::int64_t> (blockSize - first, total - produced);
        if (count > 0)
        {
            if (! sink (block, (int) first, (int) count))
                break; // the output failed: what it says comes from its end
            produced += count;
        }
        fed += blockSize;

        if (progress && (int) (100.0 * (double) produced / (double) total) != lastShown)
        {
            lastShown = (int) (100.0 * (double) produced / (double) total);
            showProgress ((double) produced / (double) total);
        }
    }
    if (progress)
    {
        showProgress (1.0);
        std::cerr << std::endl;
    }
    return true;
}

//==============================================================================
int runInfo (const Options& options)
{
    const double rate = options.sampleRate.value_or (48000.0);
    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, rate, options.blockSize, desc);

    std::cout << "bundle: " << options.bundle.getFullPathName() << "\n"
              << "name: " << plugin->getName() << "\n"
              << "vendor: " << desc.manufacturerName << "\n"
              << "version: " << desc.version << "\n"
              << "category: " << desc.category << "\n"
              << (options.lv2 ? "uri: " + juce::String (kLv2Uri) : "class id: " + classIdOf (options.bundle)) << "\n"
              << "buses: " << plugin->getBusesLayout().getMainInputChannelSet().getDescription() << " in, "
              << plugin->getBusesLayout().getMainOutputChannelSet().getDescription() << " out\n"
              << "double precision: " << (plugin->supportsDoublePrecisionProcessing() ? "yes" : "no") << "\n";

    // The VST3 wrapper may add parameters of its own (program, bypass); list only ours.
    juce::StringArray lines;
    for (const auto& [d, p] : ourParameters (*plugin))
    {
        const auto text = isLv2 (*plugin) ? unitsText (*d, d->field.minValue + p->getDefaultValue() * (d->field.maxValue - d->field.minValue))
                                          : p->getText (p->getDefaultValue(), 64);
        lines.add ("  " + juce::String (d->field.id) + " | " + p->getName (64) + " | " + text
                   + (juce::String (d->label).isNotEmpty() ? " " + juce::String (d->label) : juce::String()));
    }
    std::cout << "parameters: " << lines.size() << "\n" << lines.joinIntoString ("\n") << std::endl;

    prepare (*plugin, rate, options.blockSize);
    pumpMessages (200);
    std::cout << "latency: " << plugin->getLatencySamples() << " samples at " << rate << " Hz" << std::endl;

    // Two seconds of a -6 dBFS tone pair through both precisions.
    auto tone = juce::AudioBuffer<float> (2, (int) (2.0 * rate));
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        tone.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate)));
        tone.setSample (1, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 1499.0 * i / rate)));
    }
    Levels in;
    in.add (tone, 0, tone.getNumSamples());
    for (const bool useDouble : { false, true })
    {
        if (useDouble && ! plugin->supportsDoublePrecisionProcessing())
            continue;
        plugin->releaseResources();
        plugin->setProcessingPrecision (useDouble ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        prepare (*plugin, rate, options.blockSize);
        juce::AudioBuffer<float> out (2, tone.getNumSamples());
        auto input = tesk::tools::AudioInput::fromBuffer (tone, rate);
        const auto ignore = [] (const juce::AudioBuffer<float>&, int) {};
        int written = 0;
        const auto keep = [&] (const juce::AudioBuffer<float>& block, int start, int n)
        {
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, written, block, ch, start, n);
            written += n;
            return true;
        };
        juce::String unused;
        if (useDouble)
            renderStream<double> (*plugin, *input, options.blockSize, 0, 0, false, ignore, keep, unused);
        else
            renderStream<float> (*plugin, *input, options.blockSize, 0, 0, false, ignore, keep, unused);
        Levels levels;
        levels.add (out, 0, out.getNumSamples());
        bool finite = true;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                finite = finite && std::isfinite (out.getSample (ch, i));
        std::cout << (useDouble ? "double" : "float") << ": " << tone.getNumSamples() << " samples x 2 channels, blocks of "
                  << options.blockSize << ", input " << in.describe() << ", output " << levels.describe() << ", "
                  << (finite ? "all finite" : "NON-FINITE OUTPUT") << std::endl;
    }
    plugin->releaseResources();

    juce::MemoryBlock saved, restored;
    plugin->getStateInformation (saved);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());
    plugin->getStateInformation (restored);
    std::cout << "state: " << saved.getSize() << " bytes, round trip " << (saved == restored ? "identical" : "DIFFERENT")
              << std::endl;
    return 0;
}

int runPresets (const Options& options)
{
    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, 48000.0, 512, desc);
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        std::cout << (i + 1) << ". " << plugin->getProgramName (hostProgram (*plugin, i)) << "\n";
    return 0;
}

int runState (const Options& options)
{
    // The session read is the user's file: a save never goes over it, not through a link either.
    if (options.saveBlock != juce::File() && options.restoreBlock != juce::File()
        && (options.saveBlock == options.restoreBlock || tesk::tools::OutputFile::sameFile (options.saveBlock, options.restoreBlock)))
        fail ("the saved state would overwrite the restored one, " + options.restoreBlock.getFullPathName());
    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, 48000.0, 512, desc);
    for (const auto& setting : options.settings)
        applySetting (*plugin, setting);

    const auto playSilence = [&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            pumpMessages (20);
        }
    };

    // A host that plays, stops, and then changes the program through the
    // plug-in's "Program" parameter before it restores a session.
    if (options.programFirst > 0)
    {
        plugin->prepareToPlay (48000.0, 512);
        playSilence();
        plugin->releaseResources();

        if (options.programFirst > plugin->getNumPrograms())
            fail ("no program " + juce::String (options.programFirst) + " to set");
        // An LV2 host changes the program by loading the plug-in's preset.
        juce::AudioProcessorParameter* program = nullptr;
        for (auto* p : plugin->getParameters())
            if (p->getName (64) == "Program")
                program = p;
        if (isLv2 (*plugin))
            plugin->setCurrentProgram (hostProgram (*plugin, options.programFirst - 1));
        else if (program == nullptr)
            fail ("no program " + juce::String (options.programFirst) + " to set");
        else
            program->setValueNotifyingHost ((float) (options.programFirst - 1) / (float) (plugin->getNumPrograms() - 1));
        pumpMessages (200);
    }

    if (options.restoreBlock != juce::File())
    {
        const auto block = readSmallFile (options.restoreBlock, "session state", (std::size_t) tesk::state::StateCodec::maxSessionBytes);
        const auto wrapped = wrapForHost (*plugin, block);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }
    pumpMessages (100);

    // A host plays before it shows or saves anything; an LV2 host also learns
    // the plug-in's values only from what it reports while playing.
    plugin->prepareToPlay (48000.0, 512);
    playSilence();
    playSilence();
    plugin->releaseResources();
    pumpMessages (100);

    for (const auto& [d, p] : ourParameters (*plugin))
        std::cout << "parameter: " << d->field.id << " = " << unitsText (*d, unitsOf (*plugin, *p, *d)) << "\n";

    // The plug-in's session block, as the host would store it now.
    juce::MemoryBlock wrapped;
    plugin->getStateInformation (wrapped);
    const auto block = unwrapFromHost (*plugin, wrapped);
    if (isLv2 (*plugin))
    {
        // LV2 presets have no current program or order: the plug-in's own
        // record of its preset says which one it is on.
        const auto decoded = tesk::state::StateCodec::decodeBinary (block.getData(), (int) block.getSize());
        std::cout << "program: " << (decoded.metadata.presetIndex + 1) << ". " << decoded.metadata.activePresetTitle << std::endl;
    }
    else
        std::cout << "program: " << (plugin->getCurrentProgram() + 1) << ". " << plugin->getProgramName (plugin->getCurrentProgram())
                  << std::endl;

    if (options.saveBlock != juce::File())
    {
        // Written like a render's output: checked, on disk, then moved into place.
        tesk::tools::OutputFile file (options.saveBlock);
        juce::String error;
        auto stream = file.open (error);
        if (stream == nullptr)
            fail (error);
        const bool written = stream->write (block.getData(), block.getSize());
        stream.reset();
        if (! written || ! file.commit (error))
            fail (error.isNotEmpty() ? error : "cannot write " + options.saveBlock.getFullPathName());
        std::cout << "saved: " << block.getSize() << " bytes" << std::endl;
    }
    return 0;
}

//==============================================================================
// The editor the way a Linux DAW shows it: the plug-in's view in a top-level
// window, the host's message loop driving its timers, audio on another thread.

// Without a window manager the X server answers some of JUCE's requests with
// errors that only a JUCEApplication would silence; a host must not die of them.
void installLenientXErrorHandler()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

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

int runWindow (const Options& options)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        fail ("the window command needs an X display (try xvfb-run)");
    installLenientXErrorHandler();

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

juce::String jsonNumber (double value, int decimals)
{
    return std::isfinite (value) && value > -200.0 ? juce::String (value, decimals) : juce::String ("null");
}

juce::String loudnessJson (const tesk::tools::LoudnessFigures& f)
{
    return "{\"integratedLufs\": " + jsonNumber (f.integratedLufs, 2) + ", \"loudnessRangeLu\": " + jsonNumber (f.loudnessRangeLu, 2)
         + ", \"truePeakDbtp\": " + jsonNumber (f.truePeakDbtp, 2) + ", \"samplePeakDbfs\": " + jsonNumber (f.samplePeakDbfs, 2) + "}";
}

// Buses, preset, settings and precision as asked, then prepared at `rate`.
// Settings that are wrong end the run (they are wrong for every file); what
// the plug-in refuses for this file comes back as a message.
juce::String prepareForRender (juce::AudioPluginInstance& plugin, int channels, double rate, const Options& options)
{
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! plugin.setBusesLayout (buses))
        return "the plug-in refused a " + layout.getDescription() + " layout";

    if (! options.sessionState.isEmpty())
    {
        const auto wrapped = wrapForHost (plugin, options.sessionState);
        plugin.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }
    else if (options.preset.isNotEmpty())
        plugin.setCurrentProgram (presetNumber (plugin, options.preset));
    for (const auto& setting : options.settings)
        applySetting (plugin, setting);
    plugin.setProcessingPrecision (options.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                           : juce::AudioProcessor::singlePrecision);
    prepare (plugin, rate, options.blockSize);
    return {};
}

// One file of a batch: read and prepared on the message thread, rendered,
// written and measured on a worker thread with its own plug-in instance.
// What the summary warns of, for one rendered file.
juce::StringArray renderWarnings (const juce::StringArray& leftovers, const juce::String& readingNote, std::int64_t nonFinite,
                                  const tesk::tools::LoudnessFigures& out, std::int64_t clipped, const juce::String& bits)
{
    juce::StringArray warnings;
    for (const auto& name : leftovers)
        warnings.add ("removed " + name + ", the unfinished output of an interrupted run");
    if (readingNote.isNotEmpty())
        warnings.add (readingNote);
    if (nonFinite > 0)
        warnings.add ("the input holds " + juce::String (nonFinite) + " samples that are not finite (NaN or infinity), "
                      "played and measured as silence");
    if (std::isfinite (out.truePeakDbtp) && out.truePeakDbtp > -1.0)
        warnings.add ("the output's true peak is " + tesk::tools::LoudnessMeter::format (out.truePeakDbtp) + " dBTP, above -1 dBTP");
    if (clipped > 0)
        warnings.add (juce::String (clipped) + " samples clipped at 0 dBFS in the " + bits + "-bit file");
    return warnings;
}

juce::String jsonStrings (const juce::StringArray& texts)
{
    juce::StringArray quoted;
    for (const auto& t : texts)
        quoted.add (juce::JSON::toString (t));
    return "[" + quoted.joinIntoString (", ") + "]";
}

// The preset and the --set values a render used, as the user gave them.
juce::String settingsJson (const Options& options)
{
    return "\"preset\": " + (options.preset.isNotEmpty() ? juce::JSON::toString (options.preset) : juce::String ("null"))
         + ", \"sessionState\": " + (options.sessionStateFile != juce::File() ? juce::JSON::toString (options.sessionStateFile.getFullPathName()) : juce::String ("null"))
         + ", \"set\": " + jsonStrings (options.settings);
}

juce::String settingsText (const Options& options)
{
    juce::StringArray parts;
    if (options.preset.isNotEmpty())
        parts.add ("preset " + options.preset);
    if (options.sessionStateFile != juce::File())
        parts.add ("session " + options.sessionStateFile.getFullPathName());
    for (const auto& s : options.settings)
        parts.add ("--set " + s);
    return parts.joinIntoString (", ");
}

struct BatchJob
{
    juce::File input, output;
    std::unique_ptr<tesk::tools::AudioInput> source; // open from its preparation to its end
    juce::String error, note;
    int latency = 0;
    juce::String bits;  // as --bits names it: "16", "24" or "32f"
    bool dither = false;
    juce::StringArray leftovers; // temporaries of a killed run, removed
    double seconds = 0.0, renderSeconds = 0.0;
    tesk::tools::LoudnessFigures in, out;
    std::int64_t clipped = 0, nonFinite = 0;
};

// What an output will take on disk where its size is known beforehand
// (WAV and AIFF: the samples and a header's room); 0 for FLAC.
std::int64_t expectedBytes (const juce::File& output, const tesk::tools::AudioInput& input,
                            const tesk::tools::OutputEncoding& encoding, const Options& options)
{
    if (output.hasFileExtension (".flac"))
        return 0;
    const auto frames = input.length() + (std::int64_t) std::llround (options.tailSeconds * input.sampleRate());
    return frames * input.channels() * (encoding.bits / 8) + 4096;
}

struct RenderedFile
{
    tesk::tools::LoudnessFigures in, out;
    std::int64_t clipped = 0;
};

// Streams `input` through `plugin` (prepared, reporting `latency`) into
// `output`, measuring both on the way; nothing with `error` set (and no
// file written) when anything fails.
std::optional<RenderedFile> renderToFile (juce::AudioPluginInstance& plugin, tesk::tools::AudioInput& input, const juce::File& output,
                                          const tesk::tools::OutputEncoding& encoding, const Options& options, int latency,
                                          bool progress, juce::String& error)
{
    const int channels = input.channels();
    const double rate = input.sampleRate();
    auto file = tesk::tools::AudioOutput::create (output, channels, rate, encoding, error);
    if (file == nullptr)
        return std::nullopt;
    tesk::tools::LoudnessMeter inMeter (channels, rate), outMeter (channels, rate);
    const auto source = [&] (const juce::AudioBuffer<float>& block, int n) { inMeter.add (block, 0, n); };
    // Measured after it is written: an integer file's peaks are its clipped samples.
    const auto sink = [&] (juce::AudioBuffer<float>& block, int start, int n)
    {
        const bool written = file->write (block, start, n);
        outMeter.add (block, start, n);
        return written;
    };
    const auto tail = (std::int64_t) std::llround (options.tailSeconds * rate);
    const bool rendered = options.doublePrecision
                            ? renderStream<double> (plugin, input, options.blockSize, latency, tail, progress, source, sink, error)
                            : renderStream<float> (plugin, input, options.blockSize, latency, tail, progress, source, sink, error);
    if (! rendered)
        return std::nullopt;
    const auto clipped = file->finish (error);
    if (! clipped)
        return std::nullopt;
    return RenderedFile { inMeter.finish(), outMeter.finish(), *clipped };
}

juce::File batchOutputFor (const juce::File& input, const juce::File& folder)
{
    const auto extension = tesk::tools::AudioFiles::canWrite (input) ? input.getFileExtension() : juce::String (".wav");
    const auto name = input.getFileNameWithoutExtension() + "_saturated" + extension;
    return folder != juce::File() ? folder.getChildFile (name) : input.getSiblingFile (name);
}

int runBatch (const Options& options)
{
    using tesk::tools::AudioFiles;
    using tesk::tools::LoudnessMeter;

    // The inputs, folders expanded to the audio files directly inside them.
    std::vector<BatchJob> jobs;
    for (const auto& item : options.batchInputs)
    {
        if (item.isDirectory())
        {
            auto files = item.findChildFiles (juce::File::findFiles, false, "*");
            files.sort();
            for (const auto& f : files)
                if (AudioFiles::canRead (f))
                    jobs.emplace_back().input = f;
        }
        else if (item.existsAsFile())
            jobs.emplace_back().input = item;
        else
            fail ("no input file or folder " + item.getFullPathName() + "; nothing was rendered");
    }
    if (jobs.empty())
        fail ("no audio files to render");

    // -o names a folder, made (with its parents) only once every check has
    // passed, so a refused batch leaves nothing behind; a name with an audio
    // extension is a file the user meant, never made a folder.
    const auto folder = options.output;
    const bool makeFolder = folder != juce::File() && ! folder.isDirectory();
    if (makeFolder && (folder.exists() || AudioFiles::canWrite (folder) || AudioFiles::canRead (folder)))
        fail ("with several inputs or a folder, -o names a folder, not the file " + folder.getFullPathName() + "; nothing was rendered");
    auto existingAncestor = folder;
    while (makeFolder && ! existingAncestor.isDirectory() && existingAncestor != existingAncestor.getParentDirectory())
        existingAncestor = existingAncestor.getParentDirectory();
    for (auto& job : jobs)
        job.output = batchOutputFor (job.input, folder);

    // Before anything renders: no output may be an input or another file's
    // output, and every output folder must take files.
    using tesk::tools::OutputFile;
    std::map<juce::String, const BatchJob*> outputs;
    for (const auto& job : jobs)
    {
        for (const auto& other : jobs)
            if (OutputFile::sameFile (job.output, other.input))
                fail ("the output of " + job.input.getFullPathName() + " would overwrite the input "
                      + other.input.getFullPathName() + "; nothing was rendered");
        const auto [place, fresh] = outputs.emplace (OutputFile::resolvedPath (job.output), &job);
        if (! fresh)
            fail (place->second->input.getFullPathName() + " and " + job.input.getFullPathName() + " would both write "
                  + job.output.getFullPathName() + "; nothing was rendered");
        juce::String unwritable;
        if (! OutputFile::canWriteInto (makeFolder ? existingAncestor.getChildFile ("x") : job.output, 0, unwritable))
            fail (unwritable + "; nothing was rendered");
        if (! options.force && OutputFile::isProtected (job.output))
            fail (job.output.getFullPathName() + " is read-only (--force replaces it); nothing was rendered");
    }
    if (makeFolder && ! folder.createDirectory())
        fail ("the output folder " + folder.getFullPathName() + " cannot be made; nothing was rendered");

    const int parallel = juce::jlimit (1, (int) jobs.size(), options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    const auto started = std::chrono::steady_clock::now();
    double audioSeconds = 0.0;
    int done = 0, failed = 0;

    // A work queue: each worker slot has its own plug-in instance and takes
    // the next file as soon as it is free. Reading and preparing happen on
    // this (the message) thread as a host does; rendering, writing and
    // measuring on the slot's thread. Each file's line is printed when it ends.
    struct Slot
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::thread worker;
        BatchJob* job = nullptr;
        std::atomic<bool> finished { false };
    };
    std::vector<Slot> slots ((size_t) parallel);
    size_t next = 0;

    const auto report = [&] (BatchJob& job)
    {
        ++done;
        if (job.source != nullptr)
        {
            job.seconds = (double) job.source->length() / job.source->sampleRate();
            job.nonFinite = job.source->nonFiniteSamples();
            job.note = job.source->note();
            job.source.reset(); // closed as soon as it is done
        }
        if (job.error.isNotEmpty())
        {
            ++failed; // and nothing was written or removed: an earlier output stays as it was
            std::cerr << "[" << done << "/" << jobs.size() << "] " << job.input.getFileName() << ": FAILED: " << job.error << std::endl;
            return;
        }
        audioSeconds += job.seconds;
        std::cerr << "[" << done << "/" << jobs.size() << "] " << job.input.getFileName() << " -> " << job.output.getFileName()
                  << ": " << LoudnessMeter::format (job.out.integratedLufs) << " LUFS, " << LoudnessMeter::format (job.out.truePeakDbtp)
                  << " dBTP (" << juce::String (job.renderSeconds, 1) << " s)"
                  << (job.nonFinite > 0 ? ", " + juce::String (job.nonFinite) + " input samples not finite, played as silence"
                                        : juce::String())
                  << (job.note.isNotEmpty() ? "; " + job.note : juce::String()) << std::endl;
    };

    // Opens the file and prepares the slot's instance; false (the error in
    // the job) when the file cannot be rendered.
    const auto prepare = [&] (Slot& slot, BatchJob& job)
    {
        job.source = tesk::tools::AudioInput::open (job.input, job.error);
        if (job.source == nullptr)
            return false;
        const double rate = job.source->sampleRate();
        if (rate < 8000.0 || rate > 768000.0)
        {
            job.error = "the plug-in runs at 8 to 768 kHz, not " + juce::String (rate) + " Hz";
            return false;
        }
        if (slot.instance == nullptr)
        {
            juce::PluginDescription desc;
            slot.instance = loadPlugin (options, rate, options.blockSize, desc);
        }
        slot.instance->releaseResources();
        job.error = prepareForRender (*slot.instance, job.source->channels(), rate, options);
        if (job.error.isNotEmpty())
            return false;
        pumpMessages (100); // the latency reaches the host
        job.latency = slot.instance->getLatencySamples();
        return true;
    };

    // One file at a time on a terminal: each long file shows its bar.
    const bool showBars = parallel == 1 && ::isatty (STDERR_FILENO) != 0;
    const auto renderJob = [&options, showBars] (juce::AudioPluginInstance& plugin, BatchJob& job)
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto encoding = AudioFiles::defaultEncoding (job.output);
        if (options.bits.isNotEmpty())
        {
            if (const auto asked = AudioFiles::encodingFor (job.output, options.bits, job.error))
                encoding = *asked;
        }
        encoding.dither = options.dither;
        encoding.ditherSeed = options.ditherSeed;
        job.bits = encoding.floatingPoint ? juce::String ("32f") : juce::String (encoding.bits);
        job.dither = ! encoding.floatingPoint && encoding.dither;
        job.leftovers = tesk::tools::OutputFile::removeLeftovers (job.output);
        if (job.error.isEmpty())
            tesk::tools::OutputFile::canWriteInto (job.output, expectedBytes (job.output, *job.source, encoding, options), job.error);
        if (job.error.isEmpty())
            if (const auto rendered = renderToFile (plugin, *job.source, job.output, encoding, options, job.latency,
                                                    showBars && (double) job.source->length() > 20.0 * job.source->sampleRate(), job.error))
            {
                job.in = rendered->in;
                job.out = rendered->out;
                job.clipped = rendered->clipped;
            }
        job.renderSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    };

    for (;;)
    {
        bool busy = false;
        for (auto& slot : slots)
        {
            if (slot.job != nullptr && slot.finished.load())
            {
                slot.worker.join();
                report (*slot.job);
                slot.job = nullptr;
            }
            while (slot.job == nullptr && next < jobs.size())
            {
                auto& job = jobs[next++];
                if (! prepare (slot, job))
                {
                    report (job);
                    continue;
                }
                slot.job = &job;
                slot.finished.store (false);
                slot.worker = std::thread ([&renderJob, &slot]
                {
                    renderJob (*slot.instance, *slot.job);
                    slot.finished.store (true);
                });
            }
            busy = busy || slot.job != nullptr;
        }
        if (! busy)
            break;
        pumpMessages (5);
    }
    for (auto& slot : slots)
        if (slot.instance != nullptr)
            slot.instance->releaseResources();

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    if (options.json)
    {
        juce::StringArray files;
        for (const auto& job : jobs)
        {
            const bool ok = job.error.isEmpty();
            files.add ("{\"input\": " + juce::JSON::toString (job.input.getFullPathName())
                       + ", \"output\": " + (ok ? juce::JSON::toString (job.output.getFullPathName()) : juce::String ("null"))
                       + ", \"status\": " + (ok ? "\"ok\"" : "\"failed\"")
                       + ", \"error\": " + (ok ? juce::String ("null") : juce::JSON::toString (job.error))
                       + (ok ? ", \"seconds\": " + juce::String (job.seconds, 3)
                                 + ", \"bits\": " + juce::JSON::toString (job.bits) + ", \"dither\": " + (job.dither ? "true" : "false")
                                 + ", \"latencySamples\": " + juce::String (job.latency)
                                 + ", \"inputLoudness\": " + loudnessJson (job.in) + ", \"outputLoudness\": " + loudnessJson (job.out)
                                 + ", \"clippedSamples\": " + juce::String (job.clipped)
                                 + ", \"nonFiniteInputSamples\": " + juce::String (job.nonFinite)
                                 + ", \"warnings\": " + jsonStrings (renderWarnings (job.leftovers, job.note, job.nonFinite, job.out, job.clipped, job.bits))
                             : juce::String())
                       + "}");
        }
        std::cout << "{" << settingsJson (options) << ", \"files\": [" << files.joinIntoString (", ") << "], \"total\": {\"files\": " << jobs.size()
                  << ", \"failed\": " << failed << ", \"audioSeconds\": " << juce::String (audioSeconds, 3)
                  << ", \"seconds\": " << juce::String (seconds, 3) << ", \"jobs\": " << parallel << "}}" << std::endl;
        return failed > 0 ? 1 : 0;
    }

    std::cout << "file | in LUFS | out LUFS | out LRA | out dBTP | result\n";
    for (const auto& job : jobs)
        std::cout << job.input.getFileName() << " | " << (job.error.isEmpty() ? LoudnessMeter::format (job.in.integratedLufs) : "-")
                  << " | " << (job.error.isEmpty() ? LoudnessMeter::format (job.out.integratedLufs) : "-")
                  << " | " << (job.error.isEmpty() ? LoudnessMeter::format (job.out.loudnessRangeLu) : "-")
                  << " | " << (job.error.isEmpty() ? LoudnessMeter::format (job.out.truePeakDbtp) : "-")
                  << " | " << (job.error.isEmpty() ? job.output.getFileName()
                                                   : "FAILED: " + job.error)
                  << (job.error.isEmpty() && job.out.truePeakDbtp > -1.0 ? " (true peak above -1 dBTP)" : "")
                  << (job.error.isEmpty() && job.clipped > 0 ? " (" + juce::String (job.clipped) + " samples clipped)" : "") << "\n";
    std::cout << "total: " << jobs.size() << " files, " << failed << " failed, " << juce::String (audioSeconds, 1) << " s of audio in "
              << juce::String (seconds, 1) << " s (" << juce::String (audioSeconds / std::max (seconds, 1e-9), 1) << "x real time, "
              << parallel << " job" << (parallel > 1 ? "s" : "") << ")" << std::endl;
    return failed > 0 ? 1 : 0;
}

int runRender (const Options& options)
{
    using tesk::tools::AudioFiles;
    using tesk::tools::LoudnessMeter;

    if (! options.batchInputs.isEmpty())
        return runBatch (options);

    const bool demo = options.input == juce::File();
    double rate = options.sampleRate.value_or (48000.0);
    juce::String error, inputDescription = "built-in demo";
    std::unique_ptr<tesk::tools::AudioInput> input;
    if (demo)
        input = tesk::tools::AudioInput::fromBuffer (tesk::tools::makeDemoSignal (rate), rate);
    else
    {
        input = tesk::tools::AudioInput::open (options.input, error);
        if (input == nullptr)
            fail (error);
        if (options.sampleRate && *options.sampleRate != input->sampleRate())
            fail ("the input is at " + juce::String (input->sampleRate()) + " Hz; --rate applies to the demo signal only");
        rate = input->sampleRate();
        inputDescription = options.input.getFullPathName() + " (" + input->formatName() + ", " + juce::String (input->bitsPerSample()) + "-bit)";
    }
    const int channels = input->channels();
    if (rate < 8000.0 || rate > 768000.0)
        fail ("the plug-in runs at 8 to 768 kHz; the input is at " + juce::String (rate) + " Hz");

    auto output = options.output;
    if (output.isDirectory()) // written into that folder, as a batch does
        output = demo ? output.getChildFile ("ovik_demo_saturated.wav") : batchOutputFor (options.input, output);
    else if (output == juce::File())
    {
        const auto extension = ! demo && AudioFiles::canWrite (options.input) ? options.input.getFileExtension() : juce::String (".wav");
        output = demo ? fileFromArgument ("ovik_demo_saturated.wav")
                      : options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "_saturated" + extension);
    }
    if (! demo && (output == options.input || tesk::tools::OutputFile::sameFile (output, options.input)))
        fail ("the output would overwrite the input");
    if (! AudioFiles::canWrite (output))
        fail (output.getFileName() + ": outputs are .wav, .aiff or .flac");
    if (juce::String unwritable; ! tesk::tools::OutputFile::canWriteInto (output, 0, unwritable))
        fail (unwritable);
    if (! options.force && tesk::tools::OutputFile::isProtected (output))
        fail (output.getFullPathName() + " is read-only; --force replaces it");
    auto encoding = AudioFiles::defaultEncoding (output);
    if (options.bits.isNotEmpty())
    {
        const auto asked = AudioFiles::encodingFor (output, options.bits, error);
        if (! asked)
            fail (error);
        encoding = *asked;
    }
    encoding.dither = options.dither;
    encoding.ditherSeed = options.ditherSeed;
    if (juce::String noRoom; ! tesk::tools::OutputFile::canWriteInto (output, expectedBytes (output, *input, encoding, options), noRoom))
        fail (noRoom);

    const auto leftovers = tesk::tools::OutputFile::removeLeftovers (output);

    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, rate, options.blockSize, desc);
    if (const auto refused = prepareForRender (*plugin, channels, rate, options); refused.isNotEmpty())
        fail (refused);
    pumpMessages (100);
    const int latency = plugin->getLatencySamples();

    // Streamed block by block; the tail lets the effect ring out past the end of the input.
    const auto started = std::chrono::steady_clock::now();
    const bool progress = (double) input->length() > 20.0 * rate;
    const auto rendered = renderToFile (*plugin, *input, output, encoding, options, latency, progress, error);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    plugin->releaseResources();
    if (! rendered)
        fail (error);
    const auto& in = rendered->in;
    const auto& out = rendered->out;
    const auto* clipped = &rendered->clipped;
    const auto nonFinite = input->nonFiniteSamples();
    const auto& readingNote = input->note();
    const int tail = (int) std::llround (options.tailSeconds * rate);
    const double audioSeconds = (double) (input->length() + tail) / rate;
    const auto encodingText = encoding.floatingPoint ? juce::String ("32-bit float")
                            : juce::String (encoding.bits) + "-bit" + (encoding.dither ? ", TPDF dither (seed " + juce::String (encoding.ditherSeed) + ")" : ", no dither");
    const auto warnings = renderWarnings (leftovers, readingNote, nonFinite, out, *clipped, juce::String (encoding.bits));

    if (options.json)
    {
        std::cout << "{\"status\": \"ok\", " << settingsJson (options) << ", \"input\": " << juce::JSON::toString (demo ? juce::String ("built-in demo") : options.input.getFullPathName())
                  << ", \"output\": " << juce::JSON::toString (output.getFullPathName())
                  << ", \"sampleRate\": " << rate << ", \"channels\": " << channels
                  << ", \"seconds\": " << juce::String (audioSeconds, 3)
                  << ", \"bits\": " << juce::JSON::toString (encoding.floatingPoint ? juce::String ("32f") : juce::String (encoding.bits))
                  << ", \"dither\": " << (! encoding.floatingPoint && encoding.dither ? "true" : "false")
                  << ", \"latencySamples\": " << latency
                  << ", \"inputLoudness\": " << loudnessJson (in) << ", \"outputLoudness\": " << loudnessJson (out)
                  << ", \"clippedSamples\": " << *clipped << ", \"nonFiniteInputSamples\": " << nonFinite
                  << ", \"realTimeFactor\": " << juce::String (audioSeconds / std::max (seconds, 1e-9), 2)
                  << ", \"warnings\": " << jsonStrings (warnings) << "}" << std::endl;
        return 0;
    }

    const auto loudnessLine = [] (const tesk::tools::LoudnessFigures& f)
    {
        return LoudnessMeter::format (f.integratedLufs) + " LUFS integrated, LRA " + LoudnessMeter::format (f.loudnessRangeLu)
             + " LU, true peak " + LoudnessMeter::format (f.truePeakDbtp) + " dBTP, sample peak "
             + LoudnessMeter::format (f.samplePeakDbfs, 2) + " dBFS";
    };
    std::cout << "input: " << inputDescription << ", " << juce::String ((double) input->length() / rate, 2) << " s, "
              << channels << " channel(s) at " << rate << " Hz\n"
              << "input loudness: " << loudnessLine (in) << "\n"
              << "output: " << output.getFullPathName() << " (" << encodingText << ")\n"
              << "output loudness: " << loudnessLine (out) << "\n"
              << (settingsText (options).isNotEmpty() ? "settings: " + settingsText (options) + "\n" : juce::String())
              << "latency: " << latency << " samples (compensated in the file)"
              << (tail > 0 ? ", tail " + juce::String (options.tailSeconds, 2) + " s" : juce::String()) << "\n"
              << "real-time factor: " << juce::String (audioSeconds / std::max (seconds, 1e-9), 1) << "x ("
              << juce::String (seconds, 2) << " s to render)" << std::endl;
    for (const auto& w : warnings)
        std::cout << "warning: " << w << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    bool jsonRender = false; // a single render with --json answers on stdout even when it fails
    try
    {
        const auto options = parseOptions (argc, argv);
        jsonRender = options.command == "render" && options.json && options.batchInputs.isEmpty();
        if (options.command == "info")
            return runInfo (options);
        if (options.command == "presets")
            return runPresets (options);
        if (options.command == "state")
            return runState (options);
        if (options.command == "window")
            return runWindow (options);
        if (options.command == "help")
        {
            std::cout << kUsage;
            return 0;
        }
        return runRender (options);
    }
    catch (const Failure& failure)
    {
        if (jsonRender)
            std::cout << "{\"status\": \"failed\", \"error\": " << juce::JSON::toString (failure.message.trimEnd()) << "}" << std::endl;
        std::cerr << "ovik_host: " << failure.message.trimEnd() << std::endl;
        return (int) failure.kind;
    }
}
