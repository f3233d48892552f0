// The command families the player binds beyond the language's own: those whose subject lives
// above the language (programs today; objects, windows and media as they come).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
struct ObjectContext;
}
namespace rivaze::windows {
class WindowManager;
}

namespace rivaze::shell {

struct PublicationEngines;

// What the commands act on beyond the engines: what the objects reach (pictures of dialogs and
// pop-ups are found the same way) and the custom windows. Null for a report that plays nothing.
struct PlayerTargets {
  objects::ObjectContext* objects = nullptr;
  windows::WindowManager* windows = nullptr;
};

// Binds them into a runtime (again is harmless) over the publication's engines, which must
// outlive the binding; object commands find objects in the engines' pages (none: they report
// the object missing, as for a report that plays nothing).
void bindPlayerCommands(script::ScriptRuntime& rt, PublicationEngines& engines, PlayerTargets targets = {});

}  // namespace rivaze::shell
