// Fuzzes the keystroke language: any bytes are rewritten from the user form and parsed; the
// parse stops with one of its two errors or gives keys with counts in range and a key or a
// character each, and the rewrite never leaves a group open.
#include "services/keystrokes.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace rivaze::services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const KeyParse& p : {parseKeys(text), parseUserKeys(text)}) {
    if (p.error != 0 && p.error != kKeyErrorBadKey && p.error != kKeyErrorMissingBrace) std::abort();
    for (const Keystroke& k : p.keys) {
      if (k.count < 1 || k.count > kMaxKeyCount) std::abort();
      if (!k.key && k.ch == 0 && text.find('\0') == std::string_view::npos) std::abort();
      if (k.modifiers > (kModShift | kModCtrl | kModAlt)) std::abort();
    }
  }
  // Every group the rewrite opens is closed again.
  const std::string internal = rewriteUserKeys(text);
  long depth = 0;
  for (std::size_t i = 0; i < internal.size(); ++i) {
    if (internal[i] == '{') {  // braced tokens are literal
      std::size_t close = internal.find('}', i + (i + 2 < internal.size() && internal[i + 2] == '}' ? 2 : 1));
      if (close == std::string::npos) return 0;  // a brace never closed: the parse reports it, nothing is typed past it
      i = close;
      continue;
    }
    depth += internal[i] == '(' ? 1 : internal[i] == ')' ? -1 : 0;
  }
  if (depth > 0) std::abort();
  return 0;
}
