// The picture object: file facts, paint modes, keyed drawing, scroll box, zoom and panning.
#include "objects/picture.h"

#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/key_rules.h"
#include "objects/painting.h"
#include "platform/codepage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <list>

namespace rivaze::objects {

namespace {

using V = std::string_view;

// Rounding to the nearest integer, halves to even.
int roundEven(double v) { return int(std::nearbyint(v)); }

// A size scaled and rounded, never below one pixel.
QSize scaledSize(int w, int h, double fx, double fy) {
  // Halves go to the even neighbour: 3 * 0.5 = 1.5 gives 2, and 5 * 0.5 = 2.5 also gives 2. A
  // width of 1 at factor 0.1 rounds to 0 and is raised to 1.
  return QSize(std::max(1, roundEven(w * fx)), std::max(1, roundEven(h * fy)));
}

// The key colour as 0x00RRGGBB for a picture (the bottom-left pixel for the default code).
std::uint32_t keyRgb(const TFVImageView& img, int key) {
  const imaging::TFVBitmap& b = img.Bitmap();
  // An empty bitmap has no bottom-left pixel, so it gives key 0. The mask drops the alpha byte, so
  // only colour is compared.
  if (key == kKeyBottomLeft) return b.isEmpty() ? 0 : b.pixelRgb(0, b.height() - 1) & 0xFFFFFF;
  return colorValueToRgb(key) & 0xFFFFFF;
}

// Copies of pictures whose key pixels are see-through, built once per picture and key.
class KeyedCopies {
 public:
  // A small most-recently-used list keyed by the opaque image's cacheKey and the key colour. A hit
  // moves the entry to the front, and a miss builds a copy at the front. The returned reference
  // stays valid until later calls push that entry past the last of kKept slots.
  const QImage& get(const TFVImageView& img, int key) {
    const QImage& opaque = img.image(false);
    const std::uint32_t rgb = keyRgb(img, key);
    for (auto it = copies_.begin(); it != copies_.end(); ++it)
      if (it->source == opaque.cacheKey() && it->rgb == rgb) {
        copies_.splice(copies_.begin(), copies_, it);
        return copies_.front().image;
      }
    copies_.push_front({opaque.cacheKey(), rgb, keyOut(opaque, rgb)});
    // At most kKept copies are kept; the least recently used one is dropped.
    if (copies_.size() > kKept) copies_.pop_back();
    return copies_.front().image;
  }

 private:
  static constexpr std::size_t kKept = 8;
  struct Copy {
    qint64 source;
    std::uint32_t rgb;
    QImage image;
  };
  // Opaque pixels stay as they are (already premultiplied); key pixels become 0.
  static QImage keyOut(const QImage& opaque, std::uint32_t rgb) {
    QImage out = opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      // Key pixels become fully clear. All other pixels get alpha 0xFF, so stray alpha in the
      // source cannot make them partly see-through.
      for (int x = 0; x < out.width(); ++x) line[x] = (line[x] & 0xFFFFFF) == rgb ? 0 : (line[x] | 0xFF000000);
    }
    return out;
  }
  std::list<Copy> copies_;
};

// One cache is shared by every picture object, so identical pictures with the same key reuse a
// single copy.
KeyedCopies& keyedCopies() {
  static KeyedCopies copies;
  return copies;
}

// Metafile names by their extension.
bool isMetafileName(const std::string& name) {
  const std::string upper = platform::toUpper(name);
  // Only the end of the name is tested, so "A.WMF.BAK" is not a metafile.
  return upper.ends_with(".WMF") || upper.ends_with(".EMF");
}

}  // namespace

// What one paint draws: the fetched picture and whether its key colour or alpha applies.
struct TFolvanePicture::Source {
  const TFVImageView* image = nullptr;
  int key = kKeyNone;
  bool keyed = false;
  int opacity = 255;
  bool smooth = false;

