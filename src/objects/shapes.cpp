// Shapes: ellipse, rounded rectangle, line with arrowheads, polygon.
#include "objects/shapes.h"

#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/key_rules.h"
#include "objects/painting.h"
#include "platform/codepage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace rivaze::objects {

namespace {

using V = std::string_view;

// The next comma-separated item of a list (the list is shortened past it).
V nextItem(V& list) {
  std::size_t comma = list.find(',');
  V item = list.substr(0, comma);
  list = comma == V::npos ? V() : list.substr(comma + 1);
  return item;
}

// The painter's pen for outlines of style 0-4 (solid for the others).
QPen outlinePen(int color, double width, int style) {
  return QPen(pubColor(color), width, dashStyle(style), Qt::FlatCap, Qt::MiterJoin);
}

// The first pixel at or after x whose alpha is not 0 (premultiplied: a clear pixel is all
// zero, so two are tested at once).
int skipClear(const QRgb* line, int x, int w) {
  for (; x + 1 < w; x += 2) {
    quint64 pair;
    std::memcpy(&pair, line + x, sizeof pair);
    if (pair != 0) break;
  }
  while (x < w && qAlpha(line[x]) == 0) ++x;
  return x;
}

// The first pixel at or after x whose alpha is 0.
int skipOpaque(const QRgb* line, int x, int w) {
  for (; x + 1 < w; x += 2)
    if (qAlpha(line[x]) == 0 || qAlpha(line[x + 1]) == 0) break;
  while (x < w && qAlpha(line[x]) != 0) ++x;
  return x;
}

}  // namespace

// ---- corner lists and regions ----

QPolygon parsePolygonPoints(V list) {
  QPolygon points;
  if (list.empty()) return points;
  const int n = keyInt(nextItem(list));
  for (int i = 0; i < n && !list.empty(); ++i) {
    const int x = keyInt(nextItem(list));
    const int y = list.empty() ? 0 : keyInt(nextItem(list));
    points << clampPoint(QPoint(x, y));
  }
  return points;
}

// Runs of visible pixels per row; a row with the same runs as the one above extends it.
QRegion alphaRegion(const QImage& source) {
  const QImage img = source.hasAlphaChannel() ? source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                              : QImage();
  QRegion region;
  if (img.isNull()) return source.isNull() ? region : QRegion(source.rect());
  std::vector<QRect> rects, previous, row;
  auto flushPrevious = [&] { rects.insert(rects.end(), previous.begin(), previous.end()); };
  const int w = img.width();
  for (int y = 0; y < img.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    row.clear();
    for (int x = 0; x < w;) {
      x = skipClear(line, x, w);
      const int start = x;
      x = skipOpaque(line, x, w);
      if (x > start) row.emplace_back(start, y, x - start, 1);
    }
    const bool same = row.size() == previous.size() &&
                      std::equal(row.begin(), row.end(), previous.begin(), [](const QRect& a, const QRect& b) {
                        return a.left() == b.left() && a.width() == b.width();
                      });
    if (same && !row.empty()) {
      for (QRect& r : previous) r.setBottom(y);
    } else {
      flushPrevious();
      previous.swap(row);
    }
  }
  flushPrevious();
  if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
  return region;
}

QRegion regionFrame(const QRegion& region, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  QRegion inner = region;
  for (int dx = 1; dx <= w; ++dx) inner &= region.translated(dx, 0) & region.translated(-dx, 0);
  for (int dy = 1; dy <= h; ++dy) inner &= region.translated(0, dy) & region.translated(0, -dy);
  return region - inner;
}

// ---- ellipse and rounded rectangle ----

TFolvaneCircle::TFolvaneCircle(QWidget* parent, int type) : TFolvaneObj(type, parent) { fixTransparency(true); }

QRectF TFolvaneCircle::shapeArea() const {
  QRectF a(0, 0, width() - 1, height() - 1);
  if (LineWidth() > 1 && LineStyle() != fvpsClear) {
    const double in = LineWidth() / 2;
    a.adjust(in, in, -in, -in);
  }
  // One-pixel outlines lie on pixel centres.
  if (LineWidth() == 1 && LineStyle() != fvpsClear) a.translate(0.5, 0.5);
  return a;
}

