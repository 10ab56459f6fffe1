// ovik_host render of one file or the built-in demo.

#include "host/Commands.h"

#include "audio/AudioFiles.h"
#include "audio/DemoSignal.h"
#include "audio/OutputFile.h"
#include "host/Failure.h"
#include "host/ParameterMapping.h"
#include "host/PluginLoader.h"
#include "state/ParameterIds.h"
#include "host/RenderReport.h"
#include "host/RenderToFile.h"

#include <cmath>
#include <iostream>

namespace tesk::host
{

// Everything that can be refused cheaply is refused before the plug-in loads: input, rate, output
// name, encoding and room on disk. Each fail() has to end the run, since the lines after it use
// what was just checked, such as the input pointer.
int runRender (const Options& options)
{
    using tesk::tools::AudioFiles;
    using tesk::tools::LoudnessMeter;

    if (! options.batchInputs.isEmpty() || options.catalogue())
        return runBatch (options);

    // An empty File means no input was named, which selects the demo.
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
        // A file is never resampled: --rate 44100 with a 48000 Hz file ends the run, while a
        // matching --rate passes.
        if (options.sampleRate && *options.sampleRate != input->sampleRate())
            fail ("the input is at " + juce::String (input->sampleRate()) + " Hz; --rate applies to the demo signal only");
        rate = input->sampleRate();
        inputDescription = options.input.getFullPathName() + " (" + input->formatName() + ", " + juce::String (input->bitsPerSample()) + "-bit)";
    }
    const int channels = input->channels();
    if (rate < 8000.0 || rate > 768000.0)
        fail ("the plug-in runs at 8 to 768 kHz; the input is at " + juce::String (rate) + " Hz");

    // The name is settled in three cases: a folder gets a derived name, no output puts one beside
    // the input, and anything else is taken as given.
    auto output = options.output;
    if (output.isDirectory()) // written into that folder, as a batch does
        output = demo ? output.getChildFile ("ovik_demo_saturated.wav") : batchOutputFor (options.input, output);
    else if (output == juce::File())
    {
        // The input's format is kept where it can be written: take.flac becomes
        // take_saturated.flac, and an unwritable format becomes .wav.
        const auto extension = ! demo && AudioFiles::canWrite (options.input) ? options.input.getFileExtension() : juce::String (".wav");
        output = demo ? fileFromArgument ("ovik_demo_saturated.wav")
                      : options.input.getSiblingFile (options.input.getFileNameWithoutExtension() + "_saturated" + extension);
    }
    // Tested once the name is final, so derived names are covered too. The demo has no input file
    // to lose.
    if (! demo && (output == options.input || tesk::tools::OutputFile::sameFile (output, options.input)))
        fail ("the output would overwrite the input");
    if (! AudioFiles::canWrite (output))
        fail (output.getFileName() + ": outputs are .wav, .aiff or .flac");
    // Asked with 0 bytes for now, because the size depends on the encoding chosen below; the
    // second call asks with the expected size.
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
    // Set after the encoding is chosen, since --bits replaces the whole struct and would drop both
    // values.
    encoding.dither = options.dither;
    encoding.ditherSeed = options.ditherSeed;
    if (juce::String noRoom; ! tesk::tools::OutputFile::canWriteInto (output, expectedBytes (output, *input, encoding, options), noRoom))
        fail (noRoom);

    // Done after the checks above, so a run they refuse removes nothing. The names come back as
    // warnings in the report.
    const auto leftovers = tesk::tools::OutputFile::removeLeftovers (output);

    juce::PluginDescription desc;
    auto plugin = loadPlugin (options, rate, options.blockSize, desc);
    if (const auto refused = prepareForRender (*plugin, channels, rate, options); refused.isNotEmpty())
        fail (refused);
    // The latency is read only after preparing and 100 ms of messages, because renderToFile cuts
    // exactly this many frames from the front.
    pumpMessages (100);
    const int latency = plugin->getLatencySamples();

    // Streamed block by block; the tail lets the effect ring out past the end of the input.
    const auto started = std::chrono::steady_clock::now();
    // Only inputs longer than 20 s show progress: at 48000 Hz, more than 960000 frames.
    const bool progress = (double) input->length() > 20.0 * rate;
    const auto rendered = renderToFile (*plugin, *input, output, encoding, options, latency, progress, error);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // Released before the result is tested, so a failed render releases the plug-in too.
    plugin->releaseResources();
    if (! rendered)
        fail (error);
    FileReport report;
    report.input = demo ? juce::String ("built-in demo") : options.input.getFullPathName();
    report.inputDescription = inputDescription;
    report.output = output;
    report.sampleRate = rate;
    report.channels = channels;
    report.inputSeconds = (double) input->length() / rate;
    // Rounded as renderToFile rounds it, so the reported length matches the frames asked for: 2 s
    // at 48000 Hz with a 0.5 s tail is 96000 + 24000 frames, or 2.5 s.
    const auto tail = std::llround (options.tailSeconds * rate);
    report.audioSeconds = (double) (input->length() + tail) / rate;
    report.tailSeconds = tail > 0 ? options.tailSeconds : 0.0;
    report.renderSeconds = seconds;
    report.bits = encoding.floatingPoint ? juce::String ("32f") : juce::String (encoding.bits);
    report.encodingText = encoding.floatingPoint ? juce::String ("32-bit float")
                        : juce::String (encoding.bits) + "-bit"
                              + (encoding.dither ? ", TPDF dither (seed " + juce::String (encoding.ditherSeed) + ")" : ", no dither");
    // Float output reports no dither even when the option is on.
    report.dither = ! encoding.floatingPoint && encoding.dither;
    report.latency = latency;
    report.renderQuality = settingText (*plugin, tesk::state::ids::renderQualityIndex);
    // A render setting of "16x" is reported as it is; "Same" falls back to the live setting, such
    // as "4x".
    report.oversampling = report.renderQuality != "Same" ? report.renderQuality
                                                         : settingText (*plugin, tesk::state::ids::oversamplingIndex);
    report.in = rendered->in;
    report.out = rendered->out;
    report.clipped = rendered->clipped;
    report.nonFinite = input->nonFiniteSamples();
    report.warnings = renderWarnings (leftovers, input->note(), report.nonFinite, report.out, report.clipped,
                                      juce::String (encoding.bits));
    // The text summary already ends in a newline, so only the JSON gets one added.
    std::cout << (options.json ? report.json (options) + "\n" : report.text (options)) << std::flush;
    return 0;
}
} // namespace tesk::host
