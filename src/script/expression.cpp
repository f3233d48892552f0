// Arithmetic expressions: a tokenizer and a shift-reduce parser over a 20-entry stack that
// computes in long double, and the number formatting of results.
#include "script/expression.h"

#include <array>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "script/cmd_common.h"
#include "script/command.h"
#include "script/evaluator.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script {

namespace {

using Num = long double;

// Symbols on the parse stack: terminals as read, and the grammar's non-terminals.
enum class Sym { Number, Func, Plus, Minus, Neg, Mul, Div, Mod, Pow, LParen, RParen, End,
                 Primary, Signed, Factor, Term, Expr };

enum class Fn { Abs, Atan, Cos, Exp, Ln, Round, Sin, Sqrt, Sqr, Trunc, Frac };

// Function names, matched in this order against the start of the remaining text.
struct FnName { const char* name; Fn fn; };
constexpr FnName kFunctions[] = {
  {"ABS", Fn::Abs}, {"ATAN", Fn::Atan}, {"COS", Fn::Cos}, {"EXP", Fn::Exp}, {"LN", Fn::Ln},
  {"ROUND", Fn::Round}, {"SIN", Fn::Sin}, {"SQRT", Fn::Sqrt}, {"SQR", Fn::Sqr},
  {"TRUNC", Fn::Trunc}, {"FRAC", Fn::Frac},
};

struct Token { Sym sym = Sym::End; Num value = 0; Fn fn = Fn::Abs; bool bad = false; };
struct Entry { Sym sym; Num value; Fn fn; };

constexpr std::size_t kStackLimit = 20;

// The parse stack: at most kStackLimit entries, kept inline.
class Stack {
 public:
  std::size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  Entry& back() { return e_[n_ - 1]; }
  Entry& operator[](std::size_t i) { return e_[i]; }
  const Entry& operator[](std::size_t i) const { return e_[i]; }
  void push_back(const Entry& e) { e_[n_++] = e; }
  void pop_back() { --n_; }
  void resize(std::size_t n) { n_ = n; }
 private:
  std::array<Entry, kStackLimit> e_;  // left uninitialised: only [0, n_) is ever read
  std::size_t n_ = 0;
};

// Converts the text of a number token; false when the whole text does not convert.
bool convertNumber(std::string_view text, Num& out) {
  if (!text.empty() && text.size() <= 18) {
    std::int64_t v = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    if (i == text.size()) {
      out = static_cast<Num>(v);  // exact: every 18-digit integer fits the 64-bit mantissa
      return true;
    }
  }
  std::string buf;
  if (!text.empty() && text.front() == '.') buf = "0";
  buf.append(text);
  const char* b = buf.data();
  const char* e = b + buf.size();
  auto r = std::from_chars(b, e, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == e;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}
  ExprResult::Status run(Num& result);

 private:
  Token next();
  Token readNumber();
  bool push(Sym sym, Num v = 0, Fn fn = Fn::Abs);
  Sym at(std::size_t fromTop) const {
    return fromTop < stack_.size() ? stack_[stack_.size() - 1 - fromTop].sym : Sym::End;
  }
  bool reduceOnce(Sym look);
  Num apply(Sym op, Num a, Num b);
  Num callFn(Fn fn, Num x);
  Num checked(Num v) {
    if (!std::isfinite(v)) computeError_ = true;
    return v;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  Stack stack_;
  bool computeError_ = false;
};

// Reads a number token at pos_ (digits and "." then an optional exponent).
Token Parser::readNumber() {
  std::size_t start = pos_;
  bool leadingDot = s_[pos_] == '.';
  ++pos_;
  while (pos_ < s_.size() && (isDigit(s_[pos_]) || (!leadingDot && s_[pos_] == '.'))) ++pos_;
  Token t;
  t.sym = Sym::Number;
  if (leadingDot && pos_ - start == 1) { t.bad = true; return t; }
  if (pos_ < s_.size() && s_[pos_] == 'E') {
    ++pos_;
    if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
    for (int n = 0; n < 4 && pos_ < s_.size() && isDigit(s_[pos_]); ++n) ++pos_;
  }
  if (!convertNumber(s_.substr(start, pos_ - start), t.value)) {
    computeError_ = true;
    t.value = 0;
  }
  return t;
}

// Reads the next token, skipping blanks; a character that starts no token is a bad token.
Token Parser::next() {
  while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  Token t;
  if (pos_ >= s_.size()) return t;
  char c = s_[pos_];
  if (isDigit(c) || c == '.') return readNumber();
  if (isLetter(c)) {
    for (const auto& f : kFunctions) {
      std::string_view name(f.name);
      if (s_.substr(pos_, name.size()) == name) {
        pos_ += name.size();
        t.sym = Sym::Func;
        t.fn = f.fn;
        return t;
      }
    }
    t.bad = true;
    return t;
  }
  ++pos_;
  switch (c) {
    case '+': t.sym = Sym::Plus; break;
    case '-': t.sym = Sym::Minus; break;
    case '*': t.sym = Sym::Mul; break;
    case '/': t.sym = Sym::Div; break;
    case '&': t.sym = Sym::Mod; break;
    case '^': t.sym = Sym::Pow; break;
    case '(': t.sym = Sym::LParen; break;
    case ')': t.sym = Sym::RParen; break;
    default: t.bad = true; break;
  }
  return t;
}

// Pushes one entry; false when the stack is full.
bool Parser::push(Sym sym, Num v, Fn fn) {
  if (stack_.size() >= kStackLimit) return false;
  stack_.push_back({sym, v, fn});
  return true;
}

// Applies a binary operator, flagging computation errors.
Num Parser::apply(Sym op, Num a, Num b) {
  switch (op) {
    case Sym::Plus: return checked(a + b);
    case Sym::Minus: return checked(a - b);
    case Sym::Mul: return checked(a * b);
    case Sym::Div:
      if (b == 0) { computeError_ = true; return 0; }
      return checked(a / b);
    case Sym::Mod: {
      Num ta = std::trunc(a), tb = std::trunc(b);
      constexpr Num lim = 9223372036854775808.0L;  // 2^63
      if (!(ta > -lim - 1 && ta < lim) || !(tb > -lim - 1 && tb < lim) || tb == 0) {
        computeError_ = true;
        return 0;
      }
      auto ia = static_cast<std::int64_t>(ta), ib = static_cast<std::int64_t>(tb);
      if (ib == -1) return 0;  // also avoids the overflow of INT64_MIN % -1
      return static_cast<Num>(ia % ib);
    }
    case Sym::Pow:
      if (!(a > 0)) { computeError_ = true; return 0; }
      return checked(std::pow(a, b));
    default: return 0;
  }
}

// Computes one of the eleven functions, flagging domain errors.
Num Parser::callFn(Fn fn, Num x) {
  switch (fn) {
    case Fn::Abs: return std::fabs(x);
    case Fn::Atan: return std::atan(x);
    case Fn::Cos: return checked(std::cos(x));
    case Fn::Exp: return checked(std::exp(x));
    case Fn::Ln:
      if (!(x > 0)) { computeError_ = true; return 0; }
      return std::log(x);
    case Fn::Round: return std::nearbyint(x);  // rounding mode is to-nearest-even here
    case Fn::Sin: return checked(std::sin(x));
    case Fn::Sqrt:
      if (!(x >= 0)) { computeError_ = true; return 0; }
      return std::sqrt(x);
    case Fn::Sqr: return checked(x * x);
    case Fn::Trunc: return std::trunc(x);
    case Fn::Frac: return x - std::trunc(x);
  }
  return 0;
}

bool isMulOp(Sym s) { return s == Sym::Mul || s == Sym::Div || s == Sym::Mod; }
bool isAddOp(Sym s) { return s == Sym::Plus || s == Sym::Minus; }
bool isOperand(Sym s) {
  return s == Sym::Primary || s == Sym::Signed || s == Sym::Factor || s == Sym::Term || s == Sym::Expr;
}

// Performs one reduction allowed by the lookahead; false when none applies.
bool Parser::reduceOnce(Sym look) {
  auto& top = stack_.back();
  switch (top.sym) {
    case Sym::Number: top.sym = Sym::Primary; return true;
    case Sym::Primary:
      if (at(1) == Sym::Neg) {
        Num v = -top.value;
        stack_.pop_back();
        stack_.back() = {Sym::Signed, v, Fn::Abs};
      } else {
        top.sym = Sym::Signed;
      }
      return true;
    case Sym::Signed:
      if (look == Sym::Pow) return false;
      top.sym = Sym::Factor;
      return true;
    case Sym::Factor:
      if (at(1) == Sym::Pow && at(2) == Sym::Signed) {
        Num v = apply(Sym::Pow, stack_[stack_.size() - 3].value, top.value);
        stack_.resize(stack_.size() - 2);
        stack_.back() = {Sym::Factor, v, Fn::Abs};
      } else if (isMulOp(at(1)) && at(2) == Sym::Term) {
        Num v = apply(at(1), stack_[stack_.size() - 3].value, top.value);
        stack_.resize(stack_.size() - 2);
        stack_.back() = {Sym::Term, v, Fn::Abs};
      } else {
        top.sym = Sym::Term;
      }
      return true;
    case Sym::Term:
      if (isMulOp(look)) return false;
      if (isAddOp(at(1)) && at(2) == Sym::Expr) {
        Num v = apply(at(1), stack_[stack_.size() - 3].value, top.value);
        stack_.resize(stack_.size() - 2);
        stack_.back() = {Sym::Expr, v, Fn::Abs};
      } else {
        top.sym = Sym::Expr;
      }
      return true;
    case Sym::RParen:
      if (at(1) == Sym::Expr && at(2) == Sym::LParen) {
        Num v = stack_[stack_.size() - 2].value;
        stack_.resize(stack_.size() - 2);
        if (at(1) == Sym::Func) {
          Fn fn = stack_[stack_.size() - 2].fn;
          stack_.pop_back();
          stack_.back() = {Sym::Primary, callFn(fn, v), Fn::Abs};
        } else {
          stack_.back() = {Sym::Primary, v, Fn::Abs};
        }
        return true;
      }
      return false;
    default: return false;
  }
}

// Runs the parse; the stack's single expression at the end is the value.
ExprResult::Status Parser::run(Num& result) {
  for (;;) {
    Token t = next();
    if (t.bad) return ExprResult::SyntaxError;
    Sym look = t.sym;
    // Reduce as far as the lookahead allows.
    while (!stack_.empty() && reduceOnce(look)) {}
    Sym top = stack_.empty() ? Sym::End : stack_.back().sym;
    bool operandExpected = !isOperand(top);
    if (look == Sym::End) {
      if (stack_.size() == 1 && top == Sym::Expr) break;
      return ExprResult::SyntaxError;
    }
    bool ok = false;
    if (operandExpected) {
      if (top == Sym::Func) {
        ok = look == Sym::LParen;
      } else if (look == Sym::Number || look == Sym::LParen || look == Sym::Func) {
        ok = true;
      } else if (look == Sym::Minus && top != Sym::Neg) {
        look = Sym::Neg;
        ok = true;
      }
    } else {
      switch (look) {
        case Sym::Pow: ok = top == Sym::Signed; break;
        case Sym::Mul: case Sym::Div: case Sym::Mod: ok = top == Sym::Term; break;
        case Sym::Plus: case Sym::Minus: ok = top == Sym::Expr; break;
        case Sym::RParen: ok = top == Sym::Expr && at(1) == Sym::LParen; break;
        default: ok = false; break;
      }
    }
    if (!ok || !push(look, t.value, t.fn)) return ExprResult::SyntaxError;
  }
  if (computeError_) return ExprResult::ComputeError;
  result = stack_.back().value;
  return ExprResult::Ok;
}

// Sums and differences of whole numbers (counter arithmetic such as "41+1") computed without
// the parse stack, with the same long double operations in the same order as the parser:
// blanks, digit runs of up to 18 digits, "+" or "-" between operands and one "-" before an
// operand. False for any other text, which the parser then reads.
bool sumOfWholes(std::string_view s, Num& out) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  const auto skipBlanks = [&] { while (i < n && s[i] == ' ') ++i; };
  Num acc = 0;
  bool first = true;
  bool subtract = false;
  for (;;) {
    skipBlanks();
    bool negative = false;
    if (i < n && s[i] == '-') {
      negative = true;
      ++i;
      skipBlanks();
    }
    const std::size_t start = i;
    std::int64_t v = 0;
    for (; i < n && isDigit(s[i]); ++i) {
      if (i - start == 18) return false;  // longer runs go to the parser (no overflow here)
      v = v * 10 + (s[i] - '0');
    }
    if (i == start) return false;
    Num term = static_cast<Num>(v);
    if (negative) term = -term;
    acc = first ? term : (subtract ? acc - term : acc + term);
    first = false;
    skipBlanks();
    if (i == n) break;
    if (s[i] != '+' && s[i] != '-') return false;
    subtract = s[i] == '-';
    ++i;
  }
  out = acc;
  return true;
}

// Whether prepare would change the text: a byte to fold, a leading "+" or a decimal symbol
// other than ".".
bool needsPreparing(std::string_view expr, std::string_view decimalSymbol) {
  if (!decimalSymbol.empty() && decimalSymbol != ".") return true;
  if (!expr.empty() && expr.front() == '+') return true;
  for (char c : expr)
    if (platform::upperByte(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c)) return true;
  return false;
}

// Folds to capitals, puts "0" before a leading "+", and turns the decimal symbol into ".".
std::string prepare(std::string_view expr, std::string_view decimalSymbol) {
  std::string s = platform::toUpper(expr);
  if (!s.empty() && s.front() == '+') s.insert(s.begin(), '0');
  if (!decimalSymbol.empty() && decimalSymbol != ".") {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
      if (s.compare(i, decimalSymbol.size(), decimalSymbol) == 0) {
        out.push_back('.');
        i += decimalSymbol.size();
      } else {
        out.push_back(s[i++]);
      }
    }
    s.swap(out);
  }
  return s;
}

