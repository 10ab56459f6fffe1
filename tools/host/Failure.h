#pragma once

#include <juce_core/juce_core.h>

namespace tesk::host
{

// Why a run ends early: the kind decides the exit code, never the wording.
struct Failure
{
    enum class Kind { refused = 1, usage = 2 }; // the exit codes
    juce::String message;
    Kind kind = Kind::refused;
};

// A value, a file or a state the run cannot take: exit 1.
[[noreturn]] inline void fail (const juce::String& message)
{
    throw Failure { message, Failure::Kind::refused };
}

// A command line that is not this tool's: exit 2, with the usage.
[[noreturn]] void failUsage (const juce::String& message);

} // namespace tesk::host
