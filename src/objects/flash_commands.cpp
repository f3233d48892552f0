// The Flash object's commands, bound from the objects layer: FlashPlay, FlashPause, FlashStop,
// FlashRewind, FlashGotoFrame, FlashForward, FlashBack, FlashGetVar, FlashSetVar.
#include "objects/command_target.h"
#include "objects/flash.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "script/cmd_common.h"
#include "script/variables.h"

#include <climits>

namespace rivaze::objects {

namespace {

// The Flash object named by parameter 1; null (with message 251 reported) when no object has
// that name, null without a report for other types.
TFolvaneFlash* movieOf(script::CommandCall& c) {
  TFolvaneObj* o = commandObject(c);
  return o ? qobject_cast<TFolvaneFlash*>(o) : nullptr;
}

// The player of the named movie (null: nothing to do).
FlashPlayerControl* playerOf(script::CommandCall& c) {
  TFolvaneFlash* f = movieOf(c);
  return f ? f->player() : nullptr;
}

// A player's refusal goes to [LastError].
void report(script::CommandCall& c, bool done, const std::string& error) {
  if (!done) c.rt.setLastError(error);
}

// A frame number as the player takes it: a text that is not a whole number, or one beyond
// the player's 32-bit range, is 0.
int frameNumber(const std::string& text) {
  const long long n = script::cmd::wholeNumber(text);
  return n < INT_MIN || n > INT_MAX ? 0 : static_cast<int>(n);
}

void cmdFlashPlay(script::CommandCall& c) {
  if (auto* f = movieOf(c)) f->play(platform::toUpper(c.param(2)).find("LOOP") != std::string::npos);
}
void cmdFlashPause(script::CommandCall& c) {
  if (auto* f = movieOf(c)) f->pauseOrResume();
}
void cmdFlashStop(script::CommandCall& c) {
  if (auto* f = movieOf(c)) f->stop();
}
void cmdFlashRewind(script::CommandCall& c) {
  if (auto* f = movieOf(c)) f->rewind();
}
void cmdFlashGotoFrame(script::CommandCall& c) {
  std::string error;
  if (auto* p = playerOf(c)) report(c, p->gotoFrame(frameNumber(c.param(2)), error), error);
}
void cmdFlashForward(script::CommandCall& c) {
  std::string error;
  if (auto* p = playerOf(c)) report(c, p->stepFrame(1, error), error);
}
void cmdFlashBack(script::CommandCall& c) {
  std::string error;
  if (auto* p = playerOf(c)) report(c, p->stepFrame(-1, error), error);
}
// FlashGetVar object, movie variable, variable: empty without a player or a value; the
// variable is left alone when the object is missing or not a Flash object.
void cmdFlashGetVar(script::CommandCall& c) {
  TFolvaneFlash* f = movieOf(c);
  if (!f) return;
  FlashPlayerControl* p = f->player();
  QString value;
  std::string error;
  if (p) report(c, p->getVariable(platform::fromCodePage(c.param(2)), value, error), error);
  c.rt.vars().set(c.param(3), platform::toCodePage(value));
}
void cmdFlashSetVar(script::CommandCall& c) {
  std::string error;
  if (auto* p = playerOf(c))
    report(c, p->setVariable(platform::fromCodePage(c.param(2)), platform::fromCodePage(c.param(3)), error), error);
}

const script::cmd::NamedHandler kHandlers[] = {
    {"FlashPlay", script::cmd::guarded<cmdFlashPlay>},
    {"FlashPause", script::cmd::guarded<cmdFlashPause>},
    {"FlashStop", script::cmd::guarded<cmdFlashStop>},
    {"FlashRewind", script::cmd::guarded<cmdFlashRewind>},
    {"FlashGotoFrame", script::cmd::guarded<cmdFlashGotoFrame>},
    {"FlashForward", script::cmd::guarded<cmdFlashForward>},
    {"FlashBack", script::cmd::guarded<cmdFlashBack>},
    {"FlashGetVar", script::cmd::guarded<cmdFlashGetVar>},
    {"FlashSetVar", script::cmd::guarded<cmdFlashSetVar>},
};

}  // namespace

void bindFlashCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
