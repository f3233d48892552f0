#include "cmd_fixture.h"

using namespace rivaze::script;
using rivaze::script::testing::CommandTest;

namespace {

struct Case {
  const char* cmd;
  std::vector<std::string> params;  // the result variable is "r"
  std::string expect;
};

class StringCommands : public CommandTest {
 protected:
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      rt.vars().set("r", "stale");
      CommandCall call{rt, nullptr};
      call.id = cmd::builtinId(c.cmd);
      for (const std::string& p : c.params) {
        std::size_t i = std::size_t(call.count++);
        call.literal[i] = !p.empty() && p[0] == '!';
        call.p[i] = call.literal[i] ? p.substr(1) : p;
      }
      rt.handler(call.id)(call);
      std::string where = std::string(c.cmd);
      for (const auto& p : c.params) where += " '" + p + "'";
      EXPECT_EQ(var("r"), c.expect) << where;
    }
  }
};

}  // namespace

TEST_F(StringCommands, SubStrBounds) {
  check({
      {"SubStr", {"abcdef", "3", "2", "r"}, "cd"},
      {"SubStr", {"abc", "0", "2", "r"}, "ab"},       // start below 1 counts as 1
      {"SubStr", {"abc", "-5", "2", "r"}, "ab"},
      {"SubStr", {"abcdef", "5", "99", "r"}, "ef"},   // count cut at the end
      {"SubStr", {"abc", "4", "1", "r"}, ""},         // start beyond the end
      {"SubStr", {"abc", "2", "0", "r"}, ""},
      {"SubStr", {"abc", "2", "-1", "r"}, ""},
      {"SubStr", {"abc", "x", "2", "r"}, "ab"},       // not a number: 0
      {"SubStr", {"Espa\xf1" "a", "5", "1", "r"}, "\xf1"},  // bytes of the code page
      {"SubStr", {"", "1", "1", "r"}, ""},
  });
}

TEST_F(StringCommands, StrDelAndStrInsBounds) {
  check({
      {"StrDel", {"abcdef", "2", "3", "r"}, "aef"},
      {"StrDel", {"abcdef", "0", "3", "r"}, "abcdef"},   // start below 1 removes nothing
      {"StrDel", {"abcdef", "7", "1", "r"}, "abcdef"},   // beyond the end
      {"StrDel", {"abcdef", "3", "0", "r"}, "abcdef"},
      {"StrDel", {"abcdef", "4", "100", "r"}, "abc"},
      {"StrDel", {"abcdef", "6", "1", "r"}, "abcde"},
      {"StrIns", {"XY", "abc", "2", "r"}, "aXYbc"},
      {"StrIns", {"XY", "abc", "10", "r"}, "abcXY"},
      {"StrIns", {"XY", "abc", "4", "r"}, "abcXY"},
      {"StrIns", {"XY", "abc", "0", "r"}, "XYabc"},
      {"StrIns", {"XY", "abc", "-3", "r"}, "XYabc"},
      {"StrIns", {"XY", "", "1", "r"}, "XY"},
      {"StrIns", {"", "abc", "2", "r"}, "abc"},
  });
}

// Numbers at and beyond the 64-bit limits: the lowest and highest whole numbers follow the
// bounds rules like any other; a digit text past the limits is no number, so it counts as 0.
TEST_F(StringCommands, NumbersAtTheLimits) {
  const std::string lo = "-9223372036854775808", hi = "9223372036854775807";
  const std::string pastHi = "9223372036854775808", pastLo = "-9223372036854775809";
  const std::string huge = "99999999999999999999", hugeNeg = "-99999999999999999999";
  check({
      {"StrIns", {"XY", "abc", lo, "r"}, "XYabc"},
      {"StrIns", {"XY", "abc", "-9223372036854775807", "r"}, "XYabc"},
      {"StrIns", {"XY", "abc", hi, "r"}, "abcXY"},
      {"StrIns", {"XY", "abc", "9223372036854775806", "r"}, "abcXY"},
      {"StrIns", {"XY", "abc", pastHi, "r"}, "XYabc"},   // not a number: 0, the front
      {"StrIns", {"XY", "abc", hugeNeg, "r"}, "XYabc"},
      {"StrIns", {"XY", "", lo, "r"}, "XY"},
      {"StrIns", {"XY", "", hi, "r"}, "XY"},
      {"SubStr", {"abcdef", lo, "2", "r"}, "ab"},
      {"SubStr", {"abcdef", hi, "2", "r"}, ""},
      {"SubStr", {"abcdef", "3", hi, "r"}, "cdef"},
      {"SubStr", {"abcdef", "1", lo, "r"}, ""},
      {"SubStr", {"abcdef", lo, hi, "r"}, "abcdef"},
      {"SubStr", {"abcdef", hi, hi, "r"}, ""},
      {"SubStr", {"abcdef", "6", hi, "r"}, "f"},
      {"SubStr", {"abcdef", pastLo, "2", "r"}, "ab"},    // 0 counts as 1
      {"SubStr", {"abcdef", "2", huge, "r"}, ""},        // a count of 0
      {"StrDel", {"abcdef", lo, "2", "r"}, "abcdef"},
      {"StrDel", {"abcdef", hi, "2", "r"}, "abcdef"},
      {"StrDel", {"abcdef", "3", hi, "r"}, "ab"},
      {"StrDel", {"abcdef", "1", hi, "r"}, ""},
      {"StrDel", {"abcdef", "6", hi, "r"}, "abcde"},
      {"StrDel", {"abcdef", "2", lo, "r"}, "abcdef"},
      {"StrDel", {"abcdef", lo, hi, "r"}, "abcdef"},
      {"StrDel", {"abcdef", "2", pastHi, "r"}, "abcdef"},
      {"StrDel", {"abcdef", hugeNeg, "2", "r"}, "abcdef"},
  });
  // The conversion itself: the limits are numbers, one past them is none.
  struct { std::string text; long long value; } numbers[] = {
      {lo, INT64_MIN}, {hi, INT64_MAX}, {" " + hi + " ", INT64_MAX}, {"+" + hi, INT64_MAX},
      {pastHi, 0}, {pastLo, 0}, {huge, 0}, {hugeNeg, 0}, {"18446744073709551616", 0},
      {"-0", 0}, {"0000000000000000000000000000009", 9}, {"-", 0}, {"+", 0}, {"--1", 0},
  };
  for (const auto& n : numbers) EXPECT_EQ(cmd::wholeNumber(n.text), n.value) << n.text;
}

