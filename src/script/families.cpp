// Binds the handlers of every command family into a runtime; each family adds its line.
#include "script/evaluator.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script {

void bindAllFamilies(ScriptRuntime& rt) {
  bindVariableCommands(rt);
  bindControlCommands(rt);
}

}  // namespace rivaze::script