  // Draws the picture scaled into target (smoothed when asked and scaled).
  void draw(QPainter& p, const QRectF& target, bool scaled) const {
    // Metafiles, and rasters that are neither keyed nor scaled, go through the view's own
    // stretched draw with the opacity. Smoothing is asked for there only when scaling.
    if (image->IsMeta() || (!keyed && !scaled)) {
      image->drawStretched(p, target, opacity, smooth && scaled);
      return;
    }
    // The keyed copy is used only for a real key colour on a picture without an alpha channel. An
    // alpha picture already carries its see-through parts.
    const QImage& pixels = keyed && key != kKeyNone && !image->AlphaChannel() ? keyedCopies().get(*image, key)
                                                                               : image->image(true);
    p.save();
    // The opacity multiplies whatever opacity the painter already has: 128 halves it (128/255 ≈
    // 0.5).
    if (opacity < 255) p.setOpacity(p.opacity() * opacity / 255.0);
    // Smoothing is skipped for pictures the view flags with BadImage, even when resampling is on.
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && scaled && !image->BadImage());
    p.drawImage(target, pixels, QRectF(pixels.rect()));
    p.restore();
  }
};

QSize aspectFit(int w, int h, int maxW, int maxH) {
  // A picture with no area is returned as is, with negative sides raised to 0, so the ratio below
  // never divides by zero.
  if (w <= 0 || h <= 0) return QSize(std::max(w, 0), std::max(h, 0));
  const double r = double(w) / h;
  auto heightOf = [r](int width) { return roundEven(width / r); };
  // Too large: step the width down until both sides fit. For 400x200 in 100x100, r is 2 and the
  // bound is min(100, ceil(100.5 * 2)) + 1 = 101. The loop then goes 101 → 100, whose height 50
  // fits, giving 100x50.
  if (w > maxW || heightOf(w) > maxH) {
    // Any start at or above the stopping width gives the same result as stepping from w.
    const double bound = std::min<double>(maxW, std::ceil((maxH + 0.5) * r)) + 1;
    w = int(std::clamp<double>(bound, 1, w));
    while (!(w <= 1 || (w <= maxW && heightOf(w) <= maxH))) --w;
  } else {
    // Too small: grow the width until it reaches maxW or the height reaches maxH. For 10x10 in
    // 50x30 the start is min(50, floor(29.5)) - 1 = 28, and the loop goes 29, 30 and stops at
    // 30x30.
    const double bound = std::min<double>(maxW, std::floor((maxH - 0.5) * r)) - 1;
    w = std::max(w, int(std::max<double>(bound, 0)));
    while (w < maxW && heightOf(w) < maxH) ++w;
  }
  return QSize(w, heightOf(w));
}

int zoomFromValue(long long v) {
  // The sign is dropped after clamping: -250 gives 250 when 250 lies inside the limits. The result
  // is never below kMinZoom.
  v = std::clamp<long long>(v, -kMaxZoom, kMaxZoom);
  return std::max<int>(kMinZoom, int(v < 0 ? -v : v));
}

// An empty resolved name returns false without touching the cache. A successful fetch is always
// released after the clipped draw.
bool drawObjectPicture(const ObjectContext& ctx, QPainter& p, V file, const QRect& r, bool stretch) {
  const std::string name = resolveFileName(ctx, file);
  ImageCache& cache = ctx.images;
  CacheFetch f = name.empty() ? CacheFetch{} : cache.fetch(name, kKeyNone);
  if (!f) return false;
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  if (stretch) f.image->drawStretched(p, QRectF(r));
  else f.image->draw(p, r.left(), r.top());
  p.restore();
  cache.release(f.image);
  return true;
}

// ---- picture box ----

TFolvanePictureBox::TFolvanePictureBox(TFolvanePicture* picture, QWidget* parent)
    : TFolvaneObj(otPicture, parent), picture_(picture) {
  SetLineWidth(0);
  fixTransparency(false);
}

// The box raises the picture's events on its behalf.
const std::string* TFolvanePictureBox::actionFor(int eventCode) const {
  // The box hands back the picture's action strings, so clicks on the box run the picture's
  // scripts.
  if (eventCode == evClick) return &picture_->ClickAction;
  if (eventCode == evRightClick) return &picture_->RClickAction;
  // The base class is called directly because the picture's own actionFor returns null for mouse
  // events while its scroll box exists.
  return picture_->TFolvaneObj::actionFor(eventCode);
}

