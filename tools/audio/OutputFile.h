#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tesk::tools
{

/** A file the renderer writes, so that nothing the user has is ever lost:
    the bytes go to a hidden temporary beside the target
    (".NAME.ovik-partial-PID-N": no audio extension, so no folder batch takes
    it as an input), every write, the flush and the fsync are checked, and
    only a complete file is renamed over the target. On any failure, or when
    the object goes away uncommitted, the temporary is removed and nothing
    else is touched. SIGINT, SIGTERM and SIGHUP remove the temporaries being written
    before the process ends. */
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    /** The stream to write the file through (an AudioFormatWriter may own
        it); null with `error` set when the temporary cannot be created.
        The stream must be gone before commit(). */
    std::unique_ptr<juce::OutputStream> open (juce::String& error);

    /** Flushes and fsyncs the temporary and renames it over the target;
        false with `error` set (and the temporary removed) if any write,
        the flush, the fsync or the rename failed. */
    bool commit (juce::String& error);

    /** Why a write failed (the system's words), or empty. */
    juce::String problem() const;

    /** Whether two paths name one existing file (same device and inode:
        symlinks, "..", hard links and /proc paths included). */
    static bool sameFile (const juce::File& a, const juce::File& b);

    /** The path with its folder resolved (symlinks, ".."), for comparing
        files that may not exist yet. */
    static juce::String resolvedPath (const juce::File& file);

    /** Removes the temporaries of `target` that a killed run (kill -9) left
        behind, those whose process no longer runs; the names it removed. */
    static juce::StringArray removeLeftovers (const juce::File& target);

    /** Whether `target` is an existing file its owner made read-only: a
        rename would still replace it, so the caller asks before it does. */
    static bool isProtected (const juce::File& target);

    /** Whether the folder `target` goes to exists and can be written, and
        has room for `bytes` (0: not known beforehand); the reason if not. */
    static bool canWriteInto (const juce::File& target, std::int64_t bytes, juce::String& error);

private:
    class Stream;

    void discard() noexcept;

    juce::File target, temporary;
    int descriptor = -1;
    int registration = -1;
    bool created = false;
    bool failed = false;
    int failure = 0; // errno of the first failure
};

} // namespace tesk::tools
