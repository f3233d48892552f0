// The keystroke language: the user form's rewrite, the parser, its errors and the key table.
#include <gtest/gtest.h>

#include "services/keystrokes.h"

#include <Qt>

#include <sstream>

namespace rivaze::services {
namespace {

// A readable form of parsed keys: "S+C+A+name*n" or the character, space apart.
std::string describe(const KeyParse& p) {
  std::ostringstream out;
  for (const Keystroke& k : p.keys) {
    if (out.tellp() > 0) out << ' ';
    if (k.modifiers & kModShift) out << "S+";
    if (k.modifiers & kModCtrl) out << "C+";
    if (k.modifiers & kModAlt) out << "A+";
    if (k.key) out << k.key->name;
    else if (k.ch < 128) out << char(k.ch);
    else out << "U" << std::hex << unsigned(k.ch) << std::dec;
    if (k.count != 1) out << '*' << k.count;
  }
  if (p.error) out << " !" << p.error;
  return out.str();
}

TEST(Keystrokes, UserFormTypesWhatItSays) {
  struct Case { const char* user; const char* keys; };
  const Case cases[] = {
      {"ab", "a b"},
      {"a+b", "a + b"},                    // a plus sign is a plus sign, not Shift
      {"^%()", "^ % ( )"},
      {"x~", "x ENTER"},
      {"{LEFT 3}", "LEFT*3"},
      {"{left}{Del}{bksp 2}", "LEFT DEL BKSP*2"},
      {"{a 4}", "a*4"},
      {"{{}{}}", "{ }"},
      {"{+}", "+"},
      {"{SHIFTDN}ab{SHIFTUP}c", "S+a S+b c"},
      {"{shiftdn}ab", "S+a S+b"},         // still held to the end, released there
      {"{CTRLDN}{ALTDN}x{ALTUP}y{CTRLUP}z", "C+A+x C+y z"},
      {"{SHIFTUP}a", "a"},                 // nothing held: nothing closes
      {"{F12}{N7}{PRTSC}", "F12 N7 PRTSC"},
      {"{LEFT 0}x", "x"},
      {"\xe1", "Ue1"},                     // a Latin-1 letter is typed as itself
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parseUserKeys(c.user)), c.keys) << c.user;
}

TEST(Keystrokes, InternalFormHoldsModifiersForTheNextKeyOrGroup) {
  struct Case { const char* internal; const char* keys; };
  const Case cases[] = {
      {"+ab", "S+a b"},
      {"+(ab)c", "S+a S+b c"},
      {"^+x", "S+C+x"},
      {"%(^(a)b)c", "C+A+a A+b c"},
      {"+{TAB}", "S+TAB"},
      {"a)b", "a b"},                      // an unopened ")" is ignored
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parseKeys(c.internal)), c.keys) << c.internal;
}

TEST(Keystrokes, ErrorsStopTheParseAndKeepTheKeysBefore) {
  struct Case { const char* user; const char* keys; };
  const Case cases[] = {
      {"ab{TAB", "a b !-14"},
      {"{", " !-14"},
      {"x{NOSUCHKEY}y", "x !-13"},
      {"{LEFT x}", " !-13"},
      {"{LEFT 99999}", " !-13"},           // counts are bounded
      {"{ABCDEFGHIJKLMNOPQRSTU}", " !-13"},  // longer than any name may be
      {"{}", " !-13"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parseUserKeys(c.user)), c.keys) << c.user;
  EXPECT_EQ(parseUserKeys("{TAB").error, kKeyErrorMissingBrace);
  EXPECT_EQ(parseUserKeys("{XYZ}").error, kKeyErrorBadKey);
}

TEST(Keystrokes, TheTableNamesQtKeysAndKeysyms) {
  struct Case { const char* name; int qt; unsigned long keysym; };
  const Case cases[] = {
      {"BS", Qt::Key_Backspace, 0xff08}, {"bksp", Qt::Key_Backspace, 0xff08}, {"ENTER", Qt::Key_Return, 0xff0d},
      {"PGDN", Qt::Key_PageDown, 0xff56}, {"F16", Qt::Key_F16, 0xffcd},       {"N0", Qt::Key_0, 0xffb0},
      {"ESCAPE", Qt::Key_Escape, 0xff1b}, {"INS", Qt::Key_Insert, 0xff63},    {"SCROLLLOCK", Qt::Key_ScrollLock, 0xff14},
  };
  for (const Case& c : cases) {
    const NamedKey* k = findNamedKey(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->qtKey, c.qt) << c.name;
    EXPECT_EQ(k->keysym, c.keysym) << c.name;
  }
  EXPECT_EQ(findNamedKey("F17"), nullptr);
  EXPECT_EQ(keysymForChar('a'), 'a');
  EXPECT_EQ(keysymForChar(0xe9), 0xe9u);
  EXPECT_EQ(keysymForChar(0x20ac), 0x10020acu);
  EXPECT_EQ(keysymForChar('\t'), 0xff09u);
}

}  // namespace
}  // namespace rivaze::services
