// The LV2 bundle as third-party hosts see it: lilv's tools, Debian's
// validator with the LV2 schemas, the Turtle's statements read by sordi, jalv
// in a JACK server.

#include "HostToolRunner.h"
#include "plugin/PluginProcessor.h"

using namespace tesk::test::host;

namespace
{
// The installed bundle is examined from outside, through command-line tools run as child
// processes, and compared with the plug-in's own tables. Triples turns sordi's output into a flat
// list of statements, and the tests follow links through it from the plug-in's URI to parameters,
// presets, banks and units. ParameterRegistry, FactoryPresets and a live processor supply the
// expected names and values. Other tests ask the validator and lilv directly, and the last one
// runs the plug-in in jalv. They need the bundle path handed to the test program and the tools
// installed under /usr/bin.
constexpr auto kUri = "https://harvenlo.github.io/lv2/oviks-saturation";
constexpr auto kLv2 = "http://lv2plug.in/ns/lv2core#";
constexpr auto kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr auto kRdfs = "http://www.w3.org/2000/01/rdf-schema#";
constexpr auto kAtom = "http://lv2plug.in/ns/ext/atom#";
constexpr auto kUnits = "http://lv2plug.in/ns/extensions/units#";
constexpr auto kPset = "http://lv2plug.in/ns/ext/presets#";
constexpr auto kPg = "http://lv2plug.in/ns/ext/port-groups#";

// The bundle's own files, in a fixed list, so a file missing from the bundle is noticed by the
// tests that open it instead of being skipped.
juce::Array<juce::File> bundleTurtle()
{
    const juce::File bundle (tesk::test::lv2BundlePath);
    return { bundle.getChildFile ("manifest.ttl"), bundle.getChildFile ("dsp.ttl"), bundle.getChildFile ("ui.ttl"),
             bundle.getChildFile ("presets.ttl") };
}

// The bundle's statements as sordi reads them: subject, predicate, object,
// IRIs without their brackets, literals as their text (datatype dropped),
// blank nodes as "_:name".
struct Triples
{
    // Statements of the four files in one list, so a query can follow a link from one file into
    // another.
    std::vector<std::array<std::string, 3>> all;

    // Runs sordi once per file. The checks are EXPECT because a gtest ASSERT returns from its
    // function and cannot be used in a constructor. After a failure the list is merely shorter,
    // and later lookups fail with it.
    Triples()
    {
        for (const auto& file : bundleTurtle())
        {
            // Starts as a failure, so an exit code that is never filled in cannot pass for
            // success.
            int exitCode = -1;
            const auto text = commandOutput ({ "/usr/bin/sordi", file.getFullPathName() }, &exitCode);
            EXPECT_EQ (exitCode, 0) << file.getFullPathName();
            for (const auto& line : juce::StringArray::fromLines (text))
                if (line.isNotEmpty())
                    all.push_back (parse (line.toStdString()));
        }
    }

    // Cuts one statement into its three terms from left to right, with at marking where the next
    // one begins. It expects a complete statement of the kind sordi prints, and leaves the closing
    // full stop unread.
    static std::array<std::string, 3> parse (const std::string& line)
    {
        std::array<std::string, 3> terms;
        std::size_t at = 0;
        for (auto& term : terms)
        {
            while (line[at] == ' ')
                ++at;
            if (line[at] == '<')
            {
                // The brackets are left out of the term, so IRIs compare directly with the
                // constants above.
                const auto end = line.find ('>', at);
                term = line.substr (at + 1, end - at - 1);
                at = end + 1;
            }
            else if (line[at] == '"')
            {
                auto end = at + 1;
                // A backslash hides the character after it, so the quote in \" does not end the
                // literal. The escape itself stays in the term as written.
                for (; line[end] != '"'; ++end)
                    if (line[end] == '\\')
                        ++end;
                term = line.substr (at + 1, end - at - 1);
                // Moves past a language tag or datatype: after "4"^^<...integer> the next term
                // starts at the following space, and the term is just 4.
                at = line.find (' ', end);
            }
            else
            {
                // Blank nodes have no delimiters and run up to the next space. The name kept here
                // is what lets a later lookup use the node as a subject.
                const auto end = line.find (' ', at);
                term = line.substr (at, end - at);
                at = end;
            }
        }
        return terms;
    }

