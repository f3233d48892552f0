// Fuzzes the two parsers of program command lines: the Windows argument splitter (any bytes
// give arguments without a separator outside quotes) and a desktop entry's Exec line (any
// bytes expand or are refused, and an accepted line keeps the target whole).
#include "services/argv.h"
#include "services/desktop_apps.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace rivaze::services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t quotes = 0;
  for (char c : text) quotes += c == '"';
  for (const std::string& a : splitWindowsCommandLine(text)) {
    // An argument holds a blank only when quotes grouped it.
    if (quotes == 0 && (a.find(' ') != std::string::npos || a.find('\t') != std::string::npos)) std::abort();
    if (a.size() > size) std::abort();
  }
  const std::string path = "/p/a b.txt", url = "file:///p/a%20b.txt";
  std::vector<std::string> argv;
  if (expandExec(text, path, url, argv)) {
    if (argv.empty()) std::abort();
    bool whole = false;
    for (const std::string& a : argv) whole = whole || a.find(path) != std::string::npos || a.find(url) != std::string::npos;
    if (!whole) std::abort();  // the target is always handed over
  }
  return 0;
}
