// Comparisons of two texts and the condition language with AND, OR and parentheses.
#include "script/condition.h"

#include <charconv>
#include <vector>

#include "platform/codepage.h"

namespace rivaze::script {

namespace {

constexpr std::string_view kOperators[] = {"=", "<>", "<", ">", "<=", ">="};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Applies an operator code to the result of a three-way comparison.
bool holds(int cmp, int op) {
  switch (op) {
    case OpEqual: return cmp == 0;
    case OpNotEqual: return cmp != 0;
    case OpLess: return cmp < 0;
    case OpGreater: return cmp > 0;
    case OpLessEqual: return cmp <= 0;
    case OpGreaterEqual: return cmp >= 0;
    default: return false;
  }
}

// Folds an operand to capitals unless it is literal.
std::string folded(std::string_view s, bool literal) {
  return literal ? std::string(s) : platform::toUpper(s);
}

// Tokens of the condition language.
enum class Tok { Word, Quoted, OpRun, Open, Close, End };
struct Token { Tok kind = Tok::End; std::string text; };

bool isOpChar(char c) { return c == '<' || c == '=' || c == '>'; }
bool isSeparator(char c) { return c == ' ' || c == '\r' || c == '\n'; }

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // Reads the next token.
  Token next() {
    while (pos_ < s_.size() && isSeparator(s_[pos_])) ++pos_;
    Token t;
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    if (c == '"') return quoted();
    if (c == '(') { ++pos_; t.kind = Tok::Open; return t; }
    if (c == ')') { ++pos_; t.kind = Tok::Close; return t; }
    if (isOpChar(c)) {
      t.kind = Tok::OpRun;
      while (pos_ < s_.size() && isOpChar(s_[pos_])) t.text.push_back(s_[pos_++]);
      return t;
    }
    t.kind = Tok::Word;
    while (pos_ < s_.size()) {
      char d = s_[pos_];
      if (isSeparator(d) || d == '"' || d == '(' || d == ')' || isOpChar(d)) break;
      t.text.push_back(d);
      ++pos_;
    }
    return t;
  }

 private:
  // Reads a quoted token up to the next double quote (or the end); CR and LF are dropped.
  Token quoted() {
    Token t;
    t.kind = Tok::Quoted;
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char d = s_[pos_++];
      if (d != '\r' && d != '\n') t.text.push_back(d);
    }
    if (pos_ < s_.size()) ++pos_;
    return t;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

bool isOperand(const Token& t) { return t.kind == Tok::Word || t.kind == Tok::Quoted; }

// One parenthesised list being combined: running value, whether it has one, pending connective.
struct Frame { bool has = false; bool value = false; bool isAnd = false; };

// Folds an item value into a list frame, strictly left to right.
void combine(Frame& f, bool v) {
  if (!f.has) f.value = v;
  else f.value = f.isAnd ? (v && f.value) : (v || f.value);
  f.has = true;
}

// Replaces every "[#34]" by a double quote.
std::string unescapeQuotes(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    if (raw.compare(i, 5, "[#34]") == 0) { out.push_back('"'); i += 5; }
    else out.push_back(raw[i++]);
  }
  return out;
}

ConditionResult fail(int code, std::string arg = {}) {
  ConditionResult r;
  r.error = code;
  r.errorArg = std::move(arg);
  return r;
}

}  // namespace

int operatorCode(std::string_view text) {
  for (std::size_t i = 0; i < std::size(kOperators); ++i)
    if (kOperators[i] == text) return static_cast<int>(i) + 1;
  return OpNone;
}

// Whole numbers of up to 15 digits (exact in a double), read without building a copy.
bool readSmallWhole(std::string_view text, double& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool neg = false;
  if (p != end && (*p == '-' || *p == '+')) neg = *p++ == '-';
  if (p == end || end - p > 15) return false;
  long long v = 0;
  do {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) return false;
    v = v * 10 + digit;
  } while (++p != end);
  out = static_cast<double>(neg ? -v : v);
  return true;
}

