// The object base: common properties, painting, scripts, notifications, hints, short-cuts.
#include "objects/object.h"

#include "objects/background.h"
#include "objects/painting.h"

#include <QFontMetrics>
#include "platform/codepage.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <charconv>
#include <vector>

namespace rivaze::objects {

namespace {

// Read by raiseEvent, mouseEntered, mouseLeft and event(): while set, object scripts are not
// raised and posted run-action events are discarded.
bool gEventsSuppressed = false;
bool gMarquee = false;
// When set, it is called with each notice before the object handles that notice; an empty function
// means no observer.
NoticeObserver gObserver;

// Keys of the shared groups, with the group each belongs to.
struct SharedKey {
  std::string_view key;
  unsigned group;
};

}  // namespace

// Passing an empty function turns the observer off again, since hasNoticeObserver and receive test
// it for emptiness.
void setNoticeObserver(NoticeObserver observer) { gObserver = std::move(observer); }
bool hasNoticeObserver() { return static_cast<bool>(gObserver); }

bool eventsSuppressed() { return gEventsSuppressed; }
void setEventsSuppressed(bool on) { gEventsSuppressed = on; }

bool marqueeShown() { return gMarquee; }
void setMarqueeShown(bool on) { gMarquee = on; }

// Text without '[' is returned as it is, without asking the variable store; otherwise the store
// substitutes it in Text mode.
std::string expandVariables(script::ScriptRuntime& rt, std::string_view text) {
  if (text.find('[') == std::string_view::npos) return std::string(text);
  return rt.vars().substitute(text, script::SubstMode::Text);
}

// After expansion, each '&' is doubled so Qt shows it literally, and each '^' becomes the single
// '&' that marks a mnemonic; for example "^Open & close" becomes "&Open && close".
std::string captionText(script::ScriptRuntime& rt, std::string_view caption) {
  std::string expanded = expandVariables(rt, caption);
  std::string out;
  out.reserve(expanded.size() + 4);
  for (char c : expanded) {
    if (c == '&') out += "&&";
    else if (c == '^') out += '&';
    else out += c;
  }
  return out;
}

// The low byte picks the key and bits 0x2000, 0x4000 and 0x8000 add Shift, Ctrl and Alt. Digits
// and letters pass through as they are, 0x60..0x69 map to Key_0..Key_9, 0x70..0x87 map to F1
// upward, and the rest come from the table. For example 0x4043 gives 'C' with CTRL, which is
// Ctrl+C.
int qtKeyFromVirtual(int code) {
  static const std::pair<int, int> kNamed[] = {
      {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0D, Qt::Key_Return},
      {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},    {0x21, Qt::Key_PageUp},
      {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},      {0x24, Qt::Key_Home},
      {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},       {0x27, Qt::Key_Right},
      {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},   {0x2E, Qt::Key_Delete},
      {0x6A, Qt::Key_Asterisk},  {0x6B, Qt::Key_Plus},     {0x6D, Qt::Key_Minus},
      {0x6E, Qt::Key_Period},    {0x6F, Qt::Key_Slash}};
  int vk = code & 0xFF, key = 0;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) key = vk;
  else if (vk >= 0x60 && vk <= 0x69) key = Qt::Key_0 + (vk - 0x60);
  else if (vk >= 0x70 && vk <= 0x87) key = Qt::Key_F1 + (vk - 0x70);
  else
    for (auto [v, k] : kNamed)
      if (v == vk) key = k;
  // A byte with no mapping gives 0, and any modifier bits are dropped with it.
  if (!key) return 0;
  if (code & 0x2000) key |= Qt::SHIFT;
  if (code & 0x4000) key |= Qt::CTRL;
  if (code & 0x8000) key |= Qt::ALT;
  return key;
}

