// Bar buttons drawn from a library picture's frames.
#include "objects/strip_button.h"

#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/image_view.h"
#include "objects/object.h"
#include "publication/record.h"

#include <QPainter>

namespace rivaze::objects {

namespace {
// The veil laid over the frame of a disabled button: light grey at alpha 165 of 255, so the
// picture still shows through it.
const QColor kDisabledVeil(192, 192, 192, 165);
}  // namespace

StripButton::StripButton(const TFolvaneObj& owner, std::string file, QStyle::StandardPixmap fallback, QWidget* parent)
    : QToolButton(parent), owner_(owner), file_(std::move(file)) {
  int w = 0, h = 0;
  bool alpha = false;
  // Each frame is a third of the picture's width, with any remainder dropped: a 100×20 picture
  // gives 33×20 frames. Without a usable picture the style's icon is set and frame_ stays empty,
  // so hasPicture() is false.
  if (!file_.empty() && owner_.images().imageSize(file_, w, h, alpha) && w >= 3 && h > 0)
    frame_ = QSize(w / 3, h);
  else
    setIcon(style()->standardIcon(fallback));
  setAttribute(Qt::WA_Hover);  // the hover frame follows the mouse
}

int StripButton::shownFrame() const {
  if (isDown()) return 1;
  if (isEnabled() && underMouse()) return 2;  // a disabled button loses its hover look
  return 0;
}

void StripButton::paintEvent(QPaintEvent* e) {
  if (!hasPicture()) return QToolButton::paintEvent(e);
  ImageCache& cache = owner_.images();
  CacheFetch f = cache.fetch(file_, kColorDefault);
  if (!f) return QToolButton::paintEvent(e);
  QPainter p(this);
  const QRect at(QPoint((width() - frame_.width()) / 2, (height() - frame_.height()) / 2), frame_);
  p.setClipRect(at);
  // The whole strip is drawn shifted left by the frame index times the frame width, so only the
  // shown frame lies inside the clip: with 33-pixel frames, frame 2 starts 66 pixels left of the
  // frame rectangle.
  const QPoint origin = at.topLeft() - QPoint(shownFrame() * frame_.width(), 0);
  // A key region from the cache narrows the clip further, moved to the strip's origin.
  if (f.keyRegion) p.setClipRegion(f.keyRegion->translated(origin), Qt::IntersectClip);
  f.image->draw(p, origin.x(), origin.y());
  if (!isEnabled()) p.fillRect(at, kDisabledVeil);
  // The fetched image is held until drawing ends and is only then handed back to the cache.
  cache.release(f.image);
}

}  // namespace rivaze::objects
