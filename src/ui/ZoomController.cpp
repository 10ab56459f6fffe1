/*
 * Holds the zoom the user chose, clamps and stores it, and offers the preset steps as a menu.
 * dragTo() only marks its value as unsaved, so saveIfSettled() has to be called once the drag has
 * ended for it to be written.
 */
#include "ui/ZoomController.h"

#include "state/WindowSettings.h"
#include "ui/EditorGeometry.h"

#include <cmath>

namespace tesk::ui
{
using state::WindowSettings;

void ZoomController::start()
{
    chosenZoom = WindowSettings::readZoom();
}

void ZoomController::choose (double newZoom, bool remember)
{
    chosenZoom = juce::jlimit (WindowSettings::minZoom, WindowSettings::maxZoom, newZoom);
    if (remember)
    {
        // This write replaces any pending dragged zoom, so saveIfSettled() has nothing left to do.
        unsaved = false;
        WindowSettings::writeZoom (chosenZoom);
    }
}

void ZoomController::dragTo (double sized)
{
    chosenZoom = juce::jlimit (WindowSettings::minZoom, WindowSettings::maxZoom, sized);
    unsaved = true;
}

double ZoomController::fitted (double wanted, int workWidth, int workHeight) const
{
    return WindowSettings::fittedZoom (wanted, scale, geometry::width, geometry::height, workWidth, workHeight);
}

void ZoomController::saveIfSettled (bool dragging)
{
    if (unsaved && ! dragging)
    {
        unsaved = false;
        WindowSettings::writeZoom (chosenZoom);
    }
}

juce::PopupMenu ZoomController::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("WINDOW SIZE");
    for (size_t i = 0; i < WindowSettings::zoomSteps.size(); ++i)
    {
        const auto step = WindowSettings::zoomSteps[i];
        // The tolerance absorbs rounding; a dragged zoom between two steps ticks none.
        menu.addItem (firstZoomItem + (int) i, juce::String (juce::roundToInt (step * 100.0)) + " %", true,
                      std::abs (step - chosenZoom) < 1e-6);
    }
    return menu;
}

std::optional<double> ZoomController::decodeMenu (int result) noexcept
{
    // 4002 gives step 2, while a dismissed menu's 0 gives -4000 and no zoom.
    const int index = result - firstZoomItem;
    if (index >= 0 && index < (int) WindowSettings::zoomSteps.size())
        return WindowSettings::zoomSteps[(size_t) index];
    return std::nullopt;
}

} // namespace tesk::ui
