// The zoom while playing: key steps, the publication's own use of the keys, re-creating the
// shown windows at a new device-pixel ratio, and the factor remembered per publication.
#include "shell/zoom.h"

#include "objects/object.h"
#include "objects/pagelist.h"
#include "publication/record.h"
#include "platform/registry_store.h"
#include "shell/publication.h"
#include "shell/scaling.h"
#include "windows/popups.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <QtGui/private/qhighdpiscaling_p.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace rivaze::shell {

namespace {

constexpr double kZoomMin = 1.0, kZoomMax = 4.0, kZoomStep = 0.25;

// Where the remembered factors live (value name: the container file).
constexpr const char* kZoomKey = "Software\\RIVaze5\\Zoom";

// Virtual keys of the zoom: "0" and keypad 0, keypad "+" and "-", the "=+" and "-_" keys.
constexpr int kZoomVirtualKeys[] = {0x30, 0x60, 0x6B, 0x6D, 0xBB, 0xBD};

// The zoom is the process's: Qt draws every window of the application with one factor, so
// these hold the application's zoom, not a publication's.
bool gChanging = false;
// Activation changes of the re-created windows arrive from the window system a little later.
QDeadlineTimer gSettling;
constexpr int kSettleMs = 1000;
std::optional<double> gStartZoom;
// The global factor Qt draws with (a high-DPI screen's own factor comes on top of it).
std::optional<double> gZoom;

// Swallows the focus changes of a re-creation: the focused control keeps its focus throughout.
class FocusKeeper : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    return e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut || e->type() == QEvent::FocusAboutToChange;
  }
};

// Qt warns when the factor changes while windows exist; re-creating them is what makes it sound.
QtMessageHandler gPreviousHandler = nullptr;
void dropFactorWarning(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QHighDpiScaling::setFactor"))) return;
  if (gPreviousHandler) gPreviousHandler(type, ctx, text);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, ctx, text)));
}

// Sets Qt's factor without its warning.
void setFactorQuietly(double factor) {
  gPreviousHandler = qInstallMessageHandler(dropFactorWarning);
  QHighDpiScaling::setGlobalFactor(factor);
  qInstallMessageHandler(gPreviousHandler);
}

// The publication's key codes of a record and its children.
bool recordUsesZoomKeys(const objects::ObjectRecord& r) {
  if (auto v = r.keyValue("KEY=")) {
    if (isZoomVirtualKey(objects::keyInt(*v))) return true;
  }
  for (const auto& c : r.children())
    if (recordUsesZoomKeys(*c)) return true;
  return false;
}

bool menuUsesZoomKeys(const MenuItem* m) {
  if (!m) return false;
  if (isZoomVirtualKey(m->key)) return true;
  for (const auto& c : m->items)
    if (menuUsesZoomKeys(c.get())) return true;
  return false;
}

// The windows a zoom re-creates: shown top-level windows that are not pop-ups or tool tips.
std::vector<QWidget*> windowsToRecreate() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->windowHandle()) continue;
    const Qt::WindowType t = w->windowType();
    if (t == Qt::Popup || t == Qt::ToolTip || t == Qt::Desktop) continue;
    out.push_back(w);
  }
  return out;
}

// A window keeps the place of its frame in publication pixels (what scripts read of it) unless it
// would then reach past the screen's work area: it is then moved just enough to be on it. The
// frame is placed again in any case, as the window system's frame keeps its size in device pixels.
void placeFrame(QWidget& w, const QRect& frame) {
  if (w.isMaximized() || w.isFullScreen() || !w.screen()) return;
  const QRect area = w.screen()->availableGeometry();
  QPoint at = frame.topLeft();
  at.setX(std::max(area.left(), std::min(at.x(), area.left() + area.width() - frame.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.top() + area.height() - frame.height())));
  w.move(at);
}

// The value name under which a publication's factor is kept.
std::string zoomValueName(const QString& containerPath) {
  const QFileInfo fi(containerPath);
  const QString path = fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
  return path.toStdString();
}

}  // namespace

ZoomStep zoomStepOf(int qtKey, Qt::KeyboardModifiers mods) {
  const Qt::KeyboardModifiers m = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (m != Qt::ControlModifier) return ZoomStep::None;
  switch (qtKey) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: return ZoomStep::In;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return ZoomStep::Out;
    case Qt::Key_0:
    case Qt::Key_ParenRight: return ZoomStep::Reset;
    default: return ZoomStep::None;
  }
}