void TFolvaneCircle::fillAndOutline(QPainter& p, const QPainterPath& path) const {
  if (QBrush b = fillBrush(); b.style() != Qt::NoBrush) p.fillPath(path, b);
  if (LineWidth() > 0 && LineStyle() != fvpsClear && !compositionFlags().fillOnly)
    p.strokePath(path, outlinePen(LineColor(), LineWidth(), LineStyle()));
}

void TFolvaneCircle::PaintShape(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addEllipse(shapeArea());
  fillAndOutline(p, path);
}

double TFolvaneRoundRect::cornerRadius() const {
  const QRectF a = shapeArea();
  return std::max(0.0, std::min({10.0, a.width() / 2, a.height() / 2}));
}

void TFolvaneRoundRect::PaintShape(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const double r = cornerRadius();
  QPainterPath path;
  path.addRoundedRect(shapeArea(), r, r);
  fillAndOutline(p, path);
}

// ---- line ----

TFolvaneLine::TFolvaneLine(QWidget* parent) : TFolvaneObj(otLine, parent) { fixTransparency(true); }

// The keys a TFolvaneLine reads; the end points are placed once all keys are read.
void TFolvaneLine::readKey(V key, V value) {
  static const KeyRule<TFolvaneLine> rules[] = {
      {"X1=", [](TFolvaneLine& o, V v) { o.keyX1_ = keyInt(v); }},
      {"Y1=", [](TFolvaneLine& o, V v) { o.keyY1_ = keyInt(v); }},
      {"X2=", [](TFolvaneLine& o, V v) { o.keyX2_ = keyInt(v); }},
      {"Y2=", [](TFolvaneLine& o, V v) { o.keyY2_ = keyInt(v); }},
      {"ENDCAPS=",
       [](TFolvaneLine& o, V v) {
         const int caps = keyInt(v);
         o.StartCap = caps & 1;
         o.EndCap = (caps >> 9) & 1;
       }},
  };
  applyRule(rules, *this, key, value);
}

// "Y2=" places the line through its two points; without it the window keeps the geometry of
// the record, whatever other end points were given.
void TFolvaneLine::endRead() {
  if (!keyY2_) return;
  setPoints(QPoint(keyX1_.value_or(0), keyY1_.value_or(0)), QPoint(keyX2_.value_or(0), *keyY2_));
}

void TFolvaneLine::SetLineWidth(int w) {
  TFolvaneObj::SetLineWidth(w);
  place();
}

void TFolvaneLine::setPoints(QPoint start, QPoint end) {
  start = clampPoint(start);
  end = clampPoint(end);
  if (placed_ && start == start_ && end == end_) return;
  start_ = start;
  end_ = end;
  placed_ = true;
  place();
}

void TFolvaneLine::SetStartCap(int cap) {
  if ((cap != 0) == (StartCap != 0)) return;
  StartCap = cap != 0;
  place();
}

void TFolvaneLine::SetEndCap(int cap) {
  if ((cap != 0) == (EndCap != 0)) return;
  EndCap = cap != 0;
  place();
}

// Each end goes to the side of the box where it lies in the current window.
void TFolvaneLine::fitToBox(const QRect& box) {
  const QPoint s = start_ - pos();
  const bool startLeft = s.x() < width() / 2, startTop = s.y() < height() / 2;
  const int l = box.left(), r = box.left() + box.width(), t = box.top(), b = box.top() + box.height();
  setPoints(QPoint(startLeft ? l : r, startTop ? t : b), QPoint(startLeft ? r : l, startTop ? b : t));
}

QPolygon TFolvaneLine::arrowHead(QPoint p, QPoint q, int lineWidth, double scale) {
  const double s = std::round(4.0 * (std::max(1, lineWidth) + 1) * scale);
  double alpha = p.x() == q.x() ? M_PI / 2 : std::atan(double(q.y() - p.y()) / double(q.x() - p.x()));
  if (q.x() < p.x() || (q.x() == p.x() && q.y() < p.y())) alpha += M_PI;
  const double d = std::sqrt(s * s / 4 + s * s), spread = std::atan(0.5);
  auto corner = [&](double a) {
    return QPoint(int(std::lround(p.x() + d * std::cos(a))), int(std::lround(p.y() + d * std::sin(a))));
  };
  return QPolygon({p, corner(alpha + spread), corner(alpha - spread)});
}

