// Small helpers shared by the string, file and system command families.
#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "script/command.h"
#include "script/messages.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "script/vartypes.h"

namespace rivaze::script::cmd {

// A handler bound by its command's catalogue name, so families need not repeat ids.
struct NamedHandler {
  const char* name;
  CommandHandler fn;
};

// Id of a built-in command by name (0 when the catalogue has none).
inline int builtinId(std::string_view name) {
  for (const CommandSpec& c : builtinCommands())
    if (platform::equalsNoCase(c.name, name)) return c.id;
  return 0;
}

// A handler that never lets a failure past it: the failure's text goes to [LastError].
template <CommandHandler Fn>
void guarded(CommandCall& c) {
  try {
    Fn(c);
  } catch (const std::exception& e) {
    c.rt.setLastError(failureText(e));
  }
}

// Names from handler tables that the catalogue does not know, gathered as families bind (a
// misspelt name would otherwise bind nothing without a word); the tests require it empty.
std::vector<std::string>& unknownHandlerNames();

// Binds a family's table of named handlers, each called with the given context (what
// CommandCall::context hands back to it).
inline void bindNamed(ScriptRuntime& rt, std::span<const NamedHandler> table, void* context = nullptr) {
  for (const NamedHandler& h : table) {
    HandlerBinding b{builtinId(h.name), h.fn, context};
    if (b.id > 0) rt.bindHandlers(std::span<const HandlerBinding>(&b, 1));
    else unknownHandlerNames().emplace_back(h.name);
  }
}

// Marks a family's commands as leaving the objects alone (bound already).
inline void markObjectFree(ScriptRuntime& rt, std::span<const NamedHandler> table) {
  for (const NamedHandler& h : table) rt.markObjectFree(builtinId(h.name));
}

// A numeric parameter read as a whole number, 0 when it is not one.
inline long long wholeNumber(std::string_view text) { return parseInteger(text).value_or(0); }

// Whether an options text contains a word (case-insensitive substring).
inline bool hasOption(std::string_view options, std::string_view word) {
  return platform::findNoCase(options, word) != std::string_view::npos;
}

// The text of a switch before its first "+" is a true word.
inline bool switchOn(std::string_view text) { return isTrueWord(text); }

}  // namespace rivaze::script::cmd
