// The caret-code conversion: lines read as the reader of such files reads them, each written
// with its paragraph prefix and its codes turned into RTF.
#include "richtext/caret_text.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstdint>

namespace rivaze::richtext {

namespace {

constexpr std::size_t kChunk = 2048;
constexpr std::size_t kMaxBuffer = 32768;
constexpr int kMaxPoints = 1638;

constexpr const char kHeader[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deflang1033"
    "{\\colortbl\\red0\\green0\\blue0;\\red128\\green0\\blue0;\\red0\\green128\\blue0;"
    "\\red128\\green128\\blue0;\\red0\\green0\\blue128;\\red128\\green0\\blue128;"
    "\\red0\\green128\\blue128;\\red128\\green128\\blue128;\\red192\\green192\\blue192;"
    "\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red0\\green0\\blue255;"
    "\\red255\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green255\\blue0;"
    "\\red255\\green255\\blue255;}"
    "\\tx1440\\tx2880\\tx4320\\tx5760\\tx7200\\tx8640\\tx10080 ";

// Codes that only write a fixed text.
struct FixedCode {
  char code;
  const char* rtf;
};
constexpr FixedCode kFixedCodes[] = {
    {'B', "\\b "},      {'b', "\\b0 "},     {'I', "\\i "},      {'i', "\\i0 "},
    {'U', "\\ul "},     {'u', "\\ulnone "}, {'X', "\\strike "}, {'x', "\\strike0 "},
    {'p', "\\cf0 "},
};

enum class Align : std::uint8_t { Left, Centre, Right };

const char* alignWord(Align a) {
  return a == Align::Centre ? "\\qc" : a == Align::Right ? "\\qr" : "\\ql";
}

class Converter {
 public:
  explicit Converter(bool wrap) : wrap_(wrap) { out_ = kHeader; }
  void line(std::string_view l);
  std::string finish() { return std::move(out_) + "}"; }

 private:
  void prefix();
  void code(std::string_view l, std::size_t& i);
  void character(char c);
  void escaped(char c);
  // Reads an optional "-" and digits at i (advancing past them); false when there are none.
  static bool number(std::string_view l, std::size_t& i, long long& value);
  std::string plainReset() const { return "\\plain\\f0\\fs" + std::to_string(size_) + " "; }

  bool wrap_;
  std::string out_;
  int size_ = 20;  // half points
  Align align_ = Align::Left, pending_ = Align::Left;
  bool paragraphWritten_ = false;  // text of the current paragraph has been written
  bool inLink_ = false, inTarget_ = false, inQuotes_ = false, inBookmark_ = false;
  std::string bookmark_;
};

void Converter::prefix() {
  out_ += alignWord(align_);
  out_ += "\\li0\\fi0\\ri0\\sb0\\sl\\sa0 \\plain\\f0\\fs" + std::to_string(size_) + " ";
}

void Converter::line(std::string_view l) {
  prefix();
  if (l.empty()) {
    out_ += "\\par\r\n";
    align_ = pending_;
    paragraphWritten_ = false;
    return;
  }
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i] == '^' && i + 1 < l.size()) {
      ++i;
      code(l, i);
    } else {
      character(l[i]);
    }
  }
  // A bookmark name never runs past its line: an unclosed one ends here, so the group it
  // opened cannot take in the rest of the document.
  if (inBookmark_) {
    std::size_t at = 1;
    code("m", --at);
  }
  if (wrap_) {
    character(' ');
  } else {
    out_ += "\\par ";
    paragraphWritten_ = false;
  }
}

