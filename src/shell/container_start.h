// What start-up does with an opened container beyond reading it: the application icon of a test
// run, the display mode the header asks for and the embedded fonts registered with Qt.
#pragma once

#include "publication/container.h"

#include <vector>

namespace rivaze::shell {

// A non-empty icon file of the header becomes the application's icon (only with a
// QGuiApplication). True when it was set.
bool applyContainerIcon(const Container& c);

// The display mode cannot be switched on this platform: reports failure and changes nothing.
bool switchDisplayMode(int width, int height, int depth, bool blankScreen, int refreshRate);
// Switches to the display mode the header of an application window asks for; false when it asks
// for none or the switch failed.
bool applyDisplayMode(const Container& c);

// The container's embedded fonts while they are registered with Qt.
class EmbeddedFonts {
 public:
  EmbeddedFonts() = default;
  ~EmbeddedFonts();
  EmbeddedFonts(const EmbeddedFonts&) = delete;
  EmbeddedFonts& operator=(const EmbeddedFonts&) = delete;

  // Extracts the fonts the container has not extracted yet and registers them (only with a
  // QGuiApplication); returns the number registered.
  int registerFrom(Container& c);
  // Lets go of every registered font; done before the container that holds their copies closes.
  void unregisterAll();
  const std::vector<int>& ids() const { return ids_; }

 private:
  std::vector<int> ids_;
};

}  // namespace rivaze::shell
