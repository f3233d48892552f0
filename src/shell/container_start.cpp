// Start-up work on an opened container: icon, display mode and fonts.
#include "shell/container_start.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>

namespace rivaze::shell {
namespace {

// Whether the process runs a GUI application (fonts and icons need one).
bool guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

bool applyContainerIcon(const Container& c) {
  if (c.header().iconFile.empty() || !guiApplication()) return false;
  QGuiApplication::setWindowIcon(QIcon(c.hostPath(c.header().iconFile)));
  return true;
}

bool switchDisplayMode(int, int, int, bool, int) { return false; }

// Only an application window that is not a package and whose header asks to change the display
// gets a switch, requested with a blanked screen and refresh rate 0; on this platform the result
// is always false.
bool applyDisplayMode(const Container& c) {
  const ContainerHeader& h = c.header();
  if (h.isPackage || h.applicationMode != kAppWindow || !h.changeDisplay) return false;
  return switchDisplayMode(h.displayWidth, h.displayHeight, h.displayDepth, true, 0);
}

EmbeddedFonts::~EmbeddedFonts() { unregisterAll(); }

// Fonts are extracted before the GUI check, so without a QGuiApplication they still come out of
// the container but none is registered and 0 is returned.
int EmbeddedFonts::registerFrom(Container& c) {
  const std::vector<QString> paths = c.extractFonts();
  if (!guiApplication()) return 0;
  int registered = 0;
  for (const QString& path : paths) {
    const int id = QFontDatabase::addApplicationFont(path);
    // A negative id means Qt refused the file; it is neither kept nor counted.
    if (id < 0) continue;
    ids_.push_back(id);
    ++registered;
  }
  return registered;
}

void EmbeddedFonts::unregisterAll() {
  if (guiApplication())
    for (int id : ids_) QFontDatabase::removeApplicationFont(id);
  // The ids are dropped even without a GUI application, so a second call removes nothing twice.
  ids_.clear();
}

}  // namespace rivaze::shell
