#pragma once

#include <string>

namespace tesk::host
{
/** How many CPUs this process may use, for the renderer's default number of
    jobs: the CPUs its affinity mask allows (`taskset`, a batch system's
    binding), fewer when its cgroup's CPU quota allows fewer (a container or
    a Slurm job with a CPU limit), never fewer than one. */
class CpuBudget
{
public:
    static int usableCpus();

    /** CPUs a cgroup quota allows, rounded up: `quota` microseconds of CPU
        time per `period`; 0 when there is no limit (a negative or missing
        quota). */
    static int cpusOfQuota (long long quota, long long period);
    /** The same from a cgroup v2 "cpu.max" line ("max 100000", "150000 100000"). */
    static int cpusOfCpuMax (const std::string& line);
    /** The tightest quota of the cgroups a /proc/PID/cgroup text names, each
        from its own folder up to its hierarchy's root (a parent's limit binds
        its children), read under `mountRoot` (/sys/fs/cgroup): v2's cpu.max,
        v1's cpu controller (mounted as cpu or cpu,cpuacct); 0 when none limits. */
    static int cpusOfCgroups (const std::string& procCgroup, const std::string& mountRoot);
};
} // namespace tesk::host
