#include "OutputFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tesk::tools
{
namespace
{
// The temporaries being written, for the signal handler: fixed storage, so
// the handler only reads memory and calls unlink (both async-signal-safe).
constexpr int kMaxOpen = 128;
std::array<std::array<char, PATH_MAX>, kMaxOpen> openPaths {};
// 0: free, 1: taken while its path is written, 2: a file of ours the handler removes.
std::array<std::atomic<int>, kMaxOpen> openState {};
std::atomic<int> temporaryCounter { 0 };

extern "C" void removeTemporariesAndExit (int signal)
{
    for (int i = 0; i < kMaxOpen; ++i)
        if (openState[(size_t) i].load() == 2)
            ::unlink (openPaths[(size_t) i].data());
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void installSignalHandlers()
{
    static const bool installed = []
    {
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndExit;
        sigemptyset (&action.sa_mask);
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGTERM, &action, nullptr);
        sigaction (SIGHUP, &action, nullptr);
        // Past a file-size limit a write fails with EFBIG, which is reported,
        // instead of the process dying with the temporary left behind.
        std::signal (SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void) installed;
}

// Called once the file exists and is ours; -1 when every slot is taken
// (the file is then still removed on every failure, only not on a signal).
int registerTemporary (const juce::String& path)
{
    const auto utf8 = path.toRawUTF8();
    if (std::strlen (utf8) >= PATH_MAX)
        return -1;
    for (int i = 0; i < kMaxOpen; ++i)
    {
        int expected = 0;
        auto& state = openState[(size_t) i];
        if (state.compare_exchange_strong (expected, 1))
        {
            std::strncpy (openPaths[(size_t) i].data(), utf8, PATH_MAX - 1);
            openPaths[(size_t) i][PATH_MAX - 1] = 0;
            state.store (2);
            return i;
        }
    }
    return -1;
}

void unregisterTemporary (int slot)
{
    if (slot >= 0)
        openState[(size_t) slot].store (0);
}

juce::String describe (int error)
{
    return error != 0 ? juce::String (std::strerror (error)) : juce::String ("a short write");
}
} // namespace

// Buffered, and every write to the descriptor checked: a short write or an
// error marks the file failed, and the writer's later bytes are dropped.
class OutputFile::Stream : public juce::OutputStream
{
public:
    explicit Stream (OutputFile& owner) : file (owner) {}
    ~Stream() override { drain(); }

    void flush() override { drain(); }

    bool setPosition (juce::int64 position) override
    {
        if (! drain())
            return false;
        if (::lseek (file.descriptor, (off_t) position, SEEK_SET) < 0)
            return fail (errno);
        current = position;
        return true;
    }

    juce::int64 getPosition() override { return current + (juce::int64) used; }

    bool write (const void* data, size_t bytes) override
    {
        if (file.failed)
            return false;
        const auto* source = static_cast<const char*> (data);
        while (bytes > 0)
        {
            if (used == buffer.size() && ! drain())
                return false;
            const size_t n = std::min (bytes, buffer.size() - used);
            std::memcpy (buffer.data() + used, source, n);
            used += n;
            source += n;
            bytes -= n;
        }
        return true;
    }

private:
    bool fail (int error)
    {
        if (! file.failed)
            file.failure = error;
        file.failed = true;
        return false;
    }

    bool drain()
    {
        const char* data = buffer.data();
        size_t left = used;
        used = 0;
        while (left > 0 && ! file.failed)
        {
            const auto n = ::write (file.descriptor, data, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail (n < 0 ? errno : 0);
            data += n;
            left -= (size_t) n;
            current += n;
        }
        return ! file.failed;
    }

    OutputFile& file;
    std::array<char, 1 << 16> buffer {};
    size_t used = 0;
    juce::int64 current = 0;
};

namespace
{
constexpr const char* kPartialTag = ".ovik-partial-";
constexpr int kMaxNameBytes = 255; // NAME_MAX of Linux file systems

// ".NAME.ovik-partial-PID-N", with NAME cut (on a character) so that the
// whole name fits where the target's own name just fits.
juce::String temporaryName (const juce::String& targetName, const juce::String& suffix)
{
    auto stem = targetName;
    while (stem.isNotEmpty() && (int) ("." + stem + suffix).getNumBytesAsUTF8() > kMaxNameBytes)
        stem = stem.dropLastCharacters (1);
    return "." + stem + suffix;
}
} // namespace

OutputFile::OutputFile (const juce::File& targetFile) : target (targetFile)
{
    const auto suffix = kPartialTag + juce::String ((int) ::getpid()) + "-" + juce::String (temporaryCounter.fetch_add (1));
    temporary = target.getSiblingFile (temporaryName (target.getFileName(), suffix));
}

juce::StringArray OutputFile::removeLeftovers (const juce::File& targetFile)
{
    // A run killed with SIGKILL (or a power cut) could not remove its
    // temporary. Ours are ".NAME.ovik-partial-PID-N" beside the target; one
    // whose process no longer runs is removed, nothing else is touched.
    juce::StringArray removed;
    const auto targetName = targetFile.getFileName();
    for (const auto& entry : juce::RangedDirectoryIterator (targetFile.getParentDirectory(), false, ".*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto name = entry.getFile().getFileName();
        const auto at = name.lastIndexOf (kPartialTag);
        if (at <= 1)
            continue;
        const auto stem = name.substring (1, at);
        const auto numbers = name.substring (at + (int) std::strlen (kPartialTag));
        const auto pid = numbers.upToFirstOccurrenceOf ("-", false, false);
        const auto serial = numbers.fromFirstOccurrenceOf ("-", false, false);
        if (! targetName.startsWith (stem) || pid.isEmpty() || serial.isEmpty() || ! pid.containsOnly ("0123456789")
            || ! serial.containsOnly ("0123456789") || pid.length() > 9)
            continue;
        if (name != temporaryName (targetName, kPartialTag + numbers))
            continue; // another target's
        struct stat info {};
        if (::lstat (entry.getFile().getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        if (::kill ((pid_t) pid.getIntValue(), 0) == 0 || errno != ESRCH)
            continue; // its run is still going (or not ours to know)
        if (::unlink (entry.getFile().getFullPathName().toRawUTF8()) == 0)
            removed.add (name);
    }
    return removed;
}

OutputFile::~OutputFile()
{
    discard();
}

std::unique_ptr<juce::OutputStream> OutputFile::open (juce::String& error)
{
    installSignalHandlers();
    // O_EXCL: a name that exists is never ours to write over.
    descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
    {
        error = "cannot write into " + target.getParentDirectory().getFullPathName() + ": " + describe (errno);
        return nullptr;
    }
    created = true;
    registration = registerTemporary (temporary.getFullPathName());
    return std::make_unique<Stream> (*this);
}

bool OutputFile::commit (juce::String& error)
{
    if (descriptor < 0)
    {
        error = "nothing was written to " + target.getFullPathName();
        return false;
    }
    // A file replaced keeps its permissions (a group's read access, say).
    if (struct stat existing {}; ! failed && ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
        ::fchmod (descriptor, existing.st_mode & 07777);
    if (! failed && ::fsync (descriptor) != 0)
    {
        failed = true;
        failure = errno;
    }
    if (::close (descriptor) != 0 && ! failed)
    {
        failed = true;
        failure = errno;
    }
    descriptor = -1;
    if (failed)
    {
        error = "writing " + target.getFullPathName() + " failed (" + describe (failure) + "); nothing was written";
        discard();
        return false;
    }
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = "cannot put " + target.getFullPathName() + " in place: " + describe (errno);
        discard();
        return false;
    }
    created = false;
    unregisterTemporary (registration);
    registration = -1;

    // The rename itself reaches the disk with its folder.
    if (const int folder = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return true;
}

void OutputFile::discard() noexcept
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }
    if (created)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        created = false;
    }
    unregisterTemporary (registration);
    registration = -1;
}

juce::String OutputFile::problem() const
{
    return failed ? describe (failure) : juce::String();
}

bool OutputFile::sameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

juce::String OutputFile::resolvedPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), resolved) == nullptr)
        return file.getFullPathName();
    return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName()).getFullPathName();
}