// The picture at the top-left; the box's own fill around it (and under metafiles).
void TFolvanePictureBox::PaintShape(QPainter& p) {
  // The fill covers only what the raster picture leaves uncovered, so the picture is not drawn
  // over its own fill. A metafile or missing file gets the fill everywhere.
  QRegion around(rect());
  const QSize zoomed = scaledSize(picture_->ImageWidth(), picture_->ImageHeight(), picture_->ZoomFactor / 100.0,
                                  picture_->ZoomFactor / 100.0);
  if (picture_->FileExists() && !picture_->isMeta_) around -= QRect(QPoint(0, 0), zoomed);
  p.save();
  p.setClipRegion(around);
  p.fillRect(rect(), QBrush(pubColor(FillColor())));
  p.restore();
  // The last argument is not read by paintPicture.
  picture_->paintPicture(p, rect(), false, 1, 1, true);
}

void TFolvanePictureBox::mousePressEvent(QMouseEvent* e) {
  TFolvaneObj::mousePressEvent(e);
  if (e->button() != Qt::LeftButton || !picture_->MouseScrollable) return;
  panning_ = true;
  // Global positions are used because the box itself moves under the mouse as it scrolls, which
  // would shift local coordinates.
  last_ = e->globalPosition().toPoint();
}

// Both bars move by the mouse's way; what a bar could not take stays pending.
void TFolvanePictureBox::mouseMoveEvent(QMouseEvent* e) {
  TFolvaneScrollBox* sb = picture_->ScrollBox();
  if (!panning_ || !sb) return;
  // For example, last (100,100) and now (90,100) want 10 to the right. If the bar is at 5 with
  // maximum 12, it takes 7, last becomes (93,100), and 3 stay pending for the next move.
  const QPoint now = e->globalPosition().toPoint(), want = last_ - now;
  QScrollBar* h = sb->horizontalScrollBar();
  QScrollBar* v = sb->verticalScrollBar();
  const int h0 = h->value(), v0 = v->value();
  h->setValue(h0 + want.x());
  v->setValue(v0 + want.y());
  last_ -= QPoint(h->value() - h0, v->value() - v0);
}

void TFolvanePictureBox::mouseReleaseEvent(QMouseEvent* e) {
  panning_ = false;
  TFolvaneObj::mouseReleaseEvent(e);
}

// ---- scroll box ----

TFolvaneScrollBox::TFolvaneScrollBox(TFolvanePicture* picture) : QAbstractScrollArea(picture) {
  setFrameShape(QFrame::NoFrame);
  // The picture box covers the whole viewport and paints its own fill, so the viewport needs no
  // background.
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
  box_ = new TFolvanePictureBox(picture, viewport());
  corner_ = new QWidget(this);
  corner_->setAutoFillBackground(true);
  // The corner between the two bars gets the picture's fill colour through setColor.
  setCornerWidget(corner_);
  horizontalScrollBar()->setTracking(true);
  verticalScrollBar()->setTracking(true);
}

void TFolvaneScrollBox::setColor(const QColor& c) {
  QPalette pal = corner_->palette();
  pal.setColor(QPalette::Window, c);
  corner_->setPalette(pal);
}

void TFolvaneScrollBox::setContentSize(QSize size) {
  content_ = size;
  const QSize view = viewport()->size();
  // The range is the part of the content that does not fit: content 500 in a 200 view scrolls
  // 0..300. The page step is never below 1.
  horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
  horizontalScrollBar()->setPageStep(std::max(1, view.width()));
  verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
  verticalScrollBar()->setPageStep(std::max(1, view.height()));
  placeBox();
}

// At minus the scroll positions, at least as large as the visible area.
void TFolvaneScrollBox::placeBox() {
  const QSize view = viewport()->size();
  // Keeping the box at least as large as the viewport lets its fill reach every visible pixel when
  // the picture is smaller.
  box_->setGeometry(-horizontalScrollBar()->value(), -verticalScrollBar()->value(),
                    std::max(content_.width(), view.width()), std::max(content_.height(), view.height()));
}

// The deltas are ignored; the box is placed again from the bars' absolute values.
void TFolvaneScrollBox::scrollContentsBy(int, int) { placeBox(); }

