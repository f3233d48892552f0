// The commands that control running programs' windows: SetWindowPos, GetWindowPos,
// BringAppToFront, SendAppToBack, DisableApp, EnableApp, SendKeys, SendMenuCommand, DropFile.
// The player's own window is handled through Qt; other programs' windows through X11.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QMenuBar;
class QAction;

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::services {

// Binds the commands of this family into a runtime.
void bindWindowControlCommands(script::ScriptRuntime& rt);

// A menu item's text as a menu path compares it: cut at the first tab, every "&" and "..."
// removed.
std::string menuCaption(std::string_view text);

// The action a menu path ("Archivo,Abrir", "1,3": captions or 1-based positions, "," apart)
// selects in a menu bar; null when an element matches nothing.
QAction* findMenuAction(QMenuBar* bar, std::string_view path);

}  // namespace rivaze::services
