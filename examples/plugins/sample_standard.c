/* A sample plug-in in the standard form (undecorated "_fv..." names): one command that
 * upper-cases a text into a variable, and a log of the runtime messages it hears. */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "fvplugin.h"

static fvGetVariableProc getVariable;
static fvSetVariableProc setVariable;

/* Copies s, terminator included, into a block from fvGlobalAlloc, and returns that block or null
   when the allocation fails. */
static char* global(const char* s) {
  size_t n = strlen(s);
  char* p = (char*)fvGlobalAlloc((uint32_t)(n + 1));
  if (p) memcpy(p, s, n + 1);
  return p;
}

FV_EXPORT void _fvInitPlugIn(uintptr_t window, char** title, char** text2, char** text3) {
  (void)window;
  *title = global("Sample Standard");
  *text2 = NULL;
  *text3 = NULL;
}

FV_EXPORT void _fvRegisterPlugIn(fvAddActionProc add, fvAddFileProc addFile, fvGetVariableProc get,
                                 fvSetVariableProc set) {
  static const uint8_t kinds[] = {FV_TEXT, FV_VARIABLE};
  (void)addFile;
  getVariable = get;
  setVariable = set;
  add(1, "Std Upper", "upper-cases a text", kinds, 1, 2);
}

FV_EXPORT void _fvExecAction(int32_t id, char** slots) {
  char buf[256];
  size_t i = 0;
  /* Any id but 1, or a null text or variable slot, returns without setting anything. */
  if (id != 1 || !slots[0] || !slots[1]) return;
  /* Stops at 255 characters so the terminator still fits, so a 300-character text is stored as its
     first 255 upper-cased. The cast to unsigned char keeps negative chars out of toupper. */
  for (; slots[0][i] && i + 1 < sizeof buf; ++i) buf[i] = (char)toupper((unsigned char)slots[0][i]);
  buf[i] = 0;
  setVariable(slots[1], buf);
}

FV_EXPORT void _fvMessage(int32_t code, int32_t param) {
  char* log = NULL;
  char entry[32];
  char joined[1024];
  (void)param;
  /* Appends "S<code>," to the shared log. snprintf cuts the joined text at 1023 bytes, and the
     block from getVariable is freed before writing back. */
  getVariable("[PluginMessages]", &log);
  snprintf(entry, sizeof entry, "S%d,", (int)code);
  snprintf(joined, sizeof joined, "%s%s", log ? log : "", entry);
  fvGlobalFree(log);
  setVariable("[PluginMessages]", joined);
}