    std::vector<std::string> objects (const std::string& subject, const std::string& predicate) const
    {
        std::vector<std::string> found;
        for (const auto& t : all)
            if (t[0] == subject && t[1] == predicate)
                found.push_back (t[2]);
        return found;
    }

    // For a property that must have exactly one value. With none or several it returns a text such
    // as "(0 values)", which fails the caller's comparison and shows the count in its message.
    // Used as a subject in a further lookup, that text finds nothing.
    std::string object (const std::string& subject, const std::string& predicate) const
    {
        const auto found = objects (subject, predicate);
        return found.size() == 1 ? found[0] : "(" + std::to_string (found.size()) + " values)";
    }

    bool has (const std::string& subject, const std::string& predicate, const std::string& object) const
    {
        const auto found = objects (subject, predicate);
        return std::find (found.begin(), found.end(), object) != found.end();
    }

    bool anyWithPredicate (const std::string& predicate) const
    {
        return std::any_of (all.begin(), all.end(), [&] (const auto& t) { return t[1] == predicate; });
    }
};

// Builds the IRI of a parameter from its id: an id "a.b" gives the plug-in's URI followed by
// ":a_b". The Turtle has to follow the same rule, since the tests look up parameters by this name.
std::string propertyOf (const char* id)
{
    return std::string (kUri) + ":" + juce::String (id).replaceCharacter ('.', '_').toStdString();
}
} // namespace

TEST (Lv2Bundle, DebiansValidatorFindsNoErrorAgainstTheLv2Schemas)
{
    ASSERT_TRUE (juce::File ("/usr/bin/sord_validate").existsAsFile()) << "the setup script installs sordi";
    const auto schemas = juce::File ("/usr/lib/lv2").findChildFiles (juce::File::findFiles, true, "*.ttl");
    ASSERT_GT (schemas.size(), 40) << "the setup script installs lv2-dev";

    // The schemas and the bundle go into one command, so the validator can check the bundle's
    // terms against the definitions it has just read.
    juce::StringArray command { "/usr/bin/sord_validate" };
    for (const auto& file : schemas)
        command.add (file.getFullPathName());
    for (const auto& file : bundleTurtle())
    {
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        command.add (file.getFullPathName());
    }
    int exitCode = -1;
    const auto report = commandOutput (command, &exitCode, true);
    EXPECT_EQ (exitCode, 0) << report;
    EXPECT_FALSE (report.contains ("error:")) << report;
    // The summary line is required as well, because an empty report would also be free of
    // "error:".
    EXPECT_TRUE (report.contains ("Found 0 errors")) << report;
}