TEST_F(StringCommands, LengthsAndCaseFollowTheCodePage) {
  check({
      {"StrLen", {"Espa\xf1" "a", "r"}, "6"},
      {"StrLen", {"a\r\nb", "r"}, "4"},                  // a line break counts its bytes
      {"StrLen", {"", "r"}, "0"},
      {"StrUpper", {"espa\xf1" "a \xe9t\xe9 \x9a", "r"}, "ESPA\xd1" "A \xc9T\xc9 \x8a"},
      {"StrLower", {"\xc1RBOL \xd1U \xc7", "r"}, "\xe1rbol \xf1u \xe7"},
      {"StrUpper", {"\xdf\xd7 1!", "r"}, "\xdf\xd7 1!"},  // no capital partners
  });
}

TEST_F(StringCommands, SearchStrCaseRules) {
  check({
      {"SearchStr", {"b", "ABC", "r"}, "2"},
      {"SearchStr", {"b", "ABC", "r", "CaseSensitive"}, "0"},
      {"SearchStr", {"b", "ABC", "r", "xcasesensitivex"}, "0"},  // a substring of the options
      {"SearchStr", {"!b", "ABC", "r"}, "0"},                    // a marked needle keeps its case
      {"SearchStr", {"B", "!abc", "r"}, "0"},                    // a marked text too
      {"SearchStr", {"!B", "abc", "r"}, "2"},
      {"SearchStr", {"", "abc", "r"}, "0"},
      {"SearchStr", {"\xf1", "ESPA\xd1" "A", "r"}, "5"},
      {"SearchStr", {"cd", "abcdcd", "r"}, "3"},
      {"SearchStr", {"x", "", "r"}, "0"},
  });
}

TEST_F(StringCommands, StrReplaceRules) {
  check({
      {"StrReplace", {"aAa", "a", "x", "r"}, "xxx"},
      {"StrReplace", {"aAa", "a", "x", "r", "CaseSensitive"}, "xAx"},
      {"StrReplace", {"aAa", "!a", "x", "r"}, "xAx"},          // marked search: case-sensitive
      {"StrReplace", {"aaaa", "aa", "a", "r"}, "aa"},          // left to right, no overlap
      {"StrReplace", {"aaa", "a", "aa", "r"}, "aaaaaa"},       // replaced text not searched again
      {"StrReplace", {"abc", "", "x", "r"}, "abc"},
      {"StrReplace", {"ab", "abc", "x", "r"}, "ab"},           // search longer than text
      {"StrReplace", {"a-b-c", "-", "", "r"}, "abc"},
      {"StrReplace", {"\xf1" "and\xfa", "\xd1", "N", "r"}, "Nand\xfa"},
  });
}

TEST_F(StringCommands, StrParseSetsElementsAndCount) {
  rt.vars().set("p5", "older");
  run("StrParse", {"a,b,,c,", ",", "p", "n"});
  EXPECT_EQ(var("p1"), "a");
  EXPECT_EQ(var("p2"), "b");
  EXPECT_EQ(var("p3"), "");
  EXPECT_FALSE(rt.vars().exists("p3"));  // the empty piece deletes its element
  EXPECT_EQ(var("p4"), "c");
  EXPECT_EQ(var("n"), "4");
  EXPECT_EQ(var("p5"), "older");         // elements above the count stay

  struct { const char* text; const char* delim; std::vector<std::string> pieces; } cases[] = {
      {"", ",", {}},
      {"abc", "", {"abc"}},                 // an empty delimiter never occurs
      {"a::b::", "::", {"a", "b"}},
      {",a", ",", {"", "a"}},
      {"aXbxc", "x", {"aXb", "c"}},         // exact, case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(strParse(c.text, c.delim), c.pieces) << c.text;
  run("StrParse", {"", ",", "q", "m"});
  EXPECT_EQ(var("m"), "0");
}
