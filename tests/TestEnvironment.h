#pragma once

#include <juce_core/juce_core.h>

namespace tesk::test
{
/** Set from the command line by the test runner for the host-level tests. */
extern juce::String hostToolPath;
extern juce::String bundlePath;
extern juce::String lv2BundlePath; // the LV2 bundle built beside the VST3
extern juce::String standalonePath; // the standalone application
}
