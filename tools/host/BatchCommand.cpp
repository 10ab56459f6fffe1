// ovik_host render with several inputs or a folder: every output checked
// before anything is written, files rendered in parallel, one summary.

#include "host/Commands.h"

#include "audio/AudioFiles.h"
#include "audio/OutputFile.h"
#include "host/CpuBudget.h"
#include "host/Failure.h"
#include "host/FileList.h"
#include "host/FinishedOutput.h"
#include "host/PluginLoader.h"
#include "host/RenderReport.h"
#include "host/RenderToFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace tesk::host
{

namespace
{
// One file of a batch: read and prepared on the message thread, rendered,
// written and measured on a worker thread with its own plug-in instance.
struct BatchJob
{
    juce::File input, output;
    std::unique_ptr<tesk::tools::AudioInput> source; // open from its preparation to its end
    juce::String error, note;
    bool skipped = false; // its output was already complete (--skip-existing)
    int latency = 0;
    juce::String bits;  // as --bits names it: "16", "24" or "32f"
    bool dither = false;
    juce::StringArray leftovers; // temporaries of a killed run, removed
    double seconds = 0.0, renderSeconds = 0.0;
    tesk::tools::LoudnessFigures in, out;
    std::int64_t clipped = 0, nonFinite = 0;
};

FileReport reportOf (const BatchJob& job)
{
    FileReport report;
    report.input = job.input.getFullPathName();
    report.output = job.output;
    report.error = job.error;
    report.skipped = job.skipped;
    report.inputSeconds = report.audioSeconds = job.seconds;
    report.renderSeconds = job.renderSeconds;
    report.bits = job.bits;
    report.dither = job.dither;
    report.latency = job.latency;
    report.in = job.in;
    report.out = job.out;
    report.clipped = job.clipped;
    report.nonFinite = job.nonFinite;
    if (job.error.isEmpty() && ! job.skipped)
        report.warnings = renderWarnings (job.leftovers, job.note, job.nonFinite, job.out, job.clipped, job.bits);
    return report;
}
} // namespace

int runBatch (const Options& options)
{
    using tesk::tools::AudioFiles;
    using tesk::tools::LoudnessMeter;

    // The inputs, folders expanded to the audio files directly inside them.
    // A path on the command line that is not there stops the batch; one in a
    // --files-from list fails that file alone (a catalogue's list is data).
    std::vector<BatchJob> jobs;
    const auto add = [&jobs] (const juce::File& item, bool listed)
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
        else if (listed)
        {
            auto& job = jobs.emplace_back();
            job.input = item;
            job.error = "no such file or folder";
        }
        else
            fail ("no input file or folder " + item.getFullPathName() + "; nothing was rendered");
    };
    for (const auto& item : options.batchInputs)
        add (item, false);
    if (options.filesFrom.isNotEmpty())
    {
        const auto list = FileList::read (options.filesFrom, options.nulSeparated);
        if (list.error.isNotEmpty())
            fail (list.error + "; nothing was rendered");
        // A list exported from a catalogue may name a file twice: it is
        // rendered once. (Named twice on the command line, it is refused below.)
        std::set<juce::String> seen;
        for (const auto& item : list.files)
            if (seen.insert (item.getFullPathName()).second)
                add (item, true);
    }

    // A shard is its part of the inputs sorted by path (the bytes of their
    // UTF-8, whatever the locale), so every task cuts the same list.
    if (options.shard)
        std::stable_sort (jobs.begin(), jobs.end(), [] (const BatchJob& a, const BatchJob& b)
                          { return a.input.getFullPathName().toStdString() < b.input.getFullPathName().toStdString(); });
    const auto inputCount = jobs.size(); // before a shard takes its part
    if (options.shard)
    {
        const auto [begin, end] = options.shard->range (jobs.size());
        jobs.erase (jobs.begin() + (std::ptrdiff_t) end, jobs.end());
        jobs.erase (jobs.begin(), jobs.begin() + (std::ptrdiff_t) begin);
    }
    if (inputCount == 0)
        fail ("no audio files to render");

    // -o names a folder, made (with its parents) only once every check has
    // passed, so a refused batch leaves nothing behind; a name with an audio
    // extension is a file the user meant, never made a folder.
    const auto folder = options.output;
    const bool makeFolder = folder != juce::File() && ! folder.isDirectory();
    if (makeFolder && (folder.exists() || AudioFiles::canWrite (folder) || AudioFiles::canRead (folder)))
        fail ("in a batch (several inputs, a folder or a file list), -o names a folder, not the file " + folder.getFullPathName() + "; nothing was rendered");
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
        // With --skip-existing a complete read-only output is left alone;
        // whether it is complete is known once its input is open.
        if (! options.force && ! options.skipExisting && OutputFile::isProtected (job.output))
            fail (job.output.getFullPathName() + " is read-only (--force replaces it); nothing was rendered");
    }
    if (makeFolder && ! jobs.empty() && ! folder.createDirectory())
        fail ("the output folder " + folder.getFullPathName() + " cannot be made; nothing was rendered");

    const int parallel = juce::jlimit (1, std::max (1, (int) jobs.size()), options.jobs > 0 ? options.jobs : CpuBudget::usableCpus());
    const auto started = std::chrono::steady_clock::now();
    double audioSeconds = 0.0;
    int done = 0, failed = 0, skipped = 0;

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
        if (job.source != nullptr && ! job.skipped)
        {
            job.seconds = (double) job.source->length() / job.source->sampleRate();
            job.nonFinite = job.source->nonFiniteSamples();
            job.note = job.source->note();
        }
        job.source.reset(); // closed as soon as it is done
        if (options.jsonLines)
            std::cout << reportOf (job).batchJson() << std::endl; // a whole line, as a job log takes it
        if (job.skipped)
        {
            ++skipped;
            std::cerr << "[" << done << "/" << jobs.size() << "] " << job.input.getFileName() << ": " << job.output.getFileName()
                      << " is already complete, skipped" << std::endl;
            return;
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
        if (job.error.isNotEmpty())
            return false;
        job.source = tesk::tools::AudioInput::open (job.input, job.error);
        if (job.source == nullptr)
            return false;
        const double rate = job.source->sampleRate();
        if (rate < 8000.0 || rate > 768000.0)
        {
            job.error = "the plug-in runs at 8 to 768 kHz, not " + juce::String (rate) + " Hz";
            return false;
        }
        if (options.skipExisting)
        {
            const auto frames = job.source->length() + (std::int64_t) std::llround (options.tailSeconds * rate);
            if (FinishedOutput::matches (job.output, job.source->channels(), rate, frames))
            {
                job.skipped = true;
                return false;
            }
            if (! options.force && OutputFile::isProtected (job.output))
            {
                job.error = job.output.getFullPathName() + " is read-only and not complete (--force replaces it)";
                return false;
            }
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
    const auto total = juce::String ((int) jobs.size()) + " files, " + (skipped > 0 ? juce::String (skipped) + " skipped, " : juce::String())
                     + juce::String (failed) + " failed, " + juce::String (audioSeconds, 1) + " s of audio in " + juce::String (seconds, 1) + " s ("
                     + juce::String (audioSeconds / std::max (seconds, 1e-9), 1) + "x real time, " + juce::String (parallel) + " job"
                     + (parallel > 1 ? "s" : "") + ")"
                     + (options.shard ? ", part " + juce::String (options.shard->part) + " of " + juce::String (options.shard->parts)
                                            + " of " + juce::String ((int) inputCount) + " inputs"
                                      : juce::String());
    if (options.jsonLines)
    {
        std::cerr << "total: " << total << std::endl;
        return failed > 0 ? 1 : 0;
    }
    if (options.json)
    {
        juce::StringArray files;
        for (const auto& job : jobs)
            files.add (reportOf (job).batchJson());
        std::cout << "{" << settingsJson (options) << ", \"files\": [" << files.joinIntoString (", ") << "], \"total\": {\"files\": " << jobs.size()
                  << ", \"skipped\": " << skipped << ", \"failed\": " << failed << ", \"audioSeconds\": " << juce::String (audioSeconds, 3)
                  << ", \"seconds\": " << juce::String (seconds, 3) << ", \"jobs\": " << parallel << "}}" << std::endl;
        return failed > 0 ? 1 : 0;
    }

    std::cout << "file | in LUFS | out LUFS | out LRA | out dBTP | result\n";
    for (const auto& job : jobs)
        std::cout << reportOf (job).batchRow() << "\n";
    std::cout << "total: " << total << std::endl;
    return failed > 0 ? 1 : 0;
}
} // namespace tesk::host
