/*
 * Takes the CPU count from the affinity mask and lowers it to the tightest cgroup quota. The
 * kernel's cgroup text is split into lines, and each path of interest is walked upwards, reading
 * the quota at every folder. Throughout, 0 means no limit, so a missing file, "max" or malformed
 * text restricts nothing, and minimums are taken over positive values alone. Nothing is kept
 * between calls.
 */
#include "host/CpuBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <thread>

namespace tesk::host
{
namespace
{
// A whole number, or nothing (empty, "max", trailing text other than white space).
std::optional<long long> wholeNumber (const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long long value = std::strtoll (text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str())
        return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return value;
}

// Kernel files (/proc, /sys) only: their names are fixed here, never the user's.
std::string firstLine (const std::string& path)
{
    // A file that cannot be opened yields an empty line, which wholeNumber turns into no value and
    // the callers into no limit.
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    return line;
}

// The tightest quota along a cgroup's path, from its own folder up to the
// hierarchy's root (a parent's limit binds its children too).
template <typename QuotaAt>
int tightestOnPath (const std::string& root, std::string path, QuotaAt&& quotaAt)
{
    int cpus = 0;
    for (;;)
    {
        const int here = quotaAt (root + path);
        if (here > 0)
            cpus = cpus == 0 ? here : std::min (cpus, here);
        if (path.empty() || path == "/")
            return cpus;
        // "/a/b" is tried as "/a/b", "/a" and "/"; a path without a slash also becomes "/", so the
        // loop ends.
        const auto slash = path.find_last_of ('/');
        path = slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
    }
}

} // namespace

int CpuBudget::cpusOfQuota (long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up: 150000 per 100000 gives 249999 / 100000 = 2, and 50000 gives 1.
    return (int) std::max (1LL, (quota + period - 1) / period);
}

int CpuBudget::cpusOfCpuMax (const std::string& line)
{
    std::istringstream in (line);
    std::string quota, period;
    in >> quota >> period;
    const auto q = wholeNumber (quota), p = wholeNumber (period);
    return q && p ? cpusOfQuota (*q, *p) : 0;
}

int CpuBudget::cpusOfCgroups (const std::string& procCgroup, const std::string& mountRoot)
{
    std::istringstream in (procCgroup);
    int cpus = 0;
    const auto tighten = [&cpus] (int c)
    {
        if (c > 0)
            cpus = cpus == 0 ? c : std::min (cpus, c);
    };
    for (std::string line; std::getline (in, line);)
    {
        // "0::/path" (cgroup v2) or "N:cpu,cpuacct:/path" (v1's CPU controller).
        const auto first = line.find (':'), second = line.find (':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const auto controllers = line.substr (first + 1, second - first - 1);
        const auto path = line.substr (second + 1);
        if (controllers.empty())
            tighten (tightestOnPath (mountRoot, path, [] (const std::string& dir)
                                     { return CpuBudget::cpusOfCpuMax (firstLine (dir + "/cpu.max")); }));
        else if (("," + controllers + ",").find (",cpu,") != std::string::npos)
            for (const auto* mount : { "/cpu", "/cpu,cpuacct" })
                tighten (tightestOnPath (mountRoot + mount, path, [] (const std::string& dir)
                {
                    const auto quota = wholeNumber (firstLine (dir + "/cpu.cfs_quota_us"));
                    const auto period = wholeNumber (firstLine (dir + "/cpu.cfs_period_us"));
                    return quota && period ? CpuBudget::cpusOfQuota (*quota, *period) : 0;
                }));
    }
    return cpus;
}

int CpuBudget::usableCpus()
{
    // hardware_concurrency may return 0 when the count is unknown; this figure stands only if the
    // affinity call fails.
    int cpus = (int) std::max (1u, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof set, &set) == 0)
        cpus = std::max (1, CPU_COUNT (&set));
    std::ifstream in ("/proc/self/cgroup");
    std::ostringstream groups;
    groups << in.rdbuf();
    // A quota can only lower the count: a mask of 8 CPUs with a quota of 2 gives 2, a mask of 1
    // stays 1.
    if (const int quota = cpusOfCgroups (groups.str(), "/sys/fs/cgroup"); quota > 0)
        cpus = std::min (cpus, quota);
    return cpus;
}
} // namespace tesk::host
