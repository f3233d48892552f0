// Page surfaces: background painting, notifications, look-up and composition.
#include "objects/background.h"

#include "objects/image_cache.h"
#include "objects/painting.h"
#include "platform/codepage.h"

#include <QPainter>
#include <QPaintEvent>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace rivaze::objects {

namespace {

// A file name as objects use it: trimmed, then its variables replaced.
std::string fileNameOf(script::ScriptRuntime& rt, std::string_view name) {
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
  // Trimming runs before expansion, so leading or trailing bytes up to 32 that a variable's value
  // brings in are kept.
  return expandVariables(rt, name);
}

// Channels of a colour value as numbers 0..255.
std::array<double, 3> channels(int colour) {
  // The packed result is read as red in bits 16–23, green in 8–15 and blue in 0–7: 0x00FF8000
  // gives 255, 128, 0.
  std::uint32_t rgb = colorValueToRgb(colour);
  return {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)};
}

// A real channel rounded to the nearest integer (halves to even).
int roundChannel(double v) { return static_cast<int>(std::nearbyint(v)); }

// Draws the wallpaper; false when the picture cannot be fetched.
bool paintWallpaper(const ObjectContext& ctx, QPainter& p, const QRect& area, const BackgroundLook& look) {
  std::string name = fileNameOf(ctx.runtime, look.WallpaperFile);
  // An empty name counts as no picture, and paintBackground then fills with the plain colour.
  if (name.empty()) return false;
  ImageCache& cache = ctx.images;
  // The fetched image is handed back through release at the end; every path after a successful
  // fetch reaches it.
  CacheFetch f = cache.fetch(name, kKeyNone);
  if (!f) return false;
  const TFVImageView& img = *f.image;
  const int w = img.ImageWidth(), h = img.ImageHeight();
  p.save();
  p.setClipRect(area, Qt::IntersectClip);
  if (look.WallpaperStyle == wsCenter) {
    // A 100-wide picture in a 300-wide area starts 100 pixels in. A picture larger than the area
    // gets a negative offset, and the clip cuts it.
    QRect at(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h);
    img.draw(p, at.left(), at.top());
    // Only the part of the area the picture does not cover gets the colour.
    QRegion rest = QRegion(area).subtracted(QRegion(at));
    for (const QRect& r : rest) p.fillRect(r, pubColor(look.Color));
  } else if (look.WallpaperStyle == wsStretched) {
    if (img.BadImage()) p.fillRect(area, pubColor(look.Color));
    img.drawStretched(p, QRectF(area));
  } else if (w > 0 && h > 0) {
    // Tiles start at the area's top-left corner. The comparison is <= because QRect's bottom and
    // right are inclusive, and the last tiles overhang and are clipped. The w > 0 && h > 0 check
    // keeps these loops from never ending.
    for (int y = area.top(); y <= area.bottom(); y += h)
      for (int x = area.left(); x <= area.right(); x += w) img.draw(p, x, y);
  } else {
    // A tiled picture with no width or height shows the plain colour.
    p.fillRect(area, pubColor(look.Color));
  }
  p.restore();
  cache.release(f.image);
  return true;
}

}  // namespace

void paintGradient(QPainter& p, const QRect& area, int color1, int color2, int angle) {
  // Only G_Vert draws one-pixel rows down the area; every other angle draws one-pixel columns
  // across it.
  const bool vertical = angle == G_Vert;
  const int lines = vertical ? area.height() : area.width();
  if (lines <= 0) return;
  std::array<double, 3> ch = channels(color1);
  const std::array<double, 3> to = channels(color2);
  double largest = 0;
  for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(to[i] - ch[i]));
  // Equal colours take one fill instead of one per line.
  if (largest == 0) {
    p.fillRect(area, pubColor(color1));
    return;
  }
  // Every channel moves by the same step, which is the largest difference divided by the lines.
  // From black to (255,100,0) over 255 lines the step is 1: red rises each line, and green reaches
  // 100 after 100 lines.
  const double step = largest / lines;
  for (int line = 0; line < lines; ++line) {
    QColor c(roundChannel(ch[0]), roundChannel(ch[1]), roundChannel(ch[2]));
    if (vertical) p.fillRect(QRect(area.left(), area.top() + line, area.width(), 1), c);
    else p.fillRect(QRect(area.left() + line, area.top(), 1, area.height()), c);
    for (int i = 0; i < 3; ++i) {
      if (ch[i] < to[i]) ch[i] = std::min(255.0, ch[i] + step);
      else if (ch[i] > to[i]) ch[i] = std::max(0.0, ch[i] - step);
    }
  }
}

// Unknown styles, and wallpapers that cannot be fetched, get the plain colour.
void paintBackground(const ObjectContext& ctx, QPainter& p, const QRect& area, const BackgroundLook& look) {
  if (area.isEmpty()) return;
  switch (look.BackgroundStyle) {
    case pbGradient:
      paintGradient(p, area, look.GradientColor1, look.GradientColor2, look.GradientAngle);
      break;
    case pbWallpaper:
      if (!paintWallpaper(ctx, p, area, look)) p.fillRect(area, pubColor(look.Color));
      break;
    default: p.fillRect(area, pubColor(look.Color)); break;
  }
}

