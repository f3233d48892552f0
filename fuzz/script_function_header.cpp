// Fuzz target: reading a function file's header and body, then splicing a parameter into the
// body the way Call does for other script languages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/functions.h"

using namespace rivaze::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  FunctionFile f = parseFunctionFile(text);
  if (f.params.size() > kMaxFunctionParams) __builtin_trap();
  for (const FunctionParam& p : f.params) {
    if (p.kind < 1 || p.kind > 7) __builtin_trap();
    replaceAll(f.body, p.name, "[caller]");
  }
  return 0;
}
