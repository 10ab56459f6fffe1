/*
 * Builds the four Turtle files of an LV2 bundle as strings, and compares the ports of another
 * dsp.ttl with the table they are written from. The parameter registry and the factory presets
 * supply the contents, kPorts the ports. The four builders do not call each other; what joins
 * their files is naming, since bankUri, presetUri and propertyName give the same URI where a thing
 * is declared and where it is referred to. Nothing here touches the disk: the caller passes in the
 * wrapper's text and writes the results.
 */
#include "lv2/Lv2Turtle.h"

#include "state/FactoryPresets.h"
#include "state/ParameterRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <vector>

namespace tesk::tools
{
namespace
{
using state::ParameterRegistry;
using state::SnapshotFieldKind;

const std::string kUri = Lv2Turtle::pluginUri;
// Must stay below kUri: strings at namespace scope in one file are initialised in the order they
// are written.
const std::string kUiUri = kUri + ":UI";

// JUCE 7's wrapper numbers its ports so (stereo in, stereo out, the two atom
// ports, latency, free-wheeling, enabled) and sizes its atom buffers for a
// patch:Set per parameter plus 8 kB. Each port: its index, symbol, name,
// classes, whether it is an atom buffer, and its other statements.
struct Port
{
    // Also decides the separator in dsp(): the port with index 0 gets no comma before it, so it
    // has to come first in the table.
    int index;
    // Compared with the wrapper's file together with the index, so a renamed symbol counts as a
    // different layout.
    const char* symbol;
    const char* name;
    const char* classes;
    // True adds an rsz:minimumSize of kAtomMinimumSize to the port.
    bool atomBuffer;
    // Turtle that is written out unescaped. It carries no " ;" at its end, because dsp() adds
    // that.
    const char* more;
};
// Keep the rows in ascending index order: portLayoutMismatch sorts the ports it finds, but
// compares them with this table as it stands.
constexpr Port kPorts[] {
    { 0, "audio_in_1", "Audio In 1", "lv2:InputPort , lv2:AudioPort", false, "pg:group plug:input_group_1 ;\n\t\tlv2:designation pg:left" },
    { 1, "audio_in_2", "Audio In 2", "lv2:InputPort , lv2:AudioPort", false, "pg:group plug:input_group_1 ;\n\t\tlv2:designation pg:right" },
    { 2, "audio_out_1", "Audio Out 1", "lv2:OutputPort , lv2:AudioPort", false, "pg:group plug:output_group_1 ;\n\t\tlv2:designation pg:left" },
    { 3, "audio_out_2", "Audio Out 2", "lv2:OutputPort , lv2:AudioPort", false, "pg:group plug:output_group_1 ;\n\t\tlv2:designation pg:right" },
    { 4, "in", "In", "lv2:InputPort , atom:AtomPort", true,
      "atom:bufferType atom:Sequence ;\n\t\tatom:supports patch:Message , time:Position ;\n\t\tlv2:designation lv2:control" },
    { 5, "out", "Out", "lv2:OutputPort , atom:AtomPort", true,
      "atom:bufferType atom:Sequence ;\n\t\tatom:supports patch:Message ;\n\t\tlv2:designation lv2:control" },
    { 6, "latency", "Latency", "lv2:OutputPort , lv2:ControlPort", false,
      "lv2:designation lv2:latency ;\n\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
      "\t\tunits:unit units:frame" },
    { 7, "freeWheeling", "Free Wheeling", "lv2:InputPort , lv2:ControlPort", false,
      "lv2:designation lv2:freeWheeling ;\n\t\tlv2:default 0 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
      "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI" },
    { 8, "enabled", "Enabled", "lv2:InputPort , lv2:ControlPort", false,
      "lv2:designation lv2:enabled ;\n\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
      "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI" },
};
// Follows the number of parameters: 100 of them would give 100 * 72 + 8192 = 15392.
// portLayoutMismatch holds the sizes in the wrapper's file against this figure.
constexpr int kAtomMinimumSize = (int) ParameterRegistry::numParameters * 72 + 8192;

// A Turtle string literal in double quotes. Only the quote and the backslash are escaped, so the
// text must hold no line break, which this short form of literal does not allow.
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A file name as a relative IRI: what RFC 3986 does not allow in a path is
// percent-encoded (the space in the library's name).
std::string relativeIri (const std::string& name)
{
    // The slash is not in the list and becomes %2F, so the name stays a single path segment.
    static const char* allowed = "-._~!$&'()*+,;=:@";
    std::string out;
    // Unsigned, because isalnum takes no negative values and %02X must print two digits: in UTF-8,
    // "é" becomes %C3%A9.
    for (const unsigned char c : name)
    {
        if (std::isalnum (c) != 0 || std::strchr (allowed, c) != nullptr)
            out += (char) c;
        else
        {
            // A percent sign, two hex digits and the terminating null.
            char escaped[4];
            std::snprintf (escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string number (double value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.9g", value);
    std::string s = text;
    // Turtle reads "3" as an integer and "3.0" as a decimal: a real parameter's
    // figures are always decimals.
    if (s.find_first_of (".eE") == std::string::npos)
        s += ".0";
    return s;
}

// "global.driveDb" is plug:global_driveDb to an LV2 host, as JUCE's wrapper maps it.
std::string propertyName (const char* id)
{
    // Two ids that differ only in '.' against '_' would end up as one property, so the registry's
    // ids must stay distinct after this step.
    std::string name = id;
    for (auto& c : name)
        if (c == '.')
            c = '_';
    return "plug:" + name;
}

// The label must match exactly, case included. Any other label gives an empty string, for which
// writeParameter leaves the unit out. The dBFS unit is one of our own: dsp() has to define
// plug:dBFS for this reference to mean anything.
std::string unitOf (const ParameterRegistry::Definition& d)
{
    const std::string label = d.label;
    if (label == "dB")
        return "units:db";
    if (label == "Hz")
        return "units:hz";
    if (label == "%")
        return "units:pc";
    if (label == "dBFS")
        return "plug:dBFS";
    return {};
}

// The fixed prefixes only; prefixes() adds plug:, which depends on the plug-in's URI.
const char* const kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";

std::string prefixes()
{
    // The namespace ends in a colon, so plug:Program stands for the plug-in's URI followed by
    // ":Program".
    return std::string (kPrefixes) + "@prefix plug:  <" + kUri + ":> .\n\n";
}

// Categories count from 0 in the code and from 1 in the URI: category 0 is bank1.
std::string bankUri (int category)
{
    return "<" + kUri + ":bank" + std::to_string (category + 1) + ">";
}

// Index 0 is preset1, while the plug:Program value in presets() counts from 0. manifest() and
// presets() both take the URI from here, which is how a preset's name and its state find each
// other across the two files.
std::string presetUri (std::size_t index)
{
    return "<" + kUri + ":preset" + std::to_string (index + 1) + ">";
}

// A choice is an integer and a switch a boolean to a host, each with its
// named values; real parameters are floats with their unit.
void writeParameter (std::ostringstream& out, const ParameterRegistry::Definition& d)
{
    const auto& f = d.field;
    out << propertyName (f.id) << "\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label " << quoted (d.name) << " ;\n";
    // Each case leaves its last statement without a " ;", since a unit may or may not follow and
    // the " ." after the switch ends the subject.
    switch (f.kind)
    {
        case SnapshotFieldKind::real:
            out << "\trdfs:range atom:Float ;\n"
                << "\tlv2:default " << number (d.defaultValue) << " ;\n"
                << "\tlv2:minimum " << number (f.minValue) << " ;\n"
                << "\tlv2:maximum " << number (f.maxValue);
            if (const auto unit = unitOf (d); ! unit.empty())
                out << " ;\n\tunits:unit " << unit;
            break;
        // Values are indices, not normalised figures: five choices give a maximum of 4 and scale
        // points 0, 1, 2, 3, 4.
        case SnapshotFieldKind::choice:
            out << "\trdfs:range atom:Int ;\n"
                << "\tlv2:default " << (int) d.defaultValue << " ;\n"
                << "\tlv2:minimum 0 ;\n"
                << "\tlv2:maximum " << d.numChoices - 1 << " ;\n"
                << "\tlv2:scalePoint ";
            // The scale points are one comma-separated list of unnamed nodes, with the comma
            // written before each one but the first.
            for (int i = 0; i < d.numChoices; ++i)
                out << (i > 0 ? " , " : "") << "[\n\t\trdfs:label " << quoted (d.choices[i]) << " ;\n\t\trdf:value " << i << "\n\t]";
            break;
        // A boolean gets no minimum or maximum. The registry holds the default as a number, and
        // above 0.5 means on, the same test presets() uses.
        case SnapshotFieldKind::toggle:
            out << "\trdfs:range atom:Bool ;\n"
                << "\tlv2:default " << (d.defaultValue > 0.5 ? "true" : "false") << " ;\n"
                << "\tlv2:scalePoint [\n\t\trdfs:label \"Off\" ;\n\t\trdf:value 0\n\t] , [\n\t\trdfs:label \"On\" ;\n\t\trdf:value 1\n\t]";
            break;
    }
    out << " .\n\n";
}

// Writes the group that the audio ports in kPorts name in their pg:group, so the names built here
// and the ones in that table must change together.
void writeGroup (std::ostringstream& out, bool input)
{
    // The index inside an element is the channel's place in the group, not the port's number: the
    // right output is element 1 here but port 3 in kPorts.
    out << "plug:" << (input ? "input" : "output") << "_group_1\n"
        << "\ta pg:" << (input ? "InputGroup" : "OutputGroup") << " , pg:StereoGroup ;\n"
        << "\trdfs:label \"" << (input ? "Input" : "Output") << "\" ;\n"
        << "\tlv2:symbol \"" << (input ? "input" : "output") << "_group_1\" ;\n"
        << "\tpg:element [\n\t\tlv2:index 0 ;\n\t\tlv2:designation pg:left\n\t] , [\n\t\tlv2:index 1 ;\n\t\tlv2:designation pg:right\n\t]";
    // Ties the output channels to the input group they are made from.
    if (! input)
        out << " ;\n\tpg:source plug:input_group_1";
    out << " .\n\n";
}
} // namespace

// Holds just enough to list the plug-in, its editor and the presets; rdfs:seeAlso sends the host
// to the other files for the rest. Those file names must match the ones ovik_lv2_turtle writes,
// and it writes this file last, once the three it points to are in place.
std::string Lv2Turtle::manifest (const std::string& binary)
{
    std::ostringstream out;
    out << prefixes();
    out << "<" << kUri << ">\n"
        << "\ta lv2:Plugin , lv2:DistortionPlugin ;\n"
        << "\tlv2:binary <" << relativeIri (binary) << "> ;\n"
        << "\trdfs:seeAlso <dsp.ttl> .\n\n";
    out << "<" << kUiUri << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tlv2:binary <" << relativeIri (binary) << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n\n";

    const auto& categories = state::FactoryPresets::categories();
    for (int c = 0; c < categories.size(); ++c)
        out << bankUri (c) << "\n\ta pset:Bank ;\n\trdfs:label " << quoted (categories[c].toStdString()) << " .\n\n";

    // A preset's category has to be one of categories(): indexOf gives -1 for any other, which
    // bankUri would turn into bank0, a bank that is not declared above.
    const auto& all = state::FactoryPresets::all();
    for (std::size_t i = 0; i < all.size(); ++i)
        out << presetUri (i) << "\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << kUri << "> ;\n"
            << "\tpset:bank " << bankUri (categories.indexOf (all[i].category)) << " ;\n"
            << "\trdfs:label " << quoted (all[i].name) << " ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n\n";
    return out.str();
}

// Writes only the state of each preset; its label and bank stand in manifest() under the same URI.
std::string Lv2Turtle::presets()
{
    std::ostringstream out;
    out << prefixes();
    const auto& all = state::FactoryPresets::all();
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        // JUCE's wrapper restores a preset by its program number; a host or a
        // tool that reads the values finds each parameter's too.
        out << presetUri (i) << "\n\tstate:state [\n\t\tplug:Program \"" << i << "\"^^xsd:int";
        for (const auto& d : ParameterRegistry::definitions())
        {
            const auto& f = d.field;
            // The value arrives as a number for each kind, and the cases below turn it into the
            // literal that fits the range writeParameter declares: a float such as "3.0", an
            // integer index, or a bare true or false, which Turtle reads as a boolean.
            const double v = f.get (all[i].snapshot);
            // The separator can come first each time because plug:Program is already written
            // before the loop.
            out << " ;\n\t\t" << propertyName (f.id) << " ";
            switch (f.kind)
            {
                case SnapshotFieldKind::real: out << "\"" << number (v) << "\"^^xsd:float"; break;
                case SnapshotFieldKind::choice: out << "\"" << (int) v << "\"^^xsd:int"; break;
                case SnapshotFieldKind::toggle: out << (v > 0.5 ? "true" : "false"); break;
            }
        }
        out << "\n\t] .\n\n";
    }
    return out.str();
}

std::string Lv2Turtle::dsp()
{
    std::ostringstream out;
    out << prefixes();

    // Declares the property that presets() writes into each state. The numbers in its comment are
    // fixed text and have to be kept in step with the factory presets.
    out << "plug:Program\n"
        << "\ta rdf:Property ;\n"
        << "\trdfs:label \"Program\" ;\n"
        << "\trdfs:comment \"The factory preset a state recalls, by its number (0 to 47) in the host's program list.\" ;\n"
        << "\trdfs:range atom:Int .\n\n";
    // The unit that unitOf returns for parameters labelled dBFS.
    out << "plug:dBFS\n"
        << "\ta units:Unit ;\n"
        << "\trdfs:label \"decibels full scale\" ;\n"
        << "\tunits:symbol \"dBFS\" ;\n"
        << "\tunits:render \"%f dBFS\" .\n\n";

    for (const auto& d : ParameterRegistry::definitions())
        writeParameter (out, d);
    writeGroup (out, true);
    writeGroup (out, false);

    // The plug-in itself, left open until its ports are written. The LV2 minor and micro version
    // and the doap:revision are separate figures, each set by hand here.
    out << "<" << kUri << ">\n"
        << "\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n"
        << "\tui:ui <" << kUiUri << "> ;\n"
        << "\tdoap:name \"Ovik's Saturation\" ;\n"
        << "\tdoap:shortdesc \"Mastering saturation\" ;\n"
        << "\tdoap:description \"Mastering-grade saturation: six anti-aliased circuit voices with oversampling, transient and "
           "sustain drive, even and odd harmonics, de-harsh and tone shaping, multiband and mid/side options, auto-trim, a "
           "safety clip and mix, delta and bypass.\" ;\n"
        << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-only> ;\n"
        << "\tlv2:minorVersion 2 ;\n"
        << "\tlv2:microVersion 0 ;\n"
        << "\tdoap:maintainer [\n"
        << "\t\ta foaf:Person ;\n"
        << "\t\tfoaf:name \"Harvenlo\" ;\n"
        << "\t\tfoaf:homepage <https://harvenlo.github.io>\n"
        << "\t] ;\n"
        << "\tdoap:release [\n"
        << "\t\ta doap:Version ;\n"
        << "\t\tdoap:revision \"1.0.0\"\n"
        << "\t] ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\topts:supportedOption bufs:maxBlockLength ;\n"
        << "\tpg:mainInput plug:input_group_1 ;\n"
        << "\tpg:mainOutput plug:output_group_1 ;\n"
        << "\tpatch:writable ";
    // patch:writable takes one comma-separated list. The names come from propertyName, as in
    // writeParameter, so each entry refers to a parameter declared above.
    bool first = true;
    for (const auto& d : ParameterRegistry::definitions())
    {
        out << (first ? "" : " ,\n\t\t") << propertyName (d.field.id);
        first = false;
    }
    out << " ;\n\tlv2:port ";
    for (const auto& port : kPorts)
    {
        out << (port.index > 0 ? " , " : "") << "[\n"
            << "\t\ta " << port.classes << " ;\n"
            << "\t\tlv2:index " << port.index << " ;\n"
            << "\t\tlv2:symbol \"" << port.symbol << "\" ;\n"
            << "\t\tlv2:name \"" << port.name << "\" ;\n";
        // Only the two atom ports carry a size, the same figure portLayoutMismatch expects.
        if (port.atomBuffer)
            out << "\t\trsz:minimumSize " << kAtomMinimumSize << " ;\n";
        // Turtle allows a " ;" before the closing bracket, so a port's last statement needs no
        // special case.
        out << "\t\t" << port.more << " ;\n\t]";
    }
    out << " .\n";
    return out.str();
}

std::string Lv2Turtle::ui()
{
    // The editor resizes (its zoom steps), so resize is both a feature the
    // host may offer and an interface it may call.
    std::ostringstream out;
    // The idle interface is both offered and required, because the editor's message loop runs only
    // when the host calls it. Instance access hands the editor a pointer to the running plug-in,
    // so the two must live in one process.
    out << prefixes()
        << "<" << kUiUri << ">\n"
        << "\tlv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
        << "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "\tlv2:optionalFeature ui:resize , opts:options ;\n"
        << "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return out.str();
}

// Compares by text search rather than by parsing Turtle. The text is cut at each square bracket,
// so a port's index and symbol must stand in the same piece, with no nested bracket between them.
std::string Lv2Turtle::portLayoutMismatch (const std::string& wrapperDsp)
{
    // A port is a bracketed block holding both an index and a symbol (scale
    // points and group elements hold one or neither).
    std::vector<std::pair<int, std::string>> found;
    const std::regex index (R"re(lv2:index (\d+))re"), symbol (R"re(lv2:symbol "([^"]*)")re");
    for (std::size_t start = 0; start < wrapperDsp.size();)
    {
        // After the last bracket find_first_of gives npos, which min brings down to the text's
        // size; start then lands one past the end and the loop stops.
        const auto end = std::min (wrapperDsp.find_first_of ("[]", start), wrapperDsp.size());
        const auto block = wrapperDsp.substr (start, end - start);
        std::smatch i, s;
        if (std::regex_search (block, i, index) && std::regex_search (block, s, symbol))
            found.emplace_back (std::stoi (i[1].str()), s[1].str());
        start = end + 1;
    }
    // Sorting makes the order of the blocks in the file irrelevant, while a missing, extra,
    // repeated or renamed port still makes the lists differ.
    std::sort (found.begin(), found.end());

    std::vector<std::pair<int, std::string>> expected;
    for (const auto& p : kPorts)
        expected.emplace_back (p.index, p.symbol);
    std::string problems;
    // Lists each port that was found, not just the ones that differ, as in "ports: 0=audio_in_1
    // 1=audio_in_2". If none was found, the line is "ports:" alone.
    if (found != expected)
    {
        problems += "ports:";
        for (const auto& [n, name] : found)
            problems += " " + std::to_string (n) + "=" + name;
        problems += "\n";
    }
    const std::regex size (R"re(rsz:minimumSize (\d+))re");
    // Each size in the text is held against the one figure, so two atom ports with a different
    // size give two lines.
    for (auto it = std::sregex_iterator (wrapperDsp.begin(), wrapperDsp.end(), size); it != std::sregex_iterator(); ++it)
        if (std::stoi ((*it)[1].str()) != kAtomMinimumSize)
            problems += "atom port size " + (*it)[1].str() + "\n";
    // The caller takes an empty string as a match; otherwise it prints this text and stops before
    // replacing a file.
    return problems;
}
} // namespace tesk::tools
