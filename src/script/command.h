// The handler API of built-in commands: what a command's handler receives when the run loop
// dispatches a prepared line to it, and the binding records each command family keeps.
#pragma once

#include <array>
#include <string>

namespace rivaze::script {

class ScriptRuntime;
class ActionEvaluator;
struct ParamPlan;

struct CommandCall {
  ScriptRuntime& rt;                 // registry, variables, host, flags
  ActionEvaluator* ev;               // the running script (null in unit tests that call a handler directly)
  int id = 0;                        // built-in command id
  int count = 0;                     // parameters given
  std::array<std::string, 10> p{};   // prepared parameters as code-page bytes; p[0] is parameter 1
  std::array<bool, 10> literal{};    // the "!" literal marks
  // For commands that prepare their own parameters: what the run loop knows of each raw text
  // (null outside the run loop); valid while the handler runs and p holds the raw texts.
  const ParamPlan* plans = nullptr;
  // The context bound with the handler (its page list, its window list...); the dispatch sets it.
  void* ctx = nullptr;

  // The bound context as the type the family bound it with (null when it bound none).
  template <class T>
  T* context() const { return static_cast<T*>(ctx); }

  // Parameter i (1-based); empty text beyond count.
  const std::string& param(int i) const {
    static const std::string empty;
    return (i >= 1 && i <= count && i <= 10) ? p[static_cast<std::size_t>(i - 1)] : empty;
  }
  // Plan of parameter i (1-based); null beyond count or outside the run loop.
  const ParamPlan* plan(int i) const;
  // Literal mark of parameter i (1-based); false beyond count.
  bool isLiteral(int i) const {
    return i >= 1 && i <= count && i <= 10 && literal[static_cast<std::size_t>(i - 1)];
  }
};

using CommandHandler = void (*)(CommandCall&);
// A handler with the context it is called with, kept by command id (families keep a static
// table of these, or of named handlers, and give the context when they bind).
struct HandlerBinding { int id; CommandHandler fn; void* context = nullptr; };

}  // namespace rivaze::script
