// The Windows command-line splitter.
#include "services/argv.h"

namespace rivaze::services {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> splitWindowsCommandLine(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && isSeparator(text[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !isSeparator(text[i]))) {
      if (text[i] == '\\') {
        std::size_t run = 0;
        while (i < n && text[i] == '\\') ++run, ++i;
        if (i < n && text[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2) {
            arg.push_back('"');
            ++i;
          }
        } else {
          // With no quote after the run, every backslash is literal: a\\b stays a\\b.
          arg.append(run, '\\');
        }
        continue;
      }
      if (text[i] == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {  // "" inside quotes: one quote
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(text[i++]);
    }
    // The argument is pushed even when empty, so "" yields one empty argument.
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace rivaze::services
