#pragma once

// One function per command; each returns the exit code of a run that
// succeeded and ends a failed one with a Failure.

#include "host/CommandLine.h"

namespace tesk::host
{

int runInfo (const Options& options);
int runPresets (const Options& options);
int runState (const Options& options);
int runWindow (const Options& options);
/** A single file or the demo; more than one input goes to runBatch. */
int runRender (const Options& options);
int runBatch (const Options& options);

} // namespace tesk::host
