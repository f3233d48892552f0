// Fuzz target: the IfEx condition language (tokens, quotes, parentheses, connectives) and the
// comparison of two texts, with operands read back from a small table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/condition.h"

using namespace rivaze::script;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  OperandPreparer prep = [](std::string_view raw, bool& literal) {
    std::string s(raw == "[a]" ? "1" : raw == "[b]" ? "!Texto" : raw);
    literal = !s.empty() && s.front() == '!';
    if (literal) s.erase(0, 1);
    return s;
  };
  ConditionResult r = evaluateCondition(text, prep, ".");
  if (r.error != 0 && r.error != -15 && r.error != -16 && r.error != -17) __builtin_trap();
  std::size_t half = size / 2;
  for (int op = 1; op <= 6; ++op) compareTexts(text.substr(0, half), text.substr(half), op, true, ",");
  evaluateComparison(text.substr(0, half), false, text.substr(half, 2), text.substr(half), true, ".");
  return 0;
}
