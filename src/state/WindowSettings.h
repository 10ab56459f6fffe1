#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tesk::state
{
/** The window's zoom and whether it shows tooltips, kept per user across
    sessions and instances in a small file in the preset folder (not a preset,
    never listed as one, not part of a session): each engineer opens every
    project at their own size, with or without the tips. */
class WindowSettings
{
public:
    static constexpr double minZoom = 0.75, maxZoom = 2.0, defaultZoom = 1.0;

    /** The sizes the zoom menu offers. */
    static constexpr std::array<double, 6> zoomSteps { 0.75, 1.0, 1.25, 1.5, 1.75, 2.0 };

    /** "window.settings" in the preset folder. */
    static juce::File settingsFile();

    /** Everything the file keeps. */
    struct Settings
    {
        double zoom = defaultZoom;
        bool tooltips = true;
    };

    /** The remembered settings; the defaults when the file is missing, damaged,
        foreign, larger than a settings file can be or out of range. */
    static Settings read();

    /** Remembers `settings` (the zoom limited to its range), written as a preset is; true when written. */
    static bool write (const Settings& settings);

    static double readZoom() { return read().zoom; }
    static bool readTooltips() { return read().tooltips; }

    /** Changes one setting and keeps the other as remembered. */
    static bool writeZoom (double zoom);
    static bool writeTooltips (bool shown);

    /** The zoom a window gets: the user's zoom within its range, made smaller
        when the window (layout x zoom x host scale) would not fit the screen's
        work area, but never below 100 %: the host's own scale is always kept.
        A work area of zero size (no display) limits nothing. */
    static double fittedZoom (double userZoom, double hostScale, int layoutWidth, int layoutHeight,
                              int workAreaWidth, int workAreaHeight);
};
} // namespace tesk::state
