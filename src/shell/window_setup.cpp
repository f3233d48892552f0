// The main window's frame and place: window styles, frame properties, start position, order,
// the page area's fit, the shaped window, the saved placement, the position lock, dragging a
// frameless window by its page background, and the window variables.
#include "shell/workform.h"
#include "plugins/pluginhost.h"
#include "windows/custom_windows.h"

#include "objects/image_cache.h"
#include "platform/codepage.h"
#include "platform/registry_store.h"
#include "platform/window_frames.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "shell/pageview.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace rivaze::shell {

namespace {

// WindowProps bits.
enum : int {
  kPropTitle = 1, kPropSizable = 2, kPropMovable = 4, kPropSysMenu = 8, kPropMinimize = 16,
  kPropMaximize = 32, kPropNoClose = 128,
};

// Start positions by WindowPos: horizontal and vertical placement, -1 start/left/top, 0 centre,
// 1 end/right/bottom.
constexpr std::pair<int, int> kWindowPos[] = {
    {0, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}};

// One coordinate along a work area of that start and length for a window of that length.
int placeAlong(int where, int start, int length, int window) {
  if (where < 0) return start;
  if (where > 0) return start + length - window;
  return start + (length - window) / 2;
}

// WindowRegKey split into root name, key path and value name ("HKEY_CURRENT_USER\Soft\Pub\Pos").
struct PlacementKey {
  std::string root, key, name;
};
PlacementKey splitPlacementKey(std::string_view text) {
  PlacementKey k;
  std::size_t first = text.find('\\');
  if (first == std::string_view::npos) {
    k.name = std::string(text);
    return k;
  }
  k.root = std::string(text.substr(0, first));
  std::string_view rest = text.substr(first + 1);
  std::size_t last = rest.rfind('\\');
  if (last == std::string_view::npos) {
    k.name = std::string(rest);
  } else {
    k.key = std::string(rest.substr(0, last));
    k.name = std::string(rest.substr(last + 1));
  }
  return k;
}

// The screen the window is on (the primary screen before it has one).
QScreen* screenOf(const QWidget* w) {
  QScreen* s = w->screen();
  return s ? s : QGuiApplication::primaryScreen();
}

}  // namespace

platform::RegistryStore& TWorkForm::registryStore() const {
  return info_.registry ? *info_.registry : platform::defaultRegistry();
}

SavedPlacement parsePlacement(std::string_view text) {
  const QStringList f = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).split(',');
  auto field = [&f](int i) -> std::optional<int> {
    bool ok = false;
    const int n = i < f.size() ? f[i].trimmed().toInt(&ok) : 0;
    return ok ? std::optional<int>(n) : std::nullopt;
  };
  SavedPlacement p{field(0), field(1), field(2), field(3), field(4).value_or(0) == 1};
  return p;
}

// Size, frame, colour, place and order of the window once the publication is loaded.
void TWorkForm::setupWindow() {
  const PublicationSettings& s = pub().settings;
  QScreen* screen = screenOf(this);
  const bool fullArea = s.windowStyle == 1 || s.windowStyle == 3;
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QColor back = fullArea ? colorFromPub(s.bkndColor) : QApplication::palette().color(QPalette::Button);
  QPalette pal = scroll_->palette();
  pal.setColor(QPalette::Window, back);
  scroll_->setPalette(pal);
  scroll_->viewport()->setAutoFillBackground(true);
  scroll_->viewport()->setPalette(pal);
  applyFrameProps();
  fitPageArea();
  if (fullArea) {
    setGeometry(s.windowStyle == 1 ? screen->geometry() : screen->availableGeometry());
  } else {
    resizeClientArea(s.screenWidth, s.screenHeight);
    // The window with its frame fits in the work area.
    const QRect work = screen->availableGeometry();
    const QSize outer = platform::frameSizeOf(this);
    if (outer.width() > work.width() || outer.height() > work.height())
      resize(width() - std::max(0, outer.width() - work.width()), height() - std::max(0, outer.height() - work.height()));
    // A framed window being given another publication stays where it is.
    if (!replacing_ || replacingFromFullArea_) placeWindow();
    restorePlacement();
    if (!(s.windowProps & kPropSizable) || s.windowStyle == 2) setFixedSize(size());
  }
  if (s.minPubWidth > 0 || s.minPubHeight > 0) {
    const int menuH = menuBarHeight();
    setMinimumSize(std::max(minimumWidth(), s.minPubWidth), std::max(minimumHeight(), s.minPubHeight + menuH));
  }
}

