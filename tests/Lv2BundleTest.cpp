// The LV2 bundle as third-party hosts see it: lilv's tools, the Turtle's
// scale points, jalv in a JACK server.

#include "HostToolRunner.h"

using namespace tesk::test::host;

TEST (Lv2Bundle, HostsFindItByItsUriWithPortsLatencyUiAndPresets)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    ASSERT_TRUE (juce::File ("/usr/bin/lv2info").existsAsFile()) << "the setup script installs lilv-utils";
    constexpr auto uri = "https://harvenlo.github.io/lv2/oviks-saturation";

    // The absolute URI a session stores, not a path that moves with the install folder.
    EXPECT_EQ (runLilv ({ "lv2ls" }).trim(), uri);

    const auto info = runLilv ({ "lv2info", uri });
    EXPECT_TRUE (info.contains ("Name:              Ovik's Saturation")) << info;
    EXPECT_TRUE (info.contains ("Author:            Harvenlo")) << info;
    EXPECT_TRUE (info.contains ("Has latency:       yes")) << info;
    EXPECT_TRUE (info.contains ("ui#X11UI")) << info;
    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "latency" })
        EXPECT_TRUE (info.contains (juce::String ("Symbol:      ") + symbol)) << symbol;
    for (const auto& preset : tesk::state::FactoryPresets::all())
        EXPECT_TRUE (info.contains (juce::String ("         ") + preset.name)) << preset.name;

    // A host's generic controls offer each choice at its scale point: the
    // value must be the choice's number in the parameter's 0..N-1 range.
    const auto ttl = juce::File (tesk::test::lv2BundlePath).getChildFile ("dsp.ttl").loadFileAsString();
    const auto valueOfPoint = [&] (const char* parameter, const char* label)
    {
        const auto block = ttl.fromFirstOccurrenceOf (juce::String ("plug:") + parameter + "\n", false, false).upToFirstOccurrenceOf (" .\n", false, false);
        return block.fromFirstOccurrenceOf (juce::String ("rdfs:label \"") + label + "\"", false, false)
            .fromFirstOccurrenceOf ("rdf:value ", false, false).upToFirstOccurrenceOf (" ", false, false);
    };
    EXPECT_EQ (valueOfPoint ("qual_oversampling", "16x"), "4");
    EXPECT_EQ (valueOfPoint ("qual_oversampling", "2x"), "1");
    EXPECT_EQ (valueOfPoint ("global_circuitVoice", "Pentode"), "1");
    EXPECT_EQ (valueOfPoint ("stereo_mode", "M/S Split"), "3");
    EXPECT_EQ (valueOfPoint ("out_bypass", "On"), "1");
}

// The fix for the wrapper's Turtle: normalised scale points of a choice put in
// its units, anything already in units (a wrapper without the fault) untouched.
TEST (Lv2ScalePoints, NormalisedPointsGoToTheRangeAndUnitsStay)
{
    const std::string normalised = "plug:mode\n\ta lv2:Parameter ;\n\tlv2:minimum 0 ;\n\tlv2:maximum 4\t ;\n"
                                   "\tlv2:scalePoint [\n\t\trdfs:label \"Off\" ;\n\t\trdf:value 0 ;\n\t], [\n"
                                   "\t\trdfs:label \"2x\" ;\n\t\trdf:value 0.25 ;\n\t], [\n\t\trdfs:label \"16x\" ;\n\t\trdf:value 1 ;\n\t] .\n\n";
    std::string expected = normalised;
    expected.replace (expected.find ("0.25"), 4, "1");
    expected.replace (expected.rfind ("rdf:value 1"), 11, "rdf:value 4");
    EXPECT_EQ (tesk::tools::scalePointsInParameterUnits (normalised), expected);
    EXPECT_EQ (tesk::tools::scalePointsInParameterUnits (expected), expected) << "already in units";

    const std::string toggle = "plug:on\n\tlv2:minimum 0 ;\n\tlv2:maximum 1 ;\n\tlv2:scalePoint [ rdf:value 1 ; ] .\n";
    EXPECT_EQ (tesk::tools::scalePointsInParameterUnits (toggle), toggle);
}

TEST (Lv2Bundle, JalvRunsItInAJackServer)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    for (const auto* tool : { "/usr/bin/jackd", "/usr/bin/jalv", "/usr/bin/jack_lsp", "/usr/bin/jack_wait" })
        ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << ": the setup script installs jackd2 and jalv";

    // A JACK server of this test's own, on the dummy backend (no sound hardware).
    const auto server = "ovik_test_" + juce::String ((int) ::getpid());
    Child jackd (dummyJackServer(), server);
    ASSERT_TRUE (serverAnswers (jackd, server)) << "the dummy JACK server did not start";

    Child jalv ({ "/usr/bin/jalv", "https://harvenlo.github.io/lv2/oviks-saturation" }, server);
    ASSERT_GT (jalv.pid, 0);
    const auto ports = portsOnceListed (server, "Ovik's Saturation:audio_out_2");
    for (const auto* port : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (ports.contains (juce::String ("Ovik's Saturation:") + port)) << ports;

    EXPECT_TRUE (jalv.stop()) << "jalv ended on its own";
    EXPECT_TRUE (jackd.stop()) << "the server ended on its own";
}

//==============================================================================
// The LV2 through JUCE's LV2 hosting: the same plug-in as the VST3, setting
// for setting, sample for sample.
