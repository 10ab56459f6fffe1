#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdio>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::test
{
juce::String hostToolPath;
juce::String bundlePath;
juce::String lv2BundlePath;
juce::String standalonePath;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Desktop hosts run in the user's UTF-8 locale (GTK and Qt set it), where the
    // C library's idea of white space and letters reaches JUCE's parsers.
    if (std::setlocale (LC_ALL, "C.UTF-8") == nullptr)
    {
        std::fprintf (stderr, "no C.UTF-8 locale: the tests must run in a UTF-8 locale\n");
        return 1;
    }

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg.startsWith ("--host-tool="))
            tesk::test::hostToolPath = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (arg.startsWith ("--bundle="))
            tesk::test::bundlePath = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (arg.startsWith ("--lv2-bundle="))
            tesk::test::lv2BundlePath = arg.fromFirstOccurrenceOf ("=", false, false);
        else if (arg.startsWith ("--standalone="))
            tesk::test::standalonePath = arg.fromFirstOccurrenceOf ("=", false, false);
    }

    // Timers, the message thread and parameter notifications need JUCE running.
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
