// The installed web engine of browser objects, and the browser object's own share of the work.
#include "objects/browser_engine.h"

#include "objects/painting.h"
#include "objects/types.h"

#include <QPainter>

namespace rivaze::objects {

namespace {
BrowserEngine* gEngine = nullptr;
}

BrowserEngine* browserEngine() { return gEngine; }
void setBrowserEngine(BrowserEngine* engine) { gEngine = engine; }

// The engine reloads the default address when it names the variable.
bool TFolvaneWebBrowser::watchesVariable(std::string_view reference) const {
  return TFolvaneObj::watchesVariable(reference) || (!reference.empty() && mentionsVariable(DefaultURL, reference));
}

// Notifications go to the engine once the base class has handled them; without an engine
// the object says what it lacks.
void TFolvaneWebBrowser::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  if (n.message == FVM_INITIALIZE || n.message == FVM_REFRESH)
    showMessage(gEngine ? QString() : QString::fromLatin1(kBrowserMissingText));
  if (gEngine) gEngine->notify(*this, n);
}

// With an engine only the border is drawn (the view covers the rest); without one, the face.
void TFolvaneWebBrowser::PaintShape(QPainter& p) {
  if (!gEngine) {
    TFolvaneObj::PaintShape(p);
    return;
  }
  drawRectShape(p, rect(), QBrush(Qt::NoBrush), LineWidth(), LineStyle(), LineColor());
}

// The object, then the engine's picture of its view in its place.
void TFolvaneWebBrowser::PaintTo(QPainter& p, int x, int y) {
  TFolvaneObj::PaintTo(p, x, y);
  if (gEngine) gEngine->paintView(*this, p, x, y);
}

}  // namespace rivaze::objects