// The window around both end points (steps 1-5) united with the arrowheads (step 6).
void TFolvaneLine::place() {
  if (!placed_) return;
  const int a = std::max(1, LineWidth() / 2);
  const int l = std::min(start_.x(), end_.x()), r = std::max(start_.x(), end_.x());
  const int t = std::min(start_.y(), end_.y()), b = std::max(start_.y(), end_.y());
  const bool horizontal = start_.y() == end_.y(), vertical = start_.x() == end_.x();
  QRect win;
  if (horizontal && LineWidth() == 1) win = QRect(l, t, r - l, 2 * a);
  else if (vertical && LineWidth() == 1) win = QRect(l, t, 2 * a, b - t);
  else if (horizontal) win = QRect(l, t - a, r - l, 2 * a);
  else if (vertical) win = QRect(l - a, t, 2 * a, b - t);
  else win = QRect(l - a, t - a, r - l + 2 * a, b - t + 2 * a);
  if (StartCap) win |= arrowHead(start_, end_, LineWidth()).boundingRect();
  if (EndCap) win |= arrowHead(end_, start_, LineWidth()).boundingRect();
  setGeometry(win);
  update();
}

namespace {

// The filled cap of an anti-aliased line: a triangle 4 pen widths long and wide, tip at p.
QPolygonF penCap(QPointF p, QPointF q, double penWidth) {
  const QPointF d = q - p;
  const double len = std::hypot(d.x(), d.y());
  if (len <= 0) return {};
  const QPointF u = d / len, n(-u.y(), u.x());
  const double size = 4 * penWidth;
  const QPointF base = p + u * size;
  return QPolygonF({p, base + n * (size / 2), base - n * (size / 2)});
}

// The line from s to e with filled caps at the capped ends; the line stops at the caps' bases.
void drawCappedLine(QPainter& p, QPointF s, QPointF e, bool startCap, bool endCap, const QPen& pen) {
  const QPointF d = e - s;
  const double len = std::hypot(d.x(), d.y());
  const double cap = 4 * pen.widthF();
  QPointF from = s, to = e;
  if (len > 0 && startCap) from = s + d / len * std::min(cap, len);
  if (len > 0 && endCap) to = e - d / len * std::min(cap, len);
  p.setPen(pen);
  if (from != to) p.drawLine(from, to);
  p.setPen(Qt::NoPen);
  p.setBrush(pen.color());
  if (startCap) p.drawPolygon(penCap(s, e, pen.widthF()));
  if (endCap) p.drawPolygon(penCap(e, s, pen.widthF()));
}

}  // namespace

void TFolvaneLine::PaintShape(QPainter& p) {
  if (LineWidth() <= 0 || LineStyle() == fvpsClear) return;
  const QPoint s = start_ - pos(), e = end_ - pos();
  const bool straight = s.x() == e.x() || s.y() == e.y();
  const bool smooth = !straight || StartCap || EndCap;
  p.setRenderHint(QPainter::Antialiasing, smooth);
  // Smoothed lines of odd width run through pixel centres, so straight ones stay crisp.
  const QPointF half = smooth && LineWidth() % 2 ? QPointF(0.5, 0.5) : QPointF();
  drawCappedLine(p, s + half, e + half, StartCap, EndCap, outlinePen(LineColor(), LineWidth(), LineStyle()));
}

// Plain drawing: the line between the arrowheads' bases, then the heads as solid triangles.
void TFolvaneLine::printTo(QPainter& p, QPointF at, double sx) const {
  const QPointF s = at + QPointF(start_ - pos()) * sx, e = at + QPointF(end_ - pos()) * sx;
  const QPoint si = s.toPoint(), ei = e.toPoint();
  const QPolygon startHead = StartCap ? arrowHead(si, ei, LineWidth(), sx) : QPolygon();
  const QPolygon endHead = EndCap ? arrowHead(ei, si, LineWidth(), sx) : QPolygon();
  auto baseMiddle = [](const QPolygon& h) { return QPointF(h[1] + h[2]) / 2; };
  p.save();
  p.drawLine(StartCap ? baseMiddle(startHead) : s, EndCap ? baseMiddle(endHead) : e);
  p.setBrush(p.pen().color());
  p.setPen(QPen(p.pen().color(), 1));
  if (StartCap) p.drawPolygon(startHead);
  if (EndCap) p.drawPolygon(endHead);
  p.restore();
}