void TFolvaneScrollBox::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // A new viewport size changes the ranges and page steps, so they are worked out again for the
  // same content.
  setContentSize(content_);
}

// ---- picture ----

TFolvanePicture::TFolvanePicture(QWidget* parent) : TFolvaneObj(otPicture, parent) {}

const std::string* TFolvanePicture::actionFor(int eventCode) const {
  // While the scroll box shows, its picture box raises these.
  if (scrollBox_ && eventCode >= evClick && eventCode <= evMouseExit) return nullptr;
  if (eventCode == evClick) return &ClickAction;
  if (eventCode == evRightClick) return &RClickAction;
  return TFolvaneObj::actionFor(eventCode);
}

Qt::CursorShape TFolvanePicture::cursorShape() const {
  if (MouseScrollable) return Qt::SizeAllCursor;
  return ClickAction.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
}

bool TFolvanePicture::GetIsTransparent() const {
  // A scrolling picture is always drawn opaque, whatever the base setting.
  if (scrollBox_ || MouseScrollable) return false;
  return TFolvaneObj::GetIsTransparent();
}

// The keys a TFolvanePicture reads (its own table first, then the shared groups it accepts).
void TFolvanePicture::readKey(V key, V value) {
  // The table is built once; keys not in it are handed on below.
  static const KeyRule<TFolvanePicture> rules[] = {
      {"OBJACTION=", [](TFolvanePicture& o, V v) { o.ClickAction.assign(v); }},
      {"OBJRACTION=", [](TFolvanePicture& o, V v) { o.RClickAction.assign(v); }},
      {"SCROLLBAR=", [](TFolvanePicture& o, V v) { o.ScrollBars = keyBool(v); }},
      {"FILENAME=", [](TFolvanePicture& o, V v) { o.ImageFile.assign(v); }},
      {"PICTSTYLE=", [](TFolvanePicture& o, V v) { o.PaintMode = inRange(v, 0, 6, o.PaintMode); }},
      {"PICTTRANSCOLOR=", [](TFolvanePicture& o, V v) { o.TransColor = keyInt(v); }},
      {"PICTMOUSEPAN=", [](TFolvanePicture& o, V v) { o.MouseScrollable = keyBool(v); }},
      {"PICTZOOMFACTOR=", [](TFolvanePicture& o, V v) { o.ZoomFactor = zoomFromValue(keyInt(v)); }},
      {"CENTERED=", [](TFolvanePicture& o, V v) { o.Centered = keyBool(v); }},
      {"RESAMPLE=", [](TFolvanePicture& o, V v) { o.ResampleMode = keyBool(v); }},
      {"OPACITYEX=", [](TFolvanePicture& o, V v) { o.Opacity = std::clamp(keyInt(v), 1, 255); }},
  };
  // Keys the picture does not know are tried against the shared groups, limited to hint and
  // enter/exit keys.
  if (!applyRule(rules, *this, key, value)) readSharedKey(key, value, kHintKey | kEnterExitKeys);
}

// Scrolling pictures are opaque: a hollow fill turns solid, transparency is cleared.
void TFolvanePicture::endRead() {
  if (ScrollBars || MouseScrollable) {
    // The current values are set again so that the overriding setters apply, whatever order the
    // fill and scroll keys were read in.
    SetFillPattern(FillPattern());
    SetTransparent(Transparent());
  }
  updateTransparency();
}

// ---- setters ----

void TFolvanePicture::SetImageFile(V file) {
  // Called before the equality test, so even setting the same name counts.
  watchesMayHaveChanged();
  if (file == ImageFile) return;
  ImageFile.assign(file);
  // Only flags the change; the file is read lazily by ImageWidth, ImageHeight or painting.
  needsReload_ = true;
  update();
}

void TFolvanePicture::SetTransColor(int c) {
  if (c == TransColor) return;
  TransColor = c;
  update();
}

void TFolvanePicture::SetCentered(bool on) {
  if (on == Centered) return;
  Centered = on;
  update();
}

void TFolvanePicture::SetResampleMode(bool on) {
  if (on == ResampleMode) return;
  ResampleMode = on;
  update();
}

