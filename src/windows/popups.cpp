// The pop-up palette and its four forms: placement, the modal loop with its application-wide
// filter, and the drawing of each form.
#include "windows/popups.h"

#include "effects/player.h"
#include "effects/steps.h"
#include "objects/accessibility.h"
#include "platform/codepage.h"
#include "platform/window_frames.h"
#include "platform/x11_windows.h"
#include "windows/dialog_look.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWindow>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>

namespace rivaze::windows {

namespace {

// The body is "cream" (the colour name clCream, RGB 255,251,240).
const QColor kBalloonBody(255, 251, 240);
// The border colour, and also the source of the two inner shadow lines, which blend it into the
// body at 40% and then 20%.
const QColor kBalloonBorder(178, 178, 162);
const QColor kNoteFrame(118, 118, 118);
// Horizontal padding on each side of a menu item's text; menuSize adds twice this plus 4 to the
// widest text.
constexpr int kMenuMargin = 10;
// The smallest menu row height; a row is the larger of this and the font height plus 4.
constexpr int kMenuBaseRow = 18;
// The smallest pop-up size: the balloon's minimum width and the palette's and sticky note's
// minimum in both directions.
constexpr int kSmallest = 25;

// Shared by every pop-up through the static setter and read on each filtered event, so one switch
// changes how all later pop-ups end.
bool g_closeOnMouseMove = false;

// The colour a of the way from b to a.
QColor blend(const QColor& a, const QColor& b, double share) {
  // A share of 1 gives a and 0 gives b. For example, the red channel at 0.4 from border (178)
  // toward body (255) is 0.4·178 + 0.6·255 ≈ 224.
  return QColor::fromRgbF(float(a.redF() * share + b.redF() * (1 - share)),
                          float(a.greenF() * share + b.greenF() * (1 - share)),
                          float(a.blueF() * share + b.blueF() * (1 - share)));
}

// The work area of the screen nearest to a point.
QRect workAreaAt(QPoint p) {
  // screenAt gives null for a point on no screen, so the primary screen is used next; with no
  // screen at all, a fixed rectangle is the last resort.
  QScreen* s = QGuiApplication::screenAt(p);
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// True when translucent windows show what lies behind them here.
bool translucencyWorks() {
  // Other platforms are taken to composite; on X11 the compositor is asked once and the answer is
  // kept for the life of the process.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return true;
  static const bool composited = platform::x11::compositorRunning();
  return composited;
}

// What a pop-up drawn once leaves behind: its picture on the main window until something
// repaints that area (or the window changes page), never a copy of the screen.
class PopupStamp : public QWidget {
 public:
  // As a child of the window, the stamp is drawn inside it and destroyed with it; it lets mouse
  // events through to what lies below, and closing it deletes it.
  PopupStamp(QWidget* window, const QPixmap& picture, QPoint globalTopLeft) : QWidget(window), picture_(picture) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(QRect(window->mapFromGlobal(globalTopLeft), picture.deviceIndependentSize().toSize()));
    show();
    raise();
    // Watches events across the whole application so it can notice any repaint of its window under
    // the stamp.
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    // Paints seen before arming, and the stamp's own paints, never remove it.
    if (e->type() != QEvent::Paint || !armed_ || o == this) return false;
    auto* w = qobject_cast<QWidget*>(o);
    // Only widgets in the same top-level window count, and not the stamp's own children.
    if (!w || w->window() != parentWidget() || isAncestorOf(w)) return false;
    const QRegion& r = static_cast<QPaintEvent*>(e)->region();
    // The bounding box of the painted region, in the window's coordinates, which are also the
    // coordinates of geometry().
    const QRect there(w->mapTo(parentWidget(), r.boundingRect().topLeft()), r.boundingRect().size());
    if (there.intersects(geometry())) {
      // It disarms and unhooks before closing, so it closes only once; the close is queued and
      // runs after the current paint event has been delivered.
      qApp->removeEventFilter(this);
      armed_ = false;
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    // Paint events are never swallowed, so the widget under the stamp still paints itself.
    return false;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawPixmap(0, 0, picture_);
    // Repaints caused by our own showing do not count: arm once they are through.
    if (!armed_) QMetaObject::invokeMethod(this, [this] { armed_ = true; }, Qt::QueuedConnection);
  }

 private:
  QPixmap picture_;
  // Stays false until the queued callback from the first paint has run.
  bool armed_ = false;
};

}  // namespace

// ---- placement --------------------------------------------------------------------------

QRect keepInside(QRect r, const QRect& work) {
  // For example, in a work area 1024 wide, a 100-wide rectangle at left 1000 moves to 924; a
  // rectangle wider than the area stays at the area's left edge.
  if (r.left() < work.left()) r.moveLeft(work.left());
  if (r.top() < work.top()) r.moveTop(work.top());
  if (r.right() > work.right()) r.moveLeft(std::max(work.left(), work.right() + 1 - r.width()));
  if (r.bottom() > work.bottom()) r.moveTop(std::max(work.top(), work.bottom() + 1 - r.height()));
  return r;
}

// By default the balloon sits above the target and is centred on it. For example, text 100×20
// aimed at (50,300) on a 1024×768 screen gives w=116 and h=52 at top 248; left −8 is raised to 0,
// so stemOffset = 50−0−58 = −8.
BalloonPlacement placeBalloon(QSize text, QPoint target, const QRect& screen) {
  BalloonPlacement b;
  const int w = std::max(kSmallest, text.width() + 2 * kBalloonMargin);
  const int h = text.height() + 2 * kBalloonMargin + kBalloonStem;
  int top = target.y() - h;
  // If there is no room above, the balloon hangs below the point with its stem on top.
  if (top < screen.top()) {
    b.stemOnTop = true;
    top = target.y();
  }
  // Only the bottom is clamped here, so a balloon hanging below a point near the bottom is pulled
  // back up.
  if (top + h > screen.bottom() + 1) top = screen.bottom() + 1 - h;
  int left = target.x() - w / 2;
  if (left + w > screen.right() + 1) left = screen.right() + 1 - w;
  else if (left < screen.left()) left = screen.left();
  b.frame = QRect(left, top, w, h);
  b.stemOffset = target.x() - left - w / 2;
  return b;
}

// For example, text 2000 wide on a 1280 screen with no shadow gives width 2016 against a limit of
// 1270, so the width becomes 1270 and the text wraps at 1254.
NoteSize sizeStickyNote(QSize text, int screenWidth, int shadow) {
  NoteSize n;
  int width = text.width() + 2 * kNoteMargin;
  const int limit = screenWidth - shadow - 10;
  // The second test keeps the wrap width positive; on very narrow screens the note keeps its full
  // width instead.
  if (width > limit && limit > 2 * kNoteMargin) {
    width = limit;
    n.wrapWidth = limit - 2 * kNoteMargin;
  }
  n.client = QSize(std::max(width, kSmallest), std::max(text.height() + 2 * kNoteMargin + shadow, kSmallest));
  return n;
}

// For example, x = −1 in an area 800 wide with a window 200 wide gives left 300. Other values,
// negative ones included, are offsets from the area's top-left.
QPoint placeInArea(int x, int y, QSize size, const QRect& area) {
  const int left = x == -1 ? (area.width() - size.width()) / 2 : x;
  const int top = y == -1 ? (area.height() - size.height()) / 2 : y;
  return area.topLeft() + QPoint(left, top);
}

QStringList menuItems(const QString& text) {
  // An empty text gives no items, where split would give one empty item.
  if (text.isEmpty()) return {};
  return text.split(u'|');
}

int menuRowHeight(const QFontMetrics& fm, bool separator) {
  const int row = std::max(kMenuBaseRow, fm.height() + 4);
  return separator ? row / 2 : row;
}

// The height starts at 2 for the one-pixel frame at top and bottom, and separators add no width.
// For example, item, separator and item with font height 16 give rows 20, 10 and 20, for a height
// of 52. A maxHeight of 0 or less never cuts.
QSize menuSize(const QFontMetrics& fm, const QStringList& items, int maxHeight, int scrollBarWidth, bool* scrolls) {
  int widest = 0, height = 2;
  for (const QString& item : items) {
    if (!isSeparator(item))
      widest = std::max(widest, fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, item).width());
    height += menuRowHeight(fm, isSeparator(item));
  }
  int width = 2 * kMenuMargin + widest + 4;
  const bool cut = maxHeight > 0 && height > maxHeight;
  if (cut) {
    height = maxHeight;
    width += scrollBarWidth;
  }
  if (scrolls) *scrolls = cut;
  return {width, height};
}

// Each time the walk leaves either end it turns back from that end and counts a turn, so Down from
// the last item lands on the last item again. For example, with [A,-,B], moving up from 0 tries
// −1, turns, and returns 0. The guard ends the loop when every item is a separator.
int menuStep(const QStringList& items, int from, int direction) {
  const int n = static_cast<int>(items.size());
  if (n == 0) return from;
  int dir = direction < 0 ? -1 : 1;
  int turns = 0;
  int i = from + dir;
  for (int guard = 0; guard < 2 * n + 4; ++guard) {
    if (i < 0 || i >= n) {
      if (turns == 2) return from;
      ++turns;
      dir = -dir;
      i = i < 0 ? 0 : n - 1;
      continue;
    }
    if (!isSeparator(items[i])) return i;
    i += dir;
  }
  return from;
}

// Both sides are case-folded and the first matching item wins. For example, "&Open|Save &As" with
// 'a' gives 1, and a trailing "&" is never read.
int menuAccelerator(const QStringList& items, QChar ch) {
  const QChar want = ch.toCaseFolded();
  for (int k = 0; k < items.size(); ++k) {
    const QString& t = items[k];
    for (int i = 0; i + 1 < t.size(); ++i) {
      if (t[i] != u'&') continue;
      const QChar next = t[i + 1];
      if (next == u'&') {
        ++i;  // "&&" is a literal ampersand
        continue;
      }
      if (next != u' ' && next.toCaseFolded() == want) return k;
    }
  }
  return -1;
}

// ---- the palette ------------------------------------------------------------------------

TPopUpPalette::TPopUpPalette(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::NoDropShadowWindowHint) {
  // The pop-up never activates or takes focus; its keys reach it only through the application-wide
  // filter.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setMinimumSize(kSmallest, kSmallest);
  setCursor(Qt::PointingHandCursor);
  timer_.setSingleShot(true);
  // When the display time runs out, the pop-up is cancelled.
  connect(&timer_, &QTimer::timeout, this, [this] { finish(kPopupCancelled); });
  // Quitting, or the application losing activation during a loop, cancels the pop-up so the nested
  // loop does not keep running.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { finish(kPopupCancelled); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s != Qt::ApplicationActive && running()) finish(kPopupCancelled);
  });
}

