// The script commands that open the runtime's dialogs: AlertBox, MessageBox, InputBox,
// FileOpenBox, FileSaveBox and FolderBox.
#pragma once

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::windows {

// Binds the commands of this family into a runtime.
void bindDialogCommands(script::ScriptRuntime& rt);

}  // namespace rivaze::windows
