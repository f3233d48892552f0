// The script scanner: command lines found the way the parser classifies them, and the verdict
// on a command word taken from the registry and the bound handlers.
#include "script/scan.h"

#include "script/events.h"
#include "script/parser.h"
#include "script/registry.h"
#include "script/runtime.h"

namespace rivaze::script {

namespace {

// The end of the line starting at pos (the index of its CR or LF, or the text's size).
std::size_t lineEnd(std::string_view s, std::size_t pos) {
  std::size_t e = s.find_first_of("\r\n", pos);
  return e == std::string_view::npos ? s.size() : e;
}

// Hands one line to use when it is a command line.
void scanLine(std::string_view line, int number, const std::function<void(const CommandUse&)>& use) {
  std::string_view text = currentLineText(line);
  std::string_view t = trimBlanks(text);
  if (t.empty() || t.front() == '.' || t.front() == ':') return;
  std::string_view word = commandWord(t);
  if (word.empty() || blockKeyword(word) != Keyword::None) return;
  use(CommandUse{word, number, text});
}

}  // namespace

void scanScript(std::string_view script, const std::function<void(const CommandUse&)>& use) {
  std::size_t pos = 0;
  int number = 0;
  while (pos < script.size()) {
    std::size_t end = lineEnd(script, pos);
    scanLine(script.substr(pos, end - pos), ++number, use);
    if (end >= script.size()) break;
    pos = end + (script[end] == '\r' && end + 1 < script.size() && script[end + 1] == '\n' ? 2 : 1);
  }
}

CommandVerdict classifyCommand(ScriptRuntime& rt, std::string_view word) {
  CommandVerdict v;
  v.name.assign(word);
  if (word.find('[') != std::string_view::npos) {
    v.status = CommandStatus::RunTime;
    v.why = "built from variables; the registry is asked for the word as written";
    return v;
  }
  FoundCommand f = rt.registry().findCommand(word);
  if (!f) {
    v.why = "not in the catalogue and no loaded plug-in registers it";
    return v;
  }
  v.name = f.record->name;
  if (!f.group->builtin()) {
    bool runs = static_cast<bool>(rt.runState().pluginCommand());
    v.status = runs ? CommandStatus::Works : CommandStatus::NotAvailable;
    if (!runs) v.why = "plug-in commands are not run by this player";
    return v;
  }
  v.status = rt.handler(f.record->id) ? CommandStatus::Works : CommandStatus::NotAvailable;
  if (v.status == CommandStatus::NotAvailable) v.why = "no handler in this player yet";
  return v;
}

const char* statusLabel(CommandStatus status) {
  switch (status) {
    case CommandStatus::Works: return "works";
    case CommandStatus::NotAvailable: return "not available";
    case CommandStatus::Unknown: return "unknown";
    case CommandStatus::RunTime: return "run time";
  }
  return "unknown";
}

}  // namespace rivaze::script

namespace rivaze::script {

namespace {

constexpr std::string_view kFunctionHeader = "{Folvane Function}";
constexpr std::string_view kFunctionEnd = "{End}";

// The line at pos (without its line end) and the start of the next one.
std::string_view takeLine(std::string_view s, std::size_t& pos) {
  std::size_t end = lineEnd(s, pos);
  std::string_view line = s.substr(pos, end - pos);
  pos = end >= s.size() ? s.size() : end + (s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n' ? 2 : 1);
  return line;
}

}  // namespace

bool isFunctionFile(std::string_view text) {
  std::size_t pos = 0;
  return platform::equalsNoCase(takeLine(text, pos), kFunctionHeader);
}

FunctionFileText readFunctionFile(std::string_view text) {
  FunctionFileText f;
  f.body = text;
  std::size_t pos = 0;
  if (!platform::equalsNoCase(takeLine(text, pos), kFunctionHeader)) return f;
  f.hasHeader = true;
  while (pos < text.size()) {
    std::string_view line = takeLine(text, pos);
    std::size_t eq = line.find('=');
    std::string_view key = trimBlanks(currentLineText(line.substr(0, eq)));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : trimBlanks(currentLineText(line.substr(eq + 1)));
    if (eq == std::string_view::npos ? platform::equalsNoCase(key, kFunctionEnd) : platform::equalsNoCase(value, kFunctionEnd))
      break;
    if (eq != std::string_view::npos && platform::equalsNoCase(key, "Language")) f.language.assign(value);
  }
  f.body = text.substr(pos);
  return f;
}

}  // namespace rivaze::script