// One code: l[i] is the character after "^"; i ends on the code's last character.
void Converter::code(std::string_view l, std::size_t& i) {
  const char c = l[i];
  for (const FixedCode& f : kFixedCodes)
    if (f.code == c) {
      out_ += f.rtf;
      return;
    }
  long long n = 0;
  std::size_t at = i + 1;
  switch (c) {
    case '^': character('^'); return;
    case 'F':
      if (!number(l, at, n)) return;
      i = at - 1;
      size_ = 2 * static_cast<int>(std::clamp<long long>(n, 1, kMaxPoints));
      out_ += "\\fs" + std::to_string(size_) + " ";
      return;
    case 'f':
      size_ = 20;
      out_ += "\\fs20 ";
      return;
    case 'P':
      if (number(l, at, n)) i = at - 1;
      out_ += "\\cf" + std::to_string(std::clamp<long long>(n, 0, 15)) + " ";
      return;
    case 'C': case 'G':
      align_ = pending_ = c == 'C' ? Align::Centre : Align::Right;
      return;
    case 'c': case 'g':
      pending_ = Align::Left;
      if (!paragraphWritten_) align_ = Align::Left;
      return;
    case 'S': case 'T': case 's': case 't':
      if (number(l, at, n)) i = at - 1;
      out_ += "\\tab ";
      return;
    case 'L':
      if (inLink_) return;
      inLink_ = true;
      inTarget_ = inQuotes_ = false;
      out_ += "\\uldb ";
      return;
    case 'l':
      if (!inLink_) return;
      inLink_ = inTarget_ = false;
      out_ += plainReset();
      return;
    case 'M':
      if (inBookmark_) return;
      inBookmark_ = true;
      bookmark_.clear();
      out_ += "{\\*\\bkmkstart ";
      return;
    case 'm': {
      if (!inBookmark_) return;
      inBookmark_ = false;
      std::string name;
      for (char b : bookmark_) {
        if (b == '\\' || b == '{' || b == '}') name += '\\';
        name += b;
      }
      out_ += "}\\shad <B>{\\*\\bkmkend " + name + "}" + plainReset();
      return;
    }
    default:
      return;  // an unknown code drops both characters
  }
}

void Converter::character(char c) {
  if (inBookmark_) {
    bookmark_ += c;
    escaped(c);  // the name is escaped, so it cannot end or inject RTF
    return;
  }
  if (inLink_ && !inTarget_ && c == '=') {
    inTarget_ = true;
    out_ += "\\v ";
    return;
  }
  if (inTarget_) {
    if (c == '"') inQuotes_ = !inQuotes_;
    if (c == '|' && !inQuotes_) {
      out_ += "\\'b6";
      return;
    }
  }
  paragraphWritten_ = true;
  escaped(c);
}

void Converter::escaped(char c) {
  if (c == '\\' || c == '{' || c == '}') out_ += '\\';
  out_ += c;
}

bool Converter::number(std::string_view l, std::size_t& i, long long& value) {
  std::size_t j = i;
  const bool negative = j < l.size() && l[j] == '-';
  if (negative) ++j;
  const std::size_t digitsAt = j;
  long long v = 0;
  while (j < l.size() && l[j] >= '0' && l[j] <= '9') {
    v = std::min<long long>(v * 10 + (l[j] - '0'), 1000000000LL);
    ++j;
  }
  if (j == digitsAt) return false;
  value = negative ? -v : v;
  i = j;
  return true;
}

}  // namespace

std::string caretTextToRtf(std::string_view text, bool wordWrap) {
  Converter conv(wordWrap);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The buffer grows by chunks until it holds a line break or reaches its cap.
    std::size_t window = 0, brk = std::string_view::npos;
    while (brk == std::string_view::npos && window < kMaxBuffer && pos + window < text.size()) {
      window = std::min({window + kChunk, kMaxBuffer, text.size() - pos});
      brk = text.substr(pos, window).find("\r\n");
    }
    if (brk != std::string_view::npos) {
      conv.line(text.substr(pos, brk));
      pos += brk + 2;
    } else {
      conv.line(text.substr(pos, window));
      pos += window;
    }
  }
  return conv.finish();
}

bool isCaretTextName(std::string_view name) {
  return name.size() >= 4 && platform::equalsNoCase(name.substr(name.size() - 4), ".TXT");
}

}  // namespace rivaze::richtext
