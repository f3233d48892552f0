// Function files: the header reader, the loader with its one-entry cache, and the Call
// command that binds a call's arguments to the declared parameters and runs the body, either
// as an action script or through the runner installed for other script languages.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::script {

class ScriptRuntime;
class ActionEvaluator;

// The first line that marks a header, and the default language of a body.
inline constexpr std::string_view kFunctionHeaderLine = "{Folvane Function}";
inline constexpr std::string_view kFunctionLanguage = "Folvane";
inline constexpr std::size_t kMaxFunctionParams = 9;
// Larger files are not read (the call then stops as for a missing function).
inline constexpr std::size_t kMaxFunctionFileBytes = 32u << 20;

struct FunctionParam {
  std::string name;   // as the body refers to it, normally in brackets
  int kind = 1;       // 1 Text, 3 Number, 4 Mixed, 5 FileName, 6 Variable, 7 DataFile
};

struct FunctionFile {
  bool hasHeader = false;
  std::string language{kFunctionLanguage};
  std::vector<FunctionParam> params;   // at most kMaxFunctionParams
  std::string body;                    // lines joined with CR LF (the whole text without a header)
};

// Parameter kind of a declared kind name ("Number", "Variable", ... in any case; else 1).
int functionParamKind(std::string_view kindName);
// Reads a function file's text: header lines (LF or CR LF) up to "{End}", the rest is the body.
FunctionFile parseFunctionFile(std::string_view text);
// Replaces every occurrence of what (case-sensitive) in text by with.
void replaceAll(std::string& text, std::string_view what, std::string_view with);

// The loader: the last file read and its parsed content, reused while the name stays the same
// (any case). Forgotten when a new publication starts (the run generation moves on).
class FunctionLoader {
 public:
  static FunctionLoader& instance();
  // Loads a prepared file name: embedded file first, else the disk (in a test run a name
  // without a drive is taken in the function folder). False when it cannot be read.
  bool load(ScriptRuntime& rt, std::string_view fileName);
  const FunctionFile& file() const { return file_; }
  // Times a file was actually read (the cache's effect, for tests).
  int reads() const { return reads_; }
  void forget();

 private:
  bool readSource(ScriptRuntime& rt, std::string_view fileName, std::string& text) const;
  const ScriptRuntime* owner_ = nullptr;
  unsigned generation_ = 0;
  bool loaded_ = false;
  std::string name_;
  FunctionFile file_;
  int reads_ = 0;
};

// A function body in another script language, handed to the runner installed for it.
struct ForeignCall {
  std::string language;
  std::string body;        // parameters already spliced in
  std::string fileName;
  int flags = 0;           // the caller's flags
};

// What a runner reports back.
struct ForeignOutcome {
  enum Kind { Done, Unsupported, Failed } kind = Done;
  std::string error;       // Failed: the error description (empty: the caller goes on)
  int line = 0;            // line of the error inside the body, when known
};

using ForeignRunner = std::function<ForeignOutcome(ScriptRuntime&, const ForeignCall&)>;
// The runner of other languages (installed by the script-engine library; empty by default).
ForeignRunner& foreignRunner();
// [LastError] text of a call in a language that has no runner.
std::string languageUnavailableText(std::string_view language);

// The Call handler (bound with the control commands).
void bindFunctionCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
