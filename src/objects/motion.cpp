// Object motion along a path: the path and its legs, the worker, the list of motions and the
// commands.
#include "objects/motion.h"
#include "objects/command_target.h"

#include "objects/object.h"
#include "objects/pagelist.h"
#include "platform/codepage.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/expression.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/vartypes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <memory>

namespace rivaze::objects {

namespace {

// The running motions (changed on the interface thread only).
std::vector<QPointer<TFolvaneObjMover>>& motions() {
  static std::vector<QPointer<TFolvaneObjMover>> list;
  return list;
}

bool sameName(std::string_view a, std::string_view b) { return platform::toUpper(a) == platform::toUpper(b); }

// One path item as a coordinate: a number, else an expression's value, else 0.
int pathValue(std::string_view item, std::string_view decimalSymbol) {
  item = script::trimBlanks(item);
  std::optional<long double> v = script::parseNumber(item, decimalSymbol);
  if (!v) {
    const script::ExprResult r = script::evaluateExpression(item, decimalSymbol);
    if (r.status == script::ExprResult::Ok) v = script::parseNumber(r.text, decimalSymbol);
  }
  if (!v || !std::isfinite(static_cast<double>(*v))) return 0;
  return static_cast<int>(std::clamp<long double>(std::round(*v), -kMaxCoordinate, kMaxCoordinate));
}

}  // namespace

MotionOptions parseMotionOptions(std::string_view options) {
  MotionOptions o;
  if (script::cmd::hasOption(options, "Loop")) o.mode = MotionOptions::Loop;
  else if (script::cmd::hasOption(options, "Wait")) o.mode = MotionOptions::Wait;
  o.restore = script::cmd::hasOption(options, "Restore");
  o.leftTop = script::cmd::hasOption(options, "LeftTop");
  return o;
}

std::vector<QPoint> parseMotionPath(std::string_view text, std::string_view decimalSymbol) {
  std::vector<int> values;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    values.push_back(pathValue(text.substr(at, comma - at), decimalSymbol));
    at = comma + 1;
  }
  std::vector<QPoint> out;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) out.emplace_back(values[i], values[i + 1]);
  return out;
}

std::vector<QPoint> legPositions(QPoint from, QPoint to) {
  std::vector<QPoint> out;
  const double dx = std::abs(to.x() - from.x()), dy = std::abs(to.y() - from.y());
  const double n = std::max(dx, dy) / 2.0;
  if (n <= 0) return out;
  const double sx = (to.x() < from.x() ? -dx : dx) / n, sy = (to.y() < from.y() ? -dy : dy) / n;
  double fx = from.x(), fy = from.y();
  QPoint cur = from;
  // The major axis arrives after ceil(n) steps; the cap only guards against rounding.
  const int cap = static_cast<int>(std::ceil(n)) + 2;
  for (int i = 0; i < cap && cur != to; ++i) {
    fx += sx;
    fy += sy;
    int x = static_cast<int>(std::lround(fx)), y = static_cast<int>(std::lround(fy));
    x = sx >= 0 ? std::min(x, to.x()) : std::max(x, to.x());
    y = sy >= 0 ? std::min(y, to.y()) : std::max(y, to.y());
    cur = QPoint(x, y);
    out.push_back(cur);
  }
  if (out.back() != to) out.push_back(to);
  return out;
}

namespace {

// Moves (i, dir) to the next point of the walk; false when a walk without loop has ended.
bool nextPoint(int points, bool loop, int& i, int& dir) {
  if (points <= 1) return loop;
  if (i + dir < 0 || i + dir >= points) {
    if (!loop) return false;
    dir = -dir;
  }
  i += dir;
  return true;
}

}  // namespace

std::vector<int> visitOrder(int points, bool loop, int count) {
  std::vector<int> out;
  if (points <= 0) return out;
  int i = 0, dir = 1;
  do out.push_back(i);
  while (static_cast<int>(out.size()) < count && nextPoint(points, loop, i, dir));
  return out;
}

// ---- the worker ----

TFolvaneObjMover::TFolvaneObjMover(TFolvaneObj* object, std::vector<QPoint> path, int delay, MotionOptions options,
                                   std::string doneLabel)
    : object_(object), rt_(object->runtime()), rtAlive_(rt_.lifetime()), name_(object->Name()), doneLabel_(std::move(doneLabel)), path_(std::move(path)),
      delay_(delay), options_(options), start_(object->pos()),
      centreOffset_(options.leftTop ? QPoint() : QPoint(object->width() / 2, object->height() / 2)) {
  connect(this, &QThread::finished, this, &TFolvaneObjMover::finishOnInterfaceThread, Qt::QueuedConnection);
}

