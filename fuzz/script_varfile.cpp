// Fuzz target: loading a variables file (name=value lines with [#13]/[#10] escapes) into a
// store whose names may be typed, special or indirect.
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/runtime.h"
#include "script/variables.h"

using namespace rivaze::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptRuntime* rt = new ScriptRuntime();
  VariableStore& v = rt->vars();
  v.reset();
  v.declare("[n]", "Integer", "", false);
  v.declare("[d]", "Date", "dd/mm/yyyy", false);
  v.declare("[b]", "Boolean", "", false);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // [CurrentDir] may be written: the fuzzer's own folder is restored after each input.
  static const QString home = QDir::currentPath();
  v.loadFromText(text);
  v.clearGlobals();
  QDir::setCurrent(home);
  return 0;
}
