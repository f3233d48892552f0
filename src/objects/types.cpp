// The object types: their key tables, defaults and the factory by type code.
#include "objects/types.h"

#include "media/mci_device.h"

#include "objects/background.h"
#include "objects/flash.h"
#include "objects/image_cache.h"
#include "objects/key_rules.h"
#include "objects/picture.h"
#include "objects/shapes.h"
#include "objects/painting.h"
#include "platform/codepage.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace rivaze::objects {

namespace {

using V = std::string_view;

}  // namespace

// ---- holders ----

TFolvaneGroup::TFolvaneGroup(QWidget* parent) : TFolvaneRepositor(otGroup, parent) { fixTransparency(true); }

void TFolvaneRepositor::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  if (n.message == FVM_REALIGN) realignChildren();
}

void TFolvaneRepositor::changeEvent(QEvent* e) {
  TFolvaneObj::changeEvent(e);
  if (e->type() != QEvent::EnabledChange) return;
  // Qt has already disabled every child, or enabled those nobody disabled on their own.
  if (!isEnabled()) return;
  for (TFolvaneObj* child : childObjects())
    if (!child->isEnabled() || child->testAttribute(Qt::WA_ForceDisabled)) child->setEnabled(true);
}

TFolvaneContainer::TFolvaneContainer(QWidget* parent) : TFolvaneRepositor(otContainer, parent) {
  // Moves over the own area tell when the mouse came back from a child.
  setMouseTracking(true);
}

void TFolvaneContainer::notify(const Notice& n) {
  TFolvaneRepositor::notify(n);
  if (n.message == FVM_INITIALIZE) lastSize_ = size();
}

const std::string* TFolvaneContainer::actionFor(int eventCode) const {
  return eventCode == evSizeChanged ? &SizeAction : TFolvaneRepositor::actionFor(eventCode);
}

void TFolvaneContainer::SetHorzMargin(int m) {
  if (m == HorzMargin) return;
  HorzMargin = m;
  realignChildren();
}

void TFolvaneContainer::SetVertMargin(int m) {
  if (m == VertMargin) return;
  VertMargin = m;
  realignChildren();
}

QRect TFolvaneContainer::clientRect() const {
  QRect r = rect();
  if (LineWidth() > 0) r.adjust(LineWidth(), LineWidth(), -LineWidth(), -LineWidth());
  if (VertMargin > 0) r.adjust(0, VertMargin, 0, -VertMargin);
  if (HorzMargin > 0) r.adjust(HorzMargin, 0, -HorzMargin, 0);
  return r;
}

void TFolvaneContainer::resizeEvent(QResizeEvent* e) {
  TFolvaneRepositor::resizeEvent(e);
  const Notice realign{FVM_REALIGN, {}, {}, 0, {}};
  for (TFolvaneObj* child : childObjects()) deliver(child, realign);
  // Before the first notice the size is the loading's, which runs nothing.
  if (!isEnabled() || eventsSuppressed() || !lastSize_.isValid() || size() == lastSize_) return;
  lastSize_ = size();
  raiseEvent(evSizeChanged);
}

// Coming in straight onto a child is no entry into the container's own area.
void TFolvaneContainer::enterEvent(QEnterEvent* e) {
  if (childAt(e->position().toPoint())) return QWidget::enterEvent(e);
  TFolvaneRepositor::enterEvent(e);
}

// Back from a child: the first move on the container's own area enters it again (the move
// carries where the pointer was, whenever the event is handled).
void TFolvaneContainer::mouseMoveEvent(QMouseEvent* e) {
  TFolvaneRepositor::mouseMoveEvent(e);
  if (e->buttons() != Qt::NoButton) return;
  e->accept();  // a hover move ends here, as before the container followed the mouse
  if (rect().contains(e->position().toPoint()) && !childAt(e->position().toPoint())) mouseEntered();
}

