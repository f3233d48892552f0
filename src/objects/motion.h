// Objects moved along a path: one worker thread per motion computes the positions and moves
// the object through blocking calls on the interface thread; MoveObjectAlongPath and
// StopMovingObject.
#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <memory>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFVPageList;
class TFolvaneObj;

// The options words: "Loop" (back and forth until stopped) else "Wait"; "Restore"; "LeftTop".
struct MotionOptions {
  enum Mode { Normal = 0, Wait = 1, Loop = 2 } mode = Normal;
  bool restore = false, leftTop = false;
};
MotionOptions parseMotionOptions(std::string_view options);

// The points of a path text: numbers separated by ",", alternately x and y; an item that is
// not a plain number is evaluated as an expression (0 when that fails); a last x without its
// y is dropped.
std::vector<QPoint> parseMotionPath(std::string_view text, std::string_view decimalSymbol);

// The positions one leg passes from `from` to `to`, ending exactly on `to`: about
// max(|dx|, |dy|) / 2 steps of equal size, never passing the target.
std::vector<QPoint> legPositions(QPoint from, QPoint to);

// The order a path's points are visited in: forward once, or in loop mode back and forth
// (1 2 3 2 1 2 ...), `count` targets in all.
std::vector<int> visitOrder(int points, bool loop, int count);

// One motion: the worker walks the path; the end (restore, done label) happens on the
// interface thread when it has finished.
class TFolvaneObjMover : public QThread {
  Q_OBJECT
 public:
  TFolvaneObjMover(TFolvaneObj* object, std::vector<QPoint> path, int delay, MotionOptions options,
                   std::string doneLabel);
  ~TFolvaneObjMover() override;
  // Asks the walk to end after its current step.
  void terminate();
  bool terminated() const { return terminated_; }
  bool finishedWalk() const { return done_; }
  const std::string& objectName() const { return name_; }
  // Steps moved so far (for tests).
  int steps() const { return steps_; }

 signals:
  void walkEnded();

 protected:
  void run() override;

 private:
  void moveTo(QPoint centre);
  void pause(int ms);
  void pauseStep();
  void finishOnInterfaceThread();

  QPointer<TFolvaneObj> object_;
  // The runtime the done label is posted to, while it lives.
  script::ScriptRuntime& rt_;
  std::weak_ptr<const void> rtAlive_;
  std::string name_, doneLabel_;
  std::vector<QPoint> path_;
  int delay_;
  MotionOptions options_;
  QPoint start_, centreOffset_;
  std::atomic<bool> terminated_{false}, done_{false};
  std::atomic<int> steps_{0};
  QElapsedTimer clock_;
  qint64 nextStep_ = 0;
  QMutex mutex_;
  QWaitCondition wake_;
};

// Starts a motion of the object unless one of that name runs; in wait mode returns when it has
// ended. False when the object already moves.
bool startMotion(TFolvaneObj* object, std::vector<QPoint> path, int delay, MotionOptions options,
                 std::string doneLabel);
// Ends the motion of that object (empty name: all of them, and the list is emptied).
void stopMotion(std::string_view name);
// Ends every motion and waits for the workers (the publication closes).
void stopAllMotions(bool wait);
// Whether a motion of that object runs.
bool isMoving(std::string_view name);

// Binds MoveObjectAlongPath and StopMovingObject to the objects of these pages.
void bindMotionCommands(script::ScriptRuntime& rt, TFVPageList* pages);

}  // namespace rivaze::objects
