// Fuzz target: whole scripts through the run loop (blocks, loops, jumps, subroutines, Math,
// conditions, variables). Only the control-flow and in-memory variable commands are bound, and
// every run is cut off after a budget of lines, so endless loops end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/events.h"
#include "script/evaluator.h"
#include "script/runtime.h"
#include "script/variables.h"

using namespace rivaze::script;

namespace {

int g_lines = 0;
constexpr int kLineBudget = 20000;

ScriptRuntime& runtime() {
  static ScriptRuntime* rt = [] {
    auto* r = new ScriptRuntime();
    bindVariableCommands(*r);
    bindControlCommands(*r);
    // No files in a fuzz run: SaveVariables and LoadVariables stay unbound.
    const HandlerBinding none[] = {{73, nullptr}, {74, nullptr}};
    r->bindHandlers(none);
    return r;
  }();
  return *rt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ScriptRuntime& rt = runtime();
  rt.vars().reset();
  rt.setDecimalSymbol(".");
  RunState& st = rt.runState();
  st.reset();
  g_lines = 0;
  st.hooks().restartIdleTimer = [] {
    if (++g_lines > kLineBudget) runtime().runState().setAborted(true);
  };
  // The part after a 0xB6 byte becomes the subroutine script.
  std::size_t cut = text.find('\xb6');
  if (cut != std::string_view::npos) {
    st.setSubroutineScript(text.substr(cut + 1));
    text = text.substr(0, cut);
  }
  RunRequest r;
  r.script.assign(text);
  r.flags = size ? data[0] & 7 : 0;
  r.eventCode = kEventExternal;
  runScript(rt, r);
  if (st.depth() != 0 || st.syncCount() != 0) __builtin_trap();
  return 0;
}