// The keys a TFolvaneContainer reads (its own table first, then the shared groups it accepts).
void TFolvaneContainer::readKey(V key, V value) {
  static const KeyRule<TFolvaneContainer> rules[] = {
      {"OBJACTION=", [](TFolvaneContainer& o, V v) { o.SizeAction.assign(v); }},
      {"HMARGIN=", [](TFolvaneContainer& o, V v) { o.HorzMargin = keyInt(v); }},
      {"VMARGIN=", [](TFolvaneContainer& o, V v) { o.VertMargin = keyInt(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kEnterExitKeys);
}

// ---- drag objects ----

bool TFolvaneDragObj::readDragKey(V key, V value) {
  static const KeyRule<TFolvaneDragObj> rules[] = {
      {"DROPACTION=", [](TFolvaneDragObj& o, V v) { o.DropAction.assign(v); }},
      {"DROPTARGET=", [](TFolvaneDragObj& o, V v) { o.DropTargets.assign(v); }},
      {"DRAGMODE=", [](TFolvaneDragObj& o, V v) { o.DragMode = keyInt(v); }},
  };
  return applyRule(rules, *this, key, value);
}



// The keys a TFolvaneText reads (its own table first, then the shared groups it accepts).
void TFolvaneText::readKey(V key, V value) {
  static const KeyRule<TFolvaneText> rules[] = {
      {"HMARGIN=", [](TFolvaneText& o, V v) { o.HorzMargin = keyInt(v); }},
      {"VMARGIN=", [](TFolvaneText& o, V v) { o.VertMargin = keyInt(v); }},
  };
  if (applyRule(rules, *this, key, value) || readDragKey(key, value)) return;
  readSharedKey(key, value, kFontKeys | kEnterExitKeys | kTextKey);
}

// ---- pictures and animations ----

const std::string* TFolvaneAnimator::actionFor(int eventCode) const {
  return eventCode == evClick ? &ClickAction : TFolvaneObj::actionFor(eventCode);
}

Qt::CursorShape TFolvaneAnimator::cursorShape() const {
  return ClickAction.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
}

// A loop count as written: its absolute value (a negative count is as many loops).
namespace {
int loopCountOf(int written) { return written == INT_MIN ? INT_MAX : std::abs(written); }
}  // namespace

// The keys a TFolvaneAnimator reads (its own table first, then the shared groups it accepts).
void TFolvaneAnimator::readKey(V key, V value) {
  static const KeyRule<TFolvaneAnimator> rules[] = {
      {"OBJACTION=", [](TFolvaneAnimator& o, V v) { o.ClickAction.assign(v); }},
      {"OBJDONEACTION=", [](TFolvaneAnimator& o, V v) { o.DoneAction.assign(v); }},
      {"AUTOSTART=", [](TFolvaneAnimator& o, V v) { o.AutoStart = keyBool(v); }},
      {"AUTOSIZE=", [](TFolvaneAnimator& o, V v) { o.AutoSizing = keyBool(v); }},
      {"AUTOREWIND=", [](TFolvaneAnimator& o, V v) { o.AutoRewind = keyBool(v); }},
      {"FILENAME=", [](TFolvaneAnimator& o, V v) { o.ImageFile.assign(v); }},
      {"LOOPTIMES=", [](TFolvaneAnimator& o, V v) { o.LoopCount = loopCountOf(keyInt(v)); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

// ---- articles ----

bool TBaseArticle::readArticleKey(V key, V value) {
  static const KeyRule<TBaseArticle> rules[] = {
      {"FILENAME=", [](TBaseArticle& o, V v) { o.TextFile.assign(v); }},
      {"ALLOWCOPY=", [](TBaseArticle& o, V v) { o.AllowCopy = keyBool(v); }},
      {"OVERRIDEFONT=", [](TBaseArticle& o, V v) { o.OverrideFont = keyBool(v); }},
  };
  return applyRule(rules, *this, key, value);
}


// The keys a TFolvaneArticle reads (its own table first, then the shared groups it accepts).
void TFolvaneArticle::readKey(V key, V value) {
  static const KeyRule<TFolvaneArticle> rules[] = {
      {"WORDWRAP=", [](TFolvaneArticle& o, V v) { o.WordWrap = keyBool(v); }},
      {"SCROLLBAR=", [](TFolvaneArticle& o, V v) { o.ScrollBars = keyBool(v); }},
  };
  if (applyRule(rules, *this, key, value) || readArticleKey(key, value)) return;
  readSharedKey(key, value, kFontKeys | kHintKey | kEnterExitKeys);
}

// The keys a TFolvaneLinkedArticle reads (its own table first, then the shared groups it accepts).
void TFolvaneLinkedArticle::readKey(V key, V value) {
  if (readArticleKey(key, value)) return;
  readSharedKey(key, value, kFontKeys | kEnterExitKeys | kTextKey);
}

// ---- timers, media, browser, Flash ----

// The keys a TFolvaneTimer reads (its own table first, then the shared groups it accepts).
void TFolvaneTimer::readKey(V key, V value) {
  static const KeyRule<TFolvaneTimer> rules[] = {
      {"OBJACTION=", [](TFolvaneTimer& o, V v) { o.TimerAction.assign(v); }},
      {"VARNAME=", [](TFolvaneTimer& o, V v) { o.VarName = keyVariable(v); }},
      {"AUTOSTART=", [](TFolvaneTimer& o, V v) { o.AutoStart = keyBool(v); }},
      {"INTERVAL=", [](TFolvaneTimer& o, V v) { o.Interval = keyInt(v); }},
      {"RUNONCE=", [](TFolvaneTimer& o, V v) { o.RunOnce = keyBool(v); }},
      {"AUTOSTOP=", [](TFolvaneTimer& o, V v) { o.AutoStop = keyBool(v); }},
  };
  applyRule(rules, *this, key, value);
}

const std::string* TFolvaneMediaPlayer::actionFor(int eventCode) const {
  switch (eventCode) {
    case evClick: return &ClickAction;
    case evPlayStarted: return &PlayAction;
    case evDone: return &DoneAction;
    case evPlayCancelled: return &CancelAction;
    default: return TFolvaneObj::actionFor(eventCode);
  }
}

TFolvaneMediaPlayer::TFolvaneMediaPlayer(QWidget* parent) : TFolvaneObj(otMediaPlayer, parent) {
  fixTransparency(false);
}

Qt::CursorShape TFolvaneMediaPlayer::cursorShape() const {
  return ClickAction.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
}

// The keys a TFolvaneMediaPlayer reads (its own table first, then the shared groups it accepts).
void TFolvaneMediaPlayer::readKey(V key, V value) {
  static const KeyRule<TFolvaneMediaPlayer> rules[] = {
      {"OBJACTION=", [](TFolvaneMediaPlayer& o, V v) { o.ClickAction.assign(v); }},
      {"OBJDONEACTION=", [](TFolvaneMediaPlayer& o, V v) { o.DoneAction.assign(v); }},
      {"OBJCANCELACTION=", [](TFolvaneMediaPlayer& o, V v) { o.CancelAction.assign(v); }},
      {"OBJPLAYACTION=", [](TFolvaneMediaPlayer& o, V v) { o.PlayAction.assign(v); }},
      {"VARNAME=", [](TFolvaneMediaPlayer& o, V v) { o.VarName = keyVariable(v); }},
      {"FILENAME=", [](TFolvaneMediaPlayer& o, V v) { o.FileName.assign(v); }},
      {"PICTSTYLE=", [](TFolvaneMediaPlayer& o, V v) { o.PaintMode = inRange(v, 0, 6, o.PaintMode); }},
      {"SHOWCONTROLS=", [](TFolvaneMediaPlayer& o, V v) { o.ShowControls = keyBool(v); }},
      {"LOOPPLAYBACK=", [](TFolvaneMediaPlayer& o, V v) { o.Loop = keyBool(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kEnterExitKeys);
}

// The video area and, when shown, the control bar along the bottom.
void TFolvaneMediaPlayer::PaintShape(QPainter& p) {
  QBrush face = fillBrush();
  if (face.style() == Qt::NoBrush) face = QBrush(pubColor(FillColor()));
  drawRectShape(p, rect(), face, LineWidth(), LineStyle(), LineColor());
  if (!ShowControls || height() < 30) return;
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  QRect bar(lw, height() - lw - 24, width() - 2 * lw, 24);
  drawRectShape(p, bar, QBrush(pubColor(kColorBtnFace)), 1, fvpsRaised, 8421504);
}

TFolvaneWebBrowser::TFolvaneWebBrowser(QWidget* parent) : TFolvaneObj(otWebBrowser, parent) {
  fixTransparency(false);
}

// The keys a TFolvaneWebBrowser reads (its own table first, then the shared groups it accepts).
void TFolvaneWebBrowser::readKey(V key, V value) {
  static const KeyRule<TFolvaneWebBrowser> rules[] = {
      {"OBJACTION=", [](TFolvaneWebBrowser& o, V v) { o.BeforeAction.assign(v); }},
      {"OBJENTERACTION=", [](TFolvaneWebBrowser& o, V v) { o.DownloadBeginAction.assign(v); }},
      {"OBJEXITACTION=", [](TFolvaneWebBrowser& o, V v) { o.DownloadCompleteAction.assign(v); }},
      {"NAVCOMPACTION=", [](TFolvaneWebBrowser& o, V v) { o.AfterAction.assign(v); }},
      {"VARNAME=", [](TFolvaneWebBrowser& o, V v) { o.StatusVarName = keyVariable(v); }},
      {"SCROLLBAR=", [](TFolvaneWebBrowser& o, V v) { o.HideScrollBars = keyBool(v); }},
      {"FILENAME=", [](TFolvaneWebBrowser& o, V v) { o.DefaultURL.assign(v); }},
      {"TITLEVARNAME=", [](TFolvaneWebBrowser& o, V v) { o.TitleVarName = keyVariable(v); }},
      {"URLVARNAME=", [](TFolvaneWebBrowser& o, V v) { o.URLVarName = keyVariable(v); }},
      {"CONTEXTMENU=", [](TFolvaneWebBrowser& o, V v) { o.AllowContextMenu = keyBool(v); }},
      {"SILENTMODE=", [](TFolvaneWebBrowser& o, V v) { o.SilentMode = keyBool(v); }},
      {"TRAPPOPUPS=", [](TFolvaneWebBrowser& o, V v) { o.TrapPopupWindows = keyBool(v); }},
      {"SHOWTOOLBAR=", [](TFolvaneWebBrowser& o, V v) { o.ShowToolBar = keyBool(v); }},
      {"SHOWSTATUSBAR=", [](TFolvaneWebBrowser& o, V v) { o.ShowStatusBar = keyBool(v); }},
      {"ENHSECURITY=", [](TFolvaneWebBrowser& o, V v) { o.EnhancedSecurity = keyBool(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kFontKeys);
}

TFolvaneFlash::TFolvaneFlash(QWidget* parent) : TFolvaneObj(otFlash, parent) {}

// The keys a TFolvaneFlash reads (its own table first, then the shared groups it accepts).
void TFolvaneFlash::readKey(V key, V value) {
  static const KeyRule<TFolvaneFlash> rules[] = {
      {"OBJDONEACTION=", [](TFolvaneFlash& o, V v) { o.DoneAction.assign(v); }},
      {"OBJCANCELACTION=", [](TFolvaneFlash& o, V v) { o.CancelAction.assign(v); }},
      {"NAVCOMPACTION=", [](TFolvaneFlash& o, V v) { o.LoadedAction.assign(v); }},
      {"AUTOSTART=", [](TFolvaneFlash& o, V v) { o.AutoStart = keyBool(v); }},
      {"AUTOREWIND=", [](TFolvaneFlash& o, V v) { o.AutoRewind = keyBool(v); }},
      {"FILENAME=", [](TFolvaneFlash& o, V v) { o.FileName.assign(v); }},
      {"IMAGESTYLE=", [](TFolvaneFlash& o, V v) { o.ScaleMode = keyInt(v); }},
      {"CONTEXTMENU=", [](TFolvaneFlash& o, V v) { o.AllowContextMenu = keyBool(v); }},
      {"ENHSECURITY=", [](TFolvaneFlash& o, V v) { o.AllowScriptAccess = !keyBool(v); }},
      {"LOOPPLAYBACK=", [](TFolvaneFlash& o, V v) { o.Loop = keyBool(v); }},
      {"USEBKNDCOLOR=", [](TFolvaneFlash& o, V v) { o.UseBackgroundColor = keyBool(v); }},
      {"USEINTERNALLOOP=", [](TFolvaneFlash& o, V v) { o.UseFlashLoopSettings = keyBool(v); }},
  };
  applyRule(rules, *this, key, value);
}

// ---- factory ----

namespace {

using Maker = TFolvaneObj* (*)(QWidget*);

template <class T>
TFolvaneObj* make(QWidget* parent) {
  return new T(parent);
}

// The class of each type code 2..24.
constexpr Maker kMakers[] = {
    make<TFolvaneArticle>,    make<TFolvanePushBtn>,     make<TFolvanePicture>,
    make<TFolvaneRect>,       make<TFolvaneCircle>,      make<TFolvaneLine>,
    make<TFolvaneText>,       make<TFolvaneEditField>,   make<TFolvaneListBox>,
    make<TFolvaneComboBox>,   make<TFolvaneCheckBox>,    make<TFolvaneRadioBtn>,
    make<TFolvaneWebBrowser>, make<TFolvaneTimer>,       make<TFolvaneTrackBar>,
    make<TFolvaneRoundRect>,  make<TFolvaneMediaPlayer>, make<TFolvaneAnimator>,
    make<TFolvaneGroup>,      make<TFolvaneContainer>,   make<TFolvaneFlash>,
    make<TFolvanePolygon>,    make<TFolvaneLinkedArticle>};

}  // namespace

TFolvaneObj* createObject(const ObjectRecord& rec, QWidget* parent, QPoint areaOrigin) {
  if (rec.type() < 2 || rec.type() > 24) return nullptr;
  // Holders are made before their children, children in text order; an explicit stack keeps
  // deep nesting safe.
  struct Step {
    const ObjectRecord* rec;
    QWidget* parent;
  };
  TFolvaneObj* top = nullptr;
  std::vector<Step> pending{{&rec, parent}};
  while (!pending.empty()) {
    Step s = pending.back();
    pending.pop_back();
    TFolvaneObj* o = kMakers[s.rec->type() - 2](s.parent);
    o->readRecord(*s.rec, s.parent == parent ? areaOrigin : QPoint());
    if (!top) top = o;
    const auto& kids = s.rec->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back({it->get(), o});
  }
  return top;
}

}  // namespace rivaze::objects
