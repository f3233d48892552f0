// The browser commands: BrowserGoTo, -Back, -Forward, -Home, -Search, -Stop, -Print,
// -Export, -Find, -LoadFromStr, -ExecScript, -GetElement, -SetElement.
#pragma once

#include <string>
#include <string_view>

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
class TFVPageList;
}

namespace rivaze::web {

// Binds the browser commands; objects are found in pages.
void bindBrowserCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages);

// The page script that reads (set false) or writes (set true) a form element named by an
// element text ("frame.element" or "element"); it answers a JSON object {found, value, error}.
std::string elementScript(std::string_view element, bool set, std::string_view value);

}  // namespace rivaze::web
