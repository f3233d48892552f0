// The command families the player binds beyond the language's own: those whose subject lives
// above the language (programs today; objects, windows and media as they come).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
class TFVPageList;
struct ObjectContext;
}
namespace rivaze::windows {
class WindowManager;
}

namespace rivaze::shell {

// What the commands act on: the pages objects are found in, what the objects reach (pictures
// of dialogs and pop-ups are found the same way) and the custom windows. All null for a report
// that plays nothing: object commands then report the object missing.
struct PlayerTargets {
  objects::TFVPageList* pages = nullptr;
  objects::ObjectContext* objects = nullptr;
  windows::WindowManager* windows = nullptr;
};

// Binds them into a runtime (again is harmless).
void bindPlayerCommands(script::ScriptRuntime& rt, PlayerTargets targets = {});

}  // namespace rivaze::shell
