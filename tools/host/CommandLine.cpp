/*
 * Turns the raw argument list into one Options value, or ends the run with a message. Two tables
 * drive this: one says which command takes which option, the other holds the help for each
 * command, and the usage text is built from both. parseOptions settles the command first, because
 * each option is then checked against that command before its branch runs. Values are checked as
 * they are read, and preset and session files are opened and decoded on the spot. Rules that tie
 * several options together wait until the loop has ended, so the order of options on the line does
 * not matter to them.
 */
#include "host/CommandLine.h"

#include "host/Failure.h"
#include "state/FactoryPresets.h"
#include "state/RegularFileReader.h"
#include "state/SettingParser.h"
#include "state/StateCodec.h"

#include <cstring>
#include <initializer_list>

namespace tesk::host
{

namespace
{
// Which command takes which option, and how the usage shows it: anything
// else is refused by name, and the usage is written from this table.
struct OptionRule
{
    // The spelling matched against the argument, dashes included; it must be unique in the table,
    // because the lookup stops at the first match.
    const char* name;
    // A second spelling, or null when there is none; test for null before comparing it.
    const char* alias;
    std::initializer_list<const char*> commands; // empty: every command
    const char* syntax;                          // in a command's usage line; null: not listed there
};

// The row order is the order of options in the usage. A new option needs a row here and a branch
// in parseOptions: without the row it is refused as unknown before the branch is reached, and
// without the branch it falls through to the final "unknown option".
const OptionRule kOptionRules[] {
    { "--bundle", nullptr, {}, "[--bundle DIR]" },
    { "--format", nullptr, {}, nullptr },
    { "--help", "-h", {}, nullptr },
    { "--output", "-o", { "render" }, "[-o OUTPUT]" },
    { "--bits", nullptr, { "render" }, "[--bits 16|24|32f]" },
    { "--no-dither", nullptr, { "render" }, "[--no-dither]" },
    { "--dither-seed", nullptr, { "render" }, "[--dither-seed N]" },
    { "--tail", nullptr, { "render" }, "[--tail SECONDS]" },
    { "--json", nullptr, { "render" }, "[--json]" },
    { "--force", nullptr, { "render" }, "[--force]" },
    { "--preset", nullptr, { "render" }, "[--preset NAME|NUMBER|FILE.tesk]" },
    { "--state", nullptr, { "render" }, "[--state SESSION_BLOCK]" },
    { "--set", nullptr, { "info", "render", "state" }, "[--set ID=VALUE]..." },
    { "--rate", nullptr, { "info", "render" }, "[--rate HZ]" },
    { "--block", nullptr, { "info", "render" }, "[--block N]" },
    { "--double", nullptr, { "render" }, "[--double]" },
    { "--jobs", nullptr, { "render" }, "[--jobs N]" },
    { "--files-from", nullptr, { "render" }, "[--files-from LIST|-]" },
    { "-0", nullptr, { "render" }, "[-0]" },
    { "--shard", nullptr, { "render" }, "[--shard K/N]" },
    { "--skip-existing", nullptr, { "render" }, "[--skip-existing]" },
    { "--json-lines", nullptr, { "render" }, "[--json-lines]" },
    { "--", nullptr, { "render" }, nullptr },
    { "--program-first", nullptr, { "state" }, "[--program-first N]" },
    { "--restore", nullptr, { "state" }, "[--restore BLOCK]" },
    { "--save", nullptr, { "state" }, "[--save BLOCK]" },
    { "--seconds", nullptr, { "window" }, "[--seconds S]" },
    { "--zoom", nullptr, { "window" }, "[--zoom PERCENT]" },
    { "--host-scale", nullptr, { "window" }, "[--host-scale S]" },
    { "--host-resize", nullptr, { "window" }, "[--host-resize WxH]" },
    { "--click-voice", nullptr, { "window" }, "[--click-voice N]" },
    { "--drag-sub-to", nullptr, { "window" }, "[--drag-sub-to HZ]" },
    { "--open-preset-menu", nullptr, { "window" }, "[--open-preset-menu]" },
    { "--toggle-help", nullptr, { "window" }, "[--toggle-help]" },
    { "--shortcuts", nullptr, { "window" }, "[--shortcuts]" },
    { "--keyboard", nullptr, { "window" }, "[--keyboard]" },
    { "--reopen", nullptr, { "window" }, "[--reopen N]" },
};

// The commands in the usage's order: what comes before the options, and the notes after them.
struct CommandHelp
{
    // Must match the names in kOptionRules, or the options listed for that name vanish from its
    // usage line. parseOptions keeps its own list of accepted commands, which has to grow along
    // with this one.
    const char* name;
    // Printed straight after the command name, ahead of the options; may be empty.
    const char* operands;
    // Split at the line breaks and printed line by line under the command, without wrapping, so
    // the text must already be broken to a readable width.
    const char* notes;
};

const CommandHelp kCommandHelp[] {
    { "info", "",
      "  info: what a host sees, and the latency it is told while playing, bouncing (offline) and\n"
      "    playing again" },
    { "render", "[INPUT]",
      "ovik_host render INPUT|FOLDER... [-o FOLDER] [--jobs N] [options as above]\n"
      "  INPUT: WAV, AIFF, FLAC, Ogg Vorbis or MP3, mono or stereo (none: the built-in demo)\n"
      "  OUTPUT: .wav, .aiff or .flac (default: INPUT_saturated beside the input); an existing\n"
      "    folder takes the file under that name\n"
      "  --bits: default 32f for WAV, 24 for FLAC and AIFF (they hold no float); 16 and 24 are\n"
      "    TPDF-dithered unless --no-dither (seed 1 unless --dither-seed)\n"
      "  --preset: a factory preset's name or its number from 1, as 'ovik_host presets' lists them,\n"
      "    or a user preset file\n"
      "  a batch writes NAME_saturated.wav/.aiff/.flac for WAV/AIFF/FLAC inputs and\n"
      "    NAME_saturated.wav for Ogg Vorbis and MP3, beside each input or into -o FOLDER;\n"
      "    it renders nothing if two inputs would write one file or an output is an input\n"
      "  --force: replace an output that is read-only (an existing output keeps its permissions)\n"
      "  --jobs N: files rendered at once, each by its own plug-in instance (default: one per CPU\n"
      "    this process may use: its affinity, and its cgroup's CPU quota)\n"
      "  --files-from LIST: inputs from a file, one path per line ('-': standard input; -0: paths\n"
      "    ending with NUL, as find -print0 writes them); a missing path fails that file only\n"
      "  --shard K/N: only the K-th (from 1) of N parts of the sorted inputs, so N tasks given\n"
      "    1/N .. N/N render every file exactly once\n"
      "  --skip-existing: leave an output that is already complete (its header, channels, rate\n"
      "    and length are those this render would write); anything else is rendered again\n"
      "  --json-lines: one JSON object per file on its own line as the file ends (status ok,\n"
      "    skipped or failed); the total goes to standard error\n"
      "  exit code: 0 every file written or skipped; 1 a file failed or a value was refused\n"
      "    (nothing of it written, nothing removed); 2 an unknown command or option\n" },
    { "presets", "", "" },
    { "state", "", "" },
    { "window", "", "" },
};

// Shared by the usage text and the option check, so what is listed and what is accepted follow the
// same rule.
bool takes (const OptionRule& rule, const juce::String& command)
{
    // An empty list means no restriction, so it must be answered before the loop, which would find
    // no match and return false.
    if (rule.commands.size() == 0)
        return true;
    for (const auto* taker : rule.commands)
        if (command == taker)
            return true;
    return false;
}

// One line per command, its options wrapped under its name at 100 columns.
juce::String usageText()
{
    // Applies to the option lines alone; the heading and the notes are written as they stand.
    constexpr int width = 100;
    // Seven spaces, the length of "usage: ", so the command lines stand under the first
    // "ovik_host".
    const juce::String margin ("       ");
    juce::String text = "usage: ovik_host COMMAND [--format vst3|lv2] [--bundle DIR] ...\n"
                        "         --format: the bundle a host loads, VST3 (default) or LV2; --bundle names its folder\n"
                        "           (default: the one built beside this tool)\n";
    for (const auto& command : kCommandHelp)
    {
        // The trailing space belongs to the lead, so its length is also the indent of wrapped
        // lines. For info it is "ovik_host info ", 15 characters, and with the margin the options
        // continue in column 22, counted from 0.
        const auto lead = "ovik_host " + juce::String (command.name) + " ";
        juce::String line = margin + lead + command.operands;
        for (const auto& rule : kOptionRules)
        {
            // Options without a syntax text, such as --format, are accepted by the parser but left
            // out here.
            if (rule.syntax == nullptr || ! takes (rule, command.name))
                continue;
            // The extra 1 is the space before the option. A line of 90 characters and an option of
            // 10 would make 101, so the option moves to the next line.
            if (line.length() + 1 + (int) std::strlen (rule.syntax) > width)
            {
                text << line.trimEnd() << "\n";
                // The new line already ends in a space, so the option is appended without another
                // one, just as after a command with no operands.
                line = margin + juce::String::repeatedString (" ", lead.length());
            }
            else if (! line.endsWith (" "))
                line << " ";
            line << rule.syntax;
        }
        text << line.trimEnd() << "\n";
        // Empty lines are dropped, so a command with empty notes adds nothing.
        for (const auto& note : juce::StringArray::fromLines (command.notes))
            if (note.isNotEmpty())
                text << margin << note << "\n";
    }
    return text;
}
} // namespace

juce::String usage()
{
    // Built on the first call and kept, since the tables never change while the program runs.
    static const auto text = usageText();
    return text;
}

// For mistakes in the command line's shape: a missing or unknown command, an unknown option, a
// stray argument. The whole usage follows the message. A bad value for a known option goes through
// fail instead, without the usage.
[[noreturn]] void failUsage (const juce::String& message)
{
    throw Failure { message + "\n" + usage(), Failure::Kind::usage };
}

namespace
{
// Refuses an option that no command takes, or that this command does not.
void checkOptionFor (const juce::String& command, const juce::String& option)
{
    for (const auto& rule : kOptionRules)
    {
        // The null test comes first because an option without an alias has nothing to compare.
        if (option != rule.name && (rule.alias == nullptr || option != rule.alias))
            continue;
        if (takes (rule, command))
            return;
        // The name is known, so the message can say that the command is at fault: "info --jobs"
        // ends here, while a misspelt "--job" runs through the whole table to the refusal below.
        failUsage ("ovik_host " + command + " does not take " + option);
    }
    failUsage ("unknown option " + option);
}

// The bundle is the folder ending in ".vst3" or ".lv2"; accept any path inside it too.
juce::File bundleFolderFor (const juce::File& file)
{
    // Climbs towards the root, which is its own parent and so ends the loop. Given
    // "X.vst3/Contents/a.so" it returns "X.vst3". The folder test keeps a plain file with such an
    // extension from being taken for a bundle.
    for (auto f = file; f != f.getParentDirectory(); f = f.getParentDirectory())
        if ((f.getFileExtension() == ".vst3" || f.getFileExtension() == ".lv2") && f.isDirectory())
            return f;
    // No bundle on the way up: the path is returned unchanged, and this function reports no error.
    return file;
}

// Works out the path from where the executable lies, not from the current directory, and does not
// check that the bundle exists.
juce::File defaultBundle (bool lv2)
{
    // <build>/ovik_host_artefacts/<Config>/ovik_host next to <build>/OviksSaturation_artefacts/<Config>/VST3 (LV2)
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Taken from the executable's own folder, so a tool built as Debug looks for the Debug
    // plug-in.
    const auto config = exe.getParentDirectory().getFileName();
    // The three steps up lead from the executable's <Config> folder through ovik_host_artefacts to
    // <build>.
    return exe.getParentDirectory().getParentDirectory().getParentDirectory()
        .getChildFile ("OviksSaturation_artefacts").getChildFile (config)
        .getChildFile (lv2 ? "LV2/Ovik's Saturation.lv2" : "VST3/Ovik's Saturation.vst3");
}
} // namespace

// A relative path is resolved against the current directory; an absolute one is kept as it is. The
// path need not exist.
juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A whole number from `lowest` to `highest` (at most nine digits), or the
// run ends with `complaint` and the text given.
int wholeNumber (const juce::String& text, int lowest, int highest, const juce::String& complaint)
{
    // Parsed before it is checked: "12x" gives 12 here, so the number must not be used until the
    // test below has passed.
    const int number = text.getIntValue();
    // Nine digits at most stay below the int limit of 2147483647. The empty test is needed because
    // containsOnly accepts an empty text, which would then count as 0 where 0 is allowed. Signs,
    // spaces and decimal points are refused as non-digits, and leading zeros count towards the
    // nine.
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
    // Reported apart from the other failures so that the message can name the limit, in whole KB
    // rounded down.
    if (read.status == Reader::Status::tooLarge)
        fail (file.getFileName() + " is larger than a " + what + " can be (" + juce::String ((int) (limit / 1024)) + " KB)");
    if (read.status != Reader::Status::ok)
        fail ("cannot read the " + what + " " + file.getFullPathName() + ": it " + Reader::describe (read));
    // A member of a local is not moved on return by itself; without the move the bytes would be
    // copied.
    return std::move (read.bytes);
}

// Arguments arrive as the bytes the shell passed: file names in UTF-8
// ("café.wav", "out ♫.flac"), never Latin-1. Anything else is refused.
juce::String argumentText (const char* argument, int position)
{
    // Counts bytes, not characters, as both the check and the conversion expect. The error gives
    // the argument's position because its text cannot be shown reliably.
    const auto length = (int) std::strlen (argument);
    if (! juce::CharPointer_UTF8::isValidString (argument, length))
        fail ("argument " + juce::String (position) + " is not valid UTF-8");
    return juce::String::fromUTF8 (argument, length);
}

// Expects argv as main receives it, with the command at index 1. When an option is repeated, the
// later value generally replaces the earlier one, while --set values and inputs add up. Numbers
// out of range are refused, except for --seconds, which is clamped to 0.5 to 600.
Options parseOptions (int argc, char** argv)
{
    if (argc < 2)
        failUsage ("no command given");

    Options options;
    options.command = argumentText (argv[1], 1);
    // All three spellings become "help", so the caller has one name to test. Nothing after it is
    // read.
    if (options.command == "--help" || options.command == "-h" || options.command == "help")
    {
        options.command = "help";
        return options;
    }
    // Must come before the loop: checkOptionFor compares options with this name, and an unknown
    // command would be blamed on its first option.
    if (! juce::StringArray { "info", "render", "presets", "state", "window" }.contains (options.command))
        failUsage ("unknown command '" + options.command + "'");

    bool onlyInputs = false; // after "--" every argument is an input, even "-x.wav"
    for (int i = 2; i < argc; ++i)
    {
        const auto arg = argumentText (argv[i], i);
        // Takes the next argument and moves the loop's own index past it, so a branch must call
        // this once per option and keep the text if it needs it again. Whatever follows is the
        // value, even with a leading dash, which lets "--files-from -" mean standard input.
        const auto value = [&]
        {
            if (i + 1 >= argc)
                fail ("option " + arg + " needs a value");
            ++i;
            return argumentText (argv[i], i);
        };

        // Done before the branches, so none of them has to ask whether the command takes its
        // option.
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
            // Lower-cased first, so "LV2" and "VST3" are accepted too.
            const auto format = value().toLowerCase();
            if (format != "vst3" && format != "lv2")
                fail ("--format takes vst3 or lv2, not '" + format + "'");
            options.lv2 = format == "lv2";
        }
        else if (arg == "--rate")
        {
            const auto text = value();
            // The result may be empty, when the text is not a number, so it is tested before it is
            // read. Both limits are themselves allowed.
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
            // The text is kept in either case. It is treated as a file if it ends in ".tesk" or
            // names an existing file, so "3" means a file called "3" if the current folder has
            // one. A missing "x.tesk" is reported as unreadable instead of passing for a preset
            // name.
            options.preset = value();
            // A user preset file: its settings reach the plug-in as a session restore.
            if (const auto file = fileFromArgument (options.preset); options.preset.endsWithIgnoreCase (".tesk") || file.existsAsFile())
            {
                const auto bytes = readSmallFile (file, "preset file", (std::size_t) tesk::state::FactoryPresets::maxUserPresetBytes);
                // From bytes to text, then from XML to a snapshot with its metadata; the status
                // must be Ok before either is used below.
                const auto decoded = tesk::state::StateCodec::decodeXmlText (tesk::state::StateCodec::textFromBytes (bytes.getData(), bytes.getSize()));
                if (decoded.status != tesk::state::DecodeStatus::Ok)
                    fail (file.getFileName() + " is not a preset file this plug-in can load ("
                          + tesk::state::toString (decoded.status) + ")");
                // Encoded in the binary form that --state supplies, into the same field, so a user
                // preset and a session block reach the plug-in by one route.
                tesk::state::StateCodec::encodeBinary (decoded.snapshot, decoded.metadata, options.sessionState);
            }
        }
        else if (arg == "--state")
        {
            const auto file = fileFromArgument (value());
            options.sessionStateFile = file;
            options.sessionState = readSmallFile (file, "session state", (std::size_t) tesk::state::StateCodec::maxSessionBytes);
            // Decoded only to learn whether it is valid; the result is dropped and the file's own
            // bytes are what is kept.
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
            // Leaves at once: later arguments are not read and the checks after the loop are
            // skipped. A mistake earlier on the line has already ended the run.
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
            // Kept in a variable because the refusal quotes it. 0 is allowed and means a tail of
            // no length, not an unset option.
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
        else if (arg == "--files-from")
            options.filesFrom = value();
        else if (arg == "-0")
            options.nulSeparated = true;
        else if (arg == "--shard")
        {
            const auto text = value();
            // Stored before it is tested; a text that does not parse leaves it empty, and the run
            // ends just below.
            options.shard = Shard::parse (text);
            if (! options.shard)
                fail ("--shard takes K/N, the K-th (from 1) of N parts, not '" + text + "'");
        }
        else if (arg == "--skip-existing")
            options.skipExisting = true;
        else if (arg == "--json-lines")
            options.jsonLines = true;
        else if (arg == "--program-first")
            options.programFirst = wholeNumber (value(), 1, 999999999, "--program-first takes a program number from 1");
        else if (arg == "--open-preset-menu")
            options.openPresetMenu = true;
        else if (arg == "--toggle-help")
            options.toggleHelp = true;
        else if (arg == "--shortcuts")
            options.shortcuts = true;
        else if (arg == "--keyboard")
            options.keyboard = true;
        else if (arg == "--zoom")
        {
            // The range alone would let 110 through; the remainder test then refuses it, since 110
            // % 25 is 10, and leaves just the six steps named in the message.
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
            // "800x600" gives 800 and 600. Without an "x" the first half is the whole text and the
            // second is empty, which wholeNumber refuses; "1000x200x300" fails too, on "200x300".
            // The "x" must be lower case.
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
    // Waits for the end of the loop because --format may come after --bundle. Only the other
    // format's extension is refused: "X.lv2" without --format lv2 fails, while a path with neither
    // extension passes on unchanged.
    if (options.bundle == juce::File())
        options.bundle = defaultBundle (options.lv2);
    else if (options.bundle.getFileExtension() == (options.lv2 ? ".vst3" : ".lv2"))
        fail (options.bundle.getFileName() + " is not a" + juce::String (options.lv2 ? "n LV2" : " VST3")
              + " bundle (--format " + (options.lv2 ? "lv2" : "vst3") + ")");
    // Checked here so that -0 may stand before or after --files-from.
    if (options.nulSeparated && options.filesFrom.isEmpty())
        fail ("-0 describes a --files-from list; no list was given");
    if (options.json && options.jsonLines)
        fail ("--json prints one object at the end and --json-lines a line per file: choose one");
    // One input that is not a folder becomes a plain single render: it moves to input and the
    // batch list is emptied, so a file is never held in both. A folder stays in the list even when
    // it is the sole input.
    if (options.batchInputs.size() == 1 && ! options.batchInputs[0].isDirectory() && ! options.catalogue())
    {
        options.input = options.batchInputs[0];
        options.batchInputs.clear();
    }
    // Looks at both fields, because the step above may have moved the only input out of the list.
    // Without an input, --rate is accepted for the demo.
    if (options.command == "render" && options.sampleRate && (options.input != juce::File() || ! options.batchInputs.isEmpty()))
        fail ("--rate sets the built-in demo's sample rate; an input file is rendered at its own rate");
    return options;
}
} // namespace tesk::host