// The frame from WindowStyle and WindowProps, with the order flags of WindowOrder.
void TWorkForm::applyFrameProps() {
  const PublicationSettings& s = pub().settings;
  const int p = s.windowProps;
  Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint;
  if (s.windowStyle != 0 || !(p & kPropTitle)) {
    f |= Qt::FramelessWindowHint;
  } else {
    f |= Qt::WindowTitleHint;
  }
  if (s.windowStyle == 0 && (p & kPropSysMenu)) {
    f |= Qt::WindowSystemMenuHint;
    if (p & kPropMinimize) f |= Qt::WindowMinimizeButtonHint;
    if (p & kPropMaximize) f |= Qt::WindowMaximizeButtonHint;
    if (!(p & kPropNoClose)) f |= Qt::WindowCloseButtonHint;
  }
  if (s.windowOrder == 1) f |= Qt::WindowStaysOnTopHint;
  if (s.windowOrder == 2) f |= Qt::WindowStaysOnBottomHint;
  const bool shown = isVisible();
  setWindowFlags(f);
  if (shown) show();
}

// Start position of a style 0 or 2 window inside the work area.
void TWorkForm::placeWindow() {
  const int pos = pub().settings.windowPos;
  if (pos < 0 || pos >= static_cast<int>(std::size(kWindowPos))) return;
  // The frame is placed, by its size: the window manager's frame counts, before it is drawn.
  const QRect work = screenOf(this)->availableGeometry();
  const QSize fs = platform::frameSizeOf(this);
  auto [h, v] = kWindowPos[pos];
  platform::moveFrameTo(this, QPoint(placeAlong(h, work.x(), work.width(), fs.width()),
                                     placeAlong(v, work.y(), work.height(), fs.height())));
}

// The page area: the whole client area with ScreenAutoSize (not for shaped windows), else the
// publication's size centred in the client area, with scroll bars when it does not fit.
void TWorkForm::fitPageArea() {
  const PublicationSettings& s = pub().settings;
  const bool fill = s.screenAutoSize && s.windowStyle != 2;
  const Qt::ScrollBarPolicy bars = (fill || s.windowStyle == 2) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  scroll_->setHorizontalScrollBarPolicy(bars);
  scroll_->setVerticalScrollBarPolicy(bars);
  if (fill) {
    pageView_->setMinimumSize(0, 0);
    pageView_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    scroll_->setWidgetResizable(true);
  } else {
    scroll_->setWidgetResizable(false);
    pageView_->setFixedSize(s.screenWidth, s.screenHeight);
  }
  pageView_->setPublicationArea(QRect(QPoint(0, 0), pageView_->size()));
}

void TWorkForm::resizeClientArea(int w, int h) {
  const QMenuBar* bar = madeMenuBar();
  const int menuH = bar && bar->isVisibleTo(this) ? std::max(0, bar->heightForWidth(w)) : 0;
  resize(w, h + menuH);
  // The menu bar's real height (it may wrap) decides: correct once the layout has run.
  if (layout()) layout()->activate();
  const QSize client = scroll_->size();
  if (client != QSize(w, h)) resize(width() + w - client.width(), height() + h - client.height());
}

