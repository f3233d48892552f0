// The SendKeys language: the key table, the user form's rewrite and the parser.
#include "services/keystrokes.h"

#include "platform/codepage.h"

#include <Qt>
#include <QString>

#include <charconv>

namespace rivaze::services {

namespace {

// Every key a publication can name, with its Qt key and X keysym.
const NamedKey kNamedKeys[] = {
    {"BKSP", Qt::Key_Backspace, 0xff08},  {"BS", Qt::Key_Backspace, 0xff08},
    {"BACKSPACE", Qt::Key_Backspace, 0xff08},
    {"BREAK", Qt::Key_Cancel, 0xff6b},    {"CAPSLOCK", Qt::Key_CapsLock, 0xffe5},
    {"CLEAR", Qt::Key_Clear, 0xff0b},     {"DEL", Qt::Key_Delete, 0xffff},
    {"DELETE", Qt::Key_Delete, 0xffff},   {"DOWN", Qt::Key_Down, 0xff54},
    {"END", Qt::Key_End, 0xff57},         {"ENTER", Qt::Key_Return, 0xff0d},
    {"ESC", Qt::Key_Escape, 0xff1b},      {"ESCAPE", Qt::Key_Escape, 0xff1b},
    {"F1", Qt::Key_F1, 0xffbe},           {"F2", Qt::Key_F2, 0xffbf},
    {"F3", Qt::Key_F3, 0xffc0},           {"F4", Qt::Key_F4, 0xffc1},
    {"F5", Qt::Key_F5, 0xffc2},           {"F6", Qt::Key_F6, 0xffc3},
    {"F7", Qt::Key_F7, 0xffc4},           {"F8", Qt::Key_F8, 0xffc5},
    {"F9", Qt::Key_F9, 0xffc6},           {"F10", Qt::Key_F10, 0xffc7},
    {"F11", Qt::Key_F11, 0xffc8},         {"F12", Qt::Key_F12, 0xffc9},
    {"F13", Qt::Key_F13, 0xffca},         {"F14", Qt::Key_F14, 0xffcb},
    {"F15", Qt::Key_F15, 0xffcc},         {"F16", Qt::Key_F16, 0xffcd},
    {"HELP", Qt::Key_Help, 0xff6a},       {"HOME", Qt::Key_Home, 0xff50},
    {"INS", Qt::Key_Insert, 0xff63},      {"LEFT", Qt::Key_Left, 0xff51},
    {"NUMLOCK", Qt::Key_NumLock, 0xff7f}, {"PGDN", Qt::Key_PageDown, 0xff56},
    {"PGUP", Qt::Key_PageUp, 0xff55},     {"PRTSC", Qt::Key_Print, 0xff61},
    {"RIGHT", Qt::Key_Right, 0xff53},     {"SCROLLLOCK", Qt::Key_ScrollLock, 0xff14},
    {"TAB", Qt::Key_Tab, 0xff09},         {"UP", Qt::Key_Up, 0xff52},
    {"N0", Qt::Key_0, 0xffb0, true},      {"N1", Qt::Key_1, 0xffb1, true},
    {"N2", Qt::Key_2, 0xffb2, true},      {"N3", Qt::Key_3, 0xffb3, true},
    {"N4", Qt::Key_4, 0xffb4, true},      {"N5", Qt::Key_5, 0xffb5, true},
    {"N6", Qt::Key_6, 0xffb6, true},      {"N7", Qt::Key_7, 0xffb7, true},
    {"N8", Qt::Key_8, 0xffb8, true},      {"N9", Qt::Key_9, 0xffb9, true},
};

// The hold names of the user form and what each becomes in the internal form.
struct HoldName {
  const char* name;
  const char* internal;
  int depthChange;  // +1 opens a held group, -1 closes one
};
const HoldName kHoldNames[] = {
    {"SHIFTDN", "+(", 1}, {"CTRLDN", "^(", 1}, {"ALTDN", "%(", 1},
    {"SHIFTUP", ")", -1}, {"CTRLUP", ")", -1}, {"ALTUP", ")", -1},
};

// The longest name a brace may hold.
constexpr std::size_t kMaxNameLength = 20;

// Length of the braced token at text[i] == '{' ("{{}" and "{}}" included); 0 when unclosed.
std::size_t bracedLength(std::string_view text, std::size_t i) {
  if (i + 2 < text.size() && (text[i + 1] == '{' || text[i + 1] == '}') && text[i + 2] == '}') return 3;
  const std::size_t close = text.find('}', i + 1);
  return close == std::string_view::npos ? 0 : close - i + 1;
}

// The Unicode character of one code-page byte.
char32_t charOfByte(char b) {
  const QString s = platform::fromCodePage(std::string_view(&b, 1));
  return s.isEmpty() ? char32_t(static_cast<unsigned char>(b)) : char32_t(s.at(0).unicode());
}

// The modifier bit of an internal-form prefix character, 0 for any other.
unsigned modifierOf(char c) {
  switch (c) {
    case '+': return kModShift;
    case '^': return kModCtrl;
    case '%': return kModAlt;
    default: return 0;
  }
}

// Reads the inside of a brace ("NAME", "NAME n", "c", "c n") into a key; an error code or 0.
int readBraced(std::string_view inside, Keystroke& k) {
  std::string_view name = inside;
  k.count = 1;
  const std::size_t space = inside.find(' ', 1);
  if (space != std::string_view::npos) {
    name = inside.substr(0, space);
    const std::string_view digits = inside.substr(space + 1);
    int n = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || n < 0 || n > kMaxKeyCount)
      return kKeyErrorBadKey;
    k.count = n;
  }
  if (name.size() == 1) {
    k.ch = charOfByte(name[0]);
    return 0;
  }
  if (name.size() > kMaxNameLength) return kKeyErrorBadKey;
  k.key = findNamedKey(name);
  return k.key ? 0 : kKeyErrorBadKey;
}

}  // namespace