TEST (Lv2Bundle, HostsReadAReleaseVersionUnitsNamedChoicesAndSwitches)
{
    const Triples turtle;
    const std::string plugin = kUri;

    // A release: an even minor version above zero, with licence and description.
    const auto minor = std::stoi (turtle.object (plugin, std::string (kLv2) + "minorVersion"));
    EXPECT_GT (minor, 0);
    EXPECT_EQ (minor % 2, 0);
    EXPECT_TRUE (turtle.has (plugin, std::string (kRdf) + "type", std::string (kLv2) + "DistortionPlugin"));
    EXPECT_EQ (turtle.objects (plugin, "http://usefulinc.com/ns/doap#license").size(), 1u);
    const auto description = turtle.object (plugin, "http://usefulinc.com/ns/doap#description");
    EXPECT_NE (description, turtle.object (plugin, "http://usefulinc.com/ns/doap#name"));
    // The length also rules out a missing description, since the "(0 values)" text that object
    // returns then is far shorter and would differ from the name.
    EXPECT_GT (description.size(), 40u);
    EXPECT_FALSE (turtle.anyWithPredicate ("http://xmlns.com/foaf/0.1/mbox")) << "no empty e-mail";

    int withUnits = 0;
    for (const auto& d : tesk::state::ParameterRegistry::definitions())
    {
        SCOPED_TRACE (d.field.id);
        const auto property = propertyOf (d.field.id);
        EXPECT_TRUE (turtle.has (plugin, "http://lv2plug.in/ns/ext/patch#writable", property));
        EXPECT_EQ (turtle.object (property, std::string (kRdfs) + "label"), d.name);
        const auto range = turtle.object (property, std::string (kRdfs) + "range");
        const auto points = turtle.objects (property, std::string (kLv2) + "scalePoint");
        // A scale point is a node of its own with a label and a value, so each is followed to
        // build a map from label to value. Points with the same label fall together in it.
        std::map<std::string, std::string> named;
        for (const auto& point : points)
            named[turtle.object (point, std::string (kRdfs) + "label")] = turtle.object (point, std::string (kRdf) + "value");

        switch (d.field.kind)
        {
            case tesk::state::SnapshotFieldKind::real:
            {
                EXPECT_EQ (range, std::string (kAtom) + "Float");
                EXPECT_TRUE (points.empty());
                // The registry's label decides the unit to expect. dB, Hz and % use the units
                // vocabulary's own terms, while dBFS has a unit described in the bundle and is
                // recognised by its symbol. A label outside these four stops the test.
                const std::string label = d.label;
                const auto unit = turtle.object (property, std::string (kUnits) + "unit");
                if (label == "dB")
                    EXPECT_EQ (unit, std::string (kUnits) + "db");
                else if (label == "Hz")
                    EXPECT_EQ (unit, std::string (kUnits) + "hz");
                else if (label == "%")
                    EXPECT_EQ (unit, std::string (kUnits) + "pc");
                else
                {
                    ASSERT_EQ (label, "dBFS");
                    EXPECT_EQ (turtle.object (unit, std::string (kUnits) + "symbol"), "dBFS");
                }
                ++withUnits;
                break;
            }
            case tesk::state::SnapshotFieldKind::choice:
                EXPECT_EQ (range, std::string (kAtom) + "Int");
                // Compares the map's size, so a label used twice leaves too few entries. The
                // values must then be the positions in the registry's list, counted from 0.
                ASSERT_EQ ((int) named.size(), d.numChoices);
                for (int i = 0; i < d.numChoices; ++i)
                    EXPECT_EQ (named[d.choices[i]], std::to_string (i)) << d.choices[i];
                break;
            case tesk::state::SnapshotFieldKind::toggle:
                EXPECT_EQ (range, std::string (kAtom) + "Bool");
                // Comparing whole maps also rejects an extra scale point with another label.
                EXPECT_EQ (named, (std::map<std::string, std::string> { { "Off", "0" }, { "On", "1" } }));
                break;
        }
    }
    // The total guards the loop itself: a real parameter dropped from the registry would otherwise
    // just be checked one time less. It has to change when such a parameter is added or removed.
    EXPECT_EQ (withUnits, 25) << "12 in dB, 5 in Hz, 8 in %";

    for (const auto* group : { ":input_group_1", ":output_group_1" })
    {
        const auto uri = plugin + group;
        EXPECT_TRUE (turtle.has (uri, std::string (kRdf) + "type", std::string (kPg) + "StereoGroup")) << group;
        EXPECT_EQ (turtle.objects (uri, std::string (kRdfs) + "label").size(), 1u) << group;
    }
}

