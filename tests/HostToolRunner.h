#pragma once

// What the host-level tests share: the host tool and the other programs
// they start, the audio they write and compare, and their fixtures.

#include "TestEnvironment.h"
#include "dsp/SaturationEngine.h"
#include "state/FactoryPresets.h"
#include "state/ParameterRegistry.h"
#include "state/StateCodec.h"

#include "x11/ScreenPixels.h"
#include "lv2/Lv2Turtle.h"
#include "x11/WindowClose.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk::test::host
{
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// Runs the host tool, with `environment` ("NAME=value") added to its own.
inline ToolRun runHostTool (const juce::StringArray& args, const juce::StringArray& environment = {})
{
    juce::StringArray command;
    if (! environment.isEmpty())
    {
        command.add ("/usr/bin/env");
        command.addArray (environment);
    }
    command.add (tesk::test::hostToolPath);
    command.addArray (args);
    juce::ChildProcess process;
    ToolRun run;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (300000))
        run.exitCode = (int) process.getExitCode();
    return run;
}

inline juce::String valueOf (const juce::String& output, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + ": "))
            return line.fromFirstOccurrenceOf (": ", false, false);
    return {};
}

// What `command` printed on its standard output (and error, when `withErrors`);
// its exit code in `exitCode` when given, -1 if it did not run or finish.
inline juce::String commandOutput (const juce::StringArray& command, int* exitCode = nullptr, bool withErrors = false)
{
    if (exitCode != nullptr)
        *exitCode = -1;
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | (withErrors ? juce::ChildProcess::wantStdErr : 0)))
        return {};
    const auto output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (60000) && exitCode != nullptr)
        *exitCode = (int) process.getExitCode();
    return output;
}

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The session block the host tool saved; an empty or unreadable file decodes as Malformed.
inline tesk::state::DecodeResult readSavedState (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return tesk::state::StateCodec::decodeBinary (block.getData(), (int) block.getSize());
}

inline juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

class HostTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (tesk::test::hostToolPath.isEmpty() || tesk::test::bundlePath.isEmpty())
            GTEST_SKIP() << "run through ctest: needs --host-tool= and --bundle=";
        folder = juce::File::createTempFile ("ovik_render");
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    ToolRun render (juce::StringArray args)
    {
        args.insert (0, "render");
        args.addArray ({ "--bundle", tesk::test::bundlePath });
        return runHostTool (args);
    }

    juce::File folder;
};

inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension (".aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (file.createOutputStream().release(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// A stereo test signal already on the grid of `bits`, so a lossless round trip is exact.
inline juce::AudioBuffer<float> quantisedProgramme (int bits, int length = 24000)
{
    juce::AudioBuffer<float> audio (2, length);
    const double scale = std::ldexp (1.0, bits - 1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, (float) (std::round ((0.45 * std::sin (0.013 * i * (ch + 1)) + 0.2 * std::sin (0.41 * i)) * scale) / scale));
    return audio;
}

inline juce::var renderJson (const juce::String& hostTool, juce::StringArray args, int& exitCode)
{
    args.insert (0, "render");
    args.addArray ({ "--json", "--bundle", tesk::test::bundlePath });
    juce::StringArray command { hostTool };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (300000);
    exitCode = (int) process.getExitCode();
    return juce::JSON::parse (output);
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Every file in `folder`, hidden ones (a temporary) included.
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// A WAV file byte by byte, so the test can write what no encoder would.
struct WavBytes
{
    int tag = 1, channels = 2, rate = 48000, bits = 16, blockAlign = -1; // -1: the right one
    std::uint32_t declaredData = 0;  // what the data chunk's size says
    int presentData = 0;             // bytes of samples actually in the file
    std::uint32_t junkBefore = 0;    // a chunk of this declared size before the data (none if 0)

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream out;
        const auto u32 = [&] (std::uint32_t v) { out.writeInt ((int) v); };
        const auto u16 = [&] (int v) { out.writeShort ((short) v); };
        // The RIFF size of the whole file the header describes (a cut file keeps it).
        out.write ("RIFF", 4);
        u32 (4 + 24 + (junkBefore > 0 ? 8 + 64 : 0) + 8 + declaredData);
        out.write ("WAVE", 4);
        out.write ("fmt ", 4);
        u32 (16);
        u16 (tag);
        u16 (channels);
        u32 ((std::uint32_t) rate);
        u32 ((std::uint32_t) (rate * channels * bits / 8));
        u16 (blockAlign >= 0 ? blockAlign : channels * bits / 8);
        u16 (bits);
        if (junkBefore > 0)
        {
            out.write ("junk", 4);
            u32 (junkBefore);
            out.writeRepeatedByte (0, 64);
        }
        out.write ("data", 4);
        u32 (declaredData);
        for (int i = 0; i < presentData; ++i)
            out.writeByte ((char) (i * 37));
        return out.getMemoryBlock();
    }
};

// An independent loudness range for a stereo 48 kHz programme, from BS.1770's
// published K-weighting coefficients at 48 kHz and EBU Tech 3342's rules: 3 s
// windows moved by 100 ms, gated at -70 LUFS and 20 LU below their mean
// energy, the 95th less the 10th percentile.
inline double techLoudnessRange (const juce::AudioBuffer<float>& audio)
{
    struct Biquad
    {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        double operator() (double x)
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    std::vector<double> blocks; // mean square of each 100 ms, both channels summed
    std::vector<double> squares (4800, 0.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highpass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        for (int start = 0, b = 0; start + 4800 <= audio.getNumSamples(); start += 4800, ++b)
        {
            double sum = 0.0;
            for (int i = start; i < start + 4800; ++i)
            {
                const double y = highpass (shelf (audio.getSample (ch, i)));
                sum += y * y;
            }
            if ((size_t) b >= blocks.size())
                blocks.push_back (0.0);
            blocks[(size_t) b] += sum / 4800.0;
        }
    }
    std::vector<double> shortTerm;
    for (size_t end = 30; end <= blocks.size(); ++end)
        shortTerm.push_back (std::accumulate (blocks.begin() + (std::ptrdiff_t) (end - 30), blocks.begin() + (std::ptrdiff_t) end, 0.0) / 30.0);
    const auto lufs = [] (double e) { return -0.691 + 10.0 * std::log10 (e); };
    std::vector<double> above;
    for (const double e : shortTerm)
        if (lufs (e) > -70.0)
            above.push_back (e);
    const double gate = lufs (std::accumulate (above.begin(), above.end(), 0.0) / (double) above.size()) - 20.0;
    std::vector<double> kept;
    for (const double e : above)
        if (lufs (e) > gate)
            kept.push_back (lufs (e));
    std::sort (kept.begin(), kept.end());
    return kept[(size_t) std::lround ((double) (kept.size() - 1) * 0.95)] - kept[(size_t) std::lround ((double) (kept.size() - 1) * 0.10)];
}

// 1 kHz on both channels, 20 s at each level in dBFS.
inline juce::AudioBuffer<float> sineSteps (std::initializer_list<double> levels)
{
    juce::AudioBuffer<float> audio (2, (int) levels.size() * 20 * 48000);
    int i = 0;
    for (const double db : levels)
        for (int k = 0; k < 20 * 48000; ++k, ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, i, (float) (std::pow (10.0, db / 20.0) * std::sin (2.0 * M_PI * 1000.0 * i / 48000.0)));
    return audio;
}

inline juce::String runLilv (const juce::StringArray& args)
{
    // Beside the system's LV2 folder, as a host sees it (the classes and units are defined there).
    juce::StringArray command { "/usr/bin/env",
                                "LV2_PATH=" + juce::File (tesk::test::lv2BundlePath).getParentDirectory().getFullPathName() + ":/usr/lib/lv2" };
    command.addArray (args);
    return commandOutput (command, nullptr, true);
}

// A child process with `JACK_DEFAULT_SERVER` set to `server`; its standard
// input is a pipe this side holds open (console jalv quits at its end).
struct Child
{
    pid_t pid = -1;
    int input = -1;

    // `environment` ("NAME=value") is added to the child's; its output goes to `log`.
    Child (const juce::StringArray& args, const juce::String& server, const juce::StringArray& environment = {},
           const juce::String& log = "/dev/null")
    {
        juce::StringArray command { "/usr/bin/env", "JACK_DEFAULT_SERVER=" + server,
                                    "LV2_PATH=" + juce::File (tesk::test::lv2BundlePath).getParentDirectory().getFullPathName() };
        command.addArray (environment);
        command.addArray (args);
        std::vector<char*> argv;
        for (const auto& a : command)
            argv.push_back (const_cast<char*> (a.toRawUTF8()));
        argv.push_back (nullptr);
        int pipeEnds[2];
        if (::pipe (pipeEnds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[0], 0);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[1]);
        posix_spawn_file_actions_addopen (&actions, 1, log.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, log.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (pipeEnds[0]);
        input = pipeEnds[1];
    }

    ~Child() { stop(); }

    // Its exit status once it ends by itself within `seconds`, or -1.
    int waitForExit (double seconds)
    {
        for (int waited = 0; pid > 0 && waited < (int) (seconds * 20.0); ++waited)
        {
            int status = 0;
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                ::close (input);
                pid = -1;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            juce::Thread::sleep (50);
        }
        return -1;
    }

    // Stopped and waited for; whether it was still running until then.
    bool stop()
    {
        if (pid <= 0)
            return false;
        const bool running = ::waitpid (pid, nullptr, WNOHANG) == 0;
        if (running)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
        ::close (input);
        pid = -1;
        return running;
    }
};

inline juce::String jackOutput (const juce::StringArray& args, const juce::String& server, int& exitCode)
{
    juce::StringArray command { "/usr/bin/env", "JACK_DEFAULT_SERVER=" + server };
    command.addArray (args);
    return commandOutput (command, &exitCode);
}

// A JACK server on the dummy backend: no sound hardware, no real-time rights.
inline juce::StringArray dummyJackServer()
{
    return { "/usr/bin/jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512" };
}

// Whether the server started as `jackd` answers within 20 s.
inline bool serverAnswers (const Child& jackd, const juce::String& server)
{
    int exitCode = -1;
    if (jackd.pid > 0)
        jackOutput ({ "/usr/bin/jack_wait", "-w", "-t", "20" }, server, exitCode);
    return exitCode == 0;
}

// The ports the server lists once `port` is among them (or after 20 s).
inline juce::String portsOnceListed (const juce::String& server, const juce::String& port)
{
    juce::String ports;
    int exitCode = -1;
    for (int attempt = 0; attempt < 200 && ! ports.contains (port); ++attempt)
    {
        juce::Thread::sleep (100);
        ports = jackOutput ({ "/usr/bin/jack_lsp" }, server, exitCode);
    }
    return ports;
}

inline ToolRun runAs (const juce::String& format, juce::StringArray args)
{
    args.addArray ({ "--format", format, "--bundle", format == "lv2" ? tesk::test::lv2BundlePath : tesk::test::bundlePath });
    return runHostTool (args);
}

inline juce::StringArray parameterLines (const juce::String& output)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("parameter: "))
            lines.add (line);
    return lines;
}

class Lv2Hosting : public HostTool
{
protected:
    void SetUp() override
    {
        HostTool::SetUp();
        if (! IsSkipped())
        {
            ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
        }
    }
};

// The host tool run with arguments as raw bytes (possibly not UTF-8); its
// exit code, -1 when it did not end within two minutes.
inline int runHostToolWithBytes (const std::vector<std::string>& args, const juce::File& log)
{
    std::vector<std::string> all { tesk::test::hostToolPath.toStdString() };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t child = 0;
    const bool started = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! started)
        return -1;
    int status = 0;
    for (int waited = 0; waited < 1200; ++waited)
    {
        if (::waitpid (child, &status, WNOHANG) == child)
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        juce::Thread::sleep (100);
    }
    ::kill (child, SIGKILL);
    ::waitpid (child, &status, 0);
    return -1;
}

} // namespace tesk::test::host
