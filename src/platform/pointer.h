// The mouse pointer outside the player's own windows: clicks given to whatever window of the
// X11 display lies under the pointer (through the XTest extension), for builds that have it.
#pragma once

#include <string>

namespace rivaze::platform {

// What a pointer operation outside our windows came to.
enum class ForeignPointer {
  Done,         // carried out
  Unavailable,  // this build or this display cannot do it; the error text says why
};

// True when this build can reach other programs' windows through X11.
bool foreignPointerBuilt();

// Presses the left button where the pointer is on the X11 display (display: an X display
// name, empty for $DISPLAY), holds it holdMs milliseconds and releases it. error receives a
// text of the system's own when it cannot be done.
ForeignPointer clickAtPointer(int holdMs, std::string& error, const std::string& display = {});

}  // namespace rivaze::platform
