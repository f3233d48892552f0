// The script commands that open the runtime's dialogs: AlertBox, MessageBox, InputBox,
// FileOpenBox, FileSaveBox and FolderBox.
#pragma once

#include "objects/context.h"

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// Binds the commands of this family into a runtime; the pictures they show are found through
// `pictures` (none when null).
void bindDialogCommands(script::ScriptRuntime& rt, objects::ObjectContext* pictures);

}  // namespace rivaze::windows
