// Build step after JUCE's LV2 helper: puts the choice parameters' scale points
// of a generated dsp.ttl in the parameters' own units (see Lv2ScalePoints.h).
// The file is the build's own output; it is replaced only when fully written.

#include "Lv2ScalePoints.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: ovik_lv2_scale_points BUNDLE/dsp.ttl\n";
        return 2;
    }
    const std::string path = argv[1];
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (! in.good() && ! in.eof())
    {
        std::cerr << "ovik_lv2_scale_points: cannot read " << path << "\n";
        return 1;
    }
    const auto fixed = tesk::tools::scalePointsInParameterUnits (text.str());
    if (fixed == text.str())
        return 0;

    const auto temporary = path + ".partial";
    std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
    out << fixed;
    out.close();
    if (! out || std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::remove (temporary.c_str());
        std::cerr << "ovik_lv2_scale_points: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
