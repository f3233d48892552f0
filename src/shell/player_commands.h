// The command families the player binds beyond the language's own: those whose subject lives
// above the language (programs today; objects, windows and media as they come).
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::shell {

// Binds them into a runtime (again is harmless).
void bindPlayerCommands(script::ScriptRuntime& rt);

}  // namespace rivaze::shell