// Keeps the floating-point rounding mode at to-nearest while an expression is computed.
class RoundingGuard {
 public:
  RoundingGuard() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~RoundingGuard() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }
 private:
  int saved_;
};

// Replaces "." by the decimal symbol in a formatted number.
std::string withDecimalSymbol(std::string s, std::string_view decimalSymbol) {
  if (decimalSymbol.empty() || decimalSymbol == ".") return s;
  auto dot = s.find('.');
  if (dot != std::string::npos) s.replace(dot, 1, decimalSymbol);
  return s;
}

constexpr int kMaxFixedDecimals = 1000;  // bounds the text a script can ask for

}  // namespace

// Formats a value in general (decimals < 0) or fixed format with the decimal symbol.
std::string formatNumber(long double value, int decimals, std::string_view decimalSymbol) {
  if (value == 0) value = 0;  // no "-0"
  if (!std::isfinite(value)) return "Error";
  std::string buf;
  const bool small = value > -1e18L && value < 1e18L;
  const auto whole = small ? static_cast<std::int64_t>(value) : 0;
  if (small && static_cast<Num>(whole) == value && decimals <= 64) {
    // Whole numbers below 10^18: all their digits, then the zero decimals of fixed format.
    char tmp[32];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, whole);
    if (decimals <= 0) return std::string(tmp, r.ptr);
    buf.assign(tmp, r.ptr);
    buf.append(decimalSymbol.empty() ? std::string_view(".") : decimalSymbol);
    buf.append(static_cast<std::size_t>(decimals), '0');
    return buf;
  }
  if (decimals < 0) {
    char tmp[64];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, value, std::chars_format::general, 18);
    buf.assign(tmp, r.ptr);
    auto e = buf.find('e');
    if (e != std::string::npos) buf[e] = 'E';
  } else {
    int d = decimals > kMaxFixedDecimals ? kMaxFixedDecimals : decimals;
    buf.resize(5000 + static_cast<std::size_t>(d));
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, d);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    if (buf.size() > 1 && buf.front() == '-' && buf.find_first_not_of("-0.") == std::string::npos)
      buf.erase(0, 1);  // "-0.00" rounds to "0.00"
  }
  return withDecimalSymbol(std::move(buf), decimalSymbol);
}