// Bytes up to 32 are stripped from both ends, then one leading '+'. The whole rest must parse as a
// decimal within int range, or the result is 0. For example " +42 " gives 42, while "42px", "" and
// "3000000000" each give 0.
int keyInt(std::string_view value) {
  while (!value.empty() && static_cast<unsigned char>(value.front()) <= 32) value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.remove_suffix(1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  long long v = 0;
  auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || ptr != value.data() + value.size() || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int>(v);
}

// Only "Yes", in any letter case, is true; "1" or "True" read as false.
bool keyBool(std::string_view value) { return platform::equalsNoCase(value, "Yes"); }

std::string keyVariable(std::string_view value) { return script::VariableStore::normalise(value); }

// ---- TFolvaneObj ---------------------------------------------------------------------------

// The context of the nearest surface or object a widget lies on (null: none).
static ObjectContext* contextOf(QWidget* w) {
  // The walk goes up from the widget itself, and the first object or surface found supplies the
  // context, so a nested object shares its holder's context.
  for (; w; w = w->parentWidget()) {
    if (auto* o = qobject_cast<TFolvaneObj*>(w)) return o->context();
    if (auto* b = qobject_cast<TFolvaneBackground*>(w)) return b->context();
  }
  return nullptr;
}

// The context comes from the parent at construction, and the runtime hears of a possible scene
// change both here and in the destructor.
TFolvaneObj::TFolvaneObj(int type, QWidget* parent) : QWidget(parent), ctx_(contextOf(parent)), type_(type) {
  if (ctx_) ctx_->runtime.sceneMayHaveChanged();
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  font_ = QApplication::font();
  updateTransparency();
}

TFolvaneObj::~TFolvaneObj() {
  if (ctx_) ctx_->runtime.sceneMayHaveChanged();
}

// Coordinates are clamped to ±kMaxCoordinate and sizes to 0..kMaxCoordinate. Common keys are
// skipped because the record's fields already hold them, and each other key goes to the type's
// readKey. Transparency is recomputed only after all keys are read, since those keys can change
// the fill.
void TFolvaneObj::readRecord(const ObjectRecord& rec, QPoint areaOrigin) {
  watchesMayHaveChanged();
  name_ = rec.name;
  setGeometry(std::clamp(rec.x, -kMaxCoordinate, kMaxCoordinate), std::clamp(rec.y, -kMaxCoordinate, kMaxCoordinate),
              std::clamp(rec.width, 0, kMaxCoordinate), std::clamp(rec.height, 0, kMaxCoordinate));
  lineColor_ = rec.lineColor;
  lineWidth_ = rec.lineWidth;
  lineStyle_ = rec.lineStyle;
  fillColor_ = rec.fillColor;
  fillPattern_ = rec.fillPattern;
  transparent_ = rec.fillMode;
  tabOrder_ = rec.tabOrder;
  align_ = rec.anchor;
  visibleState_ = rec.visible;
  enabledState_ = rec.enabled;
  setEnabled(enabledState_);
  for (const auto& [key, value] : rec.keys()) {
    if (ObjectRecord::commonKeyIndex(key) >= 0) continue;
    // With an area origin, X1/X2 and Y1/Y2 are shifted by its x or y. The sum is computed in long
    // long and clamped, so it cannot wrap. For example X1=10 with origin (100,50) is read as
    // "110".
    if (!areaOrigin.isNull() && (key == "X1=" || key == "X2=" || key == "Y1=" || key == "Y2=")) {
      long long v = (long long)keyInt(value) + (key[0] == 'X' ? areaOrigin.x() : areaOrigin.y());
      v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
      std::string shifted = std::to_string(v);
      readKey(key, shifted);
      continue;
    }
    readKey(key, value);
  }
  updateTransparency();
  endRead();
  // Arrow-cursor types leave the cursor untouched instead of setting one.
  if (Qt::CursorShape c = cursorShape(); c != Qt::ArrowCursor) setCursor(c);
  // Timers keep their visible state but are never shown as widgets.
  setVisible(visibleState_ && type_ != otTimer);
}

Qt::CursorShape TFolvaneObj::cursorShape() const {
  switch (type_) {
    case otPushButton: case otCheckBox: case otRadioButton: case otListBox: case otComboBox:
    case otTrackBar:
      return Qt::PointingHandCursor;
    case otEditField: return Qt::IBeamCursor;
    default: return Qt::ArrowCursor;
  }
}

// The base type ignores every key; the types that override it take their own keys.
void TFolvaneObj::readKey(std::string_view, std::string_view) {}

// The mask selects which key groups a type accepts. True means the key was consumed, and false
// leaves it to the caller. Each "assign, true" comma expression stores the value and then reports
// it consumed.
bool TFolvaneObj::readSharedKey(std::string_view key, std::string_view value, unsigned mask) {
  if (mask & kFontKeys) {
    if (key == "TEXTCOLOR=") return fontColor_ = keyInt(value), true;
    if (key == "FONT=") return font_.setFamily(platform::fromCodePage(value)), true;
    if (key == "FONTSIZE=") {
      int pt = keyInt(value);
      // Sizes of zero or below leave the font as it was, and larger ones are capped at 1000
      // points.
      if (pt > 0) font_.setPointSize(std::min(pt, 1000));
      return true;
    }
    if (key == "FONTSTYLE=") {
      // The bits are 1 bold, 2 italic, 4 underline and 8 strike-out, so 5 gives bold underlined
      // text.
      int s = keyInt(value);
      font_.setBold(s & 1);
      font_.setItalic(s & 2);
      font_.setUnderline(s & 4);
      font_.setStrikeOut(s & 8);
      return true;
    }
    if (key == "FONTCHARSET=") return fontCharset_ = keyInt(value), true;  // kept; texts are converted from the code page
  }
  if ((mask & kHintKey) && key == "HINT=") return hint_.assign(value), true;
  if ((mask & kShortcutKey) && key == "KEY=") return shortcut_ = keyInt(value), true;
  if ((mask & kEnterExitKeys) && key == "OBJENTERACTION=") return enterAction_.assign(value), true;
  if ((mask & kEnterExitKeys) && key == "OBJEXITACTION=") return exitAction_.assign(value), true;
  // TEXT= goes through SetTxt so that watchers are told the scene may have changed.
  if ((mask & kTextKey) && key == "TEXT=") return SetTxt(value), true;
  return false;
}

// ---- setters ----

void TFolvaneObj::SetLineWidth(int w) {
  // Each setter returns early on an unchanged value, so no repaint or change hook runs.
  if (w == lineWidth_) return;
  lineWidth_ = w;
  update();
  LineChanged();
}

void TFolvaneObj::SetLineColor(int c) {
  if (c == lineColor_) return;
  lineColor_ = c;
  update();
}

void TFolvaneObj::SetLineStyle(int s) {
  // Styles outside 0..7 are ignored silently.
  if (s == lineStyle_ || s < 0 || s > 7) return;
  lineStyle_ = s;
  update();
}

void TFolvaneObj::SetFillColor(int c) {
  if (c == fillColor_) return;
  fillColor_ = c;
  update();
  FillChanged();
}

void TFolvaneObj::SetFillPattern(int p) {
  if (p == fillPattern_) return;
  fillPattern_ = p;
  // The fill pattern takes part in the transparency rule, so transparency is recomputed before the
  // repaint.
  updateTransparency();
  update();
  FillChanged();
}

void TFolvaneObj::SetTransparent(bool t) {
  if (t == transparent_) return;
  transparent_ = t;
  updateTransparency();
  update();
  FillChanged();
}

bool TFolvaneObj::GetIsTransparent() const { return isTransparent_; }

// A set value overrides the pattern rule in updateTransparency, and nullopt returns to that rule.
void TFolvaneObj::fixTransparency(std::optional<bool> fixed) {
  fixedTransparency_ = fixed;
  updateTransparency();
}

void TFolvaneObj::updateTransparency() {
  // Pattern 1 is always transparent, patterns 2 and above are transparent only with transparent_
  // set, and 0 or below never are. For example pattern 3 with transparent_ true is transparent.
  isTransparent_ = fixedTransparency_ ? *fixedTransparency_
                                      : fillPattern_ == 1 || (fillPattern_ >= 2 && transparent_);
  // Qt paints what lies under a widget that does not promise to cover itself.
  setAttribute(Qt::WA_OpaquePaintEvent, !GetIsTransparent());
}

void TFolvaneObj::SetVisibleState(bool v) {
  if (v == visibleState_) return;
  visibleState_ = v;
  setVisible(v && type_ != otTimer);
}

void TFolvaneObj::SetEnabledState(bool e) {
  if (e == enabledState_) return;
  enabledState_ = e;
  setEnabled(e);
}

void TFolvaneObj::SetFontColor(int c) {
  if (c == fontColor_) return;
  fontColor_ = c;
  FontColorChanged();
}

void TFolvaneObj::SetObjectFont(const QFont& f) {
  if (f == font_) return;
  // The style comparison runs before font_ is replaced, so FontChanged learns whether bold,
  // italic, underline or strike-out differ.
  const bool styleChanged = f.bold() != font_.bold() || f.italic() != font_.italic() ||
                            f.underline() != font_.underline() || f.strikeOut() != font_.strikeOut();
  font_ = f;
  FontChanged(styleChanged);
}

void TFolvaneObj::SetTxt(std::string_view t) {
  if (t == txt_) return;
  // Watchers are told before the text changes, just as readRecord does before the name changes.
  watchesMayHaveChanged();
  txt_.assign(t);
  update();
}

// ---- scripts ----

void TFolvaneObj::runAction(std::string_view scriptText, int eventCode, int flags) {
  // An empty script does nothing, not even a post.
  if (scriptText.empty()) return;
  // Synchronous scripts run at once, with this object as their source. All others are posted to
  // this object and handled later in event().
  if (flags & script::kFlagSynchronous) {
    script::RunRequest r;
    r.script.assign(scriptText);
    r.flags = flags;
    r.eventCode = eventCode;
    r.sourceKind = type_;
    r.sourceName = name_;
    script::runScript(runtime(), r);
    return;
  }
  script::postAction(runtime(), this, scriptText, eventCode, flags, type_, name_);
}

// Only enter and exit have scripts at this level; other events give null, so raiseEvent does
// nothing for them.
const std::string* TFolvaneObj::actionFor(int eventCode) const {
  if (eventCode == evMouseEnter) return &enterAction_;
  if (eventCode == evMouseExit) return &exitAction_;
  return nullptr;
}

namespace {

// Events whose scripts run at once; every other object event is posted to the object.
constexpr int kRunAtOnce[] = {evMouseEnter, evMouseExit};

// Enter and exit get kFlagSynchronous; every other event gets 0 and is posted.
int flagsForEvent(int eventCode) {
  for (int e : kRunAtOnce)
    if (e == eventCode) return script::kFlagSynchronous;
  return 0;
}

}  // namespace

void TFolvaneObj::raiseEvent(int eventCode) {
  // Disabled objects raise nothing, and neither does anything while events are suppressed.
  if (!isEnabled() || eventsSuppressed()) return;
  if (const std::string* s = actionFor(eventCode)) runAction(*s, eventCode, flagsForEvent(eventCode));
}

// ---- notifications ----

// Binding comes first, for every type alike: the initial values, then a change of exactly the
// bound variable; the type's own handling follows.
void TFolvaneObj::receive(const Notice& n) {
  if (gObserver) gObserver(*this, n);
  if (n.message == FVM_INITIALIZE) {
    // Parameter 1 on FVM_INITIALIZE marks a chained start.
    chainedStart_ = n.param == 1;
    initializeBinding();
  }
  else if (n.message == FVM_VARCHANGED && namesBoundVariable(n.text1)) boundVariableChanged(n.text2);
  // The type's own handling always runs after the binding step, whichever notice arrived.
  notify(n);
}

// ---- variable binding ----

bool TFolvaneObj::namesBoundVariable(std::string_view reference) const {
  // The comparison ignores letter case, and an empty VarName binds nothing.
  return !VarName.empty() && platform::equalsNoCase(reference, VarName);
}

bool TFolvaneObj::mentionsVariable(const std::string& text, std::string_view reference) {
  // Only the text is uppercased, so the reference must already be uppercase to match. For example
  // text "[a]" matches "A" but not "a".
  return text.find('[') != std::string::npos && platform::toUpper(text).find(reference) != std::string::npos;
}

bool TFolvaneObj::watchesVariable(std::string_view reference) const { return namesBoundVariable(reference); }

void TFolvaneObj::watchesMayHaveChanged() const {
  if (ctx_) ctx_->runtime.sceneMayHaveChanged();
}

void TFolvaneObj::writeVariable(std::string_view value) {
  // Without a bound variable nothing is written, and boundValue gives an empty string.
  if (!VarName.empty()) runtime().vars().set(VarName, value);
}

std::string TFolvaneObj::boundValue() const {
  return VarName.empty() ? std::string() : runtime().vars().valueOf(VarName);
}

// A re-composed page area: the part of the object inside it is drawn again.
void TFolvaneObj::notify(const Notice& n) {
  // Only FVM_REFRESH with parameter 1 redraws, and only the part of the object inside the
  // rectangle.
  if (n.message == FVM_REFRESH && n.param == 1) redrawRect(n.rect);
}

QList<TFolvaneObj*> TFolvaneObj::childObjects() const {
  QList<TFolvaneObj*> out;
  out.reserve(children().size());
  for (QObject* c : children())
    if (auto* o = qobject_cast<TFolvaneObj*>(c)) out.push_back(o);
  return out;
}

// ---- page relations ----

TFolvaneBackground* TFolvaneObj::page() const {
  // The result is the outermost of a run of directly nested surfaces. For example with object,
  // surface A, surface B and a window, A is kept and the walk goes on because B is a surface. B is
  // kept and the walk breaks because the window is not a surface, so B is returned.
  TFolvaneBackground* surface = nullptr;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* s = qobject_cast<TFolvaneBackground*>(w)) {
      surface = s;
      if (!qobject_cast<TFolvaneBackground*>(s->parentWidget())) break;
    }
  return surface;
}

