#pragma once

#include <string>

namespace tesk::tools
{
/** The LV2 bundle's Turtle, written from the parameter registry and the
    factory presets: what a host reads before it loads the binary. JUCE's
    helper writes a first version of these files; it puts port properties on
    parameters, leaves properties undefined, gives every parameter a float
    range and no unit, and presets nothing but a program number. These files
    replace it, with the ports, features and sizes JUCE's wrapper expects at
    run time (checked against the helper's own file by `portLayoutMismatch`). */
class Lv2Turtle
{
public:
    static constexpr const char* pluginUri = "https://harvenlo.github.io/lv2/oviks-saturation";

    /** manifest.ttl: the plug-in, its UI, the six preset banks and the 48
        presets with their names and banks; `binary` is the library's file name. */
    static std::string manifest (const std::string& binary);
    /** dsp.ttl: the plug-in's description, parameters, port groups and ports. */
    static std::string dsp();
    /** ui.ttl: the X11 editor's features and interfaces. */
    static std::string ui();
    /** presets.ttl: each preset's state, its program number and every parameter's value. */
    static std::string presets();

    /** Empty when the ports (index and symbol, in order) and the atom ports'
        minimum size in JUCE's own dsp.ttl are the ones written here; else
        what differs. */
    static std::string portLayoutMismatch (const std::string& wrapperDsp);
};
} // namespace tesk::tools