void TFolvanePicture::SetPaintMode(int mode) {
  // Modes outside pNormal..pAuto are ignored.
  if (mode == PaintMode || mode < pNormal || mode > pAuto) return;
  PaintMode = mode;
  update();
}

void TFolvanePicture::SetOpacity(int v) {
  v = std::clamp(v, 1, 255);
  if (v == Opacity) return;
  Opacity = v;
  update();
}

// With scroll bars the same part of the image stays in view and shows in one step.
void TFolvanePicture::SetZoomFactor(long long v) {
  const int zoom = zoomFromValue(v);
  if (zoom == ZoomFactor) return;
  const int old = ZoomFactor;
  ZoomFactor = zoom;
  if (!scrollBox_) {
    updateScrollBox(false);
    update();
    return;
  }
  QScrollBar* h = scrollBox_->horizontalScrollBar();
  QScrollBar* vb = scrollBox_->verticalScrollBar();
  // The scroll positions are scaled by the zoom ratio before updateScrollBox changes the ranges,
  // which could clamp them: position 100 going from zoom 100 to 200 becomes 200.
  const int hv = roundEven(double(h->value()) * zoom / old), vv = roundEven(double(vb->value()) * zoom / old);
  updateScrollBox(false);
  // Checked again because updateScrollBox can delete the scroll box.
  if (scrollBox_) {
    h->setValue(hv);
    vb->setValue(vv);
    scrollBox_->placeBox();
    // The box is placed and repainted at once, so the new zoom and the new position show together.
    scrollBox_->box()->repaint();
  }
}

void TFolvanePicture::SetScrollBars(bool on) {
  if (on == ScrollBars) return;
  ScrollBars = on;
  if (on) {
    // Turning scrolling on forces an opaque picture and a solid fill in place of pattern 1.
    SetTransparent(false);
    if (FillPattern() == 1) SetFillPattern(0);
  }
  // The scroll box is built only while the page is shown; FVM_REFRESH builds it later otherwise.
  if (showing_) updateScrollBox(true);
  updateTransparency();
  update();
}

void TFolvanePicture::SetMouseScrollable(bool on) {
  if (on == MouseScrollable) return;
  MouseScrollable = on;
  if (on) {
    SetTransparent(false);
    if (FillPattern() == 1) SetFillPattern(0);
  }
  updateTransparency();
  applyCursor();
}

void TFolvanePicture::SetFillPattern(int p) {
  // Pattern 1 (no brush) becomes a solid fill while the picture scrolls.
  if (p == 1 && (ScrollBars || MouseScrollable)) p = 0;
  TFolvaneObj::SetFillPattern(p);
}

void TFolvanePicture::SetTransparent(bool t) { TFolvaneObj::SetTransparent(t && !ScrollBars && !MouseScrollable); }

void TFolvanePicture::FillChanged() {
  if (!scrollBox_) return;
  // The corner and the box follow the fill colour. The box keeps its previous pattern when the
  // picture's is 1.
  scrollBox_->setColor(pubColor(FillColor()));
  scrollBox_->box()->SetFillColor(FillColor());
  if (FillPattern() != 1) scrollBox_->box()->SetFillPattern(FillPattern());
}

void TFolvanePicture::LineChanged() {
  // The scroll box fills the area inside the border.
  if (scrollBox_) scrollBox_->setGeometry(clientArea());
}

void TFolvanePicture::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  LineChanged();
}

void TFolvanePicture::reload() { refreshFile(true); }

// A pending reload is done first, whatever size is stored: after a new file name the old
// picture's size is no answer (a missing file gives 0).
int TFolvanePicture::ImageWidth() {
  refreshFile(false);
  return imageWidth_;
}

int TFolvanePicture::ImageHeight() {
  refreshFile(false);
  return imageHeight_;
}

QRect TFolvanePicture::clientArea() const {
  // Style clear has no border width, and a negative width counts as 0.
  const int lw = LineStyle() == fvpsClear ? 0 : std::max(0, LineWidth());
  return rect().adjusted(lw, lw, -lw, -lw);
}

// ---- file facts ----

