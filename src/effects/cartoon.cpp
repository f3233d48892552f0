// Cartoons: the file, the plan, the walk of frames and positions, the worker and the list.
#include "effects/cartoon.h"

#include "imaging/formats.h"
#include "imaging/image_decoder.h"
#include "imaging/metafile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rivaze::effects {

namespace {

int le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The strip with its mask applied: its alpha, or else its bottom-left colour see-through.
QImage maskedStrip(const imaging::Picture& pic) {
  QImage img = pic.toQImage();
  if (img.isNull()) return img;
  if (!img.hasAlphaChannel()) {
    img = img.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, img.height() - 1);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if (line[x] == key) line[x] = 0;
    }
  }
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The walk of a cartoon: one call per frame time gives what to show next.
class CartoonWalk {
 public:
  CartoonWalk(const CartoonPlan& plan, int frames)
      : plan_(plan), frames_(std::max(1, frames)), countdown_(plan.cycles), pos_(plan.from), start_(plan.from),
        bounds_(QRect(plan.from, plan.to).normalized()) {
    const double n = double(frames_) * plan.cycles;
    step_ = QPointF((plan.to.x() - plan.from.x()) / n, (plan.to.y() - plan.from.y()) / n);
    moving_ = plan.from != plan.to;
  }

  // The next step; false when the walk has ended. `draw` is false for a position outside
  // the path (a looping cartoon on its way back to the start).
  bool advance(CartoonStep& out, bool& draw) {
    const QPoint at = rounded(pos_);
    if (!plan_.loop && !inside(at)) return false;
    draw = inside(at);
    out = CartoonStep{frame_, at};
    frame_ = (frame_ + 1) % frames_;
    if (!moving_ && frame_ == 0 && --countdown_ == 0) {
      pos_.setX(bounds_.left() - 1);
      countdown_ = plan_.cycles;
    }
    if (plan_.loop && !inside(rounded(pos_))) pos_ = start_;
    if (moving_) pos_ += step_;
    return true;
  }

 private:
  static QPoint rounded(QPointF p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }
  bool inside(QPoint p) const {
    return p.x() >= bounds_.left() && p.x() <= bounds_.right() && p.y() >= bounds_.top() && p.y() <= bounds_.bottom();
  }

  CartoonPlan plan_;
  int frames_, countdown_, frame_ = 0;
  QPointF pos_, start_, step_;
  QRect bounds_;
  bool moving_ = false;
};

// Shows one frame; nothing else.
class FrameOverlay : public QWidget {
 public:
  explicit FrameOverlay(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  QImage picture;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture); }
};

std::vector<QPointer<TCartoonPlayer>>& players() {
  static std::vector<QPointer<TCartoonPlayer>> list;
  return list;
}

}  // namespace

QImage CartoonStrip::frame(int i) const {
  const int w = frameWidth();
  return image.copy(std::clamp(i, 0, std::max(0, frames - 1)) * w, 0, w, image.height());
}

std::optional<CartoonStrip> readCartoon(imaging::Bytes d) {
  if (d.size() < 12 || d[0] != 'S' || d[1] != 'N') return std::nullopt;
  const std::uint32_t offset = le32(&d[2]);
  const int frames = le16(&d[10]);
  if (offset >= d.size() || frames <= 0) return std::nullopt;
  const imaging::Bytes picture = d.subspan(offset);
  const imaging::Picture pic = imaging::readPicture(picture, imaging::formatFromContent(picture));
  if (pic.rejected || pic.isEmpty()) return std::nullopt;
  // A picture may declare any size (a metafile is played at its own): too large a strip is
  // refused before its pixels are made.
  const QSize size = pic.isMeta() ? pic.meta->size() : QSize(pic.bitmap.width(), pic.bitmap.height());
  if (std::uint64_t(std::max(0, size.width())) * std::uint64_t(std::max(0, size.height())) > kMaxCartoonPixels)
    return std::nullopt;
  CartoonStrip strip;
  strip.image = maskedStrip(pic);
  strip.frames = frames;
  if (strip.image.isNull() || frames > strip.image.width()) return std::nullopt;
  return strip;
}

CartoonPlan planCartoon(QSize area, int frameWidth, int frameHeight, long long x1, long long y1, long long x2,
                        long long y2, long long cycles, long long delay, bool loop) {
  const long long half = area.width() / 2;
  if (x1 == -1) x1 = half - half / 2;
  if (y1 == -1) y1 = area.height() / 2;
  if (x2 == -1) x2 = x1 + half;
  if (y2 == -1) y2 = y1;
  // The path keeps its length (the steps, and so where each frame shows, depend on it); the
  // bound only keeps the positions within what a widget's geometry takes.
  constexpr long long kFar = 1 << 20;
  auto clampX = [&](long long v) { return int(std::clamp<long long>(v, -kFar, kFar)); };
  auto clampY = [&](long long v) { return int(std::clamp<long long>(v, -kFar, kFar)); };
  CartoonPlan p;
  p.from = QPoint(clampX(x1), clampY(y1));
  p.to = QPoint(clampX(x2), clampY(y2));
  p.cycles = int(std::max<long long>(1, std::llabs(std::clamp<long long>(cycles, -100000, 100000))));
  p.delay = int(std::llabs(std::clamp<long long>(delay, -60000, 60000)));
  p.loop = loop;
  return p;
}

