// Fuzz target: the script scanner and the function-file header over any bytes, and the verdict
// on every word found. Line numbers must rise, words must be non-empty views into the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/runtime.h"
#include "script/scan.h"

using namespace rivaze::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptRuntime& rt = [] () -> ScriptRuntime& {
    static ScriptRuntime r;
    bindAllFamilies(r);
    return r;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FunctionFileText f = readFunctionFile(text);
  if (f.body.data() < text.data() || f.body.data() + f.body.size() > text.data() + text.size()) __builtin_trap();
  int last = 0;
  scanScript(f.body, [&](const CommandUse& u) {
    if (u.line <= last || u.word.empty()) __builtin_trap();
    if (u.word.data() < text.data() || u.word.data() + u.word.size() > text.data() + text.size()) __builtin_trap();
    last = u.line;
    CommandVerdict v = classifyCommand(rt, u.word);
    if (v.status != CommandStatus::Works && v.why.empty()) __builtin_trap();
  });
  return 0;
}
