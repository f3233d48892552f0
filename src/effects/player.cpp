// The on-screen side of the transition effects: an overlay widget and the step loop.
#include "effects/player.h"

#include "effects/steps.h"

#include <QElapsedTimer>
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

// Shows one picture over the effect's rectangle; opaque, so nothing beneath is painted.
class EffectOverlay : public QWidget {
 public:
  explicit EffectOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, picture);
  }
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
  auto overlay = std::make_unique<EffectOverlay>(target);
  overlay->setGeometry(area);
  overlay->picture = oldPic.copy();
  overlay->show();
  overlay->raise();
  // Copies only touch what is not new yet; the other kinds change the whole picture.
  QRegion done;
  QElapsedTimer clock;
  clock.start();
  qint64 next = 0;
  for (const Step& st : steps) {
    if (st.kind == StepKind::Copy) {
      Step fresh = st;
      fresh.clip = st.clip.subtracted(done);
      done += st.clip;
      applyStep(overlay->picture, oldPic, newPic, fresh);
      overlay->repaint(fresh.clip);
    } else {
      done = QRegion();
      applyStep(overlay->picture, oldPic, newPic, st);
      overlay->repaint();
    }
    if (gObserver) gObserver(overlay->picture);
    if (options.sleeps && st.delay > 0) waitStep(clock, next, st.delay);
  }
  return static_cast<int>(steps.size());
}

}  // namespace rivaze::effects