bool isZoomVirtualKey(int code) {
  if (!(code & 0x4000) || (code & 0x8000)) return false;
  const int vk = code & 0xFF;
  return std::find(std::begin(kZoomVirtualKeys), std::end(kZoomVirtualKeys), vk) != std::end(kZoomVirtualKeys);
}

bool publicationUsesZoomKeys(Publication& pub) {
  if (menuUsesZoomKeys(pub.mainMenu.get()) || menuUsesZoomKeys(pub.trayMenu.get())) return true;
  for (int i = 0; i <= pub.pages.count(); ++i) {
    const objects::TFVPage* p = pub.pages.page(i);
    if (!p) continue;
    for (const auto& r : p->objects)
      if (recordUsesZoomKeys(*r)) return true;
  }
  return false;
}

double steppedZoom(double current, ZoomStep step, double start) {
  const double steps = current / kZoomStep;
  switch (step) {
    case ZoomStep::In: return std::min(kZoomMax, (std::floor(steps + 1e-9) + 1) * kZoomStep);
    case ZoomStep::Out: return std::max(kZoomMin, (std::ceil(steps - 1e-9) - 1) * kZoomStep);
    case ZoomStep::Reset: return start;
    case ZoomStep::None: break;
  }
  return current;
}

double currentZoom() {
  if (!gZoom) {
    // Qt took its global factor from QT_SCALE_FACTOR when the application started.
    bool ok = false;
    const double f = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    gZoom = ok && f > 0 ? f : 1.0;
  }
  return *gZoom;
}

namespace {

// Whether another program's window is embedded in one of our shown windows: making our window
// again would take the program's window down with it.
bool hostsForeignWindow() {
  for (QWindow* w : QGuiApplication::allWindows()) {
    if (!w->flags().testFlag(Qt::ForeignWindow)) continue;
    for (QWindow* up = w->parent(); up; up = up->parent())
      if (up->isVisible()) return true;
  }
  return false;
}

}  // namespace

bool zoomChangeAllowed() {
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || hostsForeignWindow()) return false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (w->windowType() == Qt::Popup || w->windowModality() != Qt::NonModal) return false;
    // A pop-up of the runtime ends its wait when it is hidden.
    if (dynamic_cast<windows::TPopUpPalette*>(w)) return false;
  }
  return true;
}

bool applyZoom(double factor) {
  factor = std::clamp(factor, kZoomMin, kZoomMax);
  if (std::abs(factor - currentZoom()) < 1e-9 || !zoomChangeAllowed()) return false;
  struct Shown {
    QPointer<QWidget> widget;
    QRect frame;
    bool active;
  };
  std::vector<Shown> shown;
  for (QWidget* w : windowsToRecreate()) shown.push_back({w, w->frameGeometry(), w->isActiveWindow()});
  QPointer<QWidget> focus = QApplication::focusWidget();
  FocusKeeper keeper;
  qApp->installEventFilter(&keeper);
  gChanging = true;
  for (Shown& s : shown) {
    s.widget->hide();
    s.widget->windowHandle()->destroy();
  }
  setFactorQuietly(factor);
  gZoom = factor;
  for (Shown& s : shown) {
    if (!s.widget) continue;
    placeFrame(*s.widget, s.frame);
    s.widget->show();
    if (s.active) {
      s.widget->raise();
      s.widget->activateWindow();
    }
  }
  if (focus && focus->isVisible()) focus->setFocus(Qt::OtherFocusReason);
  qApp->removeEventFilter(&keeper);
  gChanging = false;
  gSettling = QDeadlineTimer(kSettleMs);
  return true;
}

bool zoomChanging() { return gChanging || !gSettling.hasExpired(); }

std::optional<double> rememberedZoom(platform::RegistryStore& store, const QString& containerPath) {
  const auto v = store.value(platform::RegRoot::CurrentUser, kZoomKey, zoomValueName(containerPath));
  if (!v || v->type != platform::RegValue::Text) return std::nullopt;
  const std::optional<double> f = parseScale(v->data);
  if (!f || *f == 0) return std::nullopt;
  return f;
}

void rememberZoom(platform::RegistryStore& store, const QString& containerPath, double factor) {
  if (!store.createKey(platform::RegRoot::CurrentUser, kZoomKey)) return;
  store.setValue(platform::RegRoot::CurrentUser, kZoomKey, zoomValueName(containerPath),
                 platform::RegValue{platform::RegValue::Text, QByteArray::number(factor, 'g', 6).toStdString(), 0});
}

std::optional<double> chosenStartZoom() { return gStartZoom; }
void setChosenStartZoom(std::optional<double> factor) { gStartZoom = factor; }

}  // namespace rivaze::shell
