// folvane-trace: the Debug_* entry points of the debugger link, writing one line per event to
// the file named by FOLVANE_TRACE (appending; "-" writes to standard error). Format: README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define TRACE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Per process: the one trace file every runtime of the run writes to (opened for appending).
std::FILE* g_out = nullptr;

// Escapes a text so that it stays on one line: backslash, CR, LF and TAB are written as \\, \r, \n, \t.
std::string escaped(const char* s) {
  std::string out;
  if (!s) return out;
  for (; *s; ++s) {
    switch (*s) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(*s); break;
    }
  }
  return out;
}

// Writes one finished line.
void emit(const std::string& line) {
  if (!g_out) return;
  std::fputs(line.c_str(), g_out);
  std::fputc('\n', g_out);
  std::fflush(g_out);
}

const char* const kActionKinds[] = {"skip", "exec", "lasterror", "note", "new"};

// Answer of Debug_ErrorReport, from FOLVANE_TRACE_ANSWER (default 1: stop the script).
int errorAnswer() {
  const char* a = std::getenv("FOLVANE_TRACE_ANSWER");
  return a && *a ? std::atoi(a) : 1;
}

}  // namespace

TRACE_EXPORT int Debug_Start(void*, void*, int mode, void*, void*, void*, void*, void*) {
  const char* path = std::getenv("FOLVANE_TRACE");
  // A trace-only link needs a file; a test run starts without one and only answers errors.
  if (!path || !*path) return mode != 0 ? 1 : 0;
  if (std::strcmp(path, "-") == 0) g_out = stderr;
  else g_out = std::fopen(path, "a");
  if (!g_out) return 0;
  emit("begin " + std::to_string(mode));
  return 1;
}

TRACE_EXPORT void Debug_ActionStart(int script, const char* source, int kind, int event) {
  emit("start " + std::to_string(script) + " " + std::to_string(kind) + " " + std::to_string(event) +
       " " + escaped(source));
}

TRACE_EXPORT void Debug_AddAction(int script, const char* text, int kind) {
  const char* word = kind >= 0 && kind <= 4 ? kActionKinds[kind] : "action";
  std::string line = std::string(word) + " " + std::to_string(script);
  if (kind != 4) line += " " + escaped(text);
  emit(line);
}

TRACE_EXPORT void Debug_ActionComplete(const void*) {}

TRACE_EXPORT void Debug_SetVar(int code, const char* name, const char* value, int global, char type) {
  if (code == 3) {
    emit("clear");
    return;
  }
  std::string line = "var " + std::to_string(code) + " " + (global ? "G" : "L") + " ";
  line.push_back(type ? type : '-');
  line += " " + escaped(name) + "=" + escaped(value);
  emit(line);
}

TRACE_EXPORT void Debug_Message(int code, long long param) {
  emit("msg " + std::to_string(code) + " " + std::to_string(param));
}

TRACE_EXPORT int Debug_ErrorReport(const char*, const char* text, const char* source, int breakpoint,
                                   int line, int event) {
  int answer = errorAnswer();
  emit(std::string(breakpoint ? "break " : "error ") + std::to_string(line) + " " +
       std::to_string(event) + " " + std::to_string(answer) + " " + escaped(source) + ": " +
       escaped(text));
  return answer;
}

TRACE_EXPORT void Debug_Stop() {
  emit("end");
  if (g_out && g_out != stderr) std::fclose(g_out);
  g_out = nullptr;
}
