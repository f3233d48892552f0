// Cartoons: a strip of equally wide frames from an "SN" file, played in place or moved in a
// straight line over a widget by a worker thread. The frames are shown by a small overlay
// widget that the worker moves through blocking calls on the interface thread, so what lies
// below shows through transparent pixels and nothing is left behind where a frame was.
#pragma once

#include "imaging/bitmap.h"

#include <QImage>
#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace rivaze::effects {

// The largest strip (in pixels) a cartoon takes.
inline constexpr std::uint64_t kMaxCartoonPixels = 16u * 1024u * 1024u;

struct CartoonStrip {
  QImage image;     // the whole strip, ARGB32 premultiplied (transparent where masked)
  int frames = 0;
  int frameWidth() const { return frames > 0 ? image.width() / frames : 0; }
  QImage frame(int i) const;
};

// Reads an "SN" cartoon file: the signature, the offset of the strip picture, the frame count,
// then the picture in any readable format (its alpha, else its bottom-left colour, is the
// mask). Nullopt for a wrong signature, an offset past the end, no frames, more frames than
// pixels across, a picture that does not decode or one larger than kMaxCartoonPixels.
std::optional<CartoonStrip> readCartoon(imaging::Bytes data);

// What a cartoon does: the frame centre goes from `from` to `to` (area coordinates) over
// cycles runs of the strip; in place when they are equal.
struct CartoonPlan {
  QPoint from, to;
  int cycles = 1;
  int delay = 0;
  bool loop = false;
};

// The plan of PlayCartoonFile's numbers in an area of that size: -1 takes the defaults (a
// quarter of the width across, half the height down, half the width further, the same
// height), cycles and delay their absolute values (cycles at least 1), coordinates within
// +-2^20 (a widget's geometry takes no more).
CartoonPlan planCartoon(QSize area, int frameWidth, int frameHeight, long long x1, long long y1, long long x2,
                        long long y2, long long cycles, long long delay, bool loop);

// One position the worker shows: the frame index and its centre; `visible` false where the
// frame is erased.
struct CartoonStep {
  int frame = 0;
  QPoint centre;
};

// The steps of a cartoon that does not loop, in order (pure; the worker walks the same rule).
std::vector<CartoonStep> cartoonSteps(const CartoonPlan& plan, int frames, std::size_t limit = 1000000);

// One playing cartoon.
class TCartoonPlayer : public QThread {
  Q_OBJECT
 public:
  TCartoonPlayer(QWidget* target, QRect area, CartoonStrip strip, CartoonPlan plan, std::string name);
  ~TCartoonPlayer() override;
  const std::string& name() const { return name_; }
  // Asks the worker to end; the frame is erased at once.
  void stop();
  // Pauses and resumes the worker (page changes, object effects).
  void suspend();
  void resume();
  bool stopped() const { return stop_; }
  int framesShown() const { return shown_; }
  // The overlay showing the frame (null once erased).
  QWidget* frameWidget() const;

 signals:
  void ended();

 protected:
  void run() override;

 private:
  void show(const CartoonStep& step);
  void erase();
  void pause(int ms);

  QPointer<QWidget> target_, overlay_;
  QRect area_;
  CartoonStrip strip_;
  CartoonPlan plan_;
  std::string name_;
  std::atomic<bool> stop_{false}, suspended_{false};
  std::atomic<int> shown_{0};
  QMutex mutex_;
  QWaitCondition wake_;
};

// The playing cartoons: starting one of the same name restarts it; in wait mode the call
// returns when it has ended. False when the file gives no cartoon (nothing is left behind).
// `started` hears of the player before it runs (its ended() signal says when it is gone).
bool playCartoon(QWidget* target, QRect area, imaging::Bytes file, const std::string& name, long long x1,
                 long long y1, long long x2, long long y2, long long cycles, long long delay, bool loop, bool wait,
                 const std::function<void(TCartoonPlayer*)>& started = {});
// Ends the cartoon of that name (empty: all of them).
void stopCartoons(const std::string& name = {});
// Pauses and resumes every cartoon.
void suspendCartoons();
void resumeCartoons();
// How many cartoons play.
int playingCartoons();
// Paints the frames the cartoons over `host` show now, where they show them (a picture of the
// window as the reader sees it).
void paintCartoonFrames(QPainter& p, const QWidget* host);

}  // namespace rivaze::effects