void TFolvanePicture::refreshFile(bool force) {
  // A forced call reloads even when no change was flagged.
  if (!needsReload_ && !force) return;
  needsReload_ = false;
  resolved_ = resolveFileName(*context(), ImageFile);
  int w = 0, h = 0;
  bool alpha = false;
  fileExists_ = images().imageSize(resolved_, w, h, alpha);
  imageWidth_ = fileExists_ ? w : 0;
  imageHeight_ = fileExists_ ? h : 0;
  hasAlpha_ = fileExists_ && alpha;
  // Metafile status is taken from the resolved name's extension, and only for an existing file.
  isMeta_ = fileExists_ && isMetafileName(resolved_);
  // A new file starts unpanned; with a shown scroll box, both bars also go back to 0.
  pan_ = QPoint();
  if (showing_) updateScrollBox(true);
  // The widget that actually shows the picture is repainted.
  if (scrollBox_) scrollBox_->box()->update();
  else update();
}

bool TFolvanePicture::watchesVariable(std::string_view reference) const {
  // A variable mentioned in the file name also counts as watched.
  return TFolvaneObj::watchesVariable(reference) || mentionsVariable(ImageFile, reference);
}

void TFolvanePicture::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_REFRESH:
      // Only a full refresh (param 0) marks the page as shown and resets the scroll box to the
      // top-left.
      if (n.param != 0) break;
      showing_ = true;
      updateScrollBox(true);
      break;
    case FVM_PAGEEXIT:
      showing_ = false;
      // A page that is left gives up its scroll box; it is built again on the next full refresh.
      freeScrollBox();
      break;
    case FVM_VARCHANGED:
      // Reloads only when the file name has a '[' and its uppercased text contains n.text1.
      if (ImageFile.find('[') != std::string::npos && platform::toUpper(ImageFile).find(n.text1) != std::string::npos)
        refreshFile(true);
      break;
    case FVM_INITIALIZE:
    case FVM_LAYOUTCHANGED: updateTabStop(); break;
    default: break;
  }
}

// ---- scroll box ----

void TFolvanePicture::updateScrollBox(bool reset) {
  // The scroll box exists only in normal mode with ScrollBars on; any other case removes it.
  if (PaintMode != pNormal || !ScrollBars) {
    freeScrollBox();
  } else {
    if (!scrollBox_) {
      scrollBox_ = new TFolvaneScrollBox(this);
      scrollBox_->setGeometry(clientArea());
      FillChanged();
      // The box gets a solid fill where the picture's pattern is 1.
      scrollBox_->box()->SetFillPattern(FillPattern() == 1 ? 0 : FillPattern());
      scrollBox_->show();
      updateTransparency();
      updateTabStop();
    }
    if (reset) {
      scrollBox_->horizontalScrollBar()->setValue(0);
      scrollBox_->verticalScrollBar()->setValue(0);
    }
    const double z = ZoomFactor / 100.0;
    // The content is the zoomed picture size, or empty when no file exists and the width is 0.
    scrollBox_->setContentSize(fileExists_ || ImageWidth() ? scaledSize(ImageWidth(), ImageHeight(), z, z) : QSize());
  }
  applyCursor();
}

void TFolvanePicture::freeScrollBox() {
  if (!scrollBox_) return;
  // Deleting through the QPointer leaves scrollBox_ null, and updateTransparency below relies on
  // that.
  delete scrollBox_.data();
  updateTransparency();
  update();
}

void TFolvanePicture::applyCursor() {
  // With a scroll box, its picture box covers the picture, so the cursor goes there.
  QWidget* target = scrollBox_ ? static_cast<QWidget*>(scrollBox_->box()) : this;
  const Qt::CursorShape shape = cursorShape();
  if (shape == Qt::ArrowCursor) target->unsetCursor();
  else target->setCursor(shape);
}

void TFolvanePicture::updateTabStop() {
  // The scroll box takes focus only while the picture lies on the visible page area.
  if (scrollBox_) scrollBox_->setFocusPolicy(onVisiblePageArea() ? Qt::StrongFocus : Qt::NoFocus);
}

// ---- panning without scroll bars ----

