// The keystroke language of SendKeys. A publication writes keys in the user form (every
// character typed as itself, "~" for Enter, key names and counts in braces, {SHIFTDN} ...
// {SHIFTUP} and the like to hold modifiers); the user form is rewritten into the internal form
// ("+", "^", "%" hold Shift, Ctrl, Alt for the next key or "(" ... ")" group) and one parser
// reads that into the keys to type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivaze::services {

// A key known by name: its Qt key code and its X keysym.
struct NamedKey {
  const char* name;
  int qtKey;
  unsigned long keysym;
  bool keypad = false;  // a key of the numeric keypad
};

// Modifier bits a key is typed with.
enum KeyMods : unsigned { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// One key to type: a named key, or a character (Unicode), with modifiers, count times.
struct Keystroke {
  const NamedKey* key = nullptr;  // null: the character ch
  char32_t ch = 0;
  unsigned modifiers = 0;
  int count = 1;
};

// What the parser made of a text: the keys up to the first error and that error (0, or the
// script error codes -13 for a key it does not know, -14 for a "{" without its "}").
struct KeyParse {
  std::vector<Keystroke> keys;
  int error = 0;
};

inline constexpr int kKeyErrorBadKey = -13;
inline constexpr int kKeyErrorMissingBrace = -14;
// The largest count a braced key may carry.
inline constexpr int kMaxKeyCount = 9999;

// The key named by text (any case), or null.
const NamedKey* findNamedKey(std::string_view name);

// The user form (code-page text) rewritten into the internal form: "+", "^", "%", "(", ")"
// outside braces become braced literals; {SHIFTDN}/{CTRLDN}/{ALTDN} open a held group and
// the matching UP names close it; groups still open at the end are closed there.
std::string rewriteUserKeys(std::string_view user);

// The internal form (code-page text) read into keys.
KeyParse parseKeys(std::string_view internal);

// Both steps: the keys a SendKeys text types.
inline KeyParse parseUserKeys(std::string_view user) { return parseKeys(rewriteUserKeys(user)); }

// The X keysym that types a character.
unsigned long keysymForChar(char32_t ch);

}  // namespace rivaze::services