void TWorkForm::resizePublicationArea(int w, int h) {
  PublicationSettings& s = pub().settings;
  w = std::max(1, w);
  h = std::max(1, h);
  s.screenWidth = w;
  s.screenHeight = h;
  if (s.windowStyle == 1 || s.windowStyle == 3) {
    setupWindow();
  } else {
    const bool fixed = minimumSize() == maximumSize();
    if (fixed) {
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    const bool fill = s.screenAutoSize && s.windowStyle != 2;
    // Shrinking: the page area first; growing: the client area first.
    const bool grows = w > pageView_->width() || h > pageView_->height();
    if (grows) resizeClientArea(w, h);
    if (!fill) pageView_->setFixedSize(w, h);
    if (!grows) resizeClientArea(w, h);
    if (layout()) layout()->activate();
    pageView_->setPublicationArea(QRect(QPoint(0, 0), pageView_->size()));
    if (fixed) setFixedSize(size());
  }
  pageView_->pages().broadcastLayoutChanged();
}

QRect TWorkForm::publicationArea() const {
  return QRect(pageView_->mapTo(this, QPoint(0, 0)), pageView_->size());
}

// The placement saved under WindowRegKey: left, top, width, height and 1 when maximised.
void TWorkForm::restorePlacement() {
  const PublicationSettings& s = pub().settings;
  if (s.windowRegKey.empty()) return;
  PlacementKey k = splitPlacementKey(s.windowRegKey);
  platform::RegRoot root = platform::regRootFromName(k.root);
  std::optional<platform::RegValue> v = registryStore().value(root, k.key, k.name);
  if (!v || v->type == platform::RegValue::Integer || v->data.empty()) return;
  const SavedPlacement saved = parsePlacement(v->data);
  QRect g(platform::framePosOf(this), platform::frameSizeOf(this));
  int left = saved.left.value_or(g.x()), top = saved.top.value_or(g.y());
  if (s.windowProps & kPropSizable) {
    const int w = saved.width.value_or(g.width()), h = saved.height.value_or(g.height());
    resize(std::max(1, w - (g.width() - width())), std::max(1, h - (g.height() - height())));
    g.setSize(platform::frameSizeOf(this));
  }
  // A window saved beyond the desktop (another monitor, a smaller screen) comes back onto it.
  const QRect desk = screenOf(this)->virtualGeometry();
  if (left >= desk.x() + desk.width() || left + g.width() <= desk.x())
    left = std::max(0, desk.width() - g.width());
  if (top >= desk.y() + desk.height() || top + g.height() <= desk.y())
    top = std::max(0, desk.height() - g.height());
  platform::moveFrameTo(this, QPoint(left, top));
  if (saved.maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TWorkForm::savePlacement() {
  const PublicationSettings& s = pub().settings;
  if (s.windowRegKey.empty() || firstPaintPending_) return;
  const bool maxed = isMaximized();
  QRect r = (maxed || isMinimized()) ? normalGeometry() : frameGeometry();
  const std::string text = std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) +
                           "," + std::to_string(r.height()) + "," + (maxed ? "1" : "0");
  PlacementKey k = splitPlacementKey(s.windowRegKey);
  platform::RegRoot root = platform::regRootFromName(k.root);
  platform::RegistryStore& reg = registryStore();
  if (!reg.createKey(root, k.key)) return;
  reg.setValue(root, k.key, k.name, platform::RegValue{platform::RegValue::Text, text, 0});
}

// Style 2: the window takes the outline of ShapeFile (its alpha channel, or every pixel not of
// ShapeTransColor); an unusable picture leaves the window rectangular.
void TWorkForm::applyShape() {
  const PublicationSettings& s = pub().settings;
  if (s.shapeFile.empty()) return;
  objects::ImageCache& cache = objects::ImageCache::instance();
  objects::CacheFetch f = cache.fetch(s.shapeFile, s.shapeTransColor);
  if (!f || f.image->BadImage() || f.image->IsMeta()) {
    if (f) cache.release(f.image);
    return;
  }
  const int w = f.image->ImageWidth(), h = f.image->ImageHeight();
  QRegion shape;
  if (const imaging::AlphaChannel* alpha = f.image->AlphaChannel()) shape = objects::buildKeyRegion(alpha->bitmap, 0);
  else if (f.keyRegion) shape = *f.keyRegion;
  else shape = QRegion(0, 0, w, h);
  cache.release(f.image);
  if (w <= 0 || h <= 0) return;
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setFixedSize(w, h);
  setMask(shape.intersected(QRect(0, 0, w, h)));
}

// Moves are turned back while the window is shown normally and WindowProps lacks "movable".
bool TWorkForm::positionLocked() const {
  return isVisible() && lockedPosSet_ && !(pub().settings.windowProps & kPropMovable) && !isMinimized() &&
         !isMaximized() && !isFullScreen();
}

// A move: the position lock, the bottom-most order and the window variables.
void TWorkForm::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (positionLocked() && platform::framePosOf(this) != lockedPos_ && !restoringPos_) {
    restoringPos_ = true;
    QTimer::singleShot(0, this, [this] {
      if (positionLocked() && platform::framePosOf(this) != lockedPos_) platform::moveFrameTo(this, lockedPos_);
      restoringPos_ = false;
    });
  }
  if (pub().settings.windowOrder == 2 && isVisible()) lower();
  refreshWindowVariables(true);
  if (!firstPaintPending_ && engines()) engines()->plugins.message(FV_MSG_MOVED, 0);
}

// A size change refreshes the window variables.
void TWorkForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  refreshWindowVariables(false);
  if (!firstPaintPending_ && engines()) engines()->plugins.message(FV_MSG_MOVED, 0);
}

