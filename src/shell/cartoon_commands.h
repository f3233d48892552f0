// The cartoon command, bound by the shell (it draws over the main window's page area).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
class TFVPageList;
}

namespace rivaze::shell {

// Binds PlayCartoonFile over the page area holding these pages.
void bindCartoonCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages);

}  // namespace rivaze::shell
