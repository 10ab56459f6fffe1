/*
 * Launches the desktop's opener for a path: on Linux and BSD a short-lived child forks a
 * grandchild that tries the openers in turn, elsewhere JUCE starts the file. The caller waits just
 * for the first child, which exits at once, so it does not block on the opener.
 */
#include "plugin/DesktopOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace tesk::plugin
{
bool openInDesktop (const juce::File& fileOrFolder)
{
   #if JUCE_LINUX || JUCE_BSD
    // Everything the grandchild needs is prepared before fork: after it, only
    // async-signal-safe calls.
    const std::string path = fileOrFolder.getFullPathName().toStdString();
    const char* const openers[] { "xdg-open", "x-www-browser", "firefox", "chromium", "chromium-browser", "konqueror" };

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (::fork() != 0)
            ::_exit (0); // the child ends at once; the grandchild belongs to init
        ::setsid();
        for (const char* opener : openers)
        {
            const pid_t attempt = ::fork();
            if (attempt == 0)
            {
                const char* const argv[] { opener, path.c_str(), nullptr };
                ::execvp (opener, const_cast<char* const*> (argv));
                ::_exit (127);
            }
            int status = 0;
            // An opener that is missing ends with 127 and one that fails with its own code, so the
            // loop moves on; the first exit code of 0 ends it.
            if (attempt > 0 && ::waitpid (attempt, &status, 0) == attempt && WIFEXITED (status) && WEXITSTATUS (status) == 0)
                ::_exit (0);
        }
        ::_exit (1);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return true;
   #else
    return fileOrFolder.startAsProcess();
   #endif
}
} // namespace tesk::plugin
