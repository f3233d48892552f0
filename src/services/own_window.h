// The player's own main window, for the commands that control "the program itself".
#pragma once

class QWidget;

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::services {

// The main window: the receiver of the runtime's posted actions when it is a widget, else the
// active window, else the first visible top-level widget; null when the player shows none.
QWidget* ownMainWindow(script::ScriptRuntime& rt);

}  // namespace rivaze::services