QPoint TFolvaneObj::offset() const {
  QPoint sum;
  // Only the positions of enclosing objects are added, and the walk stops at the first widget that
  // is not an object, so the surface's own position is left out.
  for (QWidget* w = parentWidget(); w && qobject_cast<TFolvaneObj*>(w); w = w->parentWidget()) sum += w->pos();
  return sum;
}

// ---- keyboard ----

// Fields and lists take the keyboard focus (buttons press themselves instead).
void TFolvaneObj::pressShortcut() { setFocus(Qt::ShortcutFocusReason); }

// ---- painting ----

QBrush TFolvaneObj::fillBrush() const {
  // The brush origin is shifted by minus the page position, so patterns line up between
  // neighbouring objects.
  return objects::fillBrush(fillPattern_, fillColor_, transparent_, -pagePosition());
}

void TFolvaneObj::PaintShape(QPainter& p) {
  drawRectShape(p, rect(), fillBrush(), lineWidth_, lineStyle_, lineColor_);
}

void TFolvaneObj::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  PaintShape(p);
  // A message is drawn over the shape at the top left, just inside the border, in a fixed font.
  if (!message_.isEmpty()) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(10);
    p.setFont(f);
    const QRect at(lineWidth_ + 2, lineWidth_, QFontMetrics(f).horizontalAdvance(message_) + 4, QFontMetrics(f).height());
    p.fillRect(at, pubColor(12632256));
    p.setPen(Qt::black);
    p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter, message_);
  }
}