// Six banks as the browser's categories, and each preset's values are the
// ones the plug-in takes when the host selects that program.
TEST (Lv2Bundle, PresetsSitInTheirBanksAndCarryTheValuesTheirProgramLoads)
{
    const Triples turtle;
    const auto& presets = tesk::state::FactoryPresets::all();
    const auto& categories = tesk::state::FactoryPresets::categories();
    std::set<std::string> banks;
    tesk::plugin::ZavodEruzezadadAudioProcessor processor;
    // Programs and presets are matched by index below, so their numbers must agree first.
    ASSERT_EQ (processor.getNumPrograms(), (int) presets.size());

    for (std::size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (presets[i].name);
        // Preset IRIs count from 1 but programs from 0: the first preset is ":preset1" and carries
        // Program 0.
        const auto preset = std::string (kUri) + ":preset" + std::to_string (i + 1);
        EXPECT_EQ (turtle.object (preset, std::string (kRdfs) + "label"), presets[i].name);
        const auto bank = turtle.object (preset, std::string (kPset) + "bank");
        banks.insert (bank);
        EXPECT_EQ (turtle.object (bank, std::string (kRdfs) + "label"), presets[i].category);

        // The values hang on a state node, not on the preset, so the lookups below start from that
        // node.
        const auto state = turtle.object (preset, "http://lv2plug.in/ns/ext/state#state");
        EXPECT_EQ (turtle.object (state, std::string (kUri) + ":Program"), std::to_string (i));
        // The program must be loaded before the parameters are read, as the processor is shared by
        // all presets and would still hold the previous one's values.
        processor.setCurrentProgram ((int) i);
        for (const auto& d : tesk::state::ParameterRegistry::definitions())
        {
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameterTree().getParameter (d.field.id));
            ASSERT_NE (parameter, nullptr) << d.field.id;
            // getValue is on the host's 0 to 1 scale; the Turtle states real units, so the value
            // is converted back.
            const double held = parameter->convertFrom0to1 (parameter->getValue());
            const auto text = turtle.object (state, propertyOf (d.field.id));
            // Switches are written as true or false and become 1 or 0, the values their parameter
            // holds; the rest is read as a number.
            const double stated = text == "true" ? 1.0 : text == "false" ? 0.0 : std::stod (text);
            // The tolerance is relative above 1 and fixed below it: 2800 Hz may differ by 0.28,
            // while 0.1 dB may differ by 0.0001.
            EXPECT_NEAR (stated, held, 1e-4 * std::max (1.0, std::abs (held))) << d.field.id;
        }
    }
    // Presets of one category must share a bank IRI. The label check above would pass with a
    // separate bank for each preset; the number of distinct banks would not.
    EXPECT_EQ ((int) banks.size(), categories.size());
}

// The Turtle describes the wrapper's ports; the build stops if a JUCE with
// another layout writes its own file differently (here, the wrapper's own
// port blocks with the free-wheeling port moved).
TEST (Lv2Bundle, APortLayoutUnlikeTheWrappersIsReported)
{
    // Nine ports, numbered 0 to 8: two audio inputs, two audio outputs, an atom port each way,
    // then latency, free-wheeling and enabled. The last three state their index after the symbol
    // and name, unlike the audio ports, so the reader cannot depend on the order of the lines.
    const juce::String wrapper = juce::String (
        "\tlv2:port [\n\t\ta lv2:InputPort , lv2:AudioPort ;\n\t\tlv2:index 0 ;\n\t\tlv2:symbol \"audio_in_1\" ;\n"
        "\t] , [\n\t\ta lv2:InputPort , lv2:AudioPort ;\n\t\tlv2:index 1 ;\n\t\tlv2:symbol \"audio_in_2\" ;\n"
        "\t] , [\n\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index 2 ;\n\t\tlv2:symbol \"audio_out_1\" ;\n"
        "\t] , [\n\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index 3 ;\n\t\tlv2:symbol \"audio_out_2\" ;\n"
        "\t] , [\n\t\ta lv2:InputPort , atom:AtomPort ;\n\t\trsz:minimumSize 10856 ;\n\t\tlv2:index 4 ;\n\t\tlv2:symbol \"in\" ;\n"
        "\t] , [\n\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\trsz:minimumSize 10856 ;\n\t\tlv2:index 5 ;\n\t\tlv2:symbol \"out\" ;\n"
        "\t] , [\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:latency ;\n\t\tlv2:symbol \"latency\" ;\n"
        "\t\tlv2:name \"Latency\" ;\n\t\tlv2:index 6 ;\n"
        "\t] , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:freeWheeling ;\n\t\tlv2:symbol \"freeWheeling\" ;\n"
        "\t\tlv2:name \"Free Wheeling\" ;\n\t\tlv2:index 7 ;\n"
        "\t] , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:enabled ;\n\t\tlv2:symbol \"enabled\" ;\n"
        "\t\tlv2:name \"Enabled\" ;\n\t\tlv2:index 8 ;\n\t] ;\n");
    using tesk::tools::Lv2Turtle;
    // An empty text means the layouts agree; otherwise the result is not empty.
    EXPECT_EQ (Lv2Turtle::portLayoutMismatch (wrapper.toStdString()), "");
    EXPECT_EQ (Lv2Turtle::portLayoutMismatch (Lv2Turtle::dsp()), "") << "the files written here, read again";
    EXPECT_NE (Lv2Turtle::portLayoutMismatch (wrapper.replace ("lv2:index 7", "lv2:index 9").toStdString()), "");
    // Both atom ports change here, with indices and symbols left alone, so the buffer size must be
    // part of the comparison.
    EXPECT_NE (Lv2Turtle::portLayoutMismatch (wrapper.replace ("10856", "10784").toStdString()), "");
}


