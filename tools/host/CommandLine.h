#pragma once

// The command line: which command, which options it takes (any other is
// refused with exit 2, naming the command), their values checked, and the
// usage text.

#include "host/Shard.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>

namespace tesk::host
{

struct Options
{
    juce::String command;
    bool lv2 = false; // the LV2 bundle instead of the VST3
    juce::File bundle;
    std::optional<double> sampleRate;
    int blockSize = 512;
    juce::File input, output;
    juce::Array<juce::File> batchInputs; // more than one input, or a folder
    int jobs = 0;                        // 0: one per CPU this process may use
    juce::String filesFrom;              // --files-from: a list file, or "-" for standard input
    bool nulSeparated = false;           // -0: the list's paths end with NUL, not a line break
    std::optional<Shard> shard;          // only this part of the sorted inputs
    bool skipExisting = false;           // leave outputs that are already complete
    bool jsonLines = false;              // one JSON line per file as it ends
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
    bool keyboard = false;   // Tab, typed values and Escape through the X server
    int zoomPercent = 0;     // chosen through the editor's zoom menu
    double hostScale = 0.0;  // the VST3 content scale a host passes
    juce::Point<int> hostResize;
    double dragSubToHz = 0.0;
    int reopen = 0; // window: open and close the editor this many times first, reporting the heap's growth

    /** A render of many files as a catalogue tool runs it: always a batch, even of one file or none. */
    bool catalogue() const noexcept { return filesFrom.isNotEmpty() || shard.has_value() || skipExisting || jsonLines; }
};

/** The usage text, written from the table of which command takes which option. */
juce::String usage();

/** The options of `argv`; a wrong command line or value ends the run (Failure). */
Options parseOptions (int argc, char** argv);

/** The path as the user gave it, from the working folder. */
juce::File fileFromArgument (const juce::String& path);

// A preset or session file, read only up to the plug-in's own limit for it:
// a FIFO, a device (/dev/zero) or a folder is refused without waiting or
// reading, a larger file without reading it whole.
juce::MemoryBlock readSmallFile (const juce::File& file, const juce::String& what, std::size_t limit);

} // namespace tesk::host
