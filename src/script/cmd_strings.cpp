// String commands: byte-counted text operations whose results are Set into variables.
#include "script/cmd_strings.h"

#include "script/cmd_common.h"
#include "script/variables.h"

#include <algorithm>

namespace rivaze::script {

using cmd::hasOption;
using cmd::wholeNumber;

// Start is raised to 1 before use and count is cut to the bytes that remain, so "abcdef" with
// start 5 and count 10 takes min(10, 6-5+1) = 2 bytes and gives "ef"; count 0 or a start past the
// end gives an empty text.
std::string subStr(std::string_view text, long long start, long long count) {
  if (start < 1) start = 1;
  const long long len = static_cast<long long>(text.size());
  if (count <= 0 || start > len) return {};
  return std::string(text.substr(std::size_t(start - 1), std::size_t(std::min(count, len - start + 1))));
}

// Unlike subStr, a start below 1 is not raised: the text comes back unchanged; "abcdef" with start
// 2 and count 3 gives "aef".
std::string strDel(std::string_view text, long long start, long long count) {
  const long long len = static_cast<long long>(text.size());
  std::string out(text);
  if (start < 1 || start > len || count <= 0) return out;
  out.erase(std::size_t(start - 1), std::size_t(std::min(count, len - start + 1)));
  return out;
}

std::string strIns(std::string_view insertion, std::string_view text, long long position) {
  const long long len = static_cast<long long>(text.size());
  // Compared before subtracting: position - 1 would overflow at the lowest whole number.
  const long long at = position < 1 ? 0 : std::min(position - 1, len);
  std::string out(text);
  out.insert(std::size_t(at), insertion);
  return out;
}

// The first match wins and its 0-based byte offset is returned plus one: "b" in "abc" gives 2.
long long searchStr(std::string_view needle, std::string_view text, bool foldNeedle, bool foldText) {
  if (needle.empty()) return 0;
  const std::string n = foldNeedle ? platform::toUpper(needle) : std::string(needle);
  const std::string t = foldText ? platform::toUpper(text) : std::string(text);
  const std::size_t pos = t.find(n);
  return pos == std::string::npos ? 0 : static_cast<long long>(pos) + 1;
}

std::string strReplace(std::string_view text, std::string_view search, std::string_view replacement,
                       bool caseSensitive) {
  // A search longer than the text cannot match, so the text is returned as it is.
  if (search.empty() || search.size() > text.size()) return std::string(text);
  const std::string hay = caseSensitive ? std::string(text) : platform::toUpper(text);
  const std::string needle = caseSensitive ? std::string(search) : platform::toUpper(search);
  std::string out;
  std::size_t from = 0;
  // Matches are found in the folded copy but pieces are cut from the original text, so hay and
  // text must line up byte for byte; scanning resumes after each match, so "aa" in "aaa" is
  // replaced once and the last "a" stays.
  for (std::size_t pos; (pos = hay.find(needle, from)) != std::string::npos; from = pos + needle.size()) {
    out.append(text.substr(from, pos - from));
    out.append(replacement);
  }
  out.append(text.substr(from));
  return out;
}

// An empty delimiter or no match gives the whole text as one piece and empty text gives none;
// inner and leading delimiters give empty pieces, so "a,,b" gives "a", "", "b" and ",a" gives "",
// "a".
std::vector<std::string> strParse(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  std::string_view rest = text;
  if (!delimiter.empty()) {
    for (std::size_t pos; (pos = rest.find(delimiter)) != std::string_view::npos;) {
      pieces.emplace_back(rest.substr(0, pos));
      rest.remove_prefix(pos + delimiter.size());
    }
  }
  if (!rest.empty()) pieces.emplace_back(rest);
  return pieces;
}

namespace {

// Sets the variable named by parameter i.
void setResult(CommandCall& c, int i, std::string_view value) { c.rt.vars().set(c.param(i), value); }

// StrLen text result
void cmdStrLen(CommandCall& c) { setResult(c, 2, std::to_string(c.param(1).size())); }

// SubStr text start count result
void cmdSubStr(CommandCall& c) {
  // Start and count go through wholeNumber, so a text that is not a number is converted there
  // before the bounds rules apply.
  setResult(c, 4, subStr(c.param(1), wholeNumber(c.param(2)), wholeNumber(c.param(3))));
}

// StrDel text start count result
void cmdStrDel(CommandCall& c) {
  setResult(c, 4, strDel(c.param(1), wholeNumber(c.param(2)), wholeNumber(c.param(3))));
}

// StrIns insertion text position result
void cmdStrIns(CommandCall& c) {
  setResult(c, 4, strIns(c.param(1), c.param(2), wholeNumber(c.param(3))));
}

// StrUpper text result
void cmdStrUpper(CommandCall& c) { setResult(c, 2, platform::toUpper(c.param(1))); }

// StrLower text result
void cmdStrLower(CommandCall& c) { setResult(c, 2, platform::toLower(c.param(1))); }

// SearchStr needle text result [options]: a marked operand keeps its case.
void cmdSearchStr(CommandCall& c) {
  // The CaseSensitive option turns folding off for both sides; otherwise each operand for which
  // isLiteral is true keeps its case.
  const bool exact = hasOption(c.param(4), "CaseSensitive");
  const long long pos =
      searchStr(c.param(1), c.param(2), !exact && !c.isLiteral(1), !exact && !c.isLiteral(2));
  setResult(c, 3, std::to_string(pos));
}

// StrReplace text search replacement result [options]
void cmdStrReplace(CommandCall& c) {
  // Here only the search operand's isLiteral makes the whole comparison exact.
  const bool exact = c.isLiteral(2) || hasOption(c.param(5), "CaseSensitive");
  setResult(c, 4, strReplace(c.param(1), c.param(2), c.param(3), exact));
}

// StrParse text delimiter base count: elements base1..baseN, older higher elements kept.
void cmdStrParse(CommandCall& c) {
  const std::vector<std::string> pieces = strParse(c.param(1), c.param(2));
  // The base name is resolved once and each element is set under base plus its 1-based index, so
  // "x;y" with ";" and base P sets P1 and P2 and the count 2.
  const std::string base = c.rt.vars().resolve(c.param(3));
  for (std::size_t i = 0; i < pieces.size(); ++i)
    c.rt.vars().setResolved(base + std::to_string(i + 1), pieces[i]);
  setResult(c, 4, std::to_string(pieces.size()));
}

constexpr cmd::NamedHandler kHandlers[] = {
    {"StrLen", cmd::guarded<cmdStrLen>},       {"SubStr", cmd::guarded<cmdSubStr>},         {"StrDel", cmd::guarded<cmdStrDel>},
    {"StrIns", cmd::guarded<cmdStrIns>},       {"StrUpper", cmd::guarded<cmdStrUpper>},     {"StrLower", cmd::guarded<cmdStrLower>},
    {"SearchStr", cmd::guarded<cmdSearchStr>}, {"StrReplace", cmd::guarded<cmdStrReplace>}, {"StrParse", cmd::guarded<cmdStrParse>},
};

}  // namespace

// Both calls take the same table, so a command added to kHandlers is bound and marked together.
void bindStringCommands(ScriptRuntime& rt) {
  cmd::bindNamed(rt, kHandlers);
  cmd::markObjectFree(rt, kHandlers);
}

}  // namespace rivaze::script