// Minimising, maximising and restoring change [WindowState].
void TWorkForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange) return;
  refreshWindowVariables(false);
  const bool wasMinimized = static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized;
  if (isMinimized() != wasMinimized && engines())
    engines()->plugins.message(isMinimized() ? FV_MSG_MINIMIZED : FV_MSG_RESTORED, 0);
  if (session_ && pub().settings.windowOrder == 1) windows::WindowManager::instance().mainMinimised(isMinimized());
  // A tray application minimised goes to the tray.
  if (tray_ && isMinimized()) QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
}

// Objects that show the window's place or size are told it changed.
void TWorkForm::refreshWindowVariables(bool moved) {
  if (creating_ || !isVisible() || closed_) return;
  static const char* const kMoved[] = {"[WINDOWLEFT]", "[WINDOWTOP]"};
  static const char* const kSized[] = {"[WINDOWWIDTH]", "[WINDOWHEIGHT]", "[CLIENTWIDTH]", "[CLIENTHEIGHT]",
                                       "[WINDOWSTATE]"};
  script::VariableStore& vars = script::ScriptRuntime::global().vars();
  if (moved)
    for (const char* ref : kMoved) broadcastVarChanged(ref, vars.valueOf(ref), false);
  else
    for (const char* ref : kSized) broadcastVarChanged(ref, vars.valueOf(ref), false);
}

// A frameless window that may move (style 2, or style 0 without a title bar, with "movable")
// is dragged by pressing the left button on the page background.
bool TWorkForm::startBackgroundDrag(QObject* watched, QEvent* e) {
  const PublicationSettings& s = pub().settings;
  const bool frameless = s.windowStyle == 2 || (s.windowStyle == 0 && !(s.windowProps & kPropTitle));
  if (!frameless || !(s.windowProps & kPropMovable)) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || (w != pageView_ && !pageView_->isAncestorOf(w))) return false;
  for (QWidget* up = w; up && up != pageView_; up = up->parentWidget())
    if (up->inherits("rivaze::objects::TFolvaneObj")) return false;  // an object, not the background
  auto* m = static_cast<QMouseEvent*>(e);
  if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
    QWindow* handle = QWidget::windowHandle();
    if (handle && handle->startSystemMove()) return true;
    dragging_ = true;
    dragStart_ = m->globalPosition().toPoint();
    dragWindowStart_ = pos();
    return true;
  }
  if (e->type() == QEvent::MouseMove && dragging_ && (m->buttons() & Qt::LeftButton)) {
    move(dragWindowStart_ + m->globalPosition().toPoint() - dragStart_);
    lockedPos_ = pos();
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease && dragging_) {
    dragging_ = false;
    return true;
  }
  return false;
}

}  // namespace rivaze::shell
