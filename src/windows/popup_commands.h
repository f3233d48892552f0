// The script commands that open pop-ups: Balloon, StickyNote, PopUpImage, Menu and MenuEx.
#pragma once

#include "objects/context.h"

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// Binds the commands of this family into a runtime; the pictures they show are found through
// `pictures` (none when null).
void bindPopupCommands(script::ScriptRuntime& rt, objects::ObjectContext* pictures);

}  // namespace rivaze::windows