void TFolvaneObj::PaintTo(QPainter& p, int x, int y) {
  p.save();
  // Only DrawChildren is passed, so no window background is drawn, and save/restore keeps the
  // caller's painter state.
  render(&p, QPoint(x, y), QRegion(), QWidget::DrawChildren);
  p.restore();
}

void TFolvaneObj::redrawRect(const QRect& pageRect) {
  const QPoint at = pagePosition();
  // The rectangle is in page coordinates. For example an object at (100,50) of size 40x30, with
  // page rectangle (120,60,100,100), updates the local rectangle (20,10,20,20).
  QRect r = pageRect.intersected(QRect(at, size()));
  if (!r.isEmpty()) update(r.translated(-at));
}

bool TFolvaneObj::onVisiblePageArea() const {
  TFolvaneBackground* s = page();
  if (!s) return false;
  // The publication area is used when set, otherwise the whole surface.
  QRect area = s->publicationArea().isEmpty() ? s->rect() : s->publicationArea();
  // The master page lies on the page at the origin, so positions on either surface compare alike.
  return area.intersects(QRect(pagePosition(), size()));
}

void TFolvaneObj::showMessage(const QString& text) {
  if (text == message_) return;
  message_ = text;
  update();
}

QString TFolvaneObj::hintText() const { return platform::fromCodePage(expandVariables(runtime(), hint_)); }

