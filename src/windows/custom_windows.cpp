// Custom windows: options, placement, lifting a container into a window and bringing it home,
// the open and close subroutines, exclusive windows and the window commands.
#include "windows/search.h"
#include "windows/custom_windows.h"

#include "objects/background.h"
#include "objects/pagelist.h"
#include "objects/picture.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "platform/handles.h"
#include "platform/window_frames.h"
#include "script/cmd_common.h"
#include "script/debuglink.h"
#include "script/events.h"
#include "script/variables.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QEventLoop>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <stdexcept>

namespace rivaze::windows {

using objects::FVM_LAYOUTCHANGED;
using objects::FVM_PAGEENTER;
using objects::FVM_PAGEEXIT;
using objects::FVM_REFRESH;
using objects::Notice;

namespace {

// The system button-face colour pages use for window backgrounds.
constexpr int kButtonFace = -16777216 + 15;

// Sends the object a notice carrying only the message, with every other field empty or zero.
void tell(objects::TFolvaneObj* o, objects::FvmMessage m) { objects::deliver(o, Notice{m, {}, {}, 0, {}}); }

// Every window reads and writes the one variable store of the global script runtime.
script::VariableStore& vars() { return script::ScriptRuntime::global().vars(); }

// A variable named from the window's name (its value; "" when unset).
int numberVariable(const std::string& name) {
  // Reads "[name]", converts it with wholeNumber and clamps it to 0..kMaxCoordinate, so a negative
  // value such as "-40" becomes 0 and counts as unset for readSizeLimits.
  return static_cast<int>(std::clamp<long long>(script::cmd::wholeNumber(vars().valueOf("[" + name + "]")), 0,
                                                objects::kMaxCoordinate));
}

// Runs the publication's subroutine of that label when it has one.
void runLabelIfAny(const std::string& label) {
  // The label's script may close or free the window that asked for it, so callers check a QPointer
  // after this returns.
  script::ScriptRuntime& rt = script::ScriptRuntime::global();
  if (rt.runState().hasLabel(label)) script::callLabel(rt, label, 0);
}

}  // namespace

// ---- pure rules ----

WindowStyle customWindowStyle(std::string_view options) {
  using script::cmd::hasOption;
  // FIXEDPOS overrides every other option: the window gets no border and only wfFixedPos, so
  // Exclusive, NoCloseBtn and "@" are ignored alongside it.
  if (hasOption(options, "FIXEDPOS")) return {BorderStyle::None, wfFixedPos};
  WindowStyle s;
  // The first option found in this order decides the border, so "NoBorder Sizeable" gives None;
  // with none of them the border is Dialog.
  s.border = hasOption(options, "NoBorder")     ? BorderStyle::None
             : hasOption(options, "ToolWindow") ? BorderStyle::Tool
             : hasOption(options, "Sizeable")   ? BorderStyle::Sizeable
                                                : BorderStyle::Dialog;
  if (hasOption(options, "Exclusive")) s.flags |= wfExclusive;
  if (hasOption(options, "NoCloseBtn")) s.flags |= wfNoIcons;
  // Persistent windows are skipped by closeByName and by closeAll unless persistentToo is set.
  if (hasOption(options, "@")) s.flags |= wfPersistent;
  return s;
}

QRect placeWindow(QSize size, int x, int y, const QRect& desktop, QSize monitor) {
  // The size is clamped to the desktop and kept non-negative before any position is worked out.
  size = size.boundedTo(desktop.size()).expandedTo(QSize(0, 0));
  // Centres on one monitor when the side fits on it, else on the whole desktop; e.g. monitor 1920
  // wide, side 800 gives 960 - 400 = 560 from the desktop's left edge.
  auto centre = [](int monitorSide, int desktopSide, int side) {
    return monitorSide >= side ? monitorSide / 2 - side / 2 : desktopSide / 2 - side / 2;
  };
  if (x == -1) x = desktop.left() + centre(monitor.width(), desktop.width(), size.width());
  if (y == -1) y = desktop.top() + centre(monitor.height(), desktop.height(), size.height());
  // Only the right and bottom edges are pulled back; e.g. desktop 0..1920, width 800, x 1500
  // becomes 1920 - 800 = 1120.
  x = std::min(x, desktop.left() + desktop.width() - size.width());
  y = std::min(y, desktop.top() + desktop.height() - size.height());
  return QRect(QPoint(x, y), size);
}

// Each bracket becomes an escape, e.g. "a[1].png" becomes "a[#91]1[#93].png"; every other
// character is copied as is.
std::string escapeBrackets(std::string_view file) {
  std::string out;
  out.reserve(file.size());
  for (char ch : file) {
    if (ch == '[') out += "[#91]";
    else if (ch == ']') out += "[#93]";
    else out += ch;
  }
  return out;
}

// A fixed-position window is a plain child widget inside the main window; every other style is a
// top-level window kept on top.
Qt::WindowFlags windowFlagsFor(const WindowStyle& style) {
  if (style.flags & wfFixedPos) return Qt::Widget;
  Qt::WindowFlags f = style.border == BorderStyle::Tool ? Qt::Tool : Qt::Window;
  f |= Qt::WindowStaysOnTopHint;
  if (style.border == BorderStyle::None) f |= Qt::FramelessWindowHint;
  // With NoCloseBtn only the title hint is given, so the frame drops the system menu and its
  // buttons.
  if (style.flags & wfNoIcons) f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  return f;
}

// ---- the window ----

TFloatingWindowForm::TFloatingWindowForm(int kind, std::string name, const WindowStyle& style, QWidget* parent)
    : QWidget(parent, windowFlagsFor(style)), kind_(kind), name_(std::move(name)), flags_(style.flags),
      border_(style.border) {
  // The window must not delete itself on close: closeEvent first hands it to the manager, then
  // calls deleteLater.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The background is the parent of whatever the window shows, painted in the button-face colour.
  background_ = new objects::TFolvaneBackground(this);
  objects::BackgroundLook look;
  look.Color = kButtonFace;
  background_->setLook(look);
}

TFloatingWindowForm::~TFloatingWindowForm() {
  // Quitting the nested loop lets runModal's exec return even when the window is destroyed without
  // a close.
  if (modalLoop_) modalLoop_->quit();
  // A window freed without its close still gives its container back.
  if (content_) returnContainer(discard_);
}

void TFloatingWindowForm::liftContainer(objects::TFolvaneObj* c) {
  objects::TFVPageList* pages = WindowManager::instance().pages();
  // Records the container's page (-1 without a page list), parent, bounds and visibility so
  // returnContainer can put it back.
  homePage_ = pages ? pages->findObject(c->Name(), false).page : -1;
  home_ = c->parentWidget();
  homeBounds_ = c->geometry();
  homeVisible_ = c->VisibleState();
  above_.clear();
  if (home_) {
    bool after = false;
    // Children listed after the container are stacked above it; they are remembered to restore
    // that order on return.
    for (QObject* o : home_->children()) {
      if (o == c) after = true;
      else if (after)
        if (auto* w = qobject_cast<QWidget*>(o)) above_.emplace_back(w);
    }
  }
  // The container is told it leaves its page before it is moved, and is told it enters, refreshes
  // and lays out again once inside the window.
  tell(c, FVM_PAGEEXIT);
  content_ = c;
  c->setParent(background_);
  c->move(0, 0);
  background_->setGeometry(0, 0, c->width(), c->height());
  resize(c->size());
  // A sizeable window's content follows the window, while other floating windows are locked at the
  // container's size.
  if (border_ == BorderStyle::Sizeable) c->setGeometry(rect());
  else if (!(flags_ & wfFixedPos)) setFixedSize(size());
  const bool holder = c->ObjType() == objects::otContainer || c->ObjType() == objects::otGroup;
  // Only a borderless floating container or group is dragged by its own surface, through
  // eventFilter.
  dragByContent_ = border_ == BorderStyle::None && !(flags_ & wfFixedPos) && holder;
  if (dragByContent_) c->installEventFilter(this);
  // Scripts get the native handle in [name.WinHandle]; closing sets it back to "".
  vars().set("[" + name_ + ".WinHandle]", std::to_string(platform::handleOf(this)));
  c->SetVisibleState(true);
  // A timer keeps its visible state true but its widget stays hidden.
  c->setVisible(c->ObjType() != objects::otTimer);
  tell(c, FVM_PAGEENTER);
  tell(c, FVM_REFRESH);
  tell(c, FVM_LAYOUTCHANGED);
}

// Viewer content has no home: it fills the window and is freed with it.
void TFloatingWindowForm::setViewerContent(objects::TFolvaneObj* o) {
  content_ = o;
  o->setParent(background_);
  o->setGeometry(rect());
  o->show();
}

void TFloatingWindowForm::returnContainer(bool discard) {
  if (kind_ != wkCustom) {
    // Viewer content is a child of the background and goes with the window.
    content_ = nullptr;  // a viewer's content goes with its window
    return;
  }
  // Telling the container it leaves the window may run script that deletes it, hence the QPointer
  // and the second check.
  QPointer<objects::TFolvaneObj> c = content_;
  content_ = nullptr;
  if (!c) return;
  c->removeEventFilter(this);
  dragging_ = false;
  tell(c, FVM_PAGEEXIT);
  if (!c) return;
  // Discarded containers, and those whose home parent is gone, are deleted instead of going back.
  if (discard || !home_) {
    delete c.data();
    return;
  }
  c->setParent(home_);
  c->setGeometry(homeBounds_);
  c->SetVisibleState(homeVisible_);
  c->setVisible(homeVisible_ && c->ObjType() != objects::otTimer);
  // Raising the remembered widgets restores the original stacking; ones deleted or moved to
  // another parent are skipped.
  for (const QPointer<QWidget>& w : above_)
    if (w && w->parentWidget() == home_) w->raise();
  objects::TFVPageList* pages = WindowManager::instance().pages();
  if (!pages || homePage_ < 0) return;
  const int current = pages->currentIndex();
  objects::TFolvaneBackground* shown = pages->hasSurface(current) ? pages->surface(current) : nullptr;
  // The container is only told it entered again when its home page is showing; a page-0 container
  // also counts when the current surface shows the master.
  if (homePage_ == current || (homePage_ == 0 && shown && shown->showsMaster())) {
    tell(c, FVM_PAGEENTER);
    if (c) tell(c, FVM_REFRESH);
  }
}

void TFloatingWindowForm::showWindow() {
  show();
  // Embedded fixed-position windows do not take keyboard focus.
  if (!(flags_ & wfFixedPos)) platform::takeKeyboardFocus(this);
  QPointer<TFloatingWindowForm> self(this);
  if (kind_ == wkCustom) runLabelIfAny(name_ + "_OnOpen");
  // _OnOpen may close or free the window; size limits are read only afterwards, so _OnOpen can set
  // them.
  if (!self || closed_) return;
  readSizeLimits();
}

// A limit applies only when both its values are positive.
void TFloatingWindowForm::readSizeLimits() {
  // Limits apply only to sizeable custom windows; e.g. MinWidth 200 with MinHeight unset gives no
  // minimum.
  if (kind_ != wkCustom || border_ != BorderStyle::Sizeable) return;
  const int minW = numberVariable(name_ + "_MinWidth"), minH = numberVariable(name_ + "_MinHeight");
  const int maxW = numberVariable(name_ + "_MaxWidth"), maxH = numberVariable(name_ + "_MaxHeight");
  setMinimumSize(minW > 0 && minH > 0 ? QSize(minW, minH) : QSize(0, 0));
  setMaximumSize(maxW > 0 && maxH > 0 ? QSize(maxW, maxH) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void TFloatingWindowForm::runModal() {
  // Blocks the caller in a nested event loop until closeEvent or the destructor quits it.
  setWindowModality(Qt::ApplicationModal);
  QPointer<TFloatingWindowForm> self(this);
  // The debugger of a test run hears of the exclusive window (and of its close, with 0).
  script::DebugLink& debug = script::ScriptRuntime::global().debug();
  // Message 4 carries the handle; closing an exclusive window sends 4 with 0.
  if (debug.active()) debug.message(4, static_cast<long long>(platform::handleOf(this)));
  showWindow();
  if (!self || closed_) return;
  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec();
  // modalLoop_ is cleared only if the window outlived the loop.
  if (self) self->modalLoop_ = nullptr;
}

void TFloatingWindowForm::closeEvent(QCloseEvent* e) {
  e->accept();
  // closed_ makes a repeated close do nothing beyond accepting the event.
  if (closed_) return;
  closed_ = true;
  QPointer<TFloatingWindowForm> self(this);
  // The manager runs _OnClose and returns the container, which may free this window, hence the
  // check.
  WindowManager::instance().closing(this);
  if (!self) return;
  if (modalLoop_) modalLoop_->quit();
  hide();
  // Keyboard focus goes back to the page host before the deferred delete.
  if (objects::TFVPageList* pages = WindowManager::instance().pages()) platform::returnKeyboardFocus(pages->host());
  deleteLater();
}

void TFloatingWindowForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  background_->setGeometry(rect());
  // Content follows resizes only in sizeable custom windows and in viewers.
  if ((border_ == BorderStyle::Sizeable || kind_ != wkCustom) && content_) content_->setGeometry(rect());
}

bool TFloatingWindowForm::eventFilter(QObject* watched, QEvent* e) {
  // Only the content of a drag-by-content window is handled; false lets the content still see
  // every event.
  if (!dragByContent_ || watched != content_) return QWidget::eventFilter(watched, e);
  switch (e->type()) {
    case QEvent::MouseButtonPress:
      dragging_ = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
      break;
    case QEvent::MouseMove:
      if (dragging_) {
        dragging_ = false;
        // The first move after a left press hands the drag to the system window move, so it starts
        // once per press.
        if (QWindow* handle = windowHandle()) handle->startSystemMove();
      }
      break;
    case QEvent::MouseButtonRelease: dragging_ = false; break;
    default: break;
  }
  return false;
}

// Keys the focused control left: F1 opens the publication's help; a custom window offers the
// others to its container's objects as short-cuts (the first visible, enabled one in owner order that has the key).
void TFloatingWindowForm::keyPressEvent(QKeyEvent* e) {
  WindowManager& manager = WindowManager::instance();
  // F1 is consumed only when a help handler is set and reports it handled; otherwise it falls
  // through to the short-cut search.
  if (kind_ == wkCustom && e->key() == Qt::Key_F1 && manager.onHelpKey && manager.onHelpKey()) {
    e->accept();
    return;
  }
  if (kind_ == wkCustom && content_) {
    // Shift, Control and Alt are merged into the key so it compares against qtKeyFromVirtual of
    // each short-cut.
    const int key = e->key() | int(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // A depth-first search on a stack; pushing children reversed pops the first child first, and a
    // hidden or disabled object hides its whole subtree.
    std::vector<objects::TFolvaneObj*> pending{content_.data()};
    while (!pending.empty()) {
      objects::TFolvaneObj* o = pending.back();
      pending.pop_back();
      if (o->isHidden() || !o->isEnabled()) continue;
      if (o->takesShortcut() && o->ShortcutKey() != 0 && objects::qtKeyFromVirtual(o->ShortcutKey()) == key) {
        o->pressShortcut();
        e->accept();
        return;
      }
      const QList<objects::TFolvaneObj*> kids = o->childObjects();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
    }
  }
  QWidget::keyPressEvent(e);
}

// ---- the manager ----

WindowManager& WindowManager::instance() {
  // One manager per process, built on first use.
  static WindowManager m;
  return m;
}

void WindowManager::setPages(objects::TFVPageList* pages) {
  pages_ = pages;
  // The page list finds objects inside custom windows through findObject; the captured this is the
  // process-wide manager.
  if (pages_) pages_->customWindowLookup = [this](std::string_view name) { return findObject(name); };
}

int WindowManager::count() const {
  // windows_ may still hold pointers to freed windows, so only live ones are counted.
  return static_cast<int>(std::count_if(windows_.begin(), windows_.end(), [](const auto& w) { return !w.isNull(); }));
}

TFloatingWindowForm* WindowManager::find(std::string_view name) const {
  for (const QPointer<TFloatingWindowForm>& w : windows_)
    if (w && platform::equalsNoCase(w->name(), name)) return w;
  return nullptr;
}

namespace {

// Places a floating window for a request (x, y from the publication area's corner; -1 centres):
// its frame, as the window manager will draw it, is what is placed, centred and kept on the
// desktop; a window larger than the desktop shrinks.
void placeOnDesktop(TFloatingWindowForm* w, QWidget* host, QWidget* main, const QRect& area, int x, int y) {
  // The origin is the publication area's corner in global coordinates, or (0, 0) without a host.
  const QPoint origin = host ? host->mapToGlobal(area.topLeft()) : QPoint();
  QScreen* screen = main && main->screen() ? main->screen() : w->screen();
  const QRect desktop = screen ? screen->availableVirtualGeometry() : QRect(0, 0, 1024, 768);
  const QSize monitor = screen ? screen->availableGeometry().size() : desktop.size();
  // The frame is placed; if placeWindow shrank it, limits are lifted and the client size shrinks
  // by the same amount, e.g. frame 1300x800 on a 1280-wide desktop loses 20 pixels of width.
  const QSize outer = platform::frameSizeOf(w);
  const QRect at = placeWindow(outer, x == -1 ? -1 : origin.x() + x, y == -1 ? -1 : origin.y() + y, desktop, monitor);
  if (at.size() != outer) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(w->size() - (outer - at.size()));
  }
  platform::moveFrameTo(w, at.topLeft());
}

}  // namespace

std::string WindowManager::openCustom(std::string_view title, int x, int y, std::string_view container,
                                      std::string_view options) {
  const WindowStyle style = customWindowStyle(options);
  // A window already open for that container is brought forward instead of opening another.
  if (TFloatingWindowForm* open = find(container)) {
    if (exclusive_ > 0) platform::setStacking(open, false, false);
    open->showNormal();
    open->raise();
    open->activateWindow();
    return {};
  }
  objects::FoundObject f = pages_ ? pages_->findObject(container, false) : objects::FoundObject{};
  // The error text is returned for the command to store as the last error.
  if (!f) return script::objectNotFoundText(container);
  QWidget* host = pages_->host();
  QWidget* main = host ? host->window() : nullptr;
  QPointer<TFloatingWindowForm> w =
      new TFloatingWindowForm(wkCustom, f.object->Name(), style, (style.flags & wfFixedPos) ? main : nullptr);
  try {
    const QString caption = platform::fromCodePage(title);
    w->setWindowTitle(style.border == BorderStyle::Tool ? QLatin1Char(' ') + caption : caption);
    w->liftContainer(f.object);
    const QRect area = pages_->publicationArea();
    if (style.flags & wfFixedPos) {
      // Fixed-position coordinates are taken from the area's corner within the main window, and -1
      // centres in the main window.
      const QPoint origin = host ? host->mapTo(main, area.topLeft()) : QPoint();
      const QSize room = main ? main->size() : w->size();
      w->move(x == -1 ? (room.width() - w->width()) / 2 : origin.x() + x,
              y == -1 ? (room.height() - w->height()) / 2 : origin.y() + y);
    } else {
      placeOnDesktop(w, host, main, pages_->publicationArea(), x, y);
    }
    // The window is listed before it is shown so _OnOpen, the modal loop and closing can find it.
    windows_.emplace_back(w);
    if (style.flags & wfExclusive) {
      // exclusive_ counts open exclusive windows; runModal returns only when this one closes.
      ++exclusive_;
      w->runModal();
    } else {
      w->showWindow();
    }
  } catch (const std::exception& e) {
    // A half-built window leaves nothing behind: the container goes home (even when its
    // objects fail again on the way), the window goes.
    const std::string text = script::failureText(e);
    // A failure from the caption, the lift or showing unlists the window, returns the container
    // ignoring further errors, and deletes the window at once.
    if (w) {
      std::erase(windows_, w);
      try {
        w->returnContainer(false);
      } catch (const std::exception&) {
      }
      delete w.data();
    }
    return text;
  }
  return {};
}

namespace {

// The viewers' frame: a system menu and minimising only; the text viewer is sizeable.
constexpr Qt::WindowFlags kViewerFlags = Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The size of an empty viewer (an unreadable file).
constexpr QSize kDefaultViewer(320, 240);

// A picture filling an image viewer: the file's natural size is the client size.
objects::TFolvaneObj* makePicture(TFloatingWindowForm* w, std::string_view file) {
  // An unreadable image gives the default size; otherwise the image's size is both the window's
  // size and its maximum.
  auto* pic = new objects::TFolvanePicture(w->background());
  pic->SetLineWidth(0);
  pic->SetImageFile(escapeBrackets(file));
  pic->SetScrollBars(true);
  pic->SetMouseScrollable(false);
  const QSize natural(pic->ImageWidth(), pic->ImageHeight());
  w->resize(natural.isEmpty() ? kDefaultViewer : natural);
  w->setViewerContent(pic);
  if (!natural.isEmpty()) w->setMaximumSize(natural);
  return pic;
}

// An article filling a text viewer, measured without wrapping when a side is not given.
objects::TFolvaneObj* makeArticle(TFloatingWindowForm* w, std::string_view file, int width, int height, bool wrap) {
  // The article is first laid out unwrapped and without scroll bars at the default size, only to
  // measure its text.
  auto* art = new objects::TFolvaneArticle(w->background());
  art->SetLineWidth(0);
  art->SetFillColor(16777215);
  art->SetAllowCopy(false);
  art->WordWrap = false;
  art->ScrollBars = false;
  art->TextFile = escapeBrackets(file);
  art->resize(kDefaultViewer);
  // Entering the page loads the text so the document has a size; it leaves again before its
  // settings change.
  tell(art, FVM_PAGEENTER);
  QSize text = art->document() ? art->document()->size().toSize() : QSize();
  if (text.isEmpty()) text = kDefaultViewer;
  const int bar = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  tell(art, FVM_PAGEEXIT);
  art->WordWrap = wrap;
  art->ScrollBars = true;
  // An unset width adds the scroll-bar extent and 8, e.g. text 400x300 with a 16-pixel bar gives
  // 424x300.
  w->resize(width >= 1 ? width : text.width() + bar + 8, height >= 1 ? height : text.height());
  w->setViewerContent(art);
  tell(art, FVM_PAGEENTER);
  return art;
}

}  // namespace

void WindowManager::openViewer(int kind, std::string_view title, int x, int y, std::string_view file, int width,
                               int height, std::string_view options) {
  // Viewers are keyed by their file; reopening one only brings it forward.
  if (TFloatingWindowForm* open = find(file)) {
    open->showNormal();
    open->raise();
    open->activateWindow();
    return;
  }
  QWidget* host = pages_ ? pages_->host() : nullptr;
  QWidget* main = host ? host->window() : nullptr;
  auto* w = new TFloatingWindowForm(kind, std::string(file), WindowStyle{}, nullptr);
  // The default style from construction is replaced by the viewer frame here.
  w->setWindowFlags(kViewerFlags);
  w->setWindowTitle(platform::fromCodePage(title));
  objects::TFolvaneObj* content = kind == wkImage ? makePicture(w, file)
                                                  : makeArticle(w, file, width, height,
                                                                script::cmd::hasOption(options, "WORDWRAP"));
  // Both kinds are told to enter and refresh again once placed in the window.
  tell(content, FVM_PAGEENTER);
  tell(content, FVM_REFRESH);
  placeOnDesktop(w, host, main, pages_ ? pages_->publicationArea() : QRect(), x, y);
  windows_.emplace_back(w);
  w->showWindow();
}

void WindowManager::closing(TFloatingWindowForm* w) {
  QPointer<TFloatingWindowForm> self(w);
  // _OnClose runs while the container is still in the window and may free the window.
  if (w->kind() == wkCustom) {
    runLabelIfAny(w->name() + "_OnClose");
    if (!self) return;
    vars().set("[" + w->name() + ".WinHandle]", "");
  }
  std::erase(windows_, self);
  // Removes this window and any pointers to freed windows before the container goes home.
  std::erase_if(windows_, [](const auto& p) { return p.isNull(); });
  w->returnContainer(false);
  if (w->flags() & wfExclusive) {
    script::DebugLink& debug = script::ScriptRuntime::global().debug();
    if (debug.active()) debug.message(4, 0);
    // The count never drops below 0; when the last exclusive window closes, top-level windows
    // without the topmost hint get their stacking reset.
    exclusive_ = std::max(0, exclusive_ - 1);
    if (exclusive_ == 0)
      for (const QPointer<TFloatingWindowForm>& o : windows_)
        if (o && !(o->windowFlags() & Qt::WindowStaysOnTopHint) && o->isWindow()) platform::setStacking(o, true, false);
  }
}

bool WindowManager::closeByName(std::string_view name) {
  TFloatingWindowForm* w = find(name);
  // Persistent windows cannot be closed by name; false also means no such window.
  if (!w || (w->flags() & wfPersistent)) return false;
  w->markClosedByCommand();
  w->close();
  return true;
}

void WindowManager::closeAll(bool customKind, bool persistentToo) {
  for (const QPointer<TFloatingWindowForm>& w : windows_) {
    if (!w || (w->kind() == wkCustom) != customKind) continue;
    if ((w->flags() & wfPersistent) && !persistentToo) continue;
    // Closes are queued because closing erases from windows_ while this loop walks it.
    QMetaObject::invokeMethod(w.data(), [w] { if (w) w->close(); }, Qt::QueuedConnection);
  }
}

void WindowManager::closeAllNow(bool discard) {
  // A copy is walked since each close erases from windows_; discard set first makes
  // returnContainer delete containers instead of sending them home.
  std::vector<QPointer<TFloatingWindowForm>> all = windows_;
  for (const QPointer<TFloatingWindowForm>& w : all) {
    if (!w) continue;
    w->setDiscardContent(discard);
    w->close();
  }
  // The list and exclusive count are reset whatever the closes left.
  windows_.clear();
  exclusive_ = 0;
}

objects::TFolvaneObj* WindowManager::findObject(std::string_view name) const {
  // Only custom windows' content is searched, and the first window holding a match wins.
  for (const QPointer<TFloatingWindowForm>& w : windows_)
    if (w && w->kind() == wkCustom && w->content())
      if (objects::TFolvaneObj* o = objects::findIn({w->content()}, name)) return o;
  return nullptr;
}

void WindowManager::broadcastVarChanged(std::string_view reference, std::string_view value) {
  for (const QPointer<TFloatingWindowForm>& w : windows_)
    if (w) w->background()->broadcast(Notice{objects::FVM_VARCHANGED, reference, value, 0, {}}, false);
}

void WindowManager::setTopmost(bool on) {
  // Each window keeps its native window: [name.WinHandle] stays what scripts were given.
  for (const QPointer<TFloatingWindowForm>& w : windows_)
    if (w && w->isWindow()) platform::setStacking(w, on, false);
}

void WindowManager::mainMinimised(bool minimised) {
  if (minimised) {
    // Minimising hides visible topmost windows and remembers them; restoring shows those still
    // alive.
    for (const QPointer<TFloatingWindowForm>& w : windows_)
      if (w && w->isWindow() && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
        w->hide();
        hiddenWithMain_.push_back(w);
      }
    return;
  }
  for (const QPointer<TFloatingWindowForm>& w : hiddenWithMain_)
    if (w) w->show();
  hiddenWithMain_.clear();
}

void WindowManager::broadcastSuspend(bool suspend) {
  for (const QPointer<TFloatingWindowForm>& w : windows_)
    if (w) w->background()->broadcast(Notice{objects::FVM_SUSPEND, suspend ? "0" : "1", {}, 0, {}}, false);
}

// ---- commands ----

namespace {

int coordinate(const std::string& text) {
  // Coordinates are clamped both ways, so -1 passes through and means centre.
  return static_cast<int>(std::clamp<long long>(script::cmd::wholeNumber(text), -objects::kMaxCoordinate,
                                                objects::kMaxCoordinate));
}

// CustomWindow title, x, y, container, options.
void cmdCustomWindow(script::CommandCall& c) {
  c.rt.clearLastError();
  std::string error = WindowManager::instance().openCustom(c.param(1), coordinate(c.param(2)), coordinate(c.param(3)),
                                                           c.param(4), c.param(5));
  // Only CustomWindow reports an error; the viewer commands just clear it.
  if (!error.empty()) c.rt.setLastError(error);
}

// ImageWindow title, x, y, file.
void cmdImageWindow(script::CommandCall& c) {
  c.rt.clearLastError();
  WindowManager::instance().openViewer(wkImage, c.param(1), coordinate(c.param(2)), coordinate(c.param(3)), c.param(4));
}

// TextWindow title, x, y, width, height, file, options.
void cmdTextWindow(script::CommandCall& c) {
  c.rt.clearLastError();
  // TextWindow takes its width and height before the file, so parameters 4 and 5 go after
  // parameter 6.
  WindowManager::instance().openViewer(wkText, c.param(1), coordinate(c.param(2)), coordinate(c.param(3)), c.param(6),
                                       coordinate(c.param(4)), coordinate(c.param(5)), c.param(7));
}

// CloseCustomWindow name: that window, or every custom window but the persistent ones.
void cmdCloseCustomWindow(script::CommandCall& c) {
  c.rt.clearLastError();
  // An empty name queues closes for every custom window except persistent ones.
  if (c.param(1).empty()) WindowManager::instance().closeAll(true, false);
  else WindowManager::instance().closeByName(c.param(1));
}

// CloseWindow name: "FIND" destroys the search window and its search; a name closes that
// window; empty closes the viewers and the search window.
void cmdCloseWindow(script::CommandCall& c) {
  c.rt.clearLastError();
  // Any case of "FIND" closes only the search window.
  if (platform::equalsNoCase(c.param(1), "FIND")) return closeFindWindow(WindowManager::instance().pages());
  if (c.param(1).empty()) {
    closeFindWindow(WindowManager::instance().pages());
    WindowManager::instance().closeAll(false, false);
  } else {
    WindowManager::instance().closeByName(c.param(1));
  }
}

// Each command is bound by name and wrapped in guarded.
const script::cmd::NamedHandler kHandlers[] = {
    {"ImageWindow", script::cmd::guarded<cmdImageWindow>},
    {"TextWindow", script::cmd::guarded<cmdTextWindow>},
    {"CustomWindow", script::cmd::guarded<cmdCustomWindow>},
    {"CloseCustomWindow", script::cmd::guarded<cmdCloseCustomWindow>},
    {"CloseWindow", script::cmd::guarded<cmdCloseWindow>},
};

}  // namespace

void bindWindowCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages) {
  // The page list must be set before any window command runs, since placing and lifting rely on
  // it.
  WindowManager::instance().setPages(pages);
  script::cmd::bindNamed(rt, kHandlers);
}

}  // namespace rivaze::windows
