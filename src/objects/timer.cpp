// TFolvaneTimer: ticks on the interface thread, its page rules and its commands.
#include "objects/timer.h"
#include "objects/command_target.h"

#include "objects/pagelist.h"
#include "objects/types.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace rivaze::objects {

TFolvaneTimer::TFolvaneTimer(QWidget* parent)
    : TFolvaneObj(otTimer, parent), timer_(new QTimer(this)) {
  resize(32, 32);
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &TFolvaneTimer::tick);
}

TFolvaneTimer::~TFolvaneTimer() = default;

// A timer keeps its 32 x 32 size whatever the text says and is never shown.
void TFolvaneTimer::endRead() { resize(32, 32); }

// A resize is undone at once.
void TFolvaneTimer::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  if (e->size() != QSize(32, 32)) resize(32, 32);
}

// The absolute interval, kept between the shortest period (no busy ticking) and the largest
// period the platform timer takes.
int TFolvaneTimer::effectiveInterval() const {
  const long long magnitude = Interval < 0 ? (Interval == LLONG_MIN ? kMaxTimerInterval : -Interval) : Interval;
  return static_cast<int>(std::clamp(magnitude, kMinTimerInterval, kMaxTimerInterval));
}

void TFolvaneTimer::start(long long interval) {
  timer_->stop();
  Interval = interval < 0 ? (interval == LLONG_MIN ? kMaxTimerInterval : -interval) : interval;
  started_.start();
  timer_->start(effectiveInterval());
  running_ = true;
  publish();
}

void TFolvaneTimer::stop() {
  timer_->stop();
  running_ = false;
  publish();
}

void TFolvaneTimer::publish() {
  if (VarName.empty()) return;
  const long long ms = started_.isValid() ? started_.elapsed() : 0;
  writeVariable(std::to_string(ms));
}

// One tick: the timer is off while the script runs, so ticks never overlap and the next one
// comes one interval after the script ends.
void TFolvaneTimer::tick() {
  timer_->stop();
  if (RunOnce) running_ = false;
  publish();
  if (!TimerAction.empty() && !eventsSuppressed()) {
    QPointer<TFolvaneTimer> self(this);
    script::RunRequest r;
    r.script = TimerAction;
    r.flags = 0;
    r.eventCode = evInterval;
    r.sourceKind = otTimer;
    r.sourceName = Name();
    script::runScript(runtime(), r);
    if (!self) return;
  }
  if (running_ && !timer_->isActive()) timer_->start(effectiveInterval());
}

// Page rules: start when the page has been displayed, stop when it is left (each by its
// switch); a suspension switches the ticks off without leaving the running state.
void TFolvaneTimer::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_REFRESH:
      if (n.param != 0 || !AutoStart) break;
      if (running_) {
        if (!timer_->isActive()) timer_->start(effectiveInterval());
      } else {
        start(Interval);
      }
      break;
    case FVM_PAGEEXIT:
      if (!AutoStop) break;
      timer_->stop();
      running_ = false;
      break;
    case FVM_SUSPEND:
      if (!running_) break;
      if (n.text1 == "0") timer_->stop();
      else if (!timer_->isActive()) timer_->start(effectiveInterval());
      break;
    default: break;
  }
}

// ---- commands ----

namespace {

// The named object, or null after reporting message 251.
TFolvaneObj* objectOrError(script::CommandCall& c) { return commandObject(c); }

// TimerStart name, interval: a timer starts with the interval (a text that is not a number is
// 0); other types are left as they are.
void cmdTimerStart(script::CommandCall& c) {
  if (auto* t = qobject_cast<TFolvaneTimer*>(objectOrError(c))) t->start(script::cmd::wholeNumber(c.param(2)));
}

// TimerStop name: a timer stops; other types are left as they are.
void cmdTimerStop(script::CommandCall& c) {
  if (auto* t = qobject_cast<TFolvaneTimer*>(objectOrError(c))) t->stop();
}

const script::cmd::NamedHandler kHandlers[] = {
    {"TimerStart", script::cmd::guarded<cmdTimerStart>},
    {"TimerStop", script::cmd::guarded<cmdTimerStop>},
};

}  // namespace

void bindTimerCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