void TFolvanePicture::mousePressEvent(QMouseEvent* e) {
  TFolvaneObj::mousePressEvent(e);
  // This in-widget panning applies only without a scroll box and with an existing file.
  if (e->button() != Qt::LeftButton || !MouseScrollable || scrollBox_ || !fileExists_) return;
  panning_ = true;
  last_ = e->position().toPoint();
  const double z = ZoomFactor / 100.0;
  // The pan limit is the zoomed picture plus both borders minus the widget size: 300 wide, border
  // 2, widget 200 gives 300 + 4 - 200 = 104.
  panMax_ = QPoint(std::max(0, roundEven(ImageWidth() * z) + 2 * LineWidth() - width()),
                   std::max(0, roundEven(ImageHeight() * z) + 2 * LineWidth() - height()));
}

void TFolvanePicture::mouseMoveEvent(QMouseEvent* e) {
  if (!panning_) return;
  const QPoint now = e->position().toPoint();
  // The offset moves against the mouse and stays within 0..panMax_. With pan 50, last x 100 and
  // now x 80, it becomes 70.
  const QPoint next(std::min(panMax_.x(), std::max(0, pan_.x() + last_.x() - now.x())),
                    std::min(panMax_.y(), std::max(0, pan_.y() + last_.y() - now.y())));
  last_ = now;
  if (next == pan_) return;
  pan_ = next;
  // Repainted at once, and only inside the border.
  repaint(clientArea());
}

void TFolvanePicture::mouseReleaseEvent(QMouseEvent* e) {
  panning_ = false;
  TFolvaneObj::mouseReleaseEvent(e);
}

// ---- painting ----

int TFolvanePicture::drawOpacity() const { return Opacity > 254 || ScrollBars ? 255 : Opacity; }

// Background and border (the background only where the picture does not cover it), then
// the picture inside the border.
void TFolvanePicture::PaintShape(QPainter& p) {
  refreshFile(false);
  // The background is left out where the picture covers it: under a scroll box (whose box fills),
  // or for a keyed picture with pattern 1.
  const bool fillBehind = !(fileExists_ && (scrollBox_ || (TransColor != kKeyNone && FillPattern() == 1)));
  drawRectShape(p, rect(), fillBehind ? fillBrush() : QBrush(Qt::NoBrush), LineWidth(), LineStyle(), LineColor());
  if (!scrollBox_) paintPicture(p, clientArea(), false, 1, 1, false);
}

void TFolvanePicture::printTo(QPainter& p, const QRect& r, double sx, double sy) {
  // The border widths are scaled per axis. The frame is drawn with the smaller one, and the
  // picture is inset by both.
  const int lwx = LineStyle() == fvpsClear ? 0 : roundEven(std::max(0, LineWidth()) * sx);
  const int lwy = LineStyle() == fvpsClear ? 0 : roundEven(std::max(0, LineWidth()) * sy);
  drawRectShape(p, r, QBrush(pubColor(FillColor())), std::min(lwx, lwy), LineStyle(), LineColor());
  paintPicture(p, r.adjusted(lwx, lwy, -lwx, -lwy), true, sx, sy, false);
}

void TFolvanePicture::paintPicture(QPainter& p, const QRect& a, bool printing, double sx, double sy, bool) {
  refreshFile(false);
  if (!fileExists_ || a.isEmpty()) return;
  ImageCache& cache = images();
  CacheFetch f = cache.fetch(resolved_, kKeyNone);
  if (!f) return;
  Source src;
  src.image = f.image;
  src.key = TransColor;
  // Key colour and alpha are ignored while scroll bars show.
  src.keyed = (TransColor != kKeyNone || f.image->AlphaChannel()) && !ScrollBars;
  src.opacity = drawOpacity();
  src.smooth = ResampleMode;
  p.save();
  p.setClipRect(a, Qt::IntersectClip);
  int mode = PaintMode;
  // Auto picks stretch-with-aspect when the zoomed picture does not fit: 400x300 at zoom 100 in a
  // 300x300 area stretches, and 200x200 draws normally.
  if (mode == pAuto) {
    const double z = ZoomFactor / 100.0;
    const QSize zoomed = scaledSize(f.image->ImageWidth(), f.image->ImageHeight(), sx * z, sy * z);
    mode = zoomed.width() > a.width() || zoomed.height() > a.height() ? pStretchAspect : pNormal;
  }
  if (mode == pStretch || mode == pStretchAspect) {
    const int keep = PaintMode;
    // drawStretched reads PaintMode to choose the aspect fit, so the chosen mode is swapped in and
    // the stored one put back.
    PaintMode = mode;
    drawStretched(p, a, sx, sy, src);
    PaintMode = keep;
  } else if (mode >= pTile && mode <= pTileVert) {
    drawTiled(p, a, printing, sx, sy, src);
  } else {
    drawNormal(p, a, printing, sx, sy, src);
  }
  p.restore();
  cache.release(f.image);
}

