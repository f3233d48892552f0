// The on-screen side of the transition effects: an overlay widget and the step loop.
#include "effects/player.h"

#include "effects/steps.h"

#include <QElapsedTimer>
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
    if (!grown_.isNull()) QPainter(&img).drawImage(grown_, new_);
    if (shown_.isEmpty()) return;
    QPainter p(&img);
    p.setClipRegion(shown_);
    p.drawImage(0, 0, new_);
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