bool TFolvaneObj::event(QEvent* e) {
  if (e->type() == script::runActionEventType()) {
    // Discarded run actions are still reported as handled, so Qt does not pass them on.
    if (eventsSuppressed()) {
      script::discardRunAction(e);
      return true;
    }
    return script::handleRunAction(runtime(), e);
  }
  if (e->type() == QEvent::ToolTip) {
    auto* he = static_cast<QHelpEvent*>(e);
    // With no hint, any tooltip showing is hidden and none is shown.
    if (hint_.empty()) {
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    QToolTip::showText(he->globalPos(), hintText(), this);
    return true;
  }
  // The holder hears of the mouse moving onto one of its children before the child's enter.
  if (e->type() == QEvent::Enter)
    if (auto* holder = qobject_cast<TFolvaneObj*>(parentWidget())) holder->childMouseEntered();
  return QWidget::event(e);
}

void TFolvaneObj::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  mouseEntered();
}

void TFolvaneObj::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  mouseLeft();
}

void TFolvaneObj::mouseEntered() {
  // mouseInside_ pairs each enter with one exit, so repeated enters or leaves raise nothing more.
  if (mouseInside_ || !isEnabled() || eventsSuppressed()) return;
  mouseInside_ = true;
  raiseEvent(evMouseEnter);
}

