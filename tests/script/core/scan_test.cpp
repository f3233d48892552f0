// The script scanner: which lines are command lines, their words and line numbers under every
// line end, and the function-file header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/scan.h"

namespace rivaze::script::test {
namespace {

// "word@line" of every command line.
std::vector<std::string> uses(std::string_view script) {
  // Collects "word@line" for every command line the scanner reports, in order.
  std::vector<std::string> out;
  scanScript(script, [&](const CommandUse& u) { out.push_back(std::string(u.word) + "@" + std::to_string(u.line)); });
  return out;
}

using V = std::vector<std::string>;

TEST(ScanScript, CommandLinesWithTheirNumbers) {
  struct Case {
    const char* script;
    V want;
  };
  // CR LF, LF and a lone CR each end one line. Blank lines still count, a trailing line end adds
  // no command, and comment lines (".", ":") and block keywords in any case, even with text after
  // them, are skipped. A quoted first token is no command, leading blanks and tabs are skipped and
  // brackets stay in the word; control bytes before a word are dropped, while 0x7F after it stays.
  const Case cases[] = {
      {"", {}},
      {"GotoPage \"a\"", {"GotoPage@1"}},
      {"A\r\nB\nC\rD", {"A@1", "B@2", "C@3", "D@4"}},
      {"A\r\n\r\nB\r\n", {"A@1", "B@3"}},
      {"\n\n\nA", {"A@4"}},
      {".comment\r\n:label\r\n  Else\r\nENDIF\r\nendwhile x\r\nEndLoop\r\nDebugOn\r\nDEBUGOFF\r\nX", {"X@9"}},
      {"\"quoted\" \"x\"\r\n   \t Indented\"p\"", {"Indented@2"}},
      {"[cmd] \"x\"\r\nSet[v]", {"[cmd]@1", "Set[v]@2"}},
      {"If \"a\" \"=\" \"b\"\r\n  SetVar \"[x]\" \"1\"\r\nEndIf", {"If@1", "SetVar@2"}},
      {"\x01\x02Word\x7f", {"Word\x7f@1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(uses(c.script), c.want) << c.script;
}

TEST(ScanScript, TextStartsAtTheWord) {
  std::string text;
  // The reported text starts at the command word: the leading blanks are cut and the parameters
  // are kept.
  scanScript("   Call \"f.txt\" \"1\"", [&](const CommandUse& u) { text.assign(u.text); });
  EXPECT_EQ(text, "Call \"f.txt\" \"1\"");
}

TEST(FunctionFile, HeaderLanguageAndBody) {
  struct Case {
    const char* text;
    bool header;
    const char* language;
    const char* body;
  };
  // Without a header the language is Folvane and the body is the whole text. The header keyword
  // ignores case and Language values are trimmed. The body starts after the line holding {end},
  // whatever its case and surrounding blanks, and keeps its own line ends. A header with no {End}
  // leaves an empty body, and text after the header keyword makes it no header at all.
  const Case cases[] = {
      {"SetVar \"[a]\" \"1\"", false, "Folvane", "SetVar \"[a]\" \"1\""},
      {"{Folvane Function}\r\nLanguage=JScript\r\n{End}\r\nx=1;", true, "JScript", "x=1;"},
      {"{FOLVANE FUNCTION}\nParam=[n]|Number\nLanguage = VBScript \nVersion={end}\nMsgBox 1\n", true, "VBScript",
       "MsgBox 1\n"},
      {"{Folvane Function}\r\nParam=[x]|Variable\r\n  {End}  \r\nA\r\nB", true, "Folvane", "A\r\nB"},
      {"{Folvane Function}\r\nLanguage=Perl", true, "Perl", ""},
      {"{Folvane Function} extra\r\nA", false, "Folvane", "{Folvane Function} extra\r\nA"},
  };
  for (const Case& c : cases) {
    FunctionFileText f = readFunctionFile(c.text);
    EXPECT_EQ(f.hasHeader, c.header) << c.text;
    EXPECT_EQ(isFunctionFile(c.text), c.header) << c.text;
    EXPECT_EQ(f.language, c.language) << c.text;
    EXPECT_EQ(f.body, c.body) << c.text;
  }
}

}  // namespace
}  // namespace rivaze::script::test
