// Arithmetic evaluator: values, operators, functions, errors and number formatting.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "script/expression.h"

namespace rivaze::script {
namespace {

// Each row gives the expression, the decimal symbol, the decimals argument (-1 for the general
// format), the expected status and the exact text; every failing row expects the text "Error".
struct Case { const char* expr; const char* sep; int decimals; ExprResult::Status status; const char* text; };

// Rows worth tracing: "2*7&4" gives 2 because it is read as (2*7)&4 = 14&4 and not as 2*(7&4) = 6;
// "2^3^2" gives 512 = 2^9; "-2^2" fails because the minus binds first, giving (-2)^2; "ROUND"
// sends halves to the even neighbour (2.5→2, 3.5→4, -2.5→-2); "2024-01-05" is plain subtraction,
// 2024-1-5 = 2018.
const Case kCases[] = {
  // operators and precedence
  {"1+2*3", ".", -1, ExprResult::Ok, "7"},
  {"(1+2)*3", ".", -1, ExprResult::Ok, "9"},
  {"10-4-3", ".", -1, ExprResult::Ok, "3"},
  {"10/4", ".", -1, ExprResult::Ok, "2.5"},
  {"100/10/5", ".", -1, ExprResult::Ok, "2"},
  {"1/3", ".", -1, ExprResult::Ok, "0.333333333333333333"},
  {"2/3", ".", -1, ExprResult::Ok, "0.666666666666666667"},
  {"0.1+0.2", ".", -1, ExprResult::Ok, "0.3"},
  {"+5", ".", -1, ExprResult::Ok, "5"},
  {" 2 * 3 ", ".", -1, ExprResult::Ok, "6"},
  {".5+1", ".", -1, ExprResult::Ok, "1.5"},
  {"5.", ".", -1, ExprResult::Ok, "5"},
  {"1E3+1", ".", -1, ExprResult::Ok, "1001"},
  {"1e-2", ".", -1, ExprResult::Ok, "0.01"},
  {"2.5E+2", ".", -1, ExprResult::Ok, "250"},
  // remainder on truncated integers
  {"7&3", ".", -1, ExprResult::Ok, "1"},
  {"-7&3", ".", -1, ExprResult::Ok, "-1"},
  {"7&-3", ".", -1, ExprResult::Ok, "1"},
  {"7.9&3.9", ".", -1, ExprResult::Ok, "1"},
  {"7&0.5", ".", -1, ExprResult::ComputeError, "Error"},
  {"7&0", ".", -1, ExprResult::ComputeError, "Error"},
  {"1E30&3", ".", -1, ExprResult::ComputeError, "Error"},
  {"2*7&4", ".", -1, ExprResult::Ok, "2"},
  // power: right-associative, unary minus binds tighter
  {"2^10", ".", -1, ExprResult::Ok, "1024"},
  {"2^3^2", ".", -1, ExprResult::Ok, "512"},
  {"2^-1", ".", -1, ExprResult::Ok, "0.5"},
  {"-2^2", ".", -1, ExprResult::ComputeError, "Error"},
  {"0^3", ".", -1, ExprResult::ComputeError, "Error"},
  {"(0-8)^(1/3)", ".", -1, ExprResult::ComputeError, "Error"},
  {"2*3^2", ".", -1, ExprResult::Ok, "18"},
  {"-3+5", ".", -1, ExprResult::Ok, "2"},
  {"2*-3", ".", -1, ExprResult::Ok, "-6"},
  {"2--2", ".", -1, ExprResult::Ok, "4"},
  {"-(2+3)", ".", -1, ExprResult::Ok, "-5"},
  // functions
  {"ABS(-4.5)", ".", -1, ExprResult::Ok, "4.5"},
  {"atan(1)*4", ".", -1, ExprResult::Ok, "3.14159265358979324"},
  {"COS(0)", ".", -1, ExprResult::Ok, "1"},
  {"SIN(0)", ".", -1, ExprResult::Ok, "0"},
  {"EXP(0)", ".", -1, ExprResult::Ok, "1"},
  {"LN(EXP(2))", ".", -1, ExprResult::Ok, "2"},
  {"LN(0)", ".", -1, ExprResult::ComputeError, "Error"},
  {"ROUND(2.5)", ".", -1, ExprResult::Ok, "2"},
  {"ROUND(3.5)", ".", -1, ExprResult::Ok, "4"},
  {"ROUND(-2.5)", ".", -1, ExprResult::Ok, "-2"},
  {"ROUND(2.6)", ".", -1, ExprResult::Ok, "3"},
  {"SQRT(16)", ".", -1, ExprResult::Ok, "4"},
  {"SQRT(0)", ".", -1, ExprResult::Ok, "0"},
  {"SQRT(-1)", ".", -1, ExprResult::ComputeError, "Error"},
  {"SQR(3)", ".", -1, ExprResult::Ok, "9"},
  {"TRUNC(-2.7)", ".", -1, ExprResult::Ok, "-2"},
  {"FRAC(-2.75)", ".", -1, ExprResult::Ok, "-0.75"},
  {"SQRT(SQR(5))+ABS(-1)", ".", -1, ExprResult::Ok, "6"},
  {"EXP(100000)", ".", -1, ExprResult::ComputeError, "Error"},
  // computation errors
  {"1/0", ".", -1, ExprResult::ComputeError, "Error"},
  {"1.2.3", ".", -1, ExprResult::ComputeError, "Error"},
  {"1E", ".", -1, ExprResult::ComputeError, "Error"},
  {"1E999*1E4000", ".", -1, ExprResult::ComputeError, "Error"},
  // syntax errors
  {"", ".", -1, ExprResult::SyntaxError, "Error"},
  {"3+", ".", -1, ExprResult::SyntaxError, "Error"},
  {"--2", ".", -1, ExprResult::SyntaxError, "Error"},
  {"(1+2", ".", -1, ExprResult::SyntaxError, "Error"},
  {"1+2)", ".", -1, ExprResult::SyntaxError, "Error"},
  {"()", ".", -1, ExprResult::SyntaxError, "Error"},
  {"2 3", ".", -1, ExprResult::SyntaxError, "Error"},
  {"ABS 3", ".", -1, ExprResult::SyntaxError, "Error"},
  {"FOO(1)", ".", -1, ExprResult::SyntaxError, "Error"},
  {"ABSX(1)", ".", -1, ExprResult::SyntaxError, "Error"},
  {".", ".", -1, ExprResult::SyntaxError, "Error"},
  {"2024-01-05x", ".", -1, ExprResult::SyntaxError, "Error"},
  {"1%2", ".", -1, ExprResult::SyntaxError, "Error"},
  {"1/0+", ".", -1, ExprResult::SyntaxError, "Error"},
  {"*2", ".", -1, ExprResult::SyntaxError, "Error"},
  {"2^^2", ".", -1, ExprResult::SyntaxError, "Error"},
  // the parse stack holds 20 entries
  {"((((((((((((((((((1))))))))))))))))))", ".", -1, ExprResult::Ok, "1"},
  {"((((((((((((((((((((1))))))))))))))))))))", ".", -1, ExprResult::SyntaxError, "Error"},
  // formatting
  {"10/4", ".", 2, ExprResult::Ok, "2.50"},
  {"10/3", ".", 0, ExprResult::Ok, "3"},
  {"2/3", ".", 3, ExprResult::Ok, "0.667"},
  {"0-0.001", ".", 2, ExprResult::Ok, "0.00"},
  {"0*(0-1)", ".", -1, ExprResult::Ok, "0"},
  {"1E20", ".", -1, ExprResult::Ok, "1E+20"},
  {"1E-7", ".", -1, ExprResult::Ok, "1E-07"},
  {"123456789012345678", ".", -1, ExprResult::Ok, "123456789012345678"},
  {"2024-01-05", ".", -1, ExprResult::Ok, "2018"},
  // decimal symbol
  {"1,5*2", ",", -1, ExprResult::Ok, "3"},
  {"1.5*2", ",", -1, ExprResult::Ok, "3"},
  {"10/4", ",", -1, ExprResult::Ok, "2,5"},
  {"10/4", ",", 2, ExprResult::Ok, "2,50"},
  {"1,5", ".", -1, ExprResult::SyntaxError, "Error"},
};

// One loop over the table, so a single test reports every wrong row; both messages name the
// expression, symbol and decimals.
TEST(Expression, CaseTable) {
  for (const auto& c : kCases) {
    ExprResult r = evaluateExpression(c.expr, c.sep, c.decimals);
    // The status message also prints the text that came back, which shows what a wrong status
    // produced.
    EXPECT_EQ(r.status, c.status) << c.expr << " (" << c.sep << ", " << c.decimals << ") gave " << r.text;
    EXPECT_EQ(r.text, c.text) << c.expr << " (" << c.sep << ", " << c.decimals << ")";
  }
}

// Sums and differences of whole numbers take a shorter way than the parse stack; wrapped in
// parentheses the same text goes the parser's way, and both must agree in status and text.
TEST(Expression, WholeNumberSumsAgreeWithTheParser) {
  // Each text below is run direct and inside parentheses, with both decimal symbols and the
  // decimals -1, 0 and 2, so every form of output is compared. The list covers signs, blanks,
  // leading zeros, overflow past 18 digits and past 64-bit range, non-integers, other operators
  // and malformed sums.
  const char* exprs[] = {
      "41+1", "0+0", "-0", "-0+0", "0-0", "- 0", "5--3", "5 - -3", "-5+3", "-5-3", "--5", "5---3",
      " 7 ", "1+2-3+4-5+6", "999999999999999999+1", "999999999999999999+999999999999999999",
      "1000000000000000000+1", "123456789012345678-1", "-999999999999999999-999999999999999999",
      "1+", " +1", "-", "", "   ", "1 2", "1+ +2", "1+-2", "1-+2", "1.5+1", "1+.5", "1E3+1", "12a",
      "1*2+3", "2+3*4", "1 + 2 - 3", "5- -", "- -5", "00012+000", "9223372036854775807+1",
      "121212121281121212121212128122", "1+99999999999999999999999999999-1",
  };
  for (const char* e : exprs) {
    for (const char* sep : {".", ","}) {
      for (int decimals : {-1, 0, 2}) {
        ExprResult direct = evaluateExpression(e, sep, decimals);
        // The parentheses force the general parser, which serves as the reference.
        ExprResult wrapped = evaluateExpression("(" + std::string(e) + ")", sep, decimals);
        EXPECT_EQ(direct.status, wrapped.status) << "'" << e << "' " << sep << " " << decimals;
        EXPECT_EQ(direct.text, wrapped.text) << "'" << e << "' " << sep << " " << decimals;
      }
    }
  }
  EXPECT_EQ(evaluateExpression("+1", ".").text, "1");  // "0" goes before a leading "+" only
  EXPECT_EQ(evaluateExpression("41+1", ".").text, "42");
  EXPECT_EQ(evaluateExpression("5 - -3", ".").text, "8");
  // A sum that comes to zero still takes the fixed format: "-0+0" with 2 decimals gives "0.00".
  EXPECT_EQ(evaluateExpression("-0+0", ".", 2).text, "0.00");
  // The sum's result has 19 digits, so the short way must also switch to exponent form, as the
  // parser does.
  EXPECT_EQ(evaluateExpression("999999999999999999+1", ".").text, "1E+18");
  EXPECT_EQ(evaluateExpression("--5", ".").status, ExprResult::SyntaxError);
  EXPECT_EQ(evaluateExpression("1 2", ".").status, ExprResult::SyntaxError);
  // With "," and one decimal, 4-1 prints as "3,0", so the short way uses the caller's symbol and
  // decimals.
  EXPECT_EQ(evaluateExpression("4-1", ",", 1).text, "3,0");
}

// Every text of up to six characters over digits, signs and blanks (none starting with "+",
// which only the whole text may begin with): the sum's way and the parser's agree.
TEST(Expression, AllShortSumsAgreeWithTheParser) {
  // Digits 0 and 9, both signs and a blank are enough to reach every sign, spacing and digit-count
  // case up to six characters.
  constexpr std::string_view kAlphabet = "09-+ ";
  std::vector<std::string> exprs{""};
  // The texts are built level by level: [begin, end) is the range of the previous length, and each
  // of its texts is extended by every character. That gives 1+5+25+…+5^6 = 19531 texts.
  for (std::size_t begin = 0, length = 1; length <= 6; ++length) {
    // end is taken before the pushes, so the inner loop only extends texts from the previous level
    // and never the ones it has just added.
    const std::size_t end = exprs.size();
    for (std::size_t t = begin; t < end; ++t)
      for (char c : kAlphabet) exprs.push_back(exprs[t] + c);
    begin = end;
  }
  int mismatches = 0;
  for (const std::string& e : exprs) {
    // A leading "+" is skipped. Wrapped, it would sit right after "(" and be read differently from
    // a leading "+" on the whole text.
    if (!e.empty() && e.front() == '+') continue;
    ExprResult direct = evaluateExpression(e, ".", -1);
    ExprResult wrapped = evaluateExpression("(" + e + ")", ".", -1);
    if (direct.status != wrapped.status || direct.text != wrapped.text) {
      ADD_FAILURE() << "'" << e << "': '" << direct.text << "' against '" << wrapped.text << "'";
      // Reporting stops after the eleventh mismatch, which keeps a systematic failure from
      // flooding the output.
      if (++mismatches > 10) return;
    }
  }
}

TEST(Expression, TwoArgumentFormUsesGeneralFormat) {
  // Without a decimals argument, output uses the general format: 1/4 gives "0.25".
  EXPECT_EQ(evaluateExpression("1/4", ".").text, "0.25");
}

TEST(Expression, HugeFixedDecimalsAreBounded) {
  // A huge decimals request must still succeed. Its text stays under 2000 characters and begins
  // with the digits of one third.
  ExprResult r = evaluateExpression("1/3", ".", 2000000000);
  EXPECT_EQ(r.status, ExprResult::Ok);
  EXPECT_LT(r.text.size(), 2000u);
  EXPECT_EQ(r.text.substr(0, 6), "0.3333");
}

// Blanks inside a number are allowed, a single leading minus is accepted, and a comma counts only
// when it is the decimal symbol. Exponents, operators and letters do not count as plain, and the
// empty text does.
TEST(Expression, PlainNumbers) {
  struct P { const char* text; const char* sep; bool plain; };
  const P cases[] = {
    {"12", ".", true}, {"-12.5", ".", true}, {" 1 2 ", ".", true}, {"1,5", ",", true},
    {"1,5", ".", false}, {"1-2", ".", false}, {"--1", ".", false}, {"1E5", ".", false},
    {"abc", ".", false}, {"", ".", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looksLikePlainNumber(c.text, c.sep), c.plain) << c.text;
}

}  // namespace
}  // namespace rivaze::script
