// Fuzzes the string and path-part operations of the command families on arbitrary script
// texts, with the invariants their rules promise.
#include "script/cmd_common.h"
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

// A text of digits built from bytes: a sign chosen by the first, a digit from each of the rest.
std::string digitText(std::string_view s) {
  std::string out = s.empty() ? "" : (s[0] & 1) ? "-" : (s[0] & 2) ? "+" : "";
  for (std::size_t i = 1; i < s.size(); ++i) out += char('0' + static_cast<unsigned char>(s[i]) % 10);
  return out;
}

// A number parameter from a piece; its first byte chooses how: a small number, any 64-bit
// number from the next eight bytes, a text of digits or the piece itself read as the commands
// read it. A 64-bit number must survive its way through decimal text.
long long numberOf(std::string_view s) {
  if (s.empty()) return 0;
  const std::string_view rest = s.substr(1);
  switch (static_cast<unsigned char>(s[0]) % 4) {
    case 0:
      return rest.empty() ? 0 : static_cast<signed char>(rest[0]);
    case 1: {
      std::uint64_t bits = 0;
      for (std::size_t i = 0; i < 8 && i < rest.size(); ++i) bits |= std::uint64_t(static_cast<unsigned char>(rest[i])) << (8 * i);
      const long long n = static_cast<long long>(bits);
      if (cmd::wholeNumber(std::to_string(n)) != n) std::abort();
      return n;
    }
    case 2:
      return cmd::wholeNumber(digitText(rest));
    default:
      return cmd::wholeNumber(rest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view p[4];
  pieces(std::string_view(reinterpret_cast<const char*>(data), size), p);
  const std::string_view text = p[0], other = p[1];
  const long long a = numberOf(p[2]), b = numberOf(p[3]);

  const long long len = static_cast<long long>(text.size());
  const std::string sub = subStr(text, a, b);
  if (sub.size() > text.size() || (b <= 0 && !sub.empty()) || (b > 0 && static_cast<long long>(sub.size()) > b)) std::abort();
  if (text.find(sub) == std::string_view::npos) std::abort();
  const std::string del = strDel(text, a, b);
  if (del.size() > text.size() || ((a < 1 || a > len || b <= 0) && del != text)) std::abort();
  // What StrDel leaves and what SubStr takes from the same start make up the text again.
  if (a >= 1 && a <= len && b > 0 && del.size() + subStr(text, a, b).size() != text.size()) std::abort();
  const std::string ins = strIns(other, text, a);
  if (ins.size() != text.size() + other.size()) std::abort();
  if (a < 1 && ins != std::string(other) + std::string(text)) std::abort();
  if (a > len && ins != std::string(text) + std::string(other)) std::abort();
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