std::vector<CartoonStep> cartoonSteps(const CartoonPlan& plan, int frames, std::size_t limit) {
  CartoonPlan once = plan;
  once.loop = false;
  CartoonWalk walk(once, frames);
  std::vector<CartoonStep> out;
  CartoonStep st;
  bool draw = false;
  while (out.size() < limit && walk.advance(st, draw))
    if (draw) out.push_back(st);
  return out;
}

// ---- the worker ----

TCartoonPlayer::TCartoonPlayer(QWidget* target, QRect area, CartoonStrip strip, CartoonPlan plan, std::string name)
    : target_(target), area_(area), strip_(std::move(strip)), plan_(plan), name_(std::move(name)) {}

TCartoonPlayer::~TCartoonPlayer() {
  stop();
  while (!wait(5)) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  delete overlay_.data();
}

QWidget* TCartoonPlayer::frameWidget() const { return overlay_; }

void TCartoonPlayer::stop() {
  {
    QMutexLocker lock(&mutex_);
    stop_ = true;
    wake_.wakeAll();
  }
  if (QThread::currentThread() == thread()) erase();
}

void TCartoonPlayer::suspend() { suspended_ = true; }

void TCartoonPlayer::resume() {
  QMutexLocker lock(&mutex_);
  suspended_ = false;
  wake_.wakeAll();
}

// Sleeps, and stays asleep while suspended; a stop wakes it.
void TCartoonPlayer::pause(int ms) {
  QMutexLocker lock(&mutex_);
  if (!stop_ && ms > 0) wake_.wait(&mutex_, static_cast<unsigned long>(ms));
  while (suspended_ && !stop_) wake_.wait(&mutex_);
}

// Shows a frame centred on a point of the area (on the interface thread, waiting for it).
void TCartoonPlayer::show(const CartoonStep& step) {
  QMetaObject::invokeMethod(
      this,
      [this, step] {
        if (stop_ || !target_) return;
        if (!overlay_) overlay_ = new FrameOverlay(target_);
        auto* o = static_cast<FrameOverlay*>(overlay_.data());
        o->picture = strip_.frame(step.frame);
        o->setGeometry(QRect(area_.topLeft() + step.centre - QPoint(o->picture.width() / 2, o->picture.height() / 2),
                             o->picture.size()));
        o->show();
        o->raise();
        o->update();
        ++shown_;
      },
      Qt::BlockingQueuedConnection);
}

// The frame goes; the window shows what lies below.
void TCartoonPlayer::erase() {
  if (overlay_) overlay_->hide();
}

void TCartoonPlayer::run() {
  CartoonWalk walk(plan_, strip_.frames);
  CartoonStep step;
  bool draw = false;
  while (!stop_ && walk.advance(step, draw)) {
    if (draw) show(step);
    else QMetaObject::invokeMethod(this, [this] { erase(); }, Qt::BlockingQueuedConnection);
    // A frame time is at least a millisecond: a cartoon without delay does not spin.
    pause(std::max(1, plan_.delay));
  }
}

// ---- the list ----

bool playCartoon(QWidget* target, QRect area, imaging::Bytes file, const std::string& name, long long x1,
                 long long y1, long long x2, long long y2, long long cycles, long long delay, bool loop, bool wait,
                 const std::function<void(TCartoonPlayer*)>& started) {
  stopCartoons(name);
  std::optional<CartoonStrip> strip = readCartoon(file);
  if (!strip || !target) return false;
  const CartoonPlan plan = planCartoon(area.size(), strip->frameWidth(), strip->image.height(), x1, y1, x2, y2,
                                       cycles, delay, loop);
  suspendCartoons();
  auto* player = new TCartoonPlayer(target, area, std::move(*strip), plan, name);
  players().emplace_back(player);
  QObject::connect(player, &QThread::finished, player, [player] {
    player->stop();
    auto& list = players();
    list.erase(std::remove_if(list.begin(), list.end(), [player](const auto& p) { return !p || p == player; }),
               list.end());
    emit player->ended();
    player->deleteLater();
  }, Qt::QueuedConnection);
  if (started) started(player);
  QEventLoop loopUntilEnd;
  if (wait) QObject::connect(player, &TCartoonPlayer::ended, &loopUntilEnd, &QEventLoop::quit);
  player->start();
  resumeCartoons();
  if (wait) loopUntilEnd.exec();
  return true;
}

void stopCartoons(const std::string& name) {
  for (const auto& p : players())
    if (p && (name.empty() || p->name() == name)) p->stop();
}

void suspendCartoons() {
  for (const auto& p : players())
    if (p) p->suspend();
}

void resumeCartoons() {
  for (const auto& p : players())
    if (p && !p->stopped()) p->resume();
}

void paintCartoonFrames(QPainter& p, const QWidget* host) {
  for (const auto& player : players()) {
    auto* o = player ? static_cast<FrameOverlay*>(player->frameWidget()) : nullptr;
    if (o && o->parentWidget() == host && !o->isHidden()) p.drawImage(o->pos(), o->picture);
  }
}

int playingCartoons() {
  int n = 0;
  for (const auto& p : players()) n += p && !p->stopped();
  return n;
}

}  // namespace rivaze::effects
