// Binds the handlers of every command family into a runtime; each family adds its line.
#include "script/cmd_common.h"
#include "script/cmd_files.h"
#include "script/cmd_navigation.h"
#include "script/cmd_strings.h"
#include "script/cmd_system.h"
#include "script/evaluator.h"
#include "script/functions.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script {

std::vector<std::string>& cmd::unknownHandlerNames() {
  static std::vector<std::string> names;
  return names;
}

void bindAllFamilies(ScriptRuntime& rt) {
  bindVariableCommands(rt);
  bindControlCommands(rt);
  bindStringCommands(rt);
  bindFileCommands(rt);
  bindSystemCommands(rt);
  bindNavigationCommands(rt);
  bindFunctionCommands(rt);
}

}  // namespace rivaze::script
