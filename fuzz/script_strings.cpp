// Fuzzes the string and path-part operations of the command families on arbitrary script
// texts, with the invariants their rules promise.
#include "script/cmd_files.h"
#include "script/cmd_strings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace rivaze::script;

namespace {

// Splits the input at 0x01 bytes into up to four texts.
void pieces(std::string_view in, std::string_view out[4]) {
  for (int i = 0; i < 4; ++i) {
    std::size_t cut = in.find('\x01');
    out[i] = in.substr(0, cut);
    in = cut == std::string_view::npos ? std::string_view{} : in.substr(cut + 1);
  }
}

long long numberOf(std::string_view s) { return s.empty() ? 0 : static_cast<signed char>(s[0]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view p[4];
  pieces(std::string_view(reinterpret_cast<const char*>(data), size), p);
  const std::string_view text = p[0], other = p[1];
  const long long a = numberOf(p[2]), b = numberOf(p[3]);

  if (subStr(text, a, b).size() > text.size()) std::abort();
  const std::string del = strDel(text, a, b);
  if (del.size() > text.size()) std::abort();
  if (strIns(other, text, a).size() != text.size() + other.size()) std::abort();
  const long long pos = searchStr(other, text, a & 1, b & 1);
  if (pos < 0 || pos > static_cast<long long>(text.size())) std::abort();
  const std::string rep = strReplace(text, other, p[2], a & 1);
  if (other.empty() && rep != text) std::abort();
  // Joining the pieces again gives the text back, up to a final delimiter.
  const auto parts = strParse(text, other);
  if (!other.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? std::string(other) : "") + parts[i];
    if (joined != text && joined + std::string(other) != text) std::abort();
  }
  if (extractFilePath(text) + extractFileName(text) != text) std::abort();
  (void)extractFileExt(text);
  (void)extractFileDrive(text);
  (void)changeFileExt(text, other);
  (void)matchesMask(text, other);
  std::size_t bytes = 0;
  for (const std::string& line : splitLines(text)) bytes += line.size();
  if (bytes > text.size()) std::abort();
  return 0;
}