TPopUpPalette::~TPopUpPalette() {
  // If the pop-up is destroyed mid-loop, this exits the loop; popUp sees through its QPointer that
  // the object is gone.
  if (loop_) loop_->exit();
  qApp->removeEventFilter(this);
}

void TPopUpPalette::setCloseOnMouseMove(bool on) { g_closeOnMouseMove = on; }

int TPopUpPalette::popUp(QPoint topLeft, int displayTime) {
  // A request made while a pop-up is up or looping cancels the current one and returns cancelled.
  if (isVisible() || loop_) {
    finish(kPopupCancelled);
    return kPopupCancelled;
  }
  move(keepInside(QRect(topLeft, size()), workAreaAt(topLeft)).topLeft());
  // The object pressed when the action started lets go, so that it does not stay pressed.
  if (QWidget* g = QWidget::mouseGrabber(); g && g != this) g->releaseMouse();
  // Each run starts unsettled, and the close-on-move box is taken again from the first move of
  // that run.
  result_ = kPopupRunning;
  moveSeen_ = false;
  // The pop-up never takes the keyboard: its keys come through the application. Where no window
  // of ours has it and no window manager would give it, the window it is over takes it, before
  // the pop-up shows, since taking it raises that window.
  if (!QGuiApplication::focusWindow() && parentWidget())
    platform::keyboardWithoutWindowManager(parentWidget()->window());
  show();
  raise();
  objects::announceAlert(this);
  // This runs before the loop, so a picture's effect plays to its end before input is handled.
  afterShow();
  if (displayTime == -1) {
    // Pending events are processed so the window is painted before it is grabbed for the stamp;
    // the function returns chosen at once.
    QCoreApplication::processEvents();
    leaveStamp();
    hide();
    return kPopupChosen;
  }
  // Guards against the object being deleted while the loop runs.
  QPointer<TPopUpPalette> alive(this);
  QEventLoop loop;
  // loop_ is set before the filter goes in, since the filter ignores everything while no loop is
  // set.
  loop_ = &loop;
  qApp->installEventFilter(this);
  if (displayTime > 0) timer_.start(displayTime);
  QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
  // If a result was already set during show or afterShow, for example by a hide, the loop is
  // skipped.
  if (result_ == kPopupRunning) loop.exec();
  QGuiApplication::restoreOverrideCursor();
  // Once the object is destroyed, no member may be touched.
  if (!alive) return kPopupCancelled;
  loop_ = nullptr;
  qApp->removeEventFilter(this);
  timer_.stop();
  hide();
  return result_ == kPopupRunning ? kPopupCancelled : result_;
}

