// A sample plug-in in the native form: commands that use every callback, one transition
// effect, and a log of the runtime messages it hears.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fvplugin.h"

namespace {

fvAddActionProc addAction;
fvGetVariableProc getVariable;
fvSetVariableProc setVariable;
fvRunScriptProc runScript;
fvInterfaceAccessProc interfaceAccess;
fvGetStreamProc getStream;
fvAddEffectProc addEffect;

enum { kConcat = 1, kGetSet, kRun, kQuery, kStream, kSlots, kThrow, kLen };
constexpr int32_t kWipe = 7;

// A copy of a text in global memory.
char* global(const std::string& s) {
  char* p = static_cast<char*>(fvGlobalAlloc(uint32_t(s.size() + 1)));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

std::string text(const char* p) { return p ? p : ""; }

// The value of a variable through the callback (the block freed again).
std::string valueOf(const char* name) {
  char* v = nullptr;
  getVariable(name, &v);
  std::string s = text(v);
  fvGlobalFree(v);
  return s;
}

// Appends an entry to the shared message log variable.
void logMessage(int32_t code, int32_t param) {
  std::string log = valueOf("[PluginMessages]");
  log += "N" + std::to_string(code) + (code == FV_MSG_PAGECHANGE ? ":" + std::to_string(param) : "") + ",";
  setVariable("[PluginMessages]", log.c_str());
}

// Answers the query code in slot 1 with the argument in slot 2 into the variable in slot 3.
void query(char** slots) {
  char* arg = text(slots[1]).empty() ? nullptr : global(slots[1]);
  uint8_t ok = interfaceAccess(std::atoi(text(slots[0]).c_str()), &arg);
  setVariable(slots[2], ok ? (std::string("T:") + text(arg)).c_str() : (arg ? "F:leftover" : "F"));
  fvGlobalFree(arg);
}

// Reads the file in slot 1 through a stream: its size and first bytes into the variable in slot 2.
void stream(char** slots) {
  fvStream* s = nullptr;
  if (!getStream(slots[0], &s) || !s) {
    setVariable(slots[1], "no stream");
    return;
  }
  char buf[8] = {};
  int32_t n = s->read(s, buf, 5);
  std::string head(buf, std::size_t(n));
  s->seek(s, -2, 2);
  n = s->read(s, buf, 8);
  std::string tail(buf, std::size_t(n));
  setVariable(slots[1], (std::to_string(s->size(s)) + ":" + head + ":" + tail).c_str());
  s->release(s);
}

// Describes the slots into the variable in the last one, then scribbles over them.
void describeSlots(char** slots, int32_t high) {
  int used = 0;
  std::string all;
  for (int i = 0; i <= high; ++i)
    if (slots[i]) {
      ++used;
      all += std::string(all.empty() ? "" : "|") + slots[i];
    }
  setVariable(slots[3], (std::to_string(used) + "/" + std::to_string(high) + ":" + all).c_str());
  for (int i = 0; i < 4; ++i) {
    if (slots[i] && *slots[i]) slots[i][0] = '#';
    slots[i] = global("replaced");   // the player frees its own copies, not these
  }
}

}  // namespace

extern "C" {

FV_EXPORT void fvInitPlugIn(uintptr_t window, char** title, char** text2, char** text3) {
  *title = global("Sample Native");
  *text2 = global("RIVaze sample");
  *text3 = nullptr;
}

FV_EXPORT void fvRegisterPlugIn(fvAddActionProc add, fvAddFileProc addFile, fvGetVariableProc get,
                                fvSetVariableProc set) {
  addAction = add;
  getVariable = get;
  setVariable = set;
  addFile(0);
  const uint8_t concat[] = {FV_TEXT, FV_TEXT, FV_VARIABLE};
  add(kConcat, "Sample Concat", "joins two texts", concat, 2, 3);
  const uint8_t var[] = {FV_VARIABLE};
  add(kGetSet, "SampleGetSet", "", var, 0, 1);
  const uint8_t one[] = {FV_TEXT};
  add(kRun, "SampleRun", "", one, 0, 1);
  const uint8_t q[] = {FV_NUMBER, FV_TEXT, FV_VARIABLE};
  add(kQuery, "SampleQuery", "", q, 2, 3);
  const uint8_t st[] = {FV_TEXT, FV_VARIABLE};
  add(kStream, "SampleStream", "", st, 1, 2);
  const uint8_t sl[] = {FV_TEXT, FV_FILENAME, FV_MIXED, FV_VARIABLE};
  add(kSlots, "SampleSlots", "", sl, 3, 4);
  add(kThrow, "SampleThrow", "", nullptr, -1, 0);
  const uint8_t len[] = {FV_TEXT, FV_VARIABLE};
  add(kLen, "SampleLen", "length of a text", len, 1, 2);
  // Refused: more than ten parameters, and a count beyond the kinds given.
  const uint8_t many[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  add(90, "SampleTooMany", "", many, 10, 11);
  add(91, "SampleShortKinds", "", one, 0, 3);
}

FV_EXPORT void fvRegisterScriptProcessor(fvRunScriptProc run) { runScript = run; }
FV_EXPORT void fvRegisterInterfaceAccess(fvInterfaceAccessProc access) { interfaceAccess = access; }
FV_EXPORT void fvRegisterStreamAccess(fvGetStreamProc get) { getStream = get; }
FV_EXPORT void fvRegisterEffect(fvAddEffectProc add) {
  addEffect = add;
  add(kWipe, "Sample Wipe");
}

FV_EXPORT void fvExecAction(int32_t id, char** slots, int32_t high) {
  switch (id) {
    case kConcat: setVariable(slots[2], (text(slots[0]) + text(slots[1])).c_str()); break;
    case kGetSet: setVariable(slots[0], (valueOf(slots[0]) + "!").c_str()); break;
    case kRun: runScript(slots[0]); break;
    case kQuery: query(slots); break;
    case kStream: stream(slots); break;
    case kSlots: describeSlots(slots, high); break;
    case kThrow: throw std::runtime_error("sample failure");
    case kLen: setVariable(slots[1], std::to_string(std::strlen(slots[0] ? slots[0] : "")).c_str()); break;
    default: break;
  }
}

FV_EXPORT void fvMessage(int32_t code, int32_t param) { logMessage(code, param); }
FV_EXPORT void fvAbout(void) {}
FV_EXPORT void fvEditAction(int32_t, char**) {}
FV_EXPORT void fvEditEffect(int32_t, char**) {}

// The wipe: the left half of the rectangle from the new picture, the right half from the old.
FV_EXPORT uint8_t fvRenderEffectEx(int32_t id, fvBitmap* before, fvBitmap* after, const char* speed,
                                   int32_t param, const fvRect* rect, fvBitmap* target) {
  if (id != kWipe || !before || !after || !target || !rect) return 0;
  int mid = rect->left + (rect->right - rect->left) / 2;
  for (int y = rect->top; y < rect->bottom && y < target->height; ++y)
    for (int x = rect->left; x < rect->right && x < target->width; ++x) {
      const fvBitmap* from = x < mid ? after : before;
      auto* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(target->pixels) + y * target->stride);
      auto* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(from->pixels) + y * from->stride);
      dst[x] = src[x];
    }
  return std::strcmp(speed ? speed : "", "Fast") == 0 || param >= 0 ? 1 : 0;
}

}  // extern "C"
