// Comparisons of texts and numbers, the If operand rules and the IfEx condition language.
#include <gtest/gtest.h>

#include <map>

#include "script/condition.h"

namespace rivaze::script {
namespace {

TEST(Condition, CompareTexts) {
  // Each case sets two operands a and b, an operator code op, whether a numeric reading is
  // attempted, and the decimal separator sep. When numeric is set and both operands read fully as
  // numbers with sep, they compare as numbers. Otherwise they compare as bytes. For example, "10"
  // against "9" with op OpGreater gives true as numbers but false as text, because '1' sorts
  // before '9'.
  struct C { const char* a; const char* b; int op; bool numeric; const char* sep; bool expect; };
  const C cases[] = {
    {"10", "9", OpGreater, true, ".", true},      // numbers
    {"10", "9", OpGreater, false, ".", false},    // text: "1" < "9"
    {"10.0", "10", OpEqual, true, ".", true},
    {" 5 ", "5", OpEqual, true, ".", true},       // blanks around a number
    {"1e2", "100", OpEqual, true, ".", true},
    {"-3", "2", OpLess, true, ".", true},
    {"1,5", "1.5", OpEqual, true, ",", true},     // both read with the separator ","
    {"1,5", "1.5", OpEqual, true, ".", false},    // "1,5" is text with "."
    {"", "0", OpEqual, true, ".", false},         // empty is never a number
    {"", "", OpEqual, true, ".", true},
    {"abc", "abd", OpLess, true, ".", true},
    {"ab", "abc", OpLess, true, ".", true},       // a proper prefix orders first
    {"abc", "ab", OpGreaterEqual, true, ".", true},
    {"a", "B", OpGreater, true, ".", true},       // byte values
    {"\xe9", "z", OpGreater, true, ".", true},    // bytes compare unsigned
    {"x", "x", OpNotEqual, true, ".", false},
    {"2", "2", OpLessEqual, true, ".", true},
    {"1.", "1", OpEqual, true, ".", true},
    {".", "0", OpEqual, true, ".", false},
    {"1e", "1", OpEqual, true, ".", false},
    {"0x10", "16", OpEqual, true, ".", false},
    {"inf", "inf", OpEqual, true, ".", true},      // text comparison
    {"1e999", "2e999", OpLess, true, ".", true},   // out of range: compared as text
  };
  // Each failure message prints both operands, the operator code, the numeric flag and the
  // separator, so a failing row can be found without an index.
  for (const auto& c : cases)
    EXPECT_EQ(compareTexts(c.a, c.b, c.op, c.numeric, c.sep), c.expect)
        << '"' << c.a << "\" " << c.op << " \"" << c.b << "\" numeric=" << c.numeric << " sep=" << c.sep;
}

TEST(Condition, OperatorCodes) {
  // The six operators map to codes 1 to 6 in this order, so "=" is 1 and ">=" is 6.
  const char* ops[] = {"=", "<>", "<", ">", "<=", ">="};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(operatorCode(ops[i]), i + 1);
  // Matching is exact with no trimming. A leading blank (" ="), a doubled sign ("==") and reversed
  // or foreign forms ("=<", "=>", "!=", "><") all give OpNone, as does the empty string.
  for (const char* bad : {"", "==", "=<", " =", "!=", "=>", "><"}) EXPECT_EQ(operatorCode(bad), OpNone) << bad;
}

TEST(Condition, IfOperands) {
  // l and r are the operands, ll and rl mark each one as literal, and value is the expected result
  // when error is 0. Error -15 is expected for an operator that operatorCode rejects.
  struct C { const char* l; bool ll; const char* op; const char* r; bool rl; bool value; int error; };
  const C cases[] = {
    {"abc", false, "=", "ABC", false, true, 0},
    {"abc", true, "=", "ABC", false, false, 0},   // literal keeps its case
    {"10", false, ">", "9", false, true, 0},
    {"10", true, ">", "9", false, false, 0},      // literal forces a text comparison
    {"10", false, ">", "9", true, false, 0},
    {"\xe9t\xe9", false, "=", "\xc9T\xc9", false, true, 0},  // accented capitals
    {"1", false, "=<", "2", false, false, -15},
    {"1", false, " = ", "2", false, false, -15},
  };
  for (const auto& c : cases) {
    // A literal on either side keeps case and forces a byte comparison. So "10" > "9" turns false
    // once either operand is literal, and "abc" = "ABC" holds only when neither side is literal.
    // Case folding also covers the accented capitals in "\xc9T\xc9".
    ConditionResult r = evaluateComparison(c.l, c.ll, c.op, c.r, c.rl, ".");
    EXPECT_EQ(r.error, c.error) << c.l << c.op << c.r;
    // The value is checked only on success. On error, errorArg must echo the operator exactly as
    // passed, blanks included, as in " = ".
    if (c.error == 0) EXPECT_EQ(r.value, c.value) << c.l << c.op << c.r;
    else EXPECT_EQ(r.errorArg, c.op);
  }
}

// Operand preparation for the tests: "[name]" reads the map, a leading "!" marks literal.
struct FakeVars {
  // Keys are the raw operand text as it appears in the condition, such as "[a]", and are matched
  // exactly. A raw operand with no key passes through unchanged.
  std::map<std::string, std::string> values;
  // Every raw operand handed to the preparer is recorded in call order, so a test can prove which
  // operands were prepared.
  std::vector<std::string> seen;
  OperandPreparer preparer() {
    // The lambda captures this, so the FakeVars object must outlive every use of the returned
    // preparer. Each test here keeps both in the same scope.
    return [this](std::string_view raw, bool& literal) {
      seen.emplace_back(raw);
      std::string s(raw);
      auto it = values.find(s);
      if (it != values.end()) s = it->second;
      // The literal mark is read after the lookup, so "[lit]" mapped to "!10" yields the literal
      // "10". An empty value is never literal.
      literal = !s.empty() && s.front() == '!';
      if (literal) s.erase(0, 1);
      return s;
    };
  }
};

TEST(Condition, Language) {
  // From the cases below: error -15 flags an unknown operator or connective and puts the offending
  // word in arg. Error -16 flags an operand with no operator after it. Error -17 flags an empty or
  // incomplete condition.
  struct C { const char* text; bool value; int error; const char* arg; };
  const C cases[] = {
    {"[a] = 1", true, 0, ""},
    {"[a]=1", true, 0, ""},
    {"[a]<=3", true, 0, ""},
    {"[a] <> 1", false, 0, ""},
    {"[a] = 1 OR [b] = 2 AND [c] = 3", false, 0, ""},    // ((a=1 OR b=2) AND c=3)
    {"[a] = 1 OR ([b] = 2 AND [c] = 3)", true, 0, ""},
    {"[c] = 3 and [a] = 1 or [b] = 0", true, 0, ""},     // connectives in any case
    {"([a] = 1)", true, 0, ""},
    {"(([a] = 2) OR ([b] = 0))", true, 0, ""},
    {"[a] = 1) OR [b] = 5", true, 0, ""},                // a stray ")" ends the condition
    {"[a] = 2) OR garbage garbage", false, 0, ""},
    {"([a] = 2 OR [b] = 0", true, 0, ""},                // an open "(" runs to the end
    {"[colour] = \"dark blue\"", true, 0, ""},
    {"[colour] = [#34]dark blue[#34]", true, 0, ""},
    {"[e] = \"\"", true, 0, ""},                          // empty quoted operand
    {"\"AND\" = \"and\"", true, 0, ""},                   // quoted words are operands
    {"[a]\r\n=\r\n1", true, 0, ""},
    {"[n] > 9", true, 0, ""},                             // numeric: 10 > 9
    {"[lit] > 9", true, 0, ""},                           // a literal still compares numbers
    {"[a] =< 3", false, -15, "=<"},
    {"[a] = 1 XOR [b] = 0", false, -15, "XOR"},
    {"[a] = 1 \"OR\" [b] = 0", false, -15, "OR"},
    {"[a]", false, -16, ""},
    {"[a] 1", false, -16, ""},
    {"[a] = 1 OR [b]", false, -16, ""},
    {"", false, -17, ""},
    {"   ", false, -17, ""},
    {"= 1", false, -17, ""},
    {"[a] =", false, -17, ""},
    {"[a] = 1 AND", false, -17, ""},
    {"()", false, -17, ""},
    {"[a] = 1 AND )", false, -17, ""},
  };
  for (const auto& c : cases) {
    // A fresh FakeVars per case keeps seen from carrying over between cases.
    FakeVars v;
    // With [a]=1, [b]=0 and [c]=0, "[a] = 1 OR [b] = 2 AND [c] = 3" folds left to right to (true
    // OR false) AND false, which is false. The parenthesised form groups as (true) OR (false AND
    // false), which is true.
    v.values = {{"[a]", "1"}, {"[b]", "0"}, {"[c]", "0"}, {"[colour]", "Dark Blue"}, {"[e]", ""},
                {"[n]", "10"}, {"[lit]", "!10"}};
    // The preparer is built per call; "." is the decimal separator for numeric comparisons.
    ConditionResult r = evaluateCondition(c.text, v.preparer(), ".");
    EXPECT_EQ(r.error, c.error) << c.text;
    if (c.error == 0) EXPECT_EQ(r.value, c.value) << c.text;
    else EXPECT_EQ(r.errorArg, c.arg) << c.text;
  }
}

TEST(Condition, EveryItemIsEvaluatedWithoutShortCircuit) {
  FakeVars v;
  v.values = {{"[a]", "1"}};
  // The first item is already true, yet the two later OR items must still be prepared.
  ConditionResult r = evaluateCondition("[a] = 1 OR [x] = 2 OR [y] = 3", v.preparer(), ".");
  EXPECT_TRUE(r.value);
  // The operands appear left operand then right operand per item, all three items in order, which
  // shows that no item is skipped after the result is settled.
  EXPECT_EQ(v.seen, (std::vector<std::string>{"[a]", "1", "[x]", "2", "[y]", "3"}));
}

TEST(Condition, DeepParenthesesDoNotExhaustTheStack) {
  // 200000 opening parentheses make nesting far deeper than a recursive evaluator could follow, so
  // grouping has to be tracked without one call per level.
  std::string text(200000, '(');
  text += "1 = 1";
  text += std::string(200000, ')');
  // A null preparer is accepted here, and the bare operands "1" and "1" still compare equal.
  ConditionResult r = evaluateCondition(text, nullptr, ".");
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.value);
}

}  // namespace
}  // namespace rivaze::script
