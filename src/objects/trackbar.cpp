// Track bars: geometry, drawing, step clicks and drags, the variable and the two scripts, and
// the TrackBarSetMin/TrackBarSetMax commands.
#include "objects/trackbar.h"
#include "objects/command_target.h"

#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/image_view.h"
#include "objects/key_rules.h"
#include "objects/painting.h"
#include "objects/pagelist.h"
#include "script/cmd_common.h"
#include "script/events.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace rivaze::objects {

namespace {

using V = std::string_view;

// The veil over disabled parts: light grey at 165 of 255.
const QColor kVeil(192, 192, 192, 165);

// A value text as a whole number: nothing for non-numbers and texts beyond 64 bits.
std::optional<long long> valueOf(V text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

TrackGeometry trackGeometry(QSize size, bool vertical, int minimum, int maximum, int value, int trackWidth,
                            int trackHeight, int thumbWidth, int thumbHeight) {
  const double r = maximum == minimum ? 1.0 : double(maximum) - double(minimum);
  const double at = (double(value) - double(minimum)) / r;
  TrackGeometry g;
  if (!vertical) {
    g.track = QRect(0, (size.height() - trackHeight) / 2, size.width(), trackHeight);
    const int left = int(std::lround(at * (size.width() - thumbWidth)));
    g.thumb = QRect(left, 0, thumbWidth, size.height());
  } else {
    g.track = QRect((size.width() - trackWidth) / 2, 0, trackWidth, size.height());
    const int bottom = size.height() - int(std::lround(at * (size.height() - thumbHeight)));
    g.thumb = QRect(0, bottom - thumbHeight, size.width(), thumbHeight);
  }
  return g;
}

TFolvaneTrackBar::TFolvaneTrackBar(QWidget* parent) : TFolvaneObj(otTrackBar, parent) { fixTransparency(false); }

const std::string* TFolvaneTrackBar::actionFor(int eventCode) const {
  if (eventCode == evValueChanged) return &ChangeAction;
  if (eventCode == evValueChanging) return &ChangingAction;
  return TFolvaneObj::actionFor(eventCode);
}

void TFolvaneTrackBar::setMinimum(int v, bool silent) {
  Minimum = std::min(v, INT32_MAX - 1);
  // Only a maximum below the new minimum moves; an equal one stays (a range of one value).
  if (Maximum < Minimum) Maximum = Minimum + 1;
  setValue(Position, silent);
  update();
}

void TFolvaneTrackBar::setMaximum(int v, bool silent) {
  Maximum = std::max(v, INT32_MIN + 1);
  if (Maximum < Minimum) Minimum = Maximum - 1;
  setValue(Position, silent);
  update();
}

void TFolvaneTrackBar::setTrackWidth(int v) { TrackWidth = TrackHeight = std::clamp(v, 0, 10000); update(); }
void TFolvaneTrackBar::setThumbHeight(int v) { ThumbHeight = ThumbWidth = std::clamp(v, 1, 10000); update(); }

void TFolvaneTrackBar::setValue(long long v, bool silent) {
  const int clamped = int(std::clamp<long long>(v, Minimum, Maximum));
  if (clamped == Position) return;
  Position = clamped;
  update();
  if (!silent) Changed();
}

// The keys a TFolvaneTrackBar reads (its own table first, then the shared groups it accepts).
void TFolvaneTrackBar::readKey(V key, V value) {
  static const KeyRule<TFolvaneTrackBar> rules[] = {
      {"OBJACTION=", [](TFolvaneTrackBar& o, V v) { o.ChangeAction.assign(v); }},
      {"CHANGINGACTION=", [](TFolvaneTrackBar& o, V v) { o.ChangingAction.assign(v); }},
      {"ALIGN=", [](TFolvaneTrackBar& o, V v) { o.Orientation = inRange(v, 0, 1, o.Orientation); }},
      {"VARNAME=", [](TFolvaneTrackBar& o, V v) { o.VarName = keyVariable(v); }},
      {"INITSTATE=",
       [](TFolvaneTrackBar& o, V v) {
         o.InitialValue = keyInt(v);
         o.setValue(o.InitialValue, true);
       }},
      {"MIN=", [](TFolvaneTrackBar& o, V v) { o.setMinimum(keyInt(v), true); }},
      {"MAX=", [](TFolvaneTrackBar& o, V v) { o.setMaximum(keyInt(v), true); }},
      {"THUMBSIZE=", [](TFolvaneTrackBar& o, V v) { o.setThumbHeight(keyInt(v)); }},
      {"TRACKSIZE=", [](TFolvaneTrackBar& o, V v) { o.setTrackWidth(keyInt(v)); }},
      {"THUMBIMAGE=", [](TFolvaneTrackBar& o, V v) { o.setThumbImage(v); }},
      {"TRACKIMAGE=", [](TFolvaneTrackBar& o, V v) { o.setTrackImage(v); }},
      {"THUMBTRANSCOLOR=", [](TFolvaneTrackBar& o, V v) { o.ThumbTransColor = keyInt(v); }},
      {"TRACKTRANSCOLOR=", [](TFolvaneTrackBar& o, V v) { o.TrackTransColor = keyInt(v); }},
  };
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

TrackGeometry TFolvaneTrackBar::parts() const {
  return trackGeometry(size(), Orientation == 1, Minimum, Maximum, Position, TrackWidth, TrackHeight, ThumbWidth,
                       ThumbHeight);
}

namespace {

// The size of a picture file (embedded first), read without decoding it; empty when unknown.
QSize pictureSize(const ObjectContext& ctx, std::string_view file) {
  const std::string name = resolveFileName(ctx, file);
  int w = 0, h = 0;
  bool alpha = false;
  if (name.empty() || !ctx.images.imageSize(name, w, h, alpha)) return {};
  return QSize(w, h);
}

// Draws a picture file stretched to r, its key colour left out; false when it cannot be drawn.
bool drawPicture(const ObjectContext& ctx, QPainter& p, const std::string& file, int keyColor, const QRect& r) {
  const std::string name = resolveFileName(ctx, file);
  if (name.empty() || r.isEmpty()) return false;
  ImageCache& cache = ctx.images;
  CacheFetch f = cache.fetch(name, keyColor == kColorDefault ? kKeyBottomLeft : keyColor);
  if (!f) return false;
  const bool ok = !f.image->BadImage();
  if (ok) f.image->drawStretched(p, QRectF(r));
  cache.release(f.image);
  return ok;
}

}  // namespace

// A thumb picture: its size becomes the thumb's.
void TFolvaneTrackBar::setThumbImage(std::string_view file) {
  ThumbImageFile.assign(file);
  const QSize s = pictureSize(*context(), file);
  if (!s.isEmpty()) {
    ThumbWidth = std::clamp(s.width(), 1, 10000);
    ThumbHeight = std::clamp(s.height(), 1, 10000);
  }
  update();
}

// A track picture: its size becomes the track's.
void TFolvaneTrackBar::setTrackImage(std::string_view file) {
  TrackImageFile.assign(file);
  const QSize s = pictureSize(*context(), file);
  if (!s.isEmpty()) {
    TrackWidth = std::clamp(s.width(), 0, 10000);
    TrackHeight = std::clamp(s.height(), 0, 10000);
  }
  update();
}

// The fill, then the track and the thumb: their pictures stretched (key colour left out), else a
// sunken track and a raised thumb (frames of the push button); veiled when disabled.
void TFolvaneTrackBar::PaintShape(QPainter& p) {
  p.fillRect(rect(), pubColor(FillColor()));
  const TrackGeometry g = parts();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  if (TrackImageFile.empty() || !drawPicture(*context(), p, TrackImageFile, TrackTransColor, g.track)) {
    p.fillRect(g.track, pubColor(FillColor()));
    drawBevel(p, g.track, std::min(2, std::min(g.track.width(), g.track.height()) / 2), false, 8421504);
  }
  if (ThumbImageFile.empty() || !drawPicture(*context(), p, ThumbImageFile, ThumbTransColor, g.thumb)) {
    p.fillRect(g.thumb, pubColor(FillColor()));
    drawBevel(p, g.thumb, std::min(2, std::min(g.thumb.width(), g.thumb.height()) / 2), true, 8421504);
  }
  if (!isEnabled()) {
    p.fillRect(g.track, kVeil);
    p.fillRect(g.thumb, kVeil);
  }
  p.restore();
}

// A press in the thumb starts a drag; elsewhere it steps the value by one towards the press.
void TFolvaneTrackBar::mousePressEvent(QMouseEvent* e) {
  TFolvaneObj::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  const TrackGeometry g = parts();
  const bool vertical = Orientation == 1;
  if (g.thumb.contains(at)) {
    dragging_ = true;
    valueAtPress_ = Position;
    dragOffset_ = vertical ? at.y() - g.thumb.top() : at.x() - g.thumb.left();
    return;
  }
  if (!vertical) setValue((long long)Position + (at.x() < g.thumb.left() ? -1 : 1));
  else setValue((long long)Position + (at.y() < g.thumb.top() ? 1 : -1));
}

// Dragging: the value from the thumb's place, Changing when it moves.
void TFolvaneTrackBar::mouseMoveEvent(QMouseEvent* e) {
  e->accept();
  if (!dragging_) return;
  const QPoint at = e->position().toPoint();
  const double r = Maximum == Minimum ? 1.0 : double(Maximum) - double(Minimum);
  long long v;
  if (Orientation != 1)
    v = (long long)Minimum + std::llround(double(at.x() - dragOffset_) / std::max(1, width() - ThumbWidth) * r);
  else
    v = (long long)Maximum - std::llround(double(at.y() - dragOffset_) / std::max(1, height() - ThumbHeight) * r);
  const int clamped = int(std::clamp<long long>(v, Minimum, Maximum));
  if (clamped == Position) return;
  Position = clamped;
  update();
  Changing();
}

void TFolvaneTrackBar::mouseReleaseEvent(QMouseEvent* e) {
  TFolvaneObj::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (Position != valueAtPress_) Changed();
}

void TFolvaneTrackBar::Changing() {
  writeVariable(std::to_string(Position));
  if (eventsSuppressed() || inChanging_ || !isEnabled()) return;
  inChanging_ = true;
  runAction(ChangingAction, evValueChanging, script::kFlagSynchronous | script::kFlagNoPageChange);
  inChanging_ = false;
}

void TFolvaneTrackBar::Changed() {
  if (OnChange) {
    OnChange();
    return;
  }
  writeVariable(std::to_string(Position));
  raiseEvent(evValueChanged);
}

// The initial value, set silently, and the variable.
void TFolvaneTrackBar::initializeBinding() {
  setValue(InitialValue, true);
  writeVariable(std::to_string(Position));
}

// Not while dragging: a number (within 64 bits) moves the thumb, clamped, without scripts.
void TFolvaneTrackBar::boundVariableChanged(V value) {
  if (dragging_) return;
  if (auto v = valueOf(value)) setValue(*v, true);
}

// ---- commands ----

namespace {

// TrackBarSetMin / TrackBarSetMax name, value: the range end; a missing object reports 251.
template <bool kMin>
void cmdSetEnd(script::CommandCall& c) {
  TFolvaneObj* o = commandObject(c);
  if (!o) return;
  auto* t = qobject_cast<TFolvaneTrackBar*>(o);
  if (!t) return;
  const int v = int(std::clamp<long long>(script::cmd::wholeNumber(c.param(2)), INT32_MIN, INT32_MAX));
  if (kMin) t->setMinimum(v);
  else t->setMaximum(v);
}

const script::cmd::NamedHandler kHandlers[] = {
    {"TrackBarSetMin", script::cmd::guarded<cmdSetEnd<true>>},
    {"TrackBarSetMax", script::cmd::guarded<cmdSetEnd<false>>},
};

}  // namespace

void bindTrackBarCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
