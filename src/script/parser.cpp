// Script lines: classification, the command word, parameter splitting and preparation.
#include "script/parser.h"

#include "platform/codepage.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/command.h"
#include "script/expression.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script {

namespace {

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

struct KeywordName {
  const char* word;
  Keyword keyword;
};
const KeywordName kKeywords[] = {
    {"DEBUGOFF", Keyword::DebugOff}, {"DEBUGON", Keyword::DebugOn},   {"ELSE", Keyword::Else},
    {"ENDIF", Keyword::EndIf},       {"ENDWHILE", Keyword::EndWhile}, {"ENDLOOP", Keyword::EndLoop},
};

// Kinds whose leading "!" marks the value literal.
bool takesLiteralMark(int kind) {
  switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 10: return true;
    default: return false;
  }
}

bool isFileKind(int kind) { return kind == kKindFileName || kind == kKindDataFile || kind == kKindFileName2; }

// A drive part: "X:" or a "\\server" name.
bool hasDrivePart(std::string_view t) {
  if (t.size() >= 2 && t[1] == ':') return true;
  return t.size() >= 2 && (t[0] == '\\' || t[0] == '/') && (t[1] == '\\' || t[1] == '/');
}

}  // namespace

// Leading blanks and control characters removed.
std::string_view currentLineText(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isBlankOrControl(line[i])) ++i;
  return line.substr(i);
}

// Blanks and control characters removed at both ends.
std::string_view trimBlanks(std::string_view text) {
  text = currentLineText(text);
  while (!text.empty() && isBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

std::string labelLine(std::string_view label) {
  std::string_view t = trimBlanks(label);
  std::string out;
  if (t.empty() || t.front() != ':') out.push_back(':');
  out.append(t);
  return out;
}

// Text before the first blank (or control character) or double quote.
std::string_view commandWord(std::string_view lineText) {
  std::size_t i = 0;
  while (i < lineText.size() && !isBlankOrControl(lineText[i]) && lineText[i] != '"') ++i;
  return lineText.substr(0, i);
}

// Quotes toggle; each closing quote completes a parameter; at most ten are taken.
SplitLine splitParameters(std::string_view lineText) {
  SplitLine s;
  bool inside = false;
  for (char c : lineText) {
    if (s.count >= 10) break;
    if (c == '"') {
      if (inside) ++s.count;
      inside = !inside;
    } else if (inside) {
      s.p[static_cast<std::size_t>(s.count)].push_back(c);
    }
  }
  s.missingQuote = inside;
  if (inside && s.count < 10) s.p[static_cast<std::size_t>(s.count)].clear();
  return s;
}

// Classifies a line; command lines are split as well.
Keyword blockKeyword(std::string_view word) {
  for (const auto& k : kKeywords)
    if (platform::equalsNoCase(word, k.word)) return k.keyword;
  return Keyword::None;
}

ParsedLine parseLine(std::string_view line) {
  ParsedLine pl;
  std::string_view text = currentLineText(line);
  if (text.empty()) return pl;
  pl.text.assign(text);
  std::string_view t = trimBlanks(text);
  pl.word = platform::toUpper(commandWord(t));
  if (t.front() == '.') {
    pl.kind = LineKind::Comment;
    return pl;
  }
  if (t.front() == ':') {
    pl.kind = LineKind::Label;
    pl.label.assign(t.substr(1));
    return pl;
  }
  for (const auto& k : kKeywords) {
    if (pl.word == k.word) {
      pl.kind = LineKind::Keyword;
      pl.keyword = k.keyword;
      return pl;
    }
  }
  pl.kind = LineKind::Command;
  pl.split = splitParameters(text);
  return pl;
}

// "Esta acción requiere %s parámetro(s)." with the minimum.
std::string countErrorText(const CommandRecord& record) {
  return messageWith(239, std::to_string(record.min));
}

// Blanks, digits, "." or the decimal symbol, a leading "-" allowed.
bool isPlainNumber(std::string_view text, std::string_view decimalSymbol) {
  // A symbol of other than one character matches nothing; "." stands in for it then.
  const char symbol = decimalSymbol.size() == 1 ? decimalSymbol[0] : '.';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == ' ' || c == '.' || c == symbol) continue;
    if (i == 0 && c == '-') continue;
    return false;
  }
  return true;
}

