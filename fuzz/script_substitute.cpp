// Fuzz target: variable substitution in every mode, name resolution, line parsing and the
// preparation of parameters of every kind, over random script lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"

using namespace rivaze::script;

namespace {

// A runtime with a few variables, arrays and a typed value, reset for each input.
ScriptRuntime& runtime() {
  static ScriptRuntime* rt = [] {
    auto* r = new ScriptRuntime();
    bindAllFamilies(*r);
    return r;
  }();
  VariableStore& v = rt->vars();
  v.reset();
  v.setResolved("a", "1");
  v.setResolved("arr1", "x");
  v.setResolved("name", "arr");
  v.setResolved("bang", "!lit");
  v.setResolved("nest", "[a]");
  rt->setDecimalSymbol(".");
  return *rt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  ScriptRuntime& rt = runtime();
  VariableStore& v = rt.vars();
  const std::string text(reinterpret_cast<const char*>(data), size);

  (void)v.substitute(text, SubstMode::Text);
  (void)v.substitute(text, SubstMode::Numeric);
  (void)v.substitute(text, SubstMode::Name);
  std::string name = v.resolve(text);
  (void)v.valueOf(text);
  if (!name.empty() && name.size() < 256) {
    v.setResolved(name, text.substr(0, 64));
    (void)v.get(name);
    (void)v.scanArray(name);
  }

  ParsedLine pl = parseLine(text);
  if (pl.kind == LineKind::Command) {
    for (int i = 0; i < pl.split.count; ++i) {
      for (int kind = 0; kind <= 10; ++kind) {
        std::string p = pl.split.p[static_cast<std::size_t>(i)];
        (void)prepareParameter(rt, p, kind, (kind + i) % 2 == 0);
      }
    }
  }
  // Typed conversions of the line as a value.
  const char* formats[] = {"", "Default", "dd/mm/yyyy hh:nn", "yyyy-mm-dd", "3", "dddd mmmm ampm"};
  for (int t = 2; t <= 6; ++t)
    for (const char* f : formats) (void)convertValue(text.substr(0, 256), static_cast<VarType>(t), f, ".");
  return 0;
}
