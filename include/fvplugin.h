/* Plug-in interface of the RIVaze player on Linux.
 *
 * A plug-in is a shared library that adds commands and transition effects to the action
 * language. The player opens it with dlopen(RTLD_NOW | RTLD_LOCAL) and looks up the entries
 * below. "fvInitPlugIn" makes a library a native-form plug-in; otherwise "_fvInitPlugIn@16" or
 * "_fvInitPlugIn" make it a standard-form one, whose other entries carry the same leading
 * underscore (and the "@n" suffix when the init entry has one). All entries and callbacks use
 * the C calling convention; the two forms differ only in the names and in the argument lists
 * of fvExecAction, fvRenderEffectEx and fvRenderEffect.
 *
 * Texts are zero-terminated 8-bit texts (Windows-1252). A text handed over for keeping is
 * allocated with fvGlobalAlloc and freed by the receiver with fvGlobalFree; both functions
 * are exported by the player. fvGlobalFree refuses (returns -1 for) any pointer that
 * fvGlobalAlloc did not hand out or that was already freed.
 *
 * Every call in both directions happens on the player's interface thread; callbacks may be
 * used only while the player is inside an entry call or a script run it started. A plug-in
 * that faults (SIGSEGV, SIGBUS) ends the player's process: unlike the Windows player, which
 * could catch access violations, nothing is caught here except C++ exceptions leaving
 * fvExecAction.
 */
#ifndef FVPLUGIN_H
#define FVPLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Memory the two sides hand each other ------------------------------------------------ */
void* fvGlobalAlloc(uint32_t size);  /* zero-filled; NULL when size is 0 or memory runs out */
int32_t fvGlobalFree(void* block);   /* 0 freed (or NULL given), -1 refused */

/* ---- Pictures and streams ----------------------------------------------------------------- */
/* A picture: rows of ARGB32 pixels (0xAARRGGBB), stride in bytes. Bitmap handles and device
 * contexts of the effect entries point to one of these. */
typedef struct fvBitmap {
  int32_t width;
  int32_t height;
  int32_t stride;
  uint32_t* pixels;
} fvBitmap;

typedef struct fvRect { int32_t left, top, right, bottom; } fvRect;

/* A read-only stream over an in-memory copy of a whole file, positioned at its start. */
typedef struct fvStream fvStream;
struct fvStream {
  int32_t (*read)(fvStream* s, void* buffer, int32_t count);       /* bytes read, 0 at the end */
  int64_t (*seek)(fvStream* s, int64_t offset, int32_t origin);   /* origin 0 start, 1 current, 2 end; new position or -1 */
  int64_t (*size)(fvStream* s);
  void (*release)(fvStream* s);                                  /* frees the stream */
  void* state;                                                   /* the player's */
};

/* ---- Parameter kinds of commands ---------------------------------------------------------- */
enum { FV_TEXT = 1, FV_DISPLAYTEXT = 2, FV_NUMBER = 3, FV_MIXED = 4, FV_FILENAME = 5,
       FV_VARIABLE = 6, FV_DATAFILE = 7, FV_OBJNAME = 8, FV_MENUITEM = 9 };

/* ---- Messages sent to fvMessage, in load order ---------------------------------------------- */
enum { FV_MSG_STARTED = 1, FV_MSG_CLOSING = 2, FV_MSG_DEACTIVATED = 3, FV_MSG_ACTIVATED = 4,
       FV_MSG_MOVED = 5, FV_MSG_PAGECHANGE = 6, FV_MSG_MINIMIZED = 7, FV_MSG_RESTORED = 8,
       FV_MSG_LOADED = 9 };

/* ---- Query codes of the interface-access callback ------------------------------------------ */
enum { FV_QUERY_PAGES = 3, FV_QUERY_LABELS = 5, FV_QUERY_VERSION = 6, FV_QUERY_OBJECTWINDOW = 7,
       FV_QUERY_MESSAGE = 9, FV_QUERY_PAGEPICTURE = 11 };

/* ---- Callbacks the player hands over --------------------------------------------------------- */
/* Registers a command: count parameters (at most 10) of the kinds kinds[0..count-1];
 * highKind is the highest valid index of kinds. Blanks in the name are removed. */
typedef void (*fvAddActionProc)(int32_t id, const char* name, const char* hint, const uint8_t* kinds,
                                int32_t highKind, uint8_t count);
typedef void (*fvAddFileProc)(uintptr_t any);                              /* does nothing */
typedef void (*fvGetVariableProc)(const char* name, char** value);        /* *value: fvGlobalAlloc text */
typedef void (*fvSetVariableProc)(const char* name, const char* value);
typedef void (*fvRunScriptProc)(const char* script);                      /* returns when it ends */
/* *text: the argument (freed by the player), replaced by the answer or NULL. */
typedef uint8_t (*fvInterfaceAccessProc)(int32_t code, char** text);
typedef uint8_t (*fvGetStreamProc)(const char* fileName, fvStream** stream);
typedef void (*fvAddEffectProc)(int32_t id, const char* name);

/* ---- Entries a plug-in exports (native names; the standard form adds "_" in front) ----------- */
typedef void (*fvInitPlugInProc)(uintptr_t window, char** title, char** text2, char** text3);
typedef void (*fvRegisterPlugInProc)(fvAddActionProc addAction, fvAddFileProc addFile,
                                     fvGetVariableProc getVariable, fvSetVariableProc setVariable);
typedef void (*fvRegisterScriptProcessorProc)(fvRunScriptProc runScript);
typedef void (*fvRegisterInterfaceAccessProc)(fvInterfaceAccessProc access);
typedef void (*fvRegisterStreamAccessProc)(fvGetStreamProc getStream);
typedef void (*fvRegisterEffectProc)(fvAddEffectProc addEffect);
typedef void (*fvEditActionProc)(int32_t id, char** slots);
typedef void (*fvMessageProc)(int32_t code, int32_t param);
typedef void (*fvAboutProc)(void);
typedef void (*fvEditEffectProc)(int32_t id, char** param);

/* slots: ten texts, the command's parameters first, NULL after; freed by the player. */
typedef void (*fvExecActionNativeProc)(int32_t id, char** slots, int32_t high /* 9 */);
typedef void (*fvExecActionStdProc)(int32_t id, char** slots);

typedef uint8_t (*fvRenderEffectExNativeProc)(int32_t id, fvBitmap* before, fvBitmap* after, const char* speed,
                                              int32_t param, const fvRect* rect, fvBitmap* target);
typedef uint8_t (*fvRenderEffectExStdProc)(int32_t id, fvBitmap* before, fvBitmap* after, fvBitmap* target,
                                           int32_t left, int32_t top, int32_t right, int32_t bottom,
                                           int32_t param, const char* speed);
typedef uint8_t (*fvRenderEffectNativeProc)(int32_t id, fvBitmap* after, fvBitmap* target, const char* speed,
                                            const fvRect* rect);
typedef uint8_t (*fvRenderEffectStdProc)(int32_t id, fvBitmap* after, fvBitmap* target, int32_t left,
                                         int32_t top, int32_t right, int32_t bottom, const char* speed);

/* Symbol visibility for plug-in sources. */
#define FV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
}
#endif

#endif /* FVPLUGIN_H */