// ---- polygon ----

TFolvanePolygon::TFolvanePolygon(QWidget* parent) : TFolvaneDragObj(otPolygon, parent) { fixTransparency(true); }

const std::string* TFolvanePolygon::actionFor(int eventCode) const {
  if (eventCode == evClick) return &ClickAction;
  if (eventCode == evRightClick) return &RClickAction;
  return TFolvaneDragObj::actionFor(eventCode);
}

// The keys a TFolvanePolygon reads (its own table first, then the shared groups it accepts).
void TFolvanePolygon::readKey(V key, V value) {
  static const KeyRule<TFolvanePolygon> rules[] = {
      {"OBJACTION=", [](TFolvanePolygon& o, V v) { o.ClickAction.assign(v); }},
      {"OBJRACTION=", [](TFolvanePolygon& o, V v) { o.RClickAction.assign(v); }},
      {"FILENAME=", [](TFolvanePolygon& o, V v) { o.ImageFile.assign(v); }},
      {"PICTSTYLE=", [](TFolvanePolygon& o, V v) { o.UseImageRgn = keyInt(v) == 1; }},
      {"PICTTRANSCOLOR=", [](TFolvanePolygon& o, V v) { o.TransColor = keyInt(v); }},
      {"OPACITYEX=", [](TFolvanePolygon& o, V v) { o.Opacity = std::clamp(keyInt(v), 1, 255); }},
      {"POINTS=", [](TFolvanePolygon& o, V v) { o.Points = parsePolygonPoints(v); }},
  };
  if (applyRule(rules, *this, key, value) || readDragKey(key, value)) return;
  readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

// A polygon made with a corner list takes its shape at once.
void TFolvanePolygon::endRead() {
  if (!Points.isEmpty()) buildShape();
}

Qt::CursorShape TFolvanePolygon::cursorShape() const {
  return ClickAction.empty() ? TFolvaneDragObj::cursorShape() : Qt::PointingHandCursor;
}

void TFolvanePolygon::setPoints(V list) {
  Points = parsePolygonPoints(list);
  buildShape();
  update();
}

void TFolvanePolygon::SetImageFile(V file) {
  watchesMayHaveChanged();
  if (file == ImageFile) return;
  ImageFile.assign(file);
  needsReload_ = true;
  if (UseImageRgn) buildShape();
  update();
}

void TFolvanePolygon::SetTransColor(int c) {
  if (c == TransColor) return;
  TransColor = c;
  if (UseImageRgn) buildShape();
  update();
}

void TFolvanePolygon::SetUseImageRgn(bool on) {
  if (on == UseImageRgn) return;
  UseImageRgn = on;
  buildShape();
  update();
}

void TFolvanePolygon::SetOpacity(int v) {
  v = std::clamp(v, 1, 255);
  if (v == Opacity) return;
  Opacity = v;
  update();
}

void TFolvanePolygon::reload() { refreshFile(true); }

// Resolves the file name and asks the cache whether it is a readable picture.
void TFolvanePolygon::refreshFile(bool force) {
  if (!needsReload_ && !force) return;
  needsReload_ = false;
  resolved_ = resolveFileName(ImageFile);
  int w = 0, h = 0;
  bool alpha = false;
  FileExists = ImageCache::instance().imageSize(resolved_, w, h, alpha);
  update();
}

// The key a shape needs: "none" becomes the bottom-left pixel.
bool TFolvanePolygon::buildImageShape() {
  refreshFile(false);
  if (!FileExists) return false;
  const int key = TransColor == kKeyNone ? kKeyBottomLeft : TransColor;
  ImageCache& cache = ImageCache::instance();
  CacheFetch f = cache.fetch(resolved_, key);
  if (!f) return false;
  QRegion region;
  if (f.image->AlphaChannel()) region = alphaRegion(f.image->image(true));
  else if (f.keyRegion) region = *f.keyRegion;
  const QSize size(f.image->ImageWidth(), f.image->ImageHeight());
  cache.release(f.image);
  if (region.isEmpty()) return false;
  resize(size);
  Points.clear();
  path_ = QPainterPath();
  applyShape(region);
  return true;
}

void TFolvanePolygon::buildShape() {
  ImageRgnOK = false;
  discardShape();
  if (UseImageRgn && buildImageShape()) {
    ImageRgnOK = true;
    return;
  }
  if (Points.isEmpty()) Points = QPolygon({QPoint(0, 0), QPoint(width(), 0), QPoint(width(), height()), QPoint(0, height())});
  path_ = QPainterPath();
  path_.addPolygon(QPolygonF(Points));
  path_.closeSubpath();
  const QRectF box = path_.boundingRect();
  resize(std::max(1, int(std::ceil(box.right()))), std::max(1, int(std::ceil(box.bottom()))));
  applyShape(QRegion(Points, Qt::OddEvenFill));
}

// The shape becomes the hit-test mask: clicks outside it go to what lies below.
void TFolvanePolygon::applyShape(QRegion region) {
  shapeRegion_ = std::move(region);
  setMask(shapeRegion_->isEmpty() ? QRegion(rect()) : *shapeRegion_);
  update();
}

void TFolvanePolygon::discardShape() {
  if (!shapeRegion_) return;
  shapeRegion_.reset();
  clearMask();
}

const QRegion& TFolvanePolygon::shapeRegion() const {
  static const QRegion none;
  return shapeRegion_ ? *shapeRegion_ : none;
}

bool TFolvanePolygon::watchesVariable(std::string_view reference) const {
  return TFolvaneDragObj::watchesVariable(reference) || mentionsVariable(ImageFile, reference);
}

void TFolvanePolygon::notify(const Notice& n) {
  TFolvaneDragObj::notify(n);
  if (n.message == FVM_PAGEEXIT) discardShape();
  if (n.message == FVM_PAGEENTER) buildShape();
  if (n.message == FVM_VARCHANGED && ImageFile.find('[') != std::string::npos &&
      platform::toUpper(ImageFile).find(n.text1) != std::string::npos) {
    refreshFile(true);
    if (UseImageRgn) buildShape();
  }
}

void TFolvanePolygon::PaintShape(QPainter& p) {
  refreshFile(false);
  p.setRenderHint(QPainter::Antialiasing);
  const bool border = LineWidth() > 0 && LineStyle() != fvpsClear && !compositionFlags().fillOnly;
  ImageCache& cache = ImageCache::instance();
  CacheFetch f = FileExists ? cache.fetch(resolved_, TransColor) : CacheFetch{};
  if (ImageRgnOK && hasShape()) {
    p.save();
    p.setClipRegion(*shapeRegion_);
    if (f) f.image->draw(p, 0, 0, Opacity);
    p.restore();
    if (border) {
      p.save();
      p.setClipRegion(regionFrame(*shapeRegion_, LineWidth(), LineWidth()));
      p.fillRect(rect(), pubColor(LineColor()));
      p.restore();
    }
  } else {
    QPainterPath path = path_;
    if (path.isEmpty()) path.addRect(rect());
    if (QBrush b = fillBrush(); b.style() != Qt::NoBrush) p.fillPath(path, b);
    p.save();
    p.setClipPath(path);
    if (f) {
      if (f.keyRegion) p.setClipRegion(*f.keyRegion, Qt::IntersectClip);
      f.image->draw(p, 0, 0, Opacity);
    }
    // The outline lies inside the path: twice the width, the outer half clipped away.
    if (border) p.strokePath(path, outlinePen(LineColor(), 2.0 * LineWidth(), LineStyle()));
    p.restore();
  }
  if (f) cache.release(f.image);
}

void TFolvanePolygon::printTo(QPainter& p, QPointF at, double sx) const {
  if (Points.isEmpty()) return;
  QPolygonF scaled;
  for (const QPoint& c : Points) scaled << at + QPointF(c) * sx;
  p.drawPolygon(scaled);
}

}  // namespace rivaze::objects