void TFolvaneObj::mouseLeft() {
  if (!mouseInside_ || !isEnabled() || eventsSuppressed()) return;
  mouseInside_ = false;
  raiseEvent(evMouseExit);
}

void TFolvaneObj::mousePressEvent(QMouseEvent* e) {
  e->accept();
  // pressed_ remembers which buttons went down on this object, so that a release can be paired
  // with its press.
  pressed_ |= e->button();
}

void TFolvaneObj::mouseDoubleClickEvent(QMouseEvent* e) {
  e->accept();
  pressed_ |= e->button();
  if (e->button() == Qt::LeftButton) raiseEvent(evDoubleClick);
}

void TFolvaneObj::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // A click needs the same button pressed here and released inside the rectangle; a release
  // outside clears the press without a click.
  const bool paired = pressed_.testFlag(e->button());
  pressed_.setFlag(e->button(), false);
  if (paired && rect().contains(e->position().toPoint())) clicked(e->button());
}

void TFolvaneObj::clicked(Qt::MouseButton button) {
  // Buttons other than left and right raise nothing.
  if (button == Qt::LeftButton) raiseEvent(evClick);
  else if (button == Qt::RightButton) raiseEvent(evRightClick);
}

void TFolvaneObj::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  realignChildren();
}

QRect TFolvaneObj::clientRect() const {
  // The border is inset on each side, so a 100x50 object with line width 2 has client area
  // (2,2,96,46).
  return rect().adjusted(lineWidth_, lineWidth_, -lineWidth_, -lineWidth_);
}