void TPopUpPalette::finish(int result) {
  // The first result wins; later calls only exit the loop.
  if (result_ == kPopupRunning) result_ = result;
  if (loop_) loop_->exit();
}

bool TPopUpPalette::inside(QObject* o) const {
  // Events for the pop-up, its native window or its children go on to its own handlers; a click on
  // it reaches mousePressEvent.
  if (o == this || o == static_cast<QObject*>(windowHandle())) return true;
  auto* w = qobject_cast<QWidget*>(o);
  return w && isAncestorOf(w);
}

bool TPopUpPalette::eventFilter(QObject* watched, QEvent* e) {
  // The filter does nothing outside a loop or once a result is set.
  if (!loop_ || result_ != kPopupRunning) return false;
  if (!watched->isWidgetType() && !watched->isWindowType()) return false;
  if (inside(watched)) return false;
  // With close-on-move every event that ends the pop-up goes on to where it was going.
  const bool passOn = g_closeOnMouseMove;
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TouchBegin:
      finish(kPopupCancelled);
      // A press outside cancels; it is swallowed unless close-on-move is set.
      return !passOn;
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove: {
      // A move outside clears the menu's selection. With close-on-move, the first move sets a 2×2
      // box around the point, for example (99,99)–(100,100) for a move to (100,100), and the next
      // move out of that box cancels.
      const QPoint at = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
      movedOutside(at);
      if (g_closeOnMouseMove) {
        if (!moveSeen_) {
          moveSeen_ = true;
          moveBox_ = QRect(at - QPoint(1, 1), QSize(2, 2));
        } else if (!moveBox_.contains(at)) {
          finish(kPopupCancelled);
          return false;
        }
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      // These are swallowed so other windows do not act on them while the pop-up is up.
      return true;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(e);
      // Pause always goes on to its target.
      if (k->key() == Qt::Key_Pause) return false;
      if (g_closeOnMouseMove) {
        finish(kPopupCancelled);
        return false;
      }
      // Keys arrive here addressed to other windows, because the pop-up never has focus.
      if (k->key() == Qt::Key_Escape) finish(kPopupCancelled);
      else popupKey(k);
      return true;
    }
    default:
      return false;
  }
}