namespace {

// Centring inside a: an image larger than the area stays at its top-left corner.
QPoint centredIn(const QRect& a, QSize s) {
  // For a 100-wide area at left 10 and a 40-wide image, x is 10 + 50 - 20 = 40. A 150-wide image
  // gives max(0, -25), so it stays at 10.
  return QPoint(a.left() + std::max(0, a.width() / 2 - s.width() / 2), a.top() + std::max(0, a.height() / 2 - s.height() / 2));
}

}  // namespace

// Natural size (zoomed, or scaled when printing), panned, centred when asked.
void TFolvanePicture::drawNormal(QPainter& p, const QRect& a, bool printing, double sx, double sy, const Source& src) {
  const int nw = src.image->ImageWidth(), nh = src.image->ImageHeight();
  const bool scaled = ZoomFactor != 100 || printing;
  const double z = ZoomFactor / 100.0;
  const QSize s = scaled ? scaledSize(nw, nh, sx * z, sy * z) : QSize(nw, nh);
  // The pan offset is scaled with the print scale.
  QPointF at(a.left() - pan_.x() * sx, a.top() - pan_.y() * sy);
  // Centring replaces the panned position, but not with scroll bars.
  if (Centered && !ScrollBars) at = centredIn(a, s);
  src.draw(p, QRectF(at, QSizeF(s)), scaled);
}

// The whole area, or the largest size with the image's proportions (centred when asked).
void TFolvanePicture::drawStretched(QPainter& p, const QRect& a, double sx, double sy, const Source& src) {
  QSize s = a.size();
  QPoint at = a.topLeft();
  if (PaintMode == pStretchAspect) {
    // The aspect fit starts from the natural size at print scale; zoom is not applied.
    const QSize natural = scaledSize(src.image->ImageWidth(), src.image->ImageHeight(), sx, sy);
    s = aspectFit(natural.width(), natural.height(), a.width(), a.height());
    if (Centered) at = centredIn(a, s);
  }
  src.draw(p, QRectF(at, QSizeF(s)), true);
}

// Tiles from the area's corner, rows then columns; steps are at least one pixel.
void TFolvanePicture::drawTiled(QPainter& p, const QRect& a, bool printing, double sx, double sy, const Source& src) {
  const int nw = src.image->ImageWidth(), nh = src.image->ImageHeight();
  const double z = ZoomFactor / 100.0;
  // A zoom other than 100 takes precedence over the print scale.
  QSize s = ZoomFactor != 100 ? scaledSize(nw, nh, z, z) : printing ? scaledSize(nw, nh, sx, sy) : QSize(nw, nh);
  // Horizontal tiling stretches each tile to the area's height, and vertical tiling to its width.
  if (PaintMode == pTileHorz) s.setHeight(a.height());
  if (PaintMode == pTileVert) s.setWidth(a.width());
  const int stepX = std::max(1, s.width()), stepY = std::max(1, s.height());
  const bool scaled = s != QSize(nw, nh);
  const QRect visible = p.hasClipping() ? p.clipBoundingRect().toAlignedRect() & a : a;
  // Only tiles that meet the visible part are drawn.
  const int firstCol = std::max(0, (visible.left() - a.left()) / stepX);
  const int firstRow = std::max(0, (visible.top() - a.top()) / stepY);
  for (int y = a.top() + firstRow * stepY; y <= visible.bottom(); y += stepY)
    for (int x = a.left() + firstCol * stepX; x <= visible.right(); x += stepX)
      src.draw(p, QRectF(x, y, stepX, stepY), scaled);
}

}  // namespace rivaze::objects