void TFolvaneObj::realignChildren() { alignChildren(this, clientRect()); }

namespace {

// The widgets under w in keyboard order: at each level the inner widgets of the object in
// creation order (the editors of fields and lists that take the focus), then its child objects
// by their tab order (equal ones in owner order), each followed by everything under it.
void collectTabChain(QWidget* w, std::vector<QWidget*>& out) {
  QList<TFolvaneObj*> kids;
  for (QObject* c : w->children()) {
    auto* cw = qobject_cast<QWidget*>(c);
    // Top-level windows are skipped, and each inner widget is collected along with all that lies
    // under it.
    if (!cw || cw->isWindow()) continue;
    if (auto* o = qobject_cast<TFolvaneObj*>(cw)) {
      kids.push_back(o);
      continue;
    }
    // Qt puts a focus proxy in its owner's place by itself.
    if (!cw->focusProxy()) out.push_back(cw);
    collectTabChain(cw, out);
  }
  // stable_sort keeps owner order among objects with equal tab order.
  std::stable_sort(kids.begin(), kids.end(),
                   [](const TFolvaneObj* a, const TFolvaneObj* b) { return a->TabOrder() < b->TabOrder(); });
  for (TFolvaneObj* o : kids) {
    if (!o->focusProxy()) out.push_back(o);
    collectTabChain(o, out);
  }
}

}  // namespace

// The whole chain under the holder is relinked, the inner editors with their objects: linking
// only the objects would leave the editors that actually take the focus in creation order.
void fixTabOrder(QWidget* holder) {
  std::vector<QWidget*> chain;
  collectTabChain(holder, chain);
  // Qt links only widgets that take the focus; objects become tab stops later (on their page,
  // with the marquee option), so every widget takes part while the chain is relinked.
  std::vector<QWidget*> noFocus;
  // setTabOrder ignores widgets that take no focus, so NoFocus widgets take tab focus while
  // linking and get NoFocus back afterwards.
  for (QWidget* w : chain)
    if (w->focusPolicy() == Qt::NoFocus) {
      noFocus.push_back(w);
      w->setFocusPolicy(Qt::TabFocus);
    }
  // Each widget is linked to the one before it, giving one chain in collected order.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  for (QWidget* w : noFocus) w->setFocusPolicy(Qt::NoFocus);
}

// Docked children in child order: each takes its side of what the earlier ones left.
void alignChildren(QWidget* holder, QRect client) {
  // Align 1 docks to the top, 2 to the bottom, 3 to the left, 4 to the right, and 5 fills what is
  // left. For example with client (0,0,200,100), a top child of height 20 gets (0,0,200,20), and a
  // left child of width 30 after it gets (0,20,30,80).
  for (QObject* c : holder->children()) {
    auto* o = qobject_cast<TFolvaneObj*>(c);
    // Objects aligned outside 1..5, and hidden ones, keep their geometry and take no space.
    if (!o || o->Align() < 1 || o->Align() > 5 || o->isHidden()) continue;
    QRect g = o->geometry();
    switch (o->Align()) {
      case 1: g = QRect(client.left(), client.top(), client.width(), g.height()); client.setTop(g.bottom() + 1); break;
      case 2: g = QRect(client.left(), client.bottom() - g.height() + 1, client.width(), g.height()); client.setBottom(g.top() - 1); break;
      case 3: g = QRect(client.left(), client.top(), g.width(), client.height()); client.setLeft(g.right() + 1); break;
      case 4: g = QRect(client.right() - g.width() + 1, client.top(), g.width(), client.height()); client.setRight(g.left() - 1); break;
      default: g = client; break;
    }
    o->setGeometry(g);
  }
}

}  // namespace rivaze::objects
