// The command families the player binds beyond the language's own: those whose subject lives
// above the language (programs today; objects, windows and media as they come).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
class TFVPageList;
}

namespace rivaze::shell {

// Binds them into a runtime (again is harmless); object commands find objects in pages (none:
// they report the object missing, as for a report that plays nothing).
void bindPlayerCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages = nullptr);

}  // namespace rivaze::shell