ExprResult evaluateExpression(std::string_view expr, std::string_view decimalSymbol, int decimals) {
  RoundingGuard guard;
  std::string folded;
  std::string_view text = expr;
  if (needsPreparing(expr, decimalSymbol)) text = folded = prepare(expr, decimalSymbol);
  Num value = 0;
  ExprResult r;
  if (!sumOfWholes(text, value)) r.status = Parser(text).run(value);
  if (r.status == ExprResult::Ok && !std::isfinite(value)) r.status = ExprResult::ComputeError;
  r.text = r.status == ExprResult::Ok ? formatNumber(value, decimals, decimalSymbol) : "Error";
  return r;
}

ExprResult evaluateExpression(std::string_view expr, std::string_view decimalSymbol) {
  return evaluateExpression(expr, decimalSymbol, -1);
}

bool looksLikePlainNumber(std::string_view text, std::string_view decimalSymbol) {
  char sym = decimalSymbol.size() == 1 ? decimalSymbol[0] : '.';
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || isDigit(c) || c == '.' || c == sym) continue;
    if (i == 0 && c == '-') continue;
    return false;
  }
  return true;
}

namespace {

// Reads the decimals parameter as a whole number; 0 when empty or not a number.
int readDecimals(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
  if (v > kMaxFixedDecimals) return kMaxFixedDecimals;
  return v < 0 ? -1 : static_cast<int>(v);
}

// Math expression decimals variable: computes and stores the result (also "Error"); a syntax
// error stops the script only when the expression names no variables.
void cmdMath(CommandCall& call) {
  ScriptRuntime& rt = call.rt;
  rt.clearLastError();
  bool hasVariables = call.param(1).find('[') != std::string::npos;
  std::string expr, decimals, var;
  prepareCallParameter(call, 1, expr, 3, false);
  prepareCallParameter(call, 2, decimals, 3, true);
  prepareCallParameter(call, 3, var, 6, true);
  ExprResult r = evaluateExpression(expr, rt.decimalSymbol(), readDecimals(decimals));
  rt.vars().set(var, r.text);
  if (r.status == ExprResult::SyntaxError && !hasVariables) {
    if (call.ev) call.ev->reportError(kErrMathSyntax);
    else rt.setLastError(scriptErrorText(kErrMathSyntax));
  }
}

constexpr cmd::NamedHandler kExpressionBindings[] = {{"Math", cmdMath}};

}  // namespace

void bindExpressionCommands(ScriptRuntime& rt) {
  cmd::bindNamed(rt, kExpressionBindings);
  cmd::markObjectFree(rt, kExpressionBindings);
}

}  // namespace rivaze::script