// ---- TFolvaneBackground -----------------------------------------------------------------

TFolvaneBackground::TFolvaneBackground(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the widget before paintEvent, which paints the whole area itself.
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  updateOpacity();
}

void TFolvaneBackground::setLook(const BackgroundLook& look) {
  if (look == look_) return;
  look_ = look;
  update();
}

bool TFolvaneBackground::showsMaster() const {
  // The master shows here only while the flag is set, it is parented to this surface and it is not
  // hidden.
  return master_ && showMasterPage_ && master_->parentWidget() == this && !master_->isHidden();
}

void TFolvaneBackground::setPublicationArea(const QRect& r) {
  if (r == area_) return;
  area_ = r;
  updateOpacity();
  if (isVisible()) update();
}

// The surface covers itself only when the publication area covers it; elsewhere Qt shows
// the page area's own background.
void TFolvaneBackground::updateOpacity() {
  // When area_ covers the widget, or is empty and paintEvent fills rect(), Qt skips painting what
  // lies beneath.
  setAttribute(Qt::WA_OpaquePaintEvent, area_.isEmpty() || area_.contains(rect()));
}

QList<TFolvaneObj*> TFolvaneBackground::objects() const {
  // Only direct children are taken; nested objects are reached through childObjects.
  QList<TFolvaneObj*> out;
  for (QObject* c : children())
    if (auto* o = qobject_cast<TFolvaneObj*>(c)) out.push_back(o);
  return out;
}

void deliver(TFolvaneObj* o, const Notice& n) {
  // This walks depth first with a stack: each object receives the notice before its children.
  // Children are pushed in reverse so the first child is taken next.
  std::vector<TFolvaneObj*> pending{o};
  while (!pending.empty()) {
    TFolvaneObj* cur = pending.back();
    pending.pop_back();
    cur->receive(n);
    QList<TFolvaneObj*> kids = cur->childObjects();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
  }
}

void TFolvaneBackground::broadcast(const Notice& n, bool includeMaster) {
  for (TFolvaneObj* o : objects()) deliver(o, n);
  // The master is told with includeMaster false, so it does not pass the notice to a master of its
  // own.
  if (includeMaster && showsMaster()) master_->broadcast(n, false);
}

void TFolvaneBackground::notify(const Notice& n, bool includeMaster) {
  broadcast(n, includeMaster);
  // This applies only on page exit when a master exists but is not shown here. Its top-level
  // rectangles then receive the notice directly, without their children.
  if (!includeMaster || !master_ || showsMaster() || n.message != FVM_PAGEEXIT) return;
  // Windows hosted by master-page rectangles are detached whenever a page is left.
  for (TFolvaneObj* o : master_->objects())
    if (o->ObjType() == otRect) o->receive(n);
}

bool TFolvaneBackground::anyWatches(std::string_view reference) const {
  const QList<TFolvaneObj*> top = objects();
  std::vector<TFolvaneObj*> pending(top.begin(), top.end());
  while (!pending.empty()) {
    TFolvaneObj* cur = pending.back();
    pending.pop_back();
    // The search stops at the first object watching the reference; the order of the walk does not
    // change the answer.
    if (cur->watchesVariable(reference)) return true;
    const QList<TFolvaneObj*> kids = cur->childObjects();
    pending.insert(pending.end(), kids.begin(), kids.end());
  }
  return false;
}

TFolvaneObj* findIn(const QList<TFolvaneObj*>& objects, std::string_view name) {
  // The walk is pre-order as in deliver, with names compared ignoring case, so among objects
  // sharing a name the first met wins.
  std::vector<TFolvaneObj*> pending(objects.rbegin(), objects.rend());
  while (!pending.empty()) {
    TFolvaneObj* cur = pending.back();
    pending.pop_back();
    if (platform::equalsNoCase(cur->Name(), name)) return cur;
    QList<TFolvaneObj*> kids = cur->childObjects();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
  }
  return nullptr;
}

TFolvaneObj* TFolvaneBackground::findObject(std::string_view name) const { return findIn(objects(), name); }

void TFolvaneBackground::compose(QPainter& p, int dx, int dy) {
  p.save();
  // This renders the surface and its child widgets shifted by dx, dy; save and restore keep the
  // caller's painter state.
  render(&p, QPoint(dx, dy), QRegion(rect()), QWidget::DrawChildren);
  p.restore();
}

void TFolvaneBackground::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setClipRegion(e->region());
  // Without a context only the plain colour is painted, whatever the style.
  if (ctx_) paintBackground(*ctx_, p, area_.isEmpty() ? rect() : area_, look_);
  else p.fillRect(area_.isEmpty() ? rect() : area_, pubColor(look_.Color));
}

void TFolvaneBackground::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  updateOpacity();
  // A master hosted here follows the surface's size.
  if (master_ && master_->parentWidget() == this) master_->setGeometry(rect());
  // Children are aligned against the publication area, or against the whole surface when no area
  // is set.
  alignChildren(this, area_.isEmpty() ? rect() : area_);
}

}  // namespace rivaze::objects
