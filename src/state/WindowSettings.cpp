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

WindowSettings::Settings WindowSettings::read()
{
    // Read on the message thread as the editor opens: a FIFO or a link to a
    // device there must neither freeze the host's window nor fill its memory.
    const auto file = RegularFileReader::read (settingsFile(), maxSettingsBytes, RegularFileReader::Links::refuse);
    if (file.status != RegularFileReader::Status::ok)
        return {};

    // "zoom=" and a plain decimal number, "tooltips=on" or "=off", a line
    // each (older files hold the zoom alone): anything else is not ours.
    static const std::regex zoomLine (R"(^zoom=([0-9]{1,3}(\.[0-9]{1,6})?)$)");
    static const std::regex tooltipsLine (R"(^tooltips=(on|off)$)");
    Settings settings;
    bool zoomRead = false, tooltipsRead = false;
    for (const auto& line : juce::StringArray::fromLines (file.bytes.toString().trim()))
    {
        const auto text = line.trim().toStdString();
        std::smatch match;
        if (std::regex_match (text, match, zoomLine) && ! zoomRead)
        {
            zoomRead = true;
            const double zoom = std::strtod (match[1].str().c_str(), nullptr);
            if (! (zoom >= minZoom && zoom <= maxZoom))
                return {};
            settings.zoom = zoom;
        }
        else if (std::regex_match (text, match, tooltipsLine) && ! tooltipsRead)
        {
            tooltipsRead = true;
            settings.tooltips = match[1] == "on";
        }
        else
            return {};
    }
    return settings;
}

bool WindowSettings::write (const Settings& settings)
{
    const auto limited = std::clamp (std::isfinite (settings.zoom) ? settings.zoom : defaultZoom, minZoom, maxZoom);
    // Replaced by a rename, so a FIFO or link in its place is replaced, never written through.
    return FactoryPresets::writeDurably (settingsFile(),
                                         "zoom=" + juce::String (limited, 4) + "\ntooltips=" + (settings.tooltips ? "on" : "off") + "\n",
                                         "\n");
}

bool WindowSettings::writeZoom (double zoom)
{
    auto settings = read();
    settings.zoom = zoom;
    return write (settings);
}

bool WindowSettings::writeTooltips (bool shown)
{
    auto settings = read();
    settings.tooltips = shown;
    return write (settings);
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
