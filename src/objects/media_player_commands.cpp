// The media player's commands, bound from the objects layer: MediaPlayerPlay, MediaPlayerStop,
// MediaPlayerPause, MediaPlayerRewind.
#include "objects/pagelist.h"
#include "objects/command_target.h"
#include "objects/types.h"
#include "script/cmd_common.h"

namespace rivaze::objects {

namespace {

// The media player named by parameter 1; null (with message 251 reported) when no object has
// that name, null without a report for other types.
TFolvaneMediaPlayer* playerOf(script::CommandCall& c) {
  TFolvaneObj* o = commandObject(c);
  if (!o) return nullptr;
  return qobject_cast<TFolvaneMediaPlayer*>(o);
}

void cmdMediaPlayerPlay(script::CommandCall& c) {
  if (auto* m = playerOf(c)) m->play(true);
}
void cmdMediaPlayerStop(script::CommandCall& c) {
  if (auto* m = playerOf(c)) m->cancel();
}
void cmdMediaPlayerPause(script::CommandCall& c) {
  if (auto* m = playerOf(c)) m->pauseOrResume();
}
void cmdMediaPlayerRewind(script::CommandCall& c) {
  if (auto* m = playerOf(c)) m->stop();
}

const script::cmd::NamedHandler kHandlers[] = {
    {"MediaPlayerPlay", script::cmd::guarded<cmdMediaPlayerPlay>},
    {"MediaPlayerStop", script::cmd::guarded<cmdMediaPlayerStop>},
    {"MediaPlayerPause", script::cmd::guarded<cmdMediaPlayerPause>},
    {"MediaPlayerRewind", script::cmd::guarded<cmdMediaPlayerRewind>},
};

}  // namespace

void bindMediaPlayerCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