TEST (Lv2Bundle, HostsFindItByItsUriWithPortsLatencyUiAndPresets)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    ASSERT_TRUE (juce::File ("/usr/bin/lv2info").existsAsFile()) << "the setup script installs lilv-utils";
    constexpr auto uri = "https://harvenlo.github.io/lv2/oviks-saturation";

    // The absolute URI a session stores, not a path that moves with the install folder.
    EXPECT_EQ (runLilv ({ "lv2ls" }).trim(), uri);

    // The expected texts below include lv2info's column spacing, so the runs of spaces are part of
    // the match.
    const auto info = runLilv ({ "lv2info", uri });
    EXPECT_TRUE (info.contains ("Name:              Ovik's Saturation")) << info;
    EXPECT_TRUE (info.contains ("Author:            Harvenlo")) << info;
    EXPECT_TRUE (info.contains ("Has latency:       yes")) << info;
    EXPECT_TRUE (info.contains ("ui#X11UI")) << info;
    for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "latency" })
        EXPECT_TRUE (info.contains (juce::String ("Symbol:      ") + symbol)) << symbol;
    // Preset names are looked up with their indentation, which keeps a name from matching in the
    // middle of another line.
    for (const auto& preset : tesk::state::FactoryPresets::all())
        EXPECT_TRUE (info.contains (juce::String ("         ") + preset.name)) << preset.name;

    EXPECT_TRUE (info.contains ("Class:             Distortion Plugin")) << info;
}

TEST (Lv2Bundle, JalvRunsItInAJackServer)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    for (const auto* tool : { "/usr/bin/jackd", "/usr/bin/jalv", "/usr/bin/jack_lsp", "/usr/bin/jack_wait" })
        ASSERT_TRUE (juce::File (tool).existsAsFile()) << tool << ": the setup script installs jackd2 and jalv";

    // A JACK server of this test's own, on the dummy backend (no sound hardware).
    const auto server = "ovik_test_" + juce::String ((int) ::getpid());
    // The process id in the server's name keeps test runs at the same time apart. jalv is given
    // the same name further down, so it joins this server and not one already running on the
    // machine.
    Child jackd (dummyJackServer(), server);
    // The server has to answer before jalv starts, since jalv needs a running server to connect
    // to.
    ASSERT_TRUE (serverAnswers (jackd, server)) << "the dummy JACK server did not start";

    Child jalv ({ "/usr/bin/jalv", "https://harvenlo.github.io/lv2/oviks-saturation" }, server);
    ASSERT_GT (jalv.pid, 0);
    // Waits on the last of the four audio ports, then looks for all of them in the list that came
    // back.
    const auto ports = portsOnceListed (server, "Ovik's Saturation:audio_out_2");
    for (const auto* port : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (ports.contains (juce::String ("Ovik's Saturation:") + port)) << ports;

    // The client is stopped before its server, so the end of the server cannot be what ended jalv.
    EXPECT_TRUE (jalv.stop()) << "jalv ended on its own";
    EXPECT_TRUE (jackd.stop()) << "the server ended on its own";
}

//==============================================================================
// The LV2 through JUCE's LV2 hosting: the same plug-in as the VST3, setting
// for setting, sample for sample.