// Substitution of a raw text into out by its kind (file kinds trimmed and, in a test run,
// embedded names mapped).
static void substituteByKind(ScriptRuntime& rt, std::string_view raw, std::string& out, int kind) {
  VariableStore& vars = rt.vars();
  if (isFileKind(kind)) {
    vars.substituteInto(trimBlanks(raw), SubstMode::Text, out);
    if (rt.host().testRun() && shell::hasEmbeddedPrefix(out)) {
      std::string mapped = rt.files().testRunSource(out);
      if (!mapped.empty()) out = std::move(mapped);
    }
  } else if (kind == kKindNumber) {
    vars.substituteInto(raw, SubstMode::Numeric, out);
  } else if (kind == kKindVariable) {
    vars.substituteInto(raw, SubstMode::Name, out);
  } else {
    vars.substituteInto(raw, SubstMode::Text, out);
  }
}

// Literal mark, expression, embedded lookup and file-name reduction of a parameter whose
// substitution is done.
static bool finishParameter(ScriptRuntime& rt, std::string& param, int kind, bool evaluate, bool substituted) {
  bool literal = false;
  if (takesLiteralMark(kind) && !param.empty() && param.front() == '!') {
    param.erase(0, 1);
    literal = true;
  }
  if ((kind == kKindNumber || kind == kKindMixed) && evaluate && !literal && param.size() > 1 &&
      !isPlainNumber(param, rt.decimalSymbol())) {
    ExprResult r = evaluateExpression(param, rt.decimalSymbol());
    if (r.status != ExprResult::SyntaxError) param = std::move(r.text);
  }
  if ((kind == kKindFileName || kind == kKindFileName2) && !param.empty() && !substituted && !literal &&
      !hasDrivePart(param)) {
    std::string found = rt.files().shortName(param);
    if (!found.empty()) param = std::move(found);
  }
  if (kind == kKindDataFile && !substituted && !literal) param.assign(platform::fileNamePart(param));
  return literal;
}

// Substitution, literal mark, expression, embedded lookup and file-name reduction by kind.
bool prepareParameter(ScriptRuntime& rt, std::string& param, int kind, bool evaluate) {
  if (param.find('[') == std::string::npos) return finishParameter(rt, param, kind, evaluate, false);
  const std::string raw = std::move(param);
  substituteByKind(rt, raw, param, kind);
  return finishParameter(rt, param, kind, evaluate, true);
}

// The same, from a raw text into out.
bool prepareParameterFrom(ScriptRuntime& rt, std::string_view raw, std::string& out, int kind, bool evaluate) {
  const bool substituted = raw.find('[') != std::string_view::npos;
  if (substituted) substituteByKind(rt, raw, out, kind);
  else out.assign(raw);
  return finishParameter(rt, out, kind, evaluate, substituted);
}

// The pieces of a text whose groups hold no nested group, read the way the store's
// substitution reads it: a stray "]" or an unfinished group ends the text, "[]" gives nothing.
// A nested group leaves the plan without pieces.
static void planPieces(std::string_view raw, ParamPlan& plan) {
  const auto nextBracket = [raw](std::size_t i) {
    while (i < raw.size() && raw[i] != '[' && raw[i] != ']') ++i;
    return i;
  };
  const auto piece = [](std::size_t start, std::size_t length, bool name, std::uint64_t hash) {
    return ParamPlan::Piece{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length), name, hash};
  };
  std::vector<ParamPlan::Piece> pieces;
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t open = nextBracket(i);
    if (open > i) pieces.push_back(piece(i, open - i, false, 0));
    if (open == raw.size() || raw[open] == ']') break;
    const std::size_t close = nextBracket(open + 1);
    if (close == raw.size()) break;
    if (raw[close] == '[') return;
    if (close > open + 1)
      pieces.push_back(piece(open + 1, close - open - 1, true, NameFold::hash(raw.substr(open + 1, close - open - 1))));
    i = close + 1;
  }
  plan.pieced = true;
  plan.pieces = std::move(pieces);
}

