// The on-screen side of the transition effects: an overlay widget and the step loop.
#include "effects/player.h"

#include "effects/steps.h"

#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace rivaze::effects {

namespace {

ForeignEffect gForeign;
FrameObserver gObserver;

// Shows the frames of an effect over the effect's rectangle; opaque, so nothing beneath is
// painted. While only copies have run, a frame is the old picture with the new one inside the
// region shown so far; while only stretches of the whole new picture have run, each covering
// the last, it is the old picture with the new one stretched into the last rectangle. Such
// frames are painted straight from the two pictures (no frame of its own is made); the first
// other step composes the frame into a picture that it and the later steps change in place.
// Each step repaints only what it changed.
class EffectOverlay : public QWidget {
 public:
  EffectOverlay(QWidget* parent, const QImage& oldPic, const QImage& newPic)
      : QWidget(parent), old_(oldPic), new_(newPic) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  // Applies one step to the frame and repaints what it changed.
  void play(const Step& st) {
    if (st.kind == StepKind::Dither && canvas_.isNull() && shown_.isEmpty() && grown_.isNull() &&
        (dither_ < 0 || (st.blockMask == blockDither_ && keepsWithin(mask(st.blockMask, st.mask), mask(blockDither_, dither_))))) {
      dither_ = st.mask & 7;
      blockDither_ = st.blockMask;
      repaint();
      return;
    }
    if (st.kind == StepKind::Stretch && canvas_.isNull() && shown_.isEmpty() &&
        (st.source.isEmpty() || st.source == new_.rect()) && (grown_.isNull() || st.rect.contains(grown_))) {
      grown_ = st.rect;
      repaint(st.rect);
      return;
    }
    if (st.kind == StepKind::Copy && st.offset.isNull() && canvas_.isNull() && grown_.isNull()) {
      // Copies only touch what is not new yet.
      const QRegion fresh = st.clip.subtracted(shown_);
      shown_ += st.clip;
      repaint(fresh);
      return;
    }
    if (canvas_.isNull()) {
      compose();
      grown_ = QRect();
      dither_ = -1;
    }
    if (st.kind == StepKind::Copy) {
      Step fresh = st;
      fresh.clip = st.clip.subtracted(shown_);
      shown_ += st.clip;
      applyStep(canvas_, old_, new_, fresh);
      repaint(fresh.clip);
      return;
    }
    // The other kinds may change pixels that copies had made new.
    shown_ = QRegion();
    applyStep(canvas_, old_, new_, st);
    repaint(changed(st));
  }

  // The frame shown now.
  QImage frame() const {
    if (!canvas_.isNull()) return canvas_;
    QImage out = old_.copy();
    drawShown(out);
    return out;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    if (!canvas_.isNull()) {
      p.drawImage(0, 0, canvas_);
      return;
    }
    if (dither_ >= 0) {
      paintDither(p, e->region());
      return;
    }
    if (!grown_.isNull()) {
      const QRegion oldPart = e->region().subtracted(grown_);
      if (!oldPart.isEmpty()) {
        p.setClipRegion(oldPart);
        p.drawImage(0, 0, old_);
        p.setClipping(false);  // the event's region still limits the paint
      }
      p.drawImage(grown_, new_);
      return;
    }
    const QRegion oldPart = e->region().subtracted(shown_);
    if (oldPart.isEmpty()) {
      p.drawImage(0, 0, new_);  // the paint is clipped to the event's region, all of it new
      return;
    }
    p.setClipRegion(oldPart);
    p.drawImage(0, 0, old_);
    if (shown_.isEmpty()) return;
    p.setClipRegion(e->region().intersected(shown_));
    p.drawImage(0, 0, new_);
  }

 private:
  // The new picture stretched into its rectangle or inside the region shown so far, drawn
  // over a picture of the old one.
  void drawShown(QImage& img) const {
    if (dither_ >= 0) {
      Step st;
      st.kind = StepKind::Dither;
      st.mask = dither_;
      st.blockMask = blockDither_;
      applyStep(img, old_, new_, st);
    }
    if (!grown_.isNull()) QPainter(&img).drawImage(grown_, new_);
    if (shown_.isEmpty()) return;
    QPainter p(&img);
    p.setClipRegion(shown_);
    p.drawImage(0, 0, new_);
  }
  static const std::uint8_t* mask(bool block, int i) { return block ? kBlockDissolveMasks[i & 7] : kDissolveMasks[i & 7]; }
  // Whether a mask keeps the old pixel only where another one does.
  static bool keepsWithin(const std::uint8_t* m, const std::uint8_t* other) {
    for (int row = 0; row < 8; ++row)
      if (m[row] & ~other[row]) return false;
    return true;
  }

