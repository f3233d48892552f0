// Finding the player's own main window.
#include "services/own_window.h"

#include "script/events.h"
#include "script/runtime.h"

#include <QApplication>
#include <QWidget>

namespace rivaze::services {

// Each step below is tried only when the one before finds nothing, so a widget receiver of posted
// actions wins even over a different active window.
QWidget* ownMainWindow(script::ScriptRuntime& rt) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  // The receiver may be any QObject; a widget counts only through its top-level window, not
  // itself.
  if (auto* w = qobject_cast<QWidget*>(rt.runState().hooks().actionReceiver)) return w->window();
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow()) return w;
  return nullptr;
}

}  // namespace rivaze::services
