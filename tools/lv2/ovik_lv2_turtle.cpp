// Build step after JUCE's LV2 helper: replaces the bundle's Turtle with the
// files Lv2Turtle writes (see Lv2Turtle.h), once the helper's own file shows
// the port layout those files describe. The files are the build's own
// output; each is replaced only when fully written.

#include "lv2/Lv2Turtle.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace
{
bool writeWhole (const std::string& path, const std::string& text)
{
    const auto temporary = path + ".partial";
    std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (out && std::rename (temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove (temporary.c_str());
    std::cerr << "ovik_lv2_turtle: cannot write " << path << "\n";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: ovik_lv2_turtle BUNDLE_FOLDER LIBRARY_FILE_NAME\n";
        return 2;
    }
    const std::string bundle = argv[1];
    std::ifstream in (bundle + "/dsp.ttl", std::ios::binary);
    std::stringstream wrapper;
    wrapper << in.rdbuf();
    if (! in.good() && ! in.eof())
    {
        std::cerr << "ovik_lv2_turtle: cannot read " << bundle << "/dsp.ttl\n";
        return 1;
    }
    if (const auto mismatch = tesk::tools::Lv2Turtle::portLayoutMismatch (wrapper.str()); ! mismatch.empty())
    {
        std::cerr << "ovik_lv2_turtle: JUCE's wrapper lays its ports out differently now:\n" << mismatch;
        return 1;
    }

    using T = tesk::tools::Lv2Turtle;
    const bool written = writeWhole (bundle + "/presets.ttl", T::presets()) && writeWhole (bundle + "/ui.ttl", T::ui())
                      && writeWhole (bundle + "/dsp.ttl", T::dsp()) && writeWhole (bundle + "/manifest.ttl", T::manifest (argv[2]));
    return written ? 0 : 1;
}