bool readComparableNumber(std::string_view text, std::string_view decimalSymbol, double& out) {
  if (readSmallWhole(text, out)) return true;
  char sep = decimalSymbol.size() == 1 ? decimalSymbol[0] : '.';
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string norm;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') norm.push_back('-');
    ++i;
  }
  int digits = 0;
  while (i < n && isDigit(text[i])) { norm.push_back(text[i++]); ++digits; }
  if (i < n && (text[i] == sep || text[i] == '.')) {
    norm.push_back('.');
    ++i;
    while (i < n && isDigit(text[i])) { norm.push_back(text[i++]); ++digits; }
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    norm.push_back('e');
    ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) norm.push_back(text[i++]);
    int expDigits = 0;
    while (i < n && isDigit(text[i])) { norm.push_back(text[i++]); ++expDigits; }
    if (expDigits == 0) return false;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  auto r = std::from_chars(norm.data(), norm.data() + norm.size(), out);
  return r.ec == std::errc();  // out-of-range magnitudes are not numbers
}

bool compareTexts(std::string_view left, std::string_view right, int op, bool numericAllowed,
                  std::string_view decimalSymbol) {
  double a = 0, b = 0;
  if (numericAllowed && !left.empty() && !right.empty() &&
      readComparableNumber(left, decimalSymbol, a) && readComparableNumber(right, decimalSymbol, b)) {
    return holds(a < b ? -1 : (a > b ? 1 : 0), op);
  }
  int cmp = left.compare(right);
  return holds(cmp, op);
}

ConditionResult evaluateComparison(std::string_view left, bool leftLiteral, std::string_view op,
                                   std::string_view right, bool rightLiteral,
                                   std::string_view decimalSymbol) {
  int code = operatorCode(op);
  if (code == OpNone) return fail(-15, std::string(op));
  ConditionResult r;
  bool numeric = !leftLiteral && !rightLiteral;
  double a = 0, b = 0;
  // Folding to capitals never changes whether a text reads as a number, so numbers are
  // compared before any copy is made.
  if (numeric && !left.empty() && !right.empty() && readComparableNumber(left, decimalSymbol, a) &&
      readComparableNumber(right, decimalSymbol, b)) {
    r.value = holds(a < b ? -1 : (a > b ? 1 : 0), code);
    return r;
  }
  r.value = compareTexts(folded(left, leftLiteral), folded(right, rightLiteral), code, numeric,
                         decimalSymbol);
  return r;
}

ConditionResult evaluateCondition(std::string_view raw, const OperandPreparer& prepare,
                                  std::string_view decimalSymbol) {
  std::string text = unescapeQuotes(raw);
  Lexer lex(text);
  std::vector<Frame> frames(1);
  bool expectItem = true;
  for (;;) {
    Token t = lex.next();
    if (expectItem) {
      if (t.kind == Tok::Open) { frames.emplace_back(); continue; }
      if (!isOperand(t)) return fail(-17);
      Token op = lex.next();
      if (op.kind != Tok::OpRun) return fail(-16);
      int code = operatorCode(op.text);
      if (code == OpNone) return fail(-15, op.text);
      Token rhs = lex.next();
      if (!isOperand(rhs)) return fail(-17);
      bool litL = false, litR = false;
      std::string l = prepare ? prepare(t.text, litL) : t.text;
      std::string r = prepare ? prepare(rhs.text, litR) : rhs.text;
      combine(frames.back(), compareTexts(folded(l, litL), folded(r, litR), code, true, decimalSymbol));
      expectItem = false;
      continue;
    }
    if (t.kind == Tok::End) break;
    if (t.kind == Tok::Close) {
      if (frames.size() == 1) break;  // a ")" with no "(" open ends the condition
      bool v = frames.back().value;
      frames.pop_back();
      combine(frames.back(), v);
      continue;
    }
    if (t.kind == Tok::Word && platform::equalsNoCase(t.text, "AND")) {
      frames.back().isAnd = true;
    } else if (t.kind == Tok::Word && platform::equalsNoCase(t.text, "OR")) {
      frames.back().isAnd = false;
    } else {
      return fail(-15, t.text);
    }
    expectItem = true;
  }
  // Lists left open run to the end of the text.
  while (frames.size() > 1) {
    bool v = frames.back().value;
    frames.pop_back();
    combine(frames.back(), v);
  }
  ConditionResult r;
  r.value = frames.back().value;
  return r;
}

}  // namespace rivaze::script