const NamedKey* findNamedKey(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (platform::equalsNoCase(k.name, name)) return &k;
  return nullptr;
}

std::string rewriteUserKeys(std::string_view user) {
  std::string out;
  int open = 0;
  for (std::size_t i = 0; i < user.size();) {
    const char c = user[i];
    if (c == '{') {
      const std::size_t len = bracedLength(user, i);
      if (len == 0) {  // unclosed: left for the parser to report
        out.append(user.substr(i));
        break;
      }
      const std::string_view inside = user.substr(i + 1, len - 2);
      const HoldName* hold = nullptr;
      for (const HoldName& h : kHoldNames)
        if (platform::equalsNoCase(h.name, inside)) hold = &h;
      if (!hold) out.append(user.substr(i, len));
      else if (hold->depthChange > 0 || open > 0) {  // an UP with nothing held changes nothing
        out.append(hold->internal);
        open += hold->depthChange;
      }
      i += len;
      continue;
    }
    if (modifierOf(c) || c == '(' || c == ')') {
      out += '{';
      out += c;
      out += '}';
    }
    else out.push_back(c);
    ++i;
  }
  out.append(static_cast<std::size_t>(open), ')');
  return out;
}

KeyParse parseKeys(std::string_view text) {
  KeyParse r;
  unsigned pending = 0;            // "+", "^", "%" waiting for their key or group
  std::vector<unsigned> groups;    // modifiers held by the open groups
  auto held = [&] {
    unsigned m = pending;
    for (unsigned g : groups) m |= g;
    return m;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (unsigned m = modifierOf(c)) {
      pending |= m;
      ++i;
      continue;
    }
    if (c == '(') {
      groups.push_back(pending);
      pending = 0;
      ++i;
      continue;
    }
    if (c == ')') {
      if (!groups.empty()) groups.pop_back();
      ++i;
      continue;
    }
    Keystroke k;
    if (c == '{') {
      const std::size_t len = bracedLength(text, i);
      if (len == 0) {
        r.error = kKeyErrorMissingBrace;
        return r;
      }
      if (int e = readBraced(text.substr(i + 1, len - 2), k)) {
        r.error = e;
        return r;
      }
      i += len;
    } else {
      if (c == '~') k.key = findNamedKey("ENTER");
      else k.ch = charOfByte(c);
      ++i;
    }
    k.modifiers = held();
    pending = 0;
    if (k.count > 0) r.keys.push_back(k);
  }
  return r;
}

unsigned long keysymForChar(char32_t ch) {
  if (ch == '\t') return 0xff09;
  if (ch == '\r' || ch == '\n') return 0xff0d;
  if ((ch >= 0x20 && ch <= 0x7e) || (ch >= 0xa0 && ch <= 0xff)) return ch;
  return 0x1000000 + ch;
}

}  // namespace rivaze::services
