#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tesk::ui
{

/** The window's zoom: the user's choice (75-200 %, remembered per user), the
    host's content scale on top, and the zoom actually drawn, which is the
    user's fitted to the screen. Also the zoom menu as data. The editor
    resizes; this decides to what. */
class ZoomController
{
public:
    static constexpr int firstZoomItem = 4000;

    /** Starts from the zoom this user chose last. */
    void start();

    double zoom() const noexcept { return drawnZoom; }
    double userZoom() const noexcept { return chosenZoom; }
    float hostScale() const noexcept { return scale; }

    /** The user's zoom, clamped; written for this user at once when `remember`. */
    void choose (double newZoom, bool remember);
    /** A size the user dragged: kept once the drag is over (see saveIfSettled). */
    void dragTo (double sized);
    void setHostScale (float newScale) noexcept { scale = newScale > 0.0f ? newScale : 1.0f; }
    /** The zoom drawn from now on. */
    void show (double newZoom) noexcept { drawnZoom = newZoom; }

    /** `wanted` fitted into a screen work area of `workWidth` x `workHeight` pixels. */
    double fitted (double wanted, int workWidth, int workHeight) const;

    /** Writes a dragged zoom once no drag is in progress. */
    void saveIfSettled (bool dragging);

    juce::PopupMenu buildMenu() const;
    /** The zoom a menu result chooses, if any. */
    static std::optional<double> decodeMenu (int result) noexcept;

private:
    double drawnZoom = 1.0, chosenZoom = 1.0;
    float scale = 1.0f;
    bool unsaved = false;
};

} // namespace tesk::ui
