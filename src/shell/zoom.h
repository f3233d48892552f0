// Changing the zoom while a publication plays: Ctrl+Plus, Ctrl+Minus and Ctrl+0 step the factor
// Qt draws every window with, re-creating the shown windows at the new device-pixel ratio. The
// widgets keep their geometry in publication pixels, so nothing a script reads changes; the
// chosen factor is remembered per publication for the next start.
#pragma once

#include <QString>

#include <optional>

namespace rivaze::platform {
class RegistryStore;
}

namespace rivaze::shell {

struct Publication;

// What a key asks of the zoom.
enum class ZoomStep { None, In, Out, Reset };

// The zoom step of a Qt key with its modifiers: Ctrl (with or without Shift) and "+" or "=",
// "-", "0" (keypad keys too); None for anything else.
ZoomStep zoomStepOf(int qtKey, Qt::KeyboardModifiers mods);

// Whether a publication key code (virtual key + 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) is one of
// the zoom keys.
bool isZoomVirtualKey(int code);

// Whether the publication gives a zoom key to a menu item or to an object on any page: the zoom
// keys are then the publication's.
bool publicationUsesZoomKeys(Publication& pub);

// The factor after a step: In and Out move by 0.25 to the next step within 1..4 (a factor off the
// steps, as "fit" gives, goes to the nearest step in that direction); Reset gives `start`.
double steppedZoom(double current, ZoomStep step, double start);

// The zoom Qt draws with now (its global factor; a high-DPI screen multiplies it by its own).
double currentZoom();

// Whether the windows can be re-created now: not while a modal dialog, a menu or a pop-up is
// open (closing those would end what a script waits for), nor while another program's window is
// embedded in ours (RunInRectangle).
bool zoomChangeAllowed();

// Makes Qt draw with `factor` and re-creates the shown top-level windows at it, keeping their
// place and size in publication pixels (a window that would reach past the screen's work area is
// moved onto it) and the focus. False when the change is not allowed now or nothing changes.
bool applyZoom(double factor);

// True while applyZoom re-creates windows and for a moment after: activation changes seen then
// are the zoom's own, not the user's.
bool zoomChanging();

// The factor remembered for a publication (its container file), if any.
std::optional<double> rememberedZoom(platform::RegistryStore& store, const QString& containerPath);
// Remembers the factor for the publication.
void rememberZoom(platform::RegistryStore& store, const QString& containerPath, double factor);

// The start factor chosen before the application existed (by --scale, FOLVANE_SCALE, "fit" or
// QT_SCALE_FACTOR), or nothing when nobody chose one.
std::optional<double> chosenStartZoom();
void setChosenStartZoom(std::optional<double> factor);

}  // namespace rivaze::shell
