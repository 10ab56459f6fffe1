#include "state/WindowSettings.h"

#include "state/FactoryPresets.h"
#include "state/RegularFileReader.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace tesk::state
{
namespace
{
constexpr std::size_t maxSettingsBytes = 4096;
}

juce::File WindowSettings::settingsFile()
{
    return FactoryPresets::userPresetsDirectory().getChildFile ("window.settings");
}

double WindowSettings::readZoom()
{
    // Read on the message thread as the editor opens: a FIFO or a link to a
    // device there must neither freeze the host's window nor fill its memory.
    const auto read = RegularFileReader::read (settingsFile(), maxSettingsBytes, RegularFileReader::Links::refuse);
    if (read.status != RegularFileReader::Status::ok)
        return defaultZoom;

    // One line, "zoom=" and a plain decimal number: anything else is not ours.
    static const std::regex line (R"(^zoom=([0-9]{1,3}(\.[0-9]{1,6})?)\s*$)");
    std::smatch match;
    const auto text = read.bytes.toString().trim().toStdString();
    if (! std::regex_match (text, match, line))
        return defaultZoom;
    const double zoom = std::strtod (match[1].str().c_str(), nullptr);
    return zoom >= minZoom && zoom <= maxZoom ? zoom : defaultZoom;
}

bool WindowSettings::writeZoom (double zoom)
{
    const auto limited = std::clamp (std::isfinite (zoom) ? zoom : defaultZoom, minZoom, maxZoom);
    // Replaced by a rename, so a FIFO or link in its place is replaced, never written through.
    return FactoryPresets::writeDurably (settingsFile(), "zoom=" + juce::String (limited, 4) + "\n", "\n");
}

double WindowSettings::fittedZoom (double userZoom, double hostScale, int layoutWidth, int layoutHeight,
                                   int workAreaWidth, int workAreaHeight)
{
    double zoom = std::clamp (std::isfinite (userZoom) ? userZoom : defaultZoom, minZoom, maxZoom);
    if (workAreaWidth > 0 && workAreaHeight > 0 && hostScale > 0.0 && layoutWidth > 0 && layoutHeight > 0)
    {
        const double fits = std::min ((double) workAreaWidth / ((double) layoutWidth * hostScale),
                                      (double) workAreaHeight / ((double) layoutHeight * hostScale));
        zoom = std::min (zoom, std::max (1.0, fits));
    }
    return zoom;
}
} // namespace tesk::state