TFolvaneObjMover::~TFolvaneObjMover() {
  terminate();
  while (!wait(5)) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TFolvaneObjMover::terminate() {
  QMutexLocker lock(&mutex_);
  terminated_ = true;
  wake_.wakeAll();
}

// Sleeps, waking early when terminated.
void TFolvaneObjMover::pause(int ms) {
  if (ms <= 0) return;
  QMutexLocker lock(&mutex_);
  if (!terminated_) wake_.wait(&mutex_, static_cast<unsigned long>(ms));
}

// Waits one step's delay, measured from the end of the previous wait so that the time the
// moves take does not add up over a long path; a late step waits nothing rather than hurrying
// the next ones.
void TFolvaneObjMover::pauseStep() {
  if (delay_ <= 0) return;
  const qint64 now = clock_.elapsed();
  nextStep_ = std::max(nextStep_ + delay_, now);
  pause(static_cast<int>(nextStep_ - now));
}

// Moves the object (on the interface thread, waiting for it) so that its reference point is
// at `centre`, keeping its size.
void TFolvaneObjMover::moveTo(QPoint centre) {
  const QPoint topLeft = centre - centreOffset_;
  QMetaObject::invokeMethod(
      this, [this, topLeft] {
        if (object_) object_->move(topLeft);
      },
      Qt::BlockingQueuedConnection);
}

void TFolvaneObjMover::run() {
  if (path_.empty()) return;
  clock_.start();
  nextStep_ = 0;
  QPoint cur = start_ + centreOffset_;
  const bool loop = options_.mode == MotionOptions::Loop;
  int i = 0, dir = 1;
  const int n = static_cast<int>(path_.size());
  while (!terminated_) {
    const QPoint target = path_[static_cast<std::size_t>(i)];
    bool moved = false;
    for (const QPoint& p : legPositions(cur, target)) {
      if (terminated_) break;
      moveTo(p);
      cur = p;
      moved = true;
      ++steps_;
      pauseStep();
    }
    if (terminated_) break;
    cur = target;
    // A path without length does not spin: at least a millisecond per point.
    if (!moved && loop) pause(std::max(1, delay_));
    if (!nextPoint(n, loop, i, dir)) break;
  }
  done_ = true;
}

// The end of a walk (finished or stopped): back to the start with Restore, then the done
// label's call posted to the main window; the motion leaves the list.
void TFolvaneObjMover::finishOnInterfaceThread() {
  if (options_.restore && object_) object_->move(start_);
  std::string_view label = script::trimBlanks(doneLabel_);
  if (!label.empty() && label.front() == ':') label.remove_prefix(1);
  QObject* receiver = rtAlive_.expired() ? nullptr : rt_.runState().hooks().actionReceiver;
  if (!label.empty() && receiver) script::postAction(rt_, receiver, label, script::kPostedLabelKind, 0);
  auto& list = motions();
  list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& m) { return !m || m == this; }), list.end());
  emit walkEnded();
  if (options_.mode != MotionOptions::Wait) deleteLater();
}

// ---- the list ----

bool isMoving(std::string_view name) {
  for (const auto& m : motions())
    if (m && !m->terminated() && sameName(m->objectName(), name)) return true;
  return false;
}

bool startMotion(TFolvaneObj* object, std::vector<QPoint> path, int delay, MotionOptions options,
                 std::string doneLabel) {
  if (!object || isMoving(object->Name())) return false;
  auto* mover = new TFolvaneObjMover(object, std::move(path), delay, options, std::move(doneLabel));
  motions().emplace_back(mover);
  if (options.mode != MotionOptions::Wait) {
    mover->start();
    return true;
  }
  // Wait mode: events go on being handled until the walk has ended (or the application quits).
  std::unique_ptr<TFolvaneObjMover> owned(mover);
  QEventLoop loop;
  QObject::connect(mover, &TFolvaneObjMover::walkEnded, &loop, &QEventLoop::quit);
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
  mover->start();
  loop.exec();
  return true;
}

void stopMotion(std::string_view name) {
  for (const auto& m : motions())
    if (m && (name.empty() || sameName(m->objectName(), name))) m->terminate();
  if (name.empty()) motions().clear();
}

void stopAllMotions(bool wait) {
  std::vector<QPointer<TFolvaneObjMover>> all = motions();
  stopMotion("");
  if (!wait) return;
  for (const auto& m : all)
    while (m && !m->wait(5)) QCoreApplication::sendPostedEvents(m, QEvent::MetaCall);
}

// ---- commands ----

namespace {

// MoveObjectAlongPath name, path, delay, options [, done label].
void cmdMoveObjectAlongPath(script::CommandCall& c) {
  if (isMoving(c.param(1))) return;
  TFolvaneObj* o = commandObject(c);
  if (!o) return;
  const std::optional<long long> delay = script::parseInteger(c.param(3));
  const int ms = delay ? static_cast<int>(std::clamp<long long>(*delay, INT32_MIN, INT32_MAX)) : 15;
  startMotion(o, parseMotionPath(c.param(2), c.rt.decimalSymbol()), ms, parseMotionOptions(c.param(4)),
              c.param(5));
}

// StopMovingObject name: that object's motion ends (empty: all of them).
void cmdStopMovingObject(script::CommandCall& c) { stopMotion(script::trimBlanks(c.param(1))); }

const script::cmd::NamedHandler kHandlers[] = {
    {"MoveObjectAlongPath", script::cmd::guarded<cmdMoveObjectAlongPath>},
    {"StopMovingObject", script::cmd::guarded<cmdStopMovingObject>},
};

}  // namespace

void bindMotionCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