void TPopUpPalette::popupKey(QKeyEvent* e) {
  // Any key other than Escape ends a plain pop-up as chosen.
  Q_UNUSED(e);
  finish(kPopupChosen);
}

void TPopUpPalette::mousePressEvent(QMouseEvent* e) {
  // On a menu, a click on the one-pixel frame lands here and ends it as chosen with no item, so
  // chosen() is 0.
  e->accept();
  finish(kPopupChosen);
}

void TPopUpPalette::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Hidden by something else during a loop, the pop-up counts as cancelled. popUp hides it itself
  // only after clearing loop_.
  if (loop_) finish(kPopupCancelled);
}

// Leaves the pop-up's picture on the main window, for a display time of -1.
void TPopUpPalette::leaveStamp() {
  // The stamp goes on the owner's top-level window. pos() is global because the pop-up is itself a
  // top-level window.
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (!owner || !owner->isVisible()) return;
  new PopupStamp(owner, grab(), pos());
}

// ---- balloon ----------------------------------------------------------------------------

TPopUpBalloonForm::TPopUpBalloonForm(const QString& text, QPoint target, QWidget* owner, const QRect& screen)
    : TPopUpPalette(owner), text_(text) {
  setFont(dialogFont(dialogLook()));
  // Empty text is measured as a space so the balloon still gets a line's height.
  const QSize measured = fontMetrics().size(Qt::TextExpandTabs, text.isEmpty() ? QStringLiteral(" ") : text);
  place_ = placeBalloon(measured, target, screen);
  resize(place_.frame.size());
  if (translucencyWorks()) {
    setAttribute(Qt::WA_TranslucentBackground);
  } else if (QWidget* w = owner ? owner->window() : nullptr) {
    // No compositor: what lies behind is our own main window's picture there.
    const QRect there(w->mapFromGlobal(place_.frame.topLeft()), place_.frame.size());
    // Grabbed once, at construction, from the main window's own painting.
    behind_ = w->grab(there).toImage();
  }
}

void TPopUpBalloonForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!behind_.isNull()) p.drawImage(0, 0, behind_);
  p.setRenderHint(QPainter::Antialiasing);
  const int w = width(), h = height();
  // The body leaves out the strip the stem occupies, at the top when the stem is on top.
  const QRect body = place_.stemOnTop ? QRect(0, kBalloonStem, w, h - kBalloonStem) : QRect(0, 0, w, h - kBalloonStem);
  // Body with the corners cut, a soft two-step shadow inside the border, then the border.
  QPainterPath outline;
  // The half-pixel insets put one-pixel lines on pixel centres.
  outline.addRoundedRect(QRectF(body).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.fillPath(outline, kBalloonBody);
  p.setPen(blend(kBalloonBorder, kBalloonBody, 0.4));
  p.drawRoundedRect(QRectF(body).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
  p.setPen(blend(kBalloonBorder, kBalloonBody, 0.2));
  p.drawRoundedRect(QRectF(body).adjusted(2.5, 2.5, -2.5, -2.5), 1, 1);
  p.setPen(kBalloonBorder);
  p.drawPath(outline);
  // The stem: its tip on the window's edge above or below the point, its base on the body.
  const double tipX = w / 2.0 + place_.stemOffset;
  // The stem's base is kept clear of the rounded corners. For example, with w=116 and offset −8
  // the tip is at 50, inside the clamp range [8,108], so the base is also at 50.
  const double baseX = std::clamp(tipX, 3.0 + kBalloonStemHalfWidth, w - 3.0 - kBalloonStemHalfWidth);
  const double tipY = place_.stemOnTop ? 0.5 : h - 0.5;
  const double baseY = place_.stemOnTop ? body.top() + 1.0 : body.bottom();
  QPainterPath stem;
  stem.moveTo(baseX - kBalloonStemHalfWidth, baseY);
  stem.lineTo(tipX, tipY);
  stem.lineTo(baseX + kBalloonStemHalfWidth, baseY);
  p.setPen(kBalloonBorder);
  p.setBrush(kBalloonBody);
  p.drawPath(stem);
  p.setPen(Qt::NoPen);
  // Covers the border between the stem and the body in the body colour (the brush, with no pen),
  // so the stem opens into the body.
  p.drawRect(QRectF(baseX - kBalloonStemHalfWidth + 1, baseY - (place_.stemOnTop ? 0 : 1), 2 * kBalloonStemHalfWidth - 2, 2));
  p.setPen(palette().color(QPalette::ToolTipText));
  p.drawText(body.adjusted(kBalloonMargin, kBalloonMargin, -kBalloonMargin, -kBalloonMargin),
             Qt::AlignCenter | Qt::TextWordWrap | Qt::TextExpandTabs, text_);
}

// ---- sticky note ------------------------------------------------------------------------

TPopUpStickyNoteForm::TPopUpStickyNoteForm(const QString& text, QWidget* owner, int screenWidth)
    : TPopUpPalette(owner), text_(text) {
  setFont(dialogFont(dialogLook()));
  const QFontMetrics fm = fontMetrics();
  NoteSize n = sizeStickyNote(fm.size(Qt::TextExpandTabs, text), screenWidth);
  if (n.wrapWidth > 0) {
    wrapWidth_ = n.wrapWidth;
    // The wrapped height is measured in a box tall enough never to limit it.
    const QRect wrapped = fm.boundingRect(QRect(0, 0, wrapWidth_, INT_MAX / 4), Qt::TextWordWrap | Qt::TextExpandTabs, text);
    n.client.setHeight(std::max(kSmallest, wrapped.height() + 2 * kNoteMargin));
  }
  resize(n.client);
}

void TPopUpStickyNoteForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
  p.setPen(kNoteFrame);
  // The −1 insets keep the frame's right and bottom lines inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setPen(palette().color(QPalette::ToolTipText));
  p.drawText(rect().adjusted(kNoteMargin, kNoteMargin, -kNoteMargin, -kNoteMargin),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | (wrapWidth_ > 0 ? Qt::TextWordWrap : 0), text_);
}

