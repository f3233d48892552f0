// Script lines: classification (comment, label, block keyword, command), the command word,
// splitting of quoted parameters, the count check and the preparation of each parameter
// by its kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/registry.h"

namespace rivaze::script {

class ScriptRuntime;
struct CommandCall;

enum class LineKind { Empty, Comment, Label, Keyword, Command };
enum class Keyword { None, DebugOff, DebugOn, Else, EndIf, EndWhile, EndLoop };

// What preparing a parameter can know from its raw text alone (the run loop keeps one per
// parameter of a cached line).
struct ParamPlan {
  // A run of the text copied as it is, or a group's name (with its hash) looked up.
  struct Piece {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    bool name = false;
    std::uint64_t hash = 0;
  };
  bool bracket = false;      // the text holds "[": substitution runs
  bool wholeName = false;    // the text is one "[name]" group around a plain, non-empty name
  bool plainNumber = false;  // no bracket, and a plain number under any decimal symbol: it
                             // prepares to itself for every kind but the file kinds
  std::uint64_t hash = 0;    // the name's hash in the variable store, when wholeName
  bool pieced = false;       // groups without nested groups: substitution follows the pieces
  std::vector<Piece> pieces;
};
ParamPlan planParameter(std::string_view raw);

// Parameters of one line as split from its quotes.
struct SplitLine {
  int count = 0;
  std::array<std::string, 10> p{};
  bool missingQuote = false;
};

// Everything about a line that does not depend on variables; the run loop caches it per line.
struct ParsedLine {
  LineKind kind = LineKind::Empty;
  Keyword keyword = Keyword::None;
  std::string text;   // the line without leading blanks and control characters
  std::string word;   // command word folded to capitals
  std::string label;  // label name (after ":")
  SplitLine split;    // command lines only
};

// The text without leading (and, for trimBlanks, trailing) blanks and control characters.
std::string_view currentLineText(std::string_view line);
std::string_view trimBlanks(std::string_view text);
// A label as label lines hold it: blanks and control characters trimmed, with ":" in front.
std::string labelLine(std::string_view label);
// Command word of a line text: before the first blank or double quote (not folded).
std::string_view commandWord(std::string_view lineText);
// The block keyword a command word names (compared without regard to case), or None.
Keyword blockKeyword(std::string_view word);
// Classifies a line and, for command lines, splits its parameters.
ParsedLine parseLine(std::string_view line);
// Splits the quoted parameters of a line text.
SplitLine splitParameters(std::string_view lineText);

// Message 239 text for a record whose count check failed.
std::string countErrorText(const CommandRecord& record);

// Prepares one parameter in place by its kind; returns its literal mark.
bool prepareParameter(ScriptRuntime& rt, std::string& param, int kind, bool evaluate);
// The same preparation of a raw text into out (whose storage is reused); raw must not lie in out.
bool prepareParameterFrom(ScriptRuntime& rt, std::string_view raw, std::string& out, int kind, bool evaluate);
// The same with the text's plan (planParameter of raw).
bool prepareParameterFrom(ScriptRuntime& rt, std::string_view raw, std::string& out, int kind, bool evaluate,
                          const ParamPlan& plan);
// Parameter i (1-based) of a call prepared into out, through its plan when the call has one.
bool prepareCallParameter(const CommandCall& call, int i, std::string& out, int kind, bool evaluate);
// Prepares positions 1..count of a call in place by the record's kinds with evaluation on
// (the run loop does the same from its cached lines' texts and plans).
void prepareParameters(ScriptRuntime& rt, CommandCall& call, const CommandRecord& record);

// True when the text is a plain number: blanks, digits, "." or the decimal symbol, with a
// leading "-" allowed.
bool isPlainNumber(std::string_view text, std::string_view decimalSymbol);

}  // namespace rivaze::script
