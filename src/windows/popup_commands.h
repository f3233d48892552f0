// The script commands that open pop-ups: Balloon, StickyNote, PopUpImage, Menu and MenuEx.
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// Binds the commands of this family into a runtime.
void bindPopupCommands(script::ScriptRuntime& rt);

}  // namespace rivaze::windows