// ---- picture ----------------------------------------------------------------------------

TPopUpImageForm::TPopUpImageForm(const QImage& image, QWidget* owner) : TPopUpPalette(owner), image_(image) {
  // This lowers the palette's 25-pixel minimum so small pictures keep their size; large ones are
  // capped at 16384 in each direction.
  setMinimumSize(1, 1);
  resize(image.size().boundedTo(QSize(16384, 16384)));
  if (image_.hasAlphaChannel()) setAttribute(Qt::WA_TranslucentBackground);
}

void TPopUpImageForm::setEffect(const std::string& name, const std::string& speedText) {
  effect_ = name;
  speedText_ = speedText;
}

// With an effect, the picture comes over what lay behind the window: our own main window's
// picture there (never a grab of the screen), else white.
void TPopUpImageForm::afterShow() {
  // With no effect, or with Transparent, the picture is only painted.
  if (effect_.empty() || platform::equalsNoCase(effect_, "Transparent")) return;
  // The before image is white, with the main window's picture of the area under the pop-up drawn
  // over it where there is one.
  QImage behind(size(), QImage::Format_RGB32);
  behind.fill(Qt::white);
  if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr; main && main->isVisible()) {
    const QRect there(main->mapFromGlobal(pos()), size());
    QPainter(&behind).drawImage(0, 0, main->grab(there).toImage());
  }
  // The after image is the picture drawn over white.
  QImage after(size(), QImage::Format_ARGB32_Premultiplied);
  after.fill(Qt::white);
  QPainter(&after).drawImage(0, 0, image_);
  effects::PlayOptions options;
  options.speedText = speedText_;
  effects::playTransition(this, rect(), behind, after, effect_, effects::parseSpeed(speedText_), options);
  // Once the transition ends, the normal paint draws the picture.
  update();
}

void TPopUpImageForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Opaque pictures go on white; pictures with alpha keep the translucent background.
  if (!image_.hasAlphaChannel()) p.fillRect(rect(), Qt::white);
  p.drawImage(0, 0, image_);
}

// ---- menu -------------------------------------------------------------------------------

// The menu's rows: drawn by hand, hot-tracked, clicked.
class MenuList : public QWidget {
 public:
  // Mouse tracking lets rows hot-track without a button held.
  explicit MenuList(TPopUpMenuForm* menu) : QWidget(menu), menu_(menu) { setMouseTracking(true); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(e->rect(), pal.color(QPalette::Window));
    // Only rows that meet the dirty rectangle are drawn.
    for (int i = 0; i < menu_->items_.size(); ++i) {
      const QRect r = menu_->itemRect(i);
      if (!r.intersects(e->rect())) continue;
      if (isSeparator(menu_->items_[i])) {
        // A separator is a dark line over a light line, across the middle of its half-height row.
        const int mid = r.center().y();
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.left() + 1, mid - 1, r.right() - 1, mid - 1);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.left() + 1, mid, r.right() - 1, mid);
        continue;
      }
      const bool sel = i == menu_->selected_;
      if (sel) p.fillRect(r, pal.color(QPalette::Highlight));
      p.setPen(pal.color(sel ? QPalette::HighlightedText : QPalette::WindowText));
      // Text sits inside the menu margin, and "&" marks are shown as underlined letters.
      p.drawText(r.adjusted(kMenuMargin, 0, -kMenuMargin, 0),
                 Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, menu_->items_[i]);
    }
  }
  // Over a separator or below the rows, itemAt gives −1, which clears the selection.
  void mouseMoveEvent(QMouseEvent* e) override { menu_->select(menu_->itemAt(e->position().toPoint())); }
  void mousePressEvent(QMouseEvent* e) override {
    // The press is accepted even on a separator, so it never reaches the form and chooses nothing.
    e->accept();
    const int i = menu_->itemAt(e->position().toPoint());
    if (i >= 0) menu_->choose(i);
  }
  void leaveEvent(QEvent*) override { menu_->select(-1); }

 private:
  TPopUpMenuForm* menu_;
};