// Whether the text holds "[", and whether it is one "[name]" group around a plain name.
ParamPlan planParameter(std::string_view raw) {
  ParamPlan plan;
  plan.bracket = raw.find('[') != std::string_view::npos;
  plan.plainNumber = !plan.bracket && isPlainNumber(raw, ".");
  if (plan.bracket && raw.size() >= 3 && raw.front() == '[' && raw.back() == ']') {
    std::string_view name = raw.substr(1, raw.size() - 2);
    plan.wholeName = name.find_first_of("[]") == std::string_view::npos;
    if (plan.wholeName) plan.hash = NameFold::hash(name);
  }
  if (plan.bracket && !plan.wholeName) planPieces(raw, plan);
  return plan;
}

// The substitution mode of a kind that is no file kind.
static SubstMode modeOfKind(int kind) {
  if (kind == kKindNumber) return SubstMode::Numeric;
  if (kind == kKindVariable) return SubstMode::Name;
  return SubstMode::Text;
}

// The substitution of a pieced text into out: runs copied, names looked up by their hash
// (one instant for all of them, as in one substitution).
static void substitutePieces(ScriptRuntime& rt, std::string_view raw, const ParamPlan& plan, SubstMode mode,
                             std::string& out) {
  VariableStore& vars = rt.vars();
  out.clear();
  Instant instant;
  for (const ParamPlan::Piece& p : plan.pieces) {
    const std::string_view text = raw.substr(p.start, p.length);
    if (!p.name || mode == SubstMode::Name) out.append(text);
    else vars.appendValue(out, text, p.hash, mode == SubstMode::Numeric, instant);
  }
}

// As prepareParameterFrom, skipping the search for brackets and, for a single "[name]"
// group, the scan of the text and the hashing of the name.
bool prepareParameterFrom(ScriptRuntime& rt, std::string_view raw, std::string& out, int kind, bool evaluate,
                          const ParamPlan& plan) {
  if (!plan.bracket) {
    out.assign(raw);
    if (plan.plainNumber && !isFileKind(kind)) return false;
    return finishParameter(rt, out, kind, evaluate, false);
  }
  if (plan.wholeName && !isFileKind(kind))
    rt.vars().substituteNameInto(raw.substr(1, raw.size() - 2), plan.hash, modeOfKind(kind), out);
  else if (plan.pieced && !isFileKind(kind))
    substitutePieces(rt, raw, plan, modeOfKind(kind), out);
  else
    substituteByKind(rt, raw, out, kind);
  return finishParameter(rt, out, kind, evaluate, true);
}

const ParamPlan* CommandCall::plan(int i) const {
  return (plans && i >= 1 && i <= count && i <= 10) ? plans + (i - 1) : nullptr;
}

bool prepareCallParameter(const CommandCall& call, int i, std::string& out, int kind, bool evaluate) {
  if (const ParamPlan* plan = call.plan(i)) return prepareParameterFrom(call.rt, call.param(i), out, kind, evaluate, *plan);
  return prepareParameterFrom(call.rt, call.param(i), out, kind, evaluate);
}

// Every given position by the record's kinds, evaluation on.
void prepareParameters(ScriptRuntime& rt, CommandCall& call, const CommandRecord& record) {
  for (int i = 1; i <= call.count && i <= 10; ++i) {
    auto k = static_cast<std::size_t>(i - 1);
    call.literal[k] = prepareParameter(rt, call.p[k], record.kind(i), true);
  }
  for (int i = call.count; i < 10; ++i) call.p[static_cast<std::size_t>(i)].clear();
}

}  // namespace rivaze::script
