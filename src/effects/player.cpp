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

// The main window sets the foreign handler for the publication on show and clears it when the
// publication goes (effects lie below the plug-in host; pop-ups and objects reach this player
// without a publication of their own).
ForeignEffect gForeign;
// Per process: a diagnostic hook for tests and traces.
FrameObserver gObserver;

// Shows the frames of an effect over the effect's rectangle; opaque, so nothing beneath is
// painted. As long as the steps allow, a frame is painted straight from the old and the new
// picture without a picture of its own: after copies, the new picture inside the region shown
// so far; after squeezes, each over all the last one drew, the last one; after stretches, each
// covering the last, the last one (over the last squeeze, if any); after dither steps, each
// keeping less of the old picture, the last mask's mix; after scrolls that move only old
// pixels and fill what they uncover, the old picture moved and the new one in the last
// region. The first other step composes the frame into a picture that it and the later steps
// change in place, until a copy of the whole new picture needs none again. Each step
// repaints only what it changed.
class EffectOverlay : public QWidget {
 public:
  EffectOverlay(QWidget* parent, const QImage& oldPic, const QImage& newPic)
      : QWidget(parent), old_(oldPic), new_(newPic) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  // Applies one step to the frame and repaints what it changed.
  void play(const Step& st) {
    if (canvas_.isNull() && playFromPictures(st)) return;
    if (st.kind == StepKind::Copy && st.offset.isNull() && QRegion(rect()).subtracted(st.clip).isEmpty()) {
      // The whole new picture: no composed frame is needed any more.
      const bool copiesOnly = grown_.isNull() && !squeezed_ && dither_ < 0 && !scrolled_;
      const QRegion fresh = copiesOnly ? st.clip.subtracted(shown_) : QRegion(rect());
      canvas_ = QImage();
      clearModels();
      shown_ = QRegion(rect());
      repaint(fresh);
      return;
    }
    if (canvas_.isNull()) {
      canvas_ = old_.copy();
      drawModels(canvas_);
      clearModels();
    }
    if (st.kind == StepKind::Copy) {
      // Copies only touch what is not new yet.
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
    repaint(st.kind == StepKind::Stretch ? QRegion(st.rect)
            : st.kind == StepKind::Squeeze ? squeezed(st)
                                           : QRegion(rect()));
  }

  // The frame shown now.
  QImage frame() const {
    if (!canvas_.isNull()) return canvas_;
    QImage out = old_.copy();
    drawModels(out);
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
    if (scrolled_) {
      const QRegion oldPart = e->region().subtracted(scrollClip_);
      if (!oldPart.isEmpty()) {
        p.setClipRegion(oldPart);
        p.drawImage(oldAt_, old_);
      }
      p.setClipRegion(e->region().intersected(scrollClip_));
      p.drawImage(newAt_, new_);
      return;
    }
    if (!freshCopy_.isEmpty() && e->region() == freshCopy_) {
      p.drawImage(0, 0, new_);  // only the copy's fresh pixels, all new
      return;
    }
    QRegion covered = shown_;
    if (squeezed_) covered += squeezed(squeeze_);
    if (!grown_.isNull()) covered += grown_;
    const QRegion oldPart = e->region().subtracted(covered);
    if (!oldPart.isEmpty()) {
      p.setClipRegion(oldPart);
      p.drawImage(0, 0, old_);
      p.setClipRegion(e->region());
    }
    drawModels(p, e->region(), !oldPart.isEmpty());  // all new where no old part is painted
  }

 private:
  // Plays a step without a composed frame when the frames so far allow it; false otherwise.
  bool playFromPictures(const Step& st) {
    switch (st.kind) {
      case StepKind::Copy:
        if (!st.offset.isNull() || !grown_.isNull() || squeezed_ || dither_ >= 0 || scrolled_) return false;
        freshCopy_ = st.clip.subtracted(shown_);
        shown_ += st.clip;
        repaint(freshCopy_);
        freshCopy_ = QRegion();
        return true;
      case StepKind::Squeeze:
        if (!shown_.isEmpty() || !grown_.isNull() || dither_ >= 0 || scrolled_ ||
            (squeezed_ && !squeezed(squeeze_).subtracted(squeezed(st)).isEmpty()))
          return false;
        squeeze_ = st;
        squeezed_ = true;
        repaint(squeezed(st));
        return true;
      case StepKind::Stretch: {
        const QRect source = st.source.isEmpty() ? new_.rect() : st.source;
        if (!shown_.isEmpty() || dither_ >= 0 || scrolled_ || (!grown_.isNull() && (source != growSource_ || !st.rect.contains(grown_))))
          return false;
        grown_ = st.rect;
        growSource_ = source;
        repaint(st.rect);
        return true;
      }
      case StepKind::Dither:
        if (!shown_.isEmpty() || !grown_.isNull() || squeezed_ || scrolled_ ||
            (dither_ >= 0 && (st.blockMask != blockDither_ ||
                              !keepsWithin(mask(st.blockMask, st.mask), mask(blockDither_, dither_)))))
          return false;
        dither_ = st.mask & 7;
        blockDither_ = st.blockMask;
        repaint();
        return true;
      case StepKind::Scroll:
        if (!shown_.isEmpty() || !grown_.isNull() || squeezed_ || dither_ >= 0 || !scrollKeepsModel(st)) return false;
        scrolled_ = true;
        oldAt_ += st.offset;
        newAt_ = st.rect.topLeft();
        scrollClip_ = st.clip;
        repaint();
        return true;
      default:
        return false;
    }
  }

  // Whether after a scroll the frame is still the old picture moved by all the scrolls so far
  // with the new one placed inside the step's region: every pixel outside that region comes
  // from an old pixel of the frame before (inside the rectangle, outside the last region) and
  // every pixel the move uncovers gets a new one.
  bool scrollKeepsModel(const Step& st) const {
    const QRegion all(rect());
    const QRegion moved = all.subtracted(st.clip);
    const QRegion from = moved.translated(-st.offset);
    const QRegion uncovered = all.subtracted(all.translated(st.offset));
    return from.subtracted(all).isEmpty() && !from.intersects(scrollClip_) && uncovered.subtracted(st.clip).isEmpty();
  }

  // Where a squeeze draws: its squeezed rectangle and its region of new pixels.
  static QRegion squeezed(const Step& st) { return st.clip.united(st.rect); }

  // Draws what the frames drawn from the pictures add to the old picture (the dither mix
  // aside) within `limit`; the copies' new pixels are clipped to their region unless the
  // limit holds nothing else. (Clips are always replaced, never switched off: switching one
  // off and setting a region afterwards left the next drawing unclipped.)
  void drawModels(QPainter& p, const QRegion& limit, bool clipShown) const {
    if (!shown_.isEmpty()) {
      if (clipShown) p.setClipRegion(limit.intersected(shown_));
      p.drawImage(0, 0, new_);
      if (clipShown) p.setClipRegion(limit);
    }
    if (squeezed_) {
      if (!squeeze_.rect.isEmpty()) p.drawImage(squeeze_.rect, old_, squeeze_.source);
      p.setClipRegion(limit.intersected(squeeze_.clip));
      p.drawImage(0, 0, new_);
      p.setClipRegion(limit);
    }
    if (!grown_.isNull()) p.drawImage(grown_, new_, growSource_);
  }
  // The same over a picture of the old one.
  void drawModels(QImage& img) const {
    if (dither_ >= 0) {
      Step st;
      st.kind = StepKind::Dither;
      st.mask = dither_;
      st.blockMask = blockDither_;
      applyStep(img, old_, new_, st);
      return;
    }
    QPainter p(&img);
    if (scrolled_) {
      p.setClipRegion(QRegion(img.rect()).subtracted(scrollClip_));
      p.drawImage(oldAt_, old_);
      p.setClipRegion(scrollClip_);
      p.drawImage(newAt_, new_);
      return;
    }
    drawModels(p, QRegion(img.rect()), true);
  }
  void clearModels() {
    scrolled_ = false;
    oldAt_ = QPoint();
    scrollClip_ = QRegion();
    grown_ = QRect();
    squeezed_ = false;
    dither_ = -1;
    screenDither_ = -1;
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
          // The columns of each 8-pixel group that turn new, then the groups.
          int cols[8];
          int count = 0;
          for (int b = 0; b < 8; ++b)
            if (fresh & (0x80 >> b)) cols[count++] = b;
          for (int x0 = left & ~7; x0 <= right; x0 += 8)
            for (int i = 0; i < count; ++i) {
              const int x = x0 + cols[i];
              if (x >= left && x <= right) d[x] = n[x];
            }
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

  QImage old_, new_;
  QImage canvas_;   // the composed frame; null while the frame is drawn from the pictures
  QRegion shown_;   // where copies made the frame new since the last step of another kind
  QRegion freshCopy_;  // while a copy repaints: the pixels it makes new
  Step squeeze_;    // the last squeeze, when squeezed_
  bool squeezed_ = false;
  QRect grown_;     // the last stretch's rectangle (null: none) and its part of the new picture
  QRect growSource_;
  bool scrolled_ = false;  // after scrolls: the old picture at oldAt_, the new one at newAt_ inside scrollClip_
  QPoint oldAt_, newAt_;
  QRegion scrollClip_;
  int dither_ = -1;        // the last dither step's mask (-1: none)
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
