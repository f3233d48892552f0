// Fuzz target: the arithmetic evaluator with both decimal symbols, general and fixed formats,
// and the plain-number test.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/expression.h"

using namespace rivaze::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  int decimals = size ? static_cast<int>(data[0] % 24) - 4 : -1;
  for (std::string_view sep : {".", ","}) {
    ExprResult r = evaluateExpression(text, sep, decimals);
    if (r.status != ExprResult::Ok && r.text != "Error") __builtin_trap();
    if (r.status == ExprResult::Ok && r.text.empty()) __builtin_trap();
    evaluateExpression(text, sep);
    looksLikePlainNumber(text, sep);
  }
  return 0;
}