  // Paints the frame of the last dither step: the old pixel where its mask has a 1 bit, else
  // the new one, written straight into the painter's picture. When the whole overlay is
  // repainted and the screen shows the frame of an earlier step of the same masks, only the
  // pixels that step had kept old are written. Where the painter draws into no 32-bit
  // picture at a whole-pixel offset, the frame is composed and drawn instead.
  void paintDither(QPainter& p, const QRegion& region) {
    QPoint at;
    QImage* dev = deviceImage(p, at);
    if (!dev) {
      screenDither_ = -1;
      p.drawImage(0, 0, frame());
      return;
    }
    const std::uint8_t* keep = mask(blockDither_, dither_);
    const bool whole = region == QRegion(rect());
    const std::uint8_t* shown = whole && screenDither_ >= 0 ? mask(blockDither_, screenDither_) : nullptr;
    QRegion target = region.translated(at).intersected(dev->rect());
    const QRegion system = p.paintEngine()->systemClip();
    if (!system.isEmpty()) target &= system;
    for (const QRect& r : target) {
      const int left = r.left() - at.x(), right = r.right() - at.x();
      for (int y = r.top() - at.y(); y <= r.bottom() - at.y(); ++y) {
        const int k = keep[y & 7];
        auto* d = reinterpret_cast<QRgb*>(dev->scanLine(y + at.y())) + at.x();
        const auto* n = reinterpret_cast<const QRgb*>(new_.constScanLine(y));
        if (shown) {
          const int fresh = shown[y & 7] & ~k;  // kept old before, new now
          if (fresh == 0) continue;
          for (int x = left; x <= right; ++x)
            if (fresh & (0x80 >> (x & 7))) d[x] = n[x];
          continue;
        }
        const auto* o = reinterpret_cast<const QRgb*>(old_.constScanLine(y));
        for (int x = left; x <= right; ++x) d[x] = (k & (0x80 >> (x & 7))) ? o[x] : n[x];
      }
    }
    if (whole) screenDither_ = dither_;
    else if (screenDither_ != dither_) screenDither_ = -1;
  }

  // The picture the painter draws into, with this widget's offset in it, when that is a
  // 32-bit picture drawn at a whole-pixel offset and scale 1; null otherwise.
  static QImage* deviceImage(QPainter& p, QPoint& at) {
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* dev = engine ? engine->paintDevice() : nullptr;
    if (!dev || dev->devType() != QInternal::Image) return nullptr;
    auto* img = static_cast<QImage*>(dev);
    const QImage::Format f = img->format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied)
      return nullptr;
    const QTransform t = p.deviceTransform();
    if (img->devicePixelRatio() != 1.0 || t.type() > QTransform::TxTranslate) return nullptr;
    at = QPoint(qRound(t.dx()), qRound(t.dy()));
    if (QPointF(at) != QPointF(t.dx(), t.dy())) return nullptr;
    return img;
  }

  // Makes the frame a picture of its own.
  void compose() {
    canvas_ = old_.copy();
    drawShown(canvas_);
  }
  // Where a step other than a plain copy changes the frame.
  QRegion changed(const Step& st) const {
    switch (st.kind) {
      case StepKind::Stretch: return QRegion(st.rect);
      case StepKind::Squeeze: return st.clip.united(st.rect);
      default: return QRegion(rect());
    }
  }

  QImage old_, new_;
  QRegion shown_;  // where copies made the frame new since the last step of another kind
  QRect grown_;    // while only stretches of the whole new picture have run, each over the last, its rectangle
  QImage canvas_;  // the composed frame; null while copies alone have run
  int dither_ = -1;        // while only dither steps have run, each keeping less old: the last one's mask
  bool blockDither_ = false;
  int screenDither_ = -1;  // the mask whose frame the whole overlay shows on screen; -1: unknown
};

// A picture of exactly the area's size in the format the steps compose in.
QImage fitted(const QImage& img, QSize size) {
  if (img.size() == size && img.format() == QImage::Format_RGB32) return img;
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white);
  if (!img.isNull()) {
    QPainter p(&out);
    p.drawImage(0, 0, img);
  }
  return out;
}

// Sleeps a step's wait, measured from the end of the previous wait so that the drawing time
// does not add up over the steps; a late step waits nothing rather than hurrying the next ones.
void waitStep(const QElapsedTimer& clock, qint64& next, int delay) {
  const qint64 now = clock.elapsed();
  next = std::max(next + delay, now);
  if (next > now) QThread::msleep(static_cast<unsigned long>(next - now));
}

}  // namespace

void setForeignEffectHandler(ForeignEffect handler) { gForeign = std::move(handler); }

void setFrameObserver(FrameObserver observer) { gObserver = std::move(observer); }

int playTransition(QWidget* target, QRect area, const QImage& before, const QImage& after, std::string_view name,
                   int speed, const PlayOptions& options) {
  if (!target || area.isEmpty()) return 0;
  const int index = effectIndex(name);
  if (index == kUnknown && !name.empty() && gForeign &&
      gForeign(name, before, after, options.speedText, options.direction, area, target))
    return 1;
  const QImage oldPic = fitted(before, area.size()), newPic = fitted(after, area.size());
  const std::vector<Step> steps = planEffect(index, area.width(), area.height(), speed, options.direction,
                                             QRandomGenerator::global()->generate(), options.clip);
  auto overlay = std::make_unique<EffectOverlay>(target, oldPic, newPic);
  overlay->setGeometry(area);
  overlay->show();
  overlay->raise();
  QElapsedTimer clock;
  clock.start();
  qint64 next = 0;
  for (const Step& st : steps) {
    overlay->play(st);
    if (gObserver) gObserver(overlay->frame());
    if (options.sleeps && st.delay > 0) waitStep(clock, next, st.delay);
  }
  return static_cast<int>(steps.size());
}

}  // namespace rivaze::effects
