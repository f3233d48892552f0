// Reading a script without running it: the command words of its lines, where they stand, and
// what this runtime would do with each word. Reports on a publication are built from this.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rivaze::script {

class ScriptRuntime;

// One command line of a script: the word as written, its 1-based line number and the raw
// line text (without leading blanks and control characters).
struct CommandUse {
  std::string_view word;
  int line = 0;
  std::string_view text;
};

// Calls use for every command line of a script (lines end at CR, LF or CR LF), in order.
// Empty lines, comments, labels, block keywords and lines without a word are passed over.
void scanScript(std::string_view script, const std::function<void(const CommandUse&)>& use);

// What the runtime does with a command word.
enum class CommandStatus {
  Works,         // a built-in command with a handler, or a command of a loaded plug-in that runs
  NotAvailable,  // known, but without a handler here: the line sets [LastError]
  Unknown,       // neither in the catalogue nor in any loaded plug-in: the script stops
  RunTime,       // built from variables ("[cmd]"): only known when the line runs
};

struct CommandVerdict {
  CommandStatus status = CommandStatus::Unknown;
  std::string name;  // as the registry spells it (the word as written when unknown)
  std::string why;   // one line, empty for commands that work
};

// Looks the word up in the runtime's registry and handler table, as the run loop would.
CommandVerdict classifyCommand(ScriptRuntime& rt, std::string_view word);

// The status as a short lower-case label ("works", "not available", "unknown", "run time").
const char* statusLabel(CommandStatus status);

}  // namespace rivaze::script

namespace rivaze::script {

// A function file split into its declared language ("Folvane" when none is declared) and its
// body (all of the text when the first line is not the function header).
struct FunctionFileText {
  bool hasHeader = false;
  std::string language = "Folvane";
  std::string_view body;
};
FunctionFileText readFunctionFile(std::string_view text);

// Whether the text begins with the function header line.
bool isFunctionFile(std::string_view text);

}  // namespace rivaze::script