TPopUpMenuForm::TPopUpMenuForm(const QStringList& items, QWidget* owner, int maxHeight)
    : TPopUpPalette(owner), items_(items) {
  setFont(dialogFont(dialogLook()));
  const QFontMetrics fm = fontMetrics();
  // The scroll-bar width comes from the style, and menuSize adds it when the menu is cut.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  bool scrolls = false;
  const QSize size = menuSize(fm, items_, maxHeight, bar, &scrolls);
  int top = 0;
  // tops_ holds one entry per item plus the total height, in ascending order, which itemAt's
  // binary search relies on.
  tops_.reserve(static_cast<std::size_t>(items_.size()) + 1);
  for (const QString& item : items_) {
    tops_.push_back(top);
    top += menuRowHeight(fm, isSeparator(item));
  }
  tops_.push_back(top);
  setMinimumSize(1, 1);
  resize(size);
  auto* rows = new MenuList(this);
  // The rows keep their full height and fill the width inside the frame, less the bar when one is
  // shown.
  rows->resize(size.width() - 2 - (scrolls ? bar : 0), top);
  list_ = rows;
  if (scrolls) {
    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is always on, so the width reserved for it is always used.
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroller_->setWidget(rows);
    scroller_->setGeometry(1, 1, size.width() - 2, size.height() - 2);
  } else {
    // The rows sit inside the one-pixel frame.
    rows->move(1, 1);
  }
}

void TPopUpMenuForm::paintEvent(QPaintEvent*) {
  // The frame: one pixel in the shadow colour around the rows.
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QRect TPopUpMenuForm::itemRect(int index) const {
  if (index < 0 || index >= items_.size()) return {};
  const std::size_t i = static_cast<std::size_t>(index);
  // Rows are as wide as the list.
  return QRect(0, tops_[i], list_ ? list_->width() : width(), tops_[i + 1] - tops_[i]);
}

int TPopUpMenuForm::itemAt(QPoint local) const {
  if (local.x() < 0 || !list_ || local.x() >= list_->width()) return -1;
  // For example, with tops [0,20,30,50] and y=25 the first top above 25 is 30, giving row 1, a
  // separator, so −1. A y of 50 or more, or below 0, is also −1.
  const auto it = std::upper_bound(tops_.begin(), tops_.end(), local.y());
  if (it == tops_.begin() || it == tops_.end()) return -1;
  const int i = static_cast<int>(it - tops_.begin()) - 1;
  return isSeparator(items_[i]) ? -1 : i;
}

void TPopUpMenuForm::select(int index) {
  // An unchanged selection causes no scrolling or repaint.
  if (index == selected_) return;
  selected_ = index;
  // Scrolls so that the selected row's centre, with a margin of one row height, is in view.
  if (scroller_ && index >= 0) scroller_->ensureVisible(0, itemRect(index).center().y(), 0, itemRect(index).height());
  if (list_) list_->update();
}

void TPopUpMenuForm::choose(int index) {
  chosen_ = index;
  finish(kPopupChosen);
}

void TPopUpMenuForm::movedOutside(QPoint) { select(-1); }

void TPopUpMenuForm::popupKey(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      // From no selection, both Up and Down reach the first item.
      select(menuStep(items_, selected_, e->key() == Qt::Key_Up ? -1 : 1));
      return;
    case Qt::Key_Home:
      select(menuStep(items_, -1, 1));
      return;
    case Qt::Key_End:
      select(menuStep(items_, static_cast<int>(items_.size()), -1));
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter with nothing selected leaves chosen_ at −1, so chosen() is 0.
      chosen_ = selected_;
      finish(kPopupChosen);
      return;
    default:
      break;
  }
  const QString typed = e->text();
  // Only a key that types exactly one character can be an accelerator; anything else beeps.
  const int k = typed.size() == 1 ? menuAccelerator(items_, typed[0]) : -1;
  if (k < 0) {
    QApplication::beep();
    return;
  }
  // The choice shows for a moment before the menu closes.
  select(k);
  chosen_ = k;
  QPointer<TPopUpMenuForm> self(this);
  // The menu closes as chosen 150 ms later, if it still exists.
  QTimer::singleShot(150, this, [self] {
    if (self) self->finish(kPopupChosen);
  });
}

}  // namespace rivaze::windows