bool OutputFile::isProtected (const juce::File& targetFile)
{
    struct stat info {};
    // The mode, not access(2): root may write anything, yet a 0444 file says "keep".
    return ::stat (targetFile.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
        && ((info.st_mode & S_IWUSR) == 0 || ::access (targetFile.getFullPathName().toRawUTF8(), W_OK) != 0);
}

bool OutputFile::canWriteInto (const juce::File& targetFile, std::int64_t bytes, juce::String& error)
{
    const auto folder = targetFile.getParentDirectory();
    if (! folder.isDirectory())
    {
        error = "the output folder " + folder.getFullPathName() + " does not exist";
        return false;
    }
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
    {
        error = "the output folder " + folder.getFullPathName() + " cannot be written (" + describe (errno) + ")";
        return false;
    }
    struct statvfs space {};
    if (bytes > 0 && ::statvfs (folder.getFullPathName().toRawUTF8(), &space) == 0
        && (std::int64_t) space.f_bavail * (std::int64_t) space.f_frsize < bytes)
    {
        error = "the output needs " + juce::String ((double) bytes / 1048576.0, 1) + " MB; "
              + folder.getFullPathName() + " has " + juce::String ((double) space.f_bavail * (double) space.f_frsize / 1048576.0, 1)
              + " MB free";
        return false;
    }
    return true;
}

} // namespace tesk::tools
