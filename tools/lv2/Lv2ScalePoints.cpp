/*
 * Rewrites normalised scale-point values in a Turtle text into the units of the range declared
 * with them. The text is cut into blocks at lines that start in the first column, and a block is
 * read to its end before a value in it changes, because the range may stand after the scale
 * points. Statements are found by plain text search, so a key and its number must share a line.
 */
#include "Lv2ScalePoints.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

namespace tesk::tools
{
namespace
{
std::optional<double> numberAfter (const std::string& line, const char* key)
{
    const auto at = line.find (key);
    if (at == std::string::npos)
        return std::nullopt;
    const char* start = line.c_str() + at + std::char_traits<char>::length (key);
    char* end = nullptr;
    const double value = std::strtod (start, &end);
    // strtod leaves end at start when no number follows, which tells a missing number from a real
    // 0.
    return end != start ? std::optional<double> (value) : std::nullopt;
}

std::string formatted (double value)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.9g", value);
    return text;
}

// One parameter's block ("plug:ID ... ."): its scale-point values rewritten
// when they are normalised and its range is not.
void fixBlock (std::vector<std::string>& lines)
{
    std::optional<double> low, high;
    std::vector<size_t> valueLines;
    bool normalised = true;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (auto v = numberAfter (lines[i], "lv2:minimum "))
            low = v;
        if (auto v = numberAfter (lines[i], "lv2:maximum "))
            high = v;
        if (auto v = numberAfter (lines[i], "rdf:value "))
        {
            valueLines.push_back (i);
            // One value outside 0..1 marks the whole block as already in units: 0, 1, 2 fails at
            // the 2.
            normalised = normalised && *v >= 0.0 && *v <= 1.0;
        }
    }
    if (! low || ! high || valueLines.empty() || ! normalised || (*low == 0.0 && *high == 1.0))
        return;

    for (const auto i : valueLines)
    {
        auto& line = lines[i];
        const auto at = line.find ("rdf:value ") + 10;
        const auto end = line.find_first_of (" ;\t", at);
        const double v = std::strtod (line.c_str() + at, nullptr);
        // With a range of 0 to 3, 0.333333 gives 0.999999, which rounds to the choice index 1.
        line.replace (at, end == std::string::npos ? std::string::npos : end - at, formatted (std::round (*low + v * (*high - *low))));
    }
}
}

std::string scalePointsInParameterUnits (const std::string& turtle)
{
    std::istringstream in (turtle);
    std::string out, line;
    std::vector<std::string> block;
    const auto flush = [&]
    {
        fixBlock (block);
        for (const auto& l : block)
            out += l + "\n";
        block.clear();
    };
    // Blocks start at a subject in the first column; Turtle ends them with " ." too.
    while (std::getline (in, line))
    {
        if (! line.empty() && line[0] != '\t' && line[0] != ' ')
            flush();
        block.push_back (line);
    }
    // The last block has no subject after it to trigger its flush.
    flush();
    // flush ends each line with a newline, so one is taken off again when the text had none at its
    // end.
    if (! turtle.empty() && turtle.back() != '\n' && ! out.empty())
        out.pop_back();
    return out;
}
}
