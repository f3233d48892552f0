// The RTF reader: a byte scanner over groups, control words and text, with the control words
// in one table and a stack of group states.
#include "richtext/rtf_reader.h"

#include "platform/codepage.h"
#include "platform/charsets.h"
#include "richtext/codepages.h"

#include "imaging/formats.h"
#include "imaging/image_decoder.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rivaze::richtext {

namespace {

// What the text of a group goes into.
enum class Dest : std::uint8_t { Text, Skip, FontTable, ColorTable, FieldInst, Bookmark, Picture };

enum class Underline : std::uint8_t { None, Single, Double };

// What a control word does (Pard … TabStop, the paragraph words, stay together).
enum class Op : std::uint8_t {
  Bold, Italic, Underline, UnderlineDouble, UnderlineNone, Strike, Hidden, FontSize, Font,
  Foreground, Background, Plain, Par, Pard, AlignLeft, AlignCentre, AlignRight, AlignJustify,
  LeftIndent, RightIndent, FirstIndent, SpaceBefore, SpaceAfter, LineSpacing, TabStop, Tab,
  Line, UnicodeSkip, Unicode, AnsiCodePage, DefaultFont, Charset, Red, Green, Blue, Binary,
  SkipDest, FontTable, ColorTable, Field, FieldInst, FieldResult, BookmarkStart, Cell, Row,
  Symbol, Marker, Picture, PictureKind, PictureGoalWidth, PictureGoalHeight, Transparent,
};

struct Word {
  std::string_view name;
  Op op;
  int value;  // the parameter when the word has none, or the symbol's character
};

// Control words, sorted by name.
constexpr Word kWords[] = {
    {"annotation", Op::SkipDest, 0},
    {"ansicpg", Op::AnsiCodePage, 1252},
    {"b", Op::Bold, 1},
    {"bin", Op::Binary, 0},
    {"bkmkend", Op::SkipDest, 0},
    {"bkmkstart", Op::BookmarkStart, 0},
    {"blue", Op::Blue, 0},
    {"bullet", Op::Symbol, 0x2022},
    {"cb", Op::Background, 0},
    {"cell", Op::Cell, 0},
    {"cf", Op::Foreground, 0},
    {"colorschememapping", Op::SkipDest, 0},
    {"colortbl", Op::ColorTable, 0},
    {"datastore", Op::SkipDest, 0},
    {"deff", Op::DefaultFont, 0},
    {"dibitmap", Op::PictureKind, 3},
    {"emdash", Op::Symbol, 0x2014},
    {"emspace", Op::Symbol, 0x2003},
    {"endash", Op::Symbol, 0x2013},
    {"enspace", Op::Symbol, 0x2002},
    {"f", Op::Font, 0},
    {"fcharset", Op::Charset, 0},
    {"fi", Op::FirstIndent, 0},
    {"field", Op::Field, 0},
    {"filetbl", Op::SkipDest, 0},
    {"fldinst", Op::FieldInst, 0},
    {"fldrslt", Op::FieldResult, 0},
    {"fonttbl", Op::FontTable, 0},
    {"footer", Op::SkipDest, 0},
    {"footerf", Op::SkipDest, 0},
    {"footerl", Op::SkipDest, 0},
    {"footerr", Op::SkipDest, 0},
    {"footnote", Op::SkipDest, 0},
    {"fs", Op::FontSize, 24},
    {"green", Op::Green, 0},
    {"header", Op::SkipDest, 0},
    {"headerf", Op::SkipDest, 0},
    {"headerl", Op::SkipDest, 0},
    {"headerr", Op::SkipDest, 0},
    {"highlight", Op::Background, 0},
    {"i", Op::Italic, 1},
    {"info", Op::SkipDest, 0},
    {"jpegblip", Op::PictureKind, 2},
    {"latentstyles", Op::SkipDest, 0},
    {"ldblquote", Op::Symbol, 0x201C},
    {"li", Op::LeftIndent, 0},
    {"line", Op::Line, 0},
    {"listoverridetable", Op::SkipDest, 0},
    {"listtable", Op::SkipDest, 0},
    {"lquote", Op::Symbol, 0x2018},
    {"nonshppict", Op::SkipDest, 0},
    {"object", Op::SkipDest, 0},
    {"par", Op::Par, 0},
    {"pard", Op::Pard, 0},
    {"pichgoal", Op::PictureGoalHeight, 0},
    {"pict", Op::Picture, 0},
    {"picwgoal", Op::PictureGoalWidth, 0},
    {"plain", Op::Plain, 0},
    {"pngblip", Op::PictureKind, 1},
    {"qc", Op::AlignCentre, 0},
    {"qj", Op::AlignJustify, 0},
    {"ql", Op::AlignLeft, 0},
    {"qr", Op::AlignRight, 0},
    {"rdblquote", Op::Symbol, 0x201D},
    {"red", Op::Red, 0},
    {"revtbl", Op::SkipDest, 0},
    {"ri", Op::RightIndent, 0},
    {"row", Op::Row, 0},
    {"rquote", Op::Symbol, 0x2019},
    {"rsidtbl", Op::SkipDest, 0},
    {"sa", Op::SpaceAfter, 0},
    {"sb", Op::SpaceBefore, 0},
    {"shad", Op::Marker, 1},
    {"shp", Op::SkipDest, 0},
    {"shppict", Op::Transparent, 0},
    {"sl", Op::LineSpacing, 0},
    {"strike", Op::Strike, 1},
    {"stylesheet", Op::SkipDest, 0},
    {"tab", Op::Tab, 0},
    {"themedata", Op::SkipDest, 0},
    {"tx", Op::TabStop, 0},
    {"u", Op::Unicode, 0},
    {"uc", Op::UnicodeSkip, 1},
    {"ul", Op::Underline, 1},
    {"uldb", Op::UnderlineDouble, 1},
    {"ulnone", Op::UnderlineNone, 0},
    {"v", Op::Hidden, 1},
    {"xmlnstbl", Op::SkipDest, 0},
};

static_assert(std::is_sorted(std::begin(kWords), std::end(kWords),
                             [](const Word& a, const Word& b) { return a.name < b.name; }));

// Finds a control word in the table.
const Word* findWord(std::string_view name) {
  auto it = std::lower_bound(std::begin(kWords), std::end(kWords), name,
                             [](const Word& w, std::string_view n) { return w.name < n; });
  return it != std::end(kWords) && it->name == name ? it : nullptr;
}

// Letters of control words (ASCII only, whatever the locale).
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value of a hexadecimal digit, or -1.
int hexDigit(char h) {
  if (h >= '0' && h <= '9') return h - '0';
  if (h >= 'a' && h <= 'f') return h - 'a' + 10;
  if (h >= 'A' && h <= 'F') return h - 'A' + 10;
  return -1;
}

// Limits of what a document may ask for.
constexpr int kMaxTwips = 31680;        // 22 inches
constexpr int kMaxHalfPoints = 3276;    // 1638 points
constexpr int kMaxTableEntries = 4096;  // fonts and colours
constexpr int kMaxTabs = 64;
constexpr int kMaxFields = 32;
constexpr std::size_t kMaxTargetBytes = 65536;
constexpr std::size_t kMaxPictureBytes = 32u << 20;
constexpr qint64 kMaxPicturePixels = 4096 * 4096;

int clampTwips(int v) { return std::clamp(v, -kMaxTwips, kMaxTwips); }
qreal twipsToPixels(int twips) { return twips / 15.0; }

struct CharState {
  int font = -1;
  int halfPoints = 0;  // 0: the document's size
  bool bold = false, italic = false, strike = false, hidden = false;
  bool marker = false;  // bookmark marker text ("\\shad <B>"): never shown
  Underline underline = Underline::None;
  int foreground = 0, background = 0;  // colour table indexes, 0 automatic
};

struct ParaState {
  Qt::Alignment align = Qt::AlignLeft;
  int left = 0, right = 0, first = 0, before = 0, after = 0, spacing = 0;
  std::vector<int> tabs;
};

struct Group {
  CharState chr;
  ParaState para;
  Dest dest = Dest::Text;
  int unicodeSkip = 1;
  int field = -1;  // the field this group opened
};

struct FontEntry {
  QString family;
  int codePage = 0;
};

// A field being read: its instruction (as bytes, and as characters for what it displays) and
// where its result starts.
struct FieldRead {
  std::string instruction;
  QString text;         // the instruction decoded
  std::string pending;  // instruction bytes not yet decoded into text
  int resultStart = -1;
};

// The characters of the Symbol font's codes 0x20-0xFF (0: none).
constexpr char16_t kSymbolFont[224] = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7,
    0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F, 0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
    0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0x20AC, 0x03D2, 0x2032, 0x2264,
    0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9,
    0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA, 0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0,
};

// The words of a field instruction: a quoted argument is one word (a backslash takes the next
// character as it is); switches such as \@ are words of their own.
QStringList instructionWords(const QString& s) {
  QStringList out;
  qsizetype i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i].isSpace()) ++i;
    if (i >= s.size()) break;
    QString w;
    if (s[i] == u'"') {
      for (++i; i < s.size() && s[i] != u'"'; ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) ++i;
        w += s[i];
      }
      ++i;
    } else {
      while (i < s.size() && !s[i].isSpace()) w += s[i++];
    }
    out << w;
  }
  return out;
}

// The argument of a switch (the word after it), empty without one.
QString switchArgument(const QStringList& words, const QString& name) {
  for (qsizetype at = 0; at + 1 < words.size(); ++at)
    if (words[at].compare(name, Qt::CaseInsensitive) == 0) return words[at + 1];
  return {};
}

// A date and time picture ("dd/MM/yyyy", "h:mm am/pm") in Qt's format words.
QString datePicture(QString picture) {
  picture.replace(QStringLiteral("am/pm"), QStringLiteral("ap"), Qt::CaseInsensitive);
  return picture;
}

// The text a field without a result displays: a macro button's text, a link's target, the page
// number (a document here is one page), the date or time now, a symbol's character; empty for
// others. `family` gets the font a symbol asks for.
QString displayedText(const QString& instruction, QString& family) {
  const QStringList words = instructionWords(instruction);
  if (words.isEmpty()) return {};
  const QString kind = words[0].toUpper();
  if (kind == QLatin1String("MACROBUTTON")) {
    // MACROBUTTON name text: everything after the macro's name, as written.
    qsizetype i = 0;
    for (int word = 0; word < 2; ++word) {
      while (i < instruction.size() && instruction[i].isSpace()) ++i;
      while (i < instruction.size() && !instruction[i].isSpace()) ++i;
    }
    return instruction.mid(i).trimmed();
  }
  if (kind == QLatin1String("HYPERLINK")) {  // the target, or the bookmark after \l
    for (qsizetype w = 1; w < words.size(); ++w)
      if (!words[w].startsWith(u'\\')) return words[w];
    return {};
  }
  if (kind == QLatin1String("PAGE") || kind == QLatin1String("NUMPAGES") || kind == QLatin1String("SECTIONPAGES"))
    return QStringLiteral("1");
  if (kind == QLatin1String("DATE") || kind == QLatin1String("TIME")) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString picture = switchArgument(words, QStringLiteral("\\@"));
    if (!picture.isEmpty()) return QLocale().toString(now, datePicture(picture));
    return kind == QLatin1String("DATE") ? QLocale().toString(now.date(), QLocale::ShortFormat)
                                         : QLocale().toString(now.time(), QLocale::ShortFormat);
  }
  if (kind == QLatin1String("SYMBOL") && words.size() > 1) {
    bool ok = false;
    const QString number = words[1];
    uint code = number.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? number.mid(2).toUInt(&ok, 16)
                                                                            : number.toUInt(&ok, 10);
    if (!ok || code == 0 || code > 0xFFFF) return {};
    const QString font = switchArgument(words, QStringLiteral("\\f"));
    if (font.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0) {
      if (code >= 0xF020 && code <= 0xF0FF) code -= 0xF000;  // the font's private-use codes
      if (code >= 0x20 && code <= 0xFF && kSymbolFont[code - 0x20]) return QString(QChar(kSymbolFont[code - 0x20]));
      return {};
    }
    family = font;
    if (code < 0x100 && !words.contains(QStringLiteral("\\u"), Qt::CaseInsensitive)) {
      const char byte = static_cast<char>(code);
      return platform::fromWindowsCodePage(1252, std::string_view(&byte, 1));
    }
    return QString(QChar(char16_t(code)));
  }
  return {};
}

class Reader {
 public:
  Reader(QTextDocument& doc, const Defaults& d) : doc_(doc), defaults_(d), cursor_(&doc) {
    cursor_.movePosition(QTextCursor::End);
    stack_.push_back(Group{});
  }
  void run(std::string_view in);

 private:
  Group& top() { return stack_.back(); }
  void openGroup();
  void closeGroup();
  void control(std::string_view in, std::size_t& i);
  void controlWord(std::string_view name, bool hasParam, int param);
  void controlSymbol(char c);
  void apply(const Word& w, bool hasParam, int param);
  void textByte(char c);
  void unicodeChar(int code, bool skipAfter = false);
  void flushBytes();
  void emitText();
  void hiddenBytes(std::string_view bytes);
  void finishLink();
  void paragraph();
  void finishFontEntry();
  void finishColour();
  void finishField(int index, const CharState& chr);
  void finishPicture();
  void pictureWord(const Word& w, int v);
  void markLink(int from, int to, const QByteArray& target);
  void markField(int from, int to, const QTextCharFormat& mark);
  int currentCodePage() const;
  QTextCharFormat charFormat(const CharState& c) const;
  QTextBlockFormat blockFormat(const ParaState& p) const;

  QTextDocument& doc_;
  const Defaults& defaults_;
  QTextCursor cursor_;
  std::vector<Group> stack_;
  int overflow_ = 0;       // groups open beyond the depth limit
  bool ignorable_ = false; // "\*" seen before the next control word
  int skipChars_ = 0;      // characters still to skip after \u
  bool ended_ = false;
  std::string bytes_;      // text bytes not yet decoded
  QString text_;           // decoded text not yet inserted
  CodePageDecoder decoder_;
  int ansiPage_ = 1252, defaultFont_ = -1;
  std::map<int, FontEntry> fonts_;
  int fontId_ = 0, fontCharset_ = -1;
  std::string fontName_;
  std::vector<QColor> colours_;  // invalid: automatic
  int red_ = -1, green_ = -1, blue_ = -1;
  std::vector<FieldRead> fields_;
  std::string bookmark_;  // name being read
  QByteArray pendingBookmark_;
  int linkStart_ = -1, linkEnd_ = -1;  // the last double-underlined run
  std::string target_;                 // hidden text right after it
  ParaState lastPara_;                 // the paragraph state set or used last
  std::string picture_;                // bytes of the picture being read
  int pictureKind_ = 0;                // 1 PNG, 2 JPEG, 3 device-independent bitmap
  int pictureWidth_ = 0, pictureHeight_ = 0;  // wanted size in twips
  int nibble_ = -1;                    // a first hexadecimal digit waiting for its second
  int pictures_ = 0;
};

// Scans the bytes: groups, control words and symbols, text.
void Reader::run(std::string_view in) {
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n && !ended_) {
    const char c = in[i++];
    if (overflow_ > 0) {
      if (c == '{') ++overflow_;
      else if (c == '}') --overflow_;
      else if (c == '\\' && i < n) ++i;
      continue;
    }
    if (c == '{') { openGroup(); continue; }
    if (c == '}') { closeGroup(); continue; }
    if (c == '\r' || c == '\n') continue;
    if (c != '\\') { textByte(c); continue; }
    control(in, i);
  }
  flushBytes();
  emitText();
  finishLink();
  cursor_.setBlockFormat(blockFormat(lastPara_));
}

// A control symbol or word after a backslash; i moves past it (and past raw \bin data).
void Reader::control(std::string_view in, std::size_t& i) {
  const std::size_t n = in.size();
  if (i >= n) return;
  const char d = in[i];
  if (!isLetter(d)) {
    ++i;
    if (d == '\'') {
      int hi = i < n ? hexDigit(in[i]) : -1, lo = i + 1 < n ? hexDigit(in[i + 1]) : -1;
      if (hi < 0 || lo < 0) {
        i += std::min<std::size_t>(2, n - i);  // a broken escape shows nothing
        return;
      }
      i += 2;
      textByte(static_cast<char>(hi * 16 + lo));
    } else if (d == '\r' || d == '\n') {
      controlWord("par", false, 0);
    } else {
      controlSymbol(d);
    }
    return;
  }
  const std::size_t start = i;
  while (i < n && i - start < 32 && isLetter(in[i])) ++i;
  const std::string_view name = in.substr(start, i - start);
  const bool negative = i < n && in[i] == '-';
  if (negative) ++i;
  long long value = 0;
  std::size_t digits = 0;
  while (i < n && in[i] >= '0' && in[i] <= '9') {
    if (digits++ < 10) value = value * 10 + (in[i] - '0');
    ++i;
  }
  if (i < n && in[i] == ' ') ++i;
  value = std::min<long long>(value, INT32_MAX);
  const int param = static_cast<int>(negative ? -value : value);
  if (name == "bin" && digits > 0) {
    // Raw bytes follow; they are never text, at most picture data.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(param, 0)), n - i);
    if (top().dest == Dest::Picture && skipChars_ == 0 && picture_.size() + count <= kMaxPictureBytes)
      picture_.append(in.substr(i, count));
    i += count;
    return;
  }
  controlWord(name, digits > 0, param);
}

void Reader::openGroup() {
  emitText();
  skipChars_ = 0;
  if (static_cast<int>(stack_.size()) > kMaxRtfDepth) {
    overflow_ = 1;
    return;
  }
  Group g = top();
  g.field = -1;
  stack_.push_back(std::move(g));
}

void Reader::closeGroup() {
  emitText();
  skipChars_ = 0;
  ignorable_ = false;
  if (stack_.size() <= 1) return;  // a brace too many
  Group g = std::move(stack_.back());
  stack_.pop_back();
  if (g.dest == Dest::FontTable && !fontName_.empty()) finishFontEntry();
  if (g.dest == Dest::Bookmark && top().dest != Dest::Bookmark) {
    pendingBookmark_ = QByteArray::fromStdString(bookmark_);
    bookmark_.clear();
  }
  if (g.field >= 0) finishField(g.field, g.chr);
  if (g.dest == Dest::Picture && top().dest != Dest::Picture) finishPicture();
  if (stack_.size() == 1) ended_ = true;  // the document's own group closed
}

void Reader::controlSymbol(char c) {
  if (c == '*') {
    ignorable_ = true;
    return;
  }
  if (skipChars_ > 0) {
    --skipChars_;
    return;
  }
  switch (c) {
    case '\\': case '{': case '}': textByte(c); break;
    case '~': unicodeChar(0x00A0); break;
    case '_': unicodeChar(0x2011); break;
    case '\t': controlWord("tab", false, 0); break;
    default: break;  // \- (optional hyphen), \| and the rest show nothing
  }
}

void Reader::controlWord(std::string_view name, bool hasParam, int param) {
  const Word* w = findWord(name);
  const bool ignorable = ignorable_;
  ignorable_ = false;
  if (skipChars_ > 0 && !(w && w->op == Op::Binary)) {
    --skipChars_;
    return;
  }
  if (top().dest == Dest::Skip) return;
  if (!w) {
    if (ignorable) {
      emitText();
      top().dest = Dest::Skip;
    }
    return;
  }
  apply(*w, hasParam, param);
}

// Carries out one control word of the table.
void Reader::apply(const Word& w, bool hasParam, int param) {
  const int v = hasParam ? param : w.value;
  Group& g = top();
  CharState& c = g.chr;
  ParaState& p = g.para;
  if (g.dest == Dest::FontTable) {
    if (w.op == Op::Font) fontId_ = v;
    else if (w.op == Op::Charset) fontCharset_ = v;
    return;
  }
  if (g.dest == Dest::Picture) return pictureWord(w, v);
  if (g.dest == Dest::ColorTable) {
    if (w.op == Op::Red) red_ = std::clamp(v, 0, 255);
    if (w.op == Op::Green) green_ = std::clamp(v, 0, 255);
    if (w.op == Op::Blue) blue_ = std::clamp(v, 0, 255);
    return;
  }
  if (w.op == Op::Unicode) return unicodeChar(v < 0 ? v + 65536 : v, true);
  if (w.op == Op::Symbol) return unicodeChar(w.value);
  emitText();
  switch (w.op) {
    case Op::Bold: c.bold = v != 0; break;
    case Op::Italic: c.italic = v != 0; break;
    case Op::Underline: c.underline = v ? Underline::Single : Underline::None; break;
    case Op::UnderlineDouble: c.underline = v ? Underline::Double : Underline::None; break;
    case Op::UnderlineNone: c.underline = Underline::None; break;
    case Op::Strike: c.strike = v != 0; break;
    case Op::Hidden: c.hidden = v != 0; break;
    case Op::Marker: c.marker = v != 0; break;
    case Op::FontSize: c.halfPoints = std::clamp(v, 2, kMaxHalfPoints); break;
    case Op::Font: c.font = v; break;
    case Op::Foreground: c.foreground = v; break;
    case Op::Background: c.background = v; break;
    case Op::Plain: c = CharState{}; c.font = defaultFont_; break;
    case Op::Par: paragraph(); break;
    case Op::Pard: p = ParaState{}; break;
    case Op::AlignLeft: p.align = Qt::AlignLeft; break;
    case Op::AlignCentre: p.align = Qt::AlignHCenter; break;
    case Op::AlignRight: p.align = Qt::AlignRight; break;
    case Op::AlignJustify: p.align = Qt::AlignJustify; break;
    case Op::LeftIndent: p.left = clampTwips(v); break;
    case Op::RightIndent: p.right = clampTwips(v); break;
    case Op::FirstIndent: p.first = clampTwips(v); break;
    case Op::SpaceBefore: p.before = std::clamp(v, 0, kMaxTwips); break;
    case Op::SpaceAfter: p.after = std::clamp(v, 0, kMaxTwips); break;
    case Op::LineSpacing: p.spacing = clampTwips(v); break;
    case Op::TabStop:
      if (static_cast<int>(p.tabs.size()) < kMaxTabs) p.tabs.push_back(std::clamp(v, 0, kMaxTwips));
      break;
    case Op::Tab: case Op::Cell: unicodeChar('\t'); break;
    case Op::Line: unicodeChar(0x2028); break;
    case Op::Row: paragraph(); break;
    case Op::UnicodeSkip: g.unicodeSkip = std::clamp(v, 0, 10); break;
    case Op::AnsiCodePage: ansiPage_ = v; break;
    case Op::DefaultFont: defaultFont_ = v; c.font = v; break;
    case Op::SkipDest: g.dest = Dest::Skip; break;
    case Op::FontTable: g.dest = Dest::FontTable; fontName_.clear(); fontCharset_ = -1; break;
    case Op::ColorTable: g.dest = Dest::ColorTable; break;
    case Op::Field:
      if (static_cast<int>(fields_.size()) < kMaxFields) {
        finishLink();
        fields_.push_back(FieldRead{});
        g.field = static_cast<int>(fields_.size()) - 1;
      }
      break;
    case Op::FieldInst: g.dest = fields_.empty() ? Dest::Skip : Dest::FieldInst; break;
    case Op::FieldResult:
      if (!fields_.empty()) fields_.back().resultStart = cursor_.position();
      break;
    case Op::BookmarkStart: g.dest = Dest::Bookmark; bookmark_.clear(); break;
    case Op::Picture:
      g.dest = Dest::Picture;
      picture_.clear();
      pictureKind_ = pictureWidth_ = pictureHeight_ = 0;
      nibble_ = -1;
      break;
    default: break;  // the colour and font table words outside their tables
  }
  // The last paragraph (without \par) takes the paragraph state set or used last.
  if (w.op >= Op::Pard && w.op <= Op::TabStop) lastPara_ = p;
}

// Words that only mean something inside a picture.
void Reader::pictureWord(const Word& w, int v) {
  switch (w.op) {
    case Op::PictureKind: pictureKind_ = w.value; break;
    case Op::PictureGoalWidth: pictureWidth_ = std::clamp(v, 0, kMaxTwips); break;
    case Op::PictureGoalHeight: pictureHeight_ = std::clamp(v, 0, kMaxTwips); break;
    default: break;  // sizes in pixels, scaling and metafile kinds are not used
  }
}

void Reader::textByte(char c) {
  if (skipChars_ > 0) {
    --skipChars_;
    return;
  }
  switch (top().dest) {
    case Dest::Text:
      if (top().chr.marker) return;
      if (top().chr.hidden) return hiddenBytes(std::string_view(&c, 1));
      bytes_ += c;
      return;
    case Dest::FontTable:
      if (c == ';') finishFontEntry();
      else if (fontName_.size() < 256) fontName_ += c;
      return;
    case Dest::ColorTable:
      if (c == ';') finishColour();
      return;
    case Dest::FieldInst:
      if (fields_.back().instruction.size() < kMaxTargetBytes) {
        fields_.back().instruction += c;
        fields_.back().pending += c;
      }
      return;
    case Dest::Bookmark:
      if (bookmark_.size() < 256) bookmark_ += c;
      return;
    case Dest::Picture:
      if (int h = hexDigit(c); h >= 0 && picture_.size() < kMaxPictureBytes) {
        if (nibble_ < 0) {
          nibble_ = h;
        } else {
          picture_ += static_cast<char>(nibble_ * 16 + h);
          nibble_ = -1;
        }
      }
      return;
    case Dest::Skip:
      return;
  }
}

// A device-independent bitmap as a BMP file: the 14-byte file header our decoder expects, with
// the offset of the pixels after the info header, the colour masks and the palette.
std::string bmpFileOf(const std::string& dib) {
  auto u32 = [&dib](std::size_t at) {
    return at + 4 <= dib.size() ? static_cast<std::uint32_t>(static_cast<unsigned char>(dib[at]) |
                                                             static_cast<unsigned char>(dib[at + 1]) << 8 |
                                                             static_cast<unsigned char>(dib[at + 2]) << 16 |
                                                             static_cast<unsigned char>(dib[at + 3]) << 24)
                                : 0u;
  };
  const std::uint32_t headerSize = u32(0);
  if (headerSize < 12 || headerSize > dib.size()) return {};
  const unsigned bits = dib.size() >= 16 ? static_cast<unsigned char>(dib[14]) : 0;
  std::uint64_t colours = headerSize >= 36 ? u32(32) : 0;
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  const std::uint64_t masks = headerSize == 40 && u32(16) == 3 ? 12 : 0;
  const std::uint64_t offset = 14 + headerSize + masks + std::min<std::uint64_t>(colours, 256) * (headerSize == 12 ? 3 : 4);
  const std::uint64_t total = 14 + dib.size();
  std::string out = "BM";
  for (std::uint64_t v : {total, std::uint64_t(0), offset})
    for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
  return out + dib;
}

void Reader::unicodeChar(int code, bool skipAfter) {
  skipChars_ = 0;
  Group& g = top();
  if (g.dest == Dest::Text && g.chr.marker) {
    // marker text shows nothing
  } else if (g.dest == Dest::Text && g.chr.hidden) {
    hiddenBytes(platform::toCodePage(QString(QChar(char16_t(code)))));
  } else if (g.dest == Dest::Text) {
    flushBytes();
    text_ += QChar(char16_t(code));
  } else if (g.dest == Dest::FieldInst && !fields_.empty()) {
    FieldRead& f = fields_.back();
    if (f.instruction.size() < kMaxTargetBytes) {
      decoder_.decode(currentCodePage(), f.pending, f.text);
      f.pending.clear();
      f.text += QChar(char16_t(code));
      f.instruction += platform::toCodePage(QString(QChar(char16_t(code))));
    }
  }
  if (skipAfter) skipChars_ = g.unicodeSkip;
}

int Reader::currentCodePage() const {
  auto it = fonts_.find(stack_.back().chr.font);
  int cp = it != fonts_.end() ? it->second.codePage : 0;
  return cp ? cp : ansiPage_;
}

void Reader::flushBytes() {
  if (bytes_.empty()) return;
  decoder_.decode(currentCodePage(), bytes_, text_);
  bytes_.clear();
}

// Inserts the text read so far with the group's format, following double-underlined runs.
void Reader::emitText() {
  flushBytes();
  if (text_.isEmpty()) return;
  const CharState& c = top().chr;
  const bool dbl = c.underline == Underline::Double;
  const int start = cursor_.position();
  // A new link run after one that already has its target starts the next link.
  if (!dbl || start != linkEnd_ || !target_.empty()) finishLink();
  cursor_.insertText(text_, charFormat(c));
  text_.clear();
  lastPara_ = top().para;
  QTextCursor before(&doc_);
  before.setPosition(start);
  // A bookmark repeated right after itself marks nothing new.
  if (!pendingBookmark_.isEmpty() && start > 0 && before.charFormat().property(kBookmark).toByteArray() == pendingBookmark_)
    pendingBookmark_.clear();
  if (!pendingBookmark_.isEmpty()) {
    QTextCursor mark(&doc_);
    mark.setPosition(start);
    mark.setPosition(start + 1, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setProperty(kBookmark, pendingBookmark_);
    mark.mergeCharFormat(f);
    pendingBookmark_.clear();
  }
  if (dbl) {
    if (linkStart_ < 0) linkStart_ = start;
    linkEnd_ = cursor_.position();
  }
}

// Hidden text right after a double-underlined run is that run's link target.
void Reader::hiddenBytes(std::string_view b) {
  flushBytes();
  if (!text_.isEmpty()) emitText();
  if (linkStart_ < 0 || linkEnd_ != cursor_.position()) return;
  if (target_.size() + b.size() <= kMaxTargetBytes) target_.append(b);
}

void Reader::finishLink() {
  if (linkStart_ >= 0 && !target_.empty())
    markLink(linkStart_, linkEnd_, QByteArray::fromStdString(target_));
  linkStart_ = linkEnd_ = -1;
  target_.clear();
}

// Makes the text between two positions a link to target; fields inside stay fields only (a
// link never holds a field, so the two never nest).
void Reader::markLink(int from, int to, const QByteArray& target) {
  if (to <= from) return;
  QTextCharFormat f;
  f.setAnchor(true);
  f.setProperty(kLinkTarget, target);
  f.setForeground(defaults_.linkColor);
  f.setFontUnderline(true);
  std::vector<std::pair<int, int>> parts;
  for (QTextBlock b = doc_.findBlock(from); b.isValid() && b.position() < to; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const int a = std::max(from, frag.position()), z = std::min(to, frag.position() + frag.length());
      if (a < z && !frag.charFormat().hasProperty(kFieldName)) parts.emplace_back(a, z);
    }
  for (auto [a, z] : parts) {
    QTextCursor link(&doc_);
    link.setPosition(a);
    link.setPosition(z, QTextCursor::KeepAnchor);
    link.mergeCharFormat(f);
  }
}

void Reader::paragraph() {
  emitText();
  finishLink();
  const Group& g = top();
  cursor_.setBlockFormat(blockFormat(g.para));
  cursor_.insertBlock(blockFormat(g.para), charFormat(g.chr));
}

void Reader::finishFontEntry() {
  std::string name = fontName_;
  fontName_.clear();
  while (!name.empty() && (name.back() == ' ' || name.back() == ';')) name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  if (name.empty() || static_cast<int>(fonts_.size()) >= kMaxTableEntries) return;
  FontEntry e;
  QString family;
  decoder_.decode(1252, name, family);
  e.family = family;
  e.codePage = fontCharset_ >= 0 ? codePageOfCharset(fontCharset_) : 0;
  fonts_[fontId_] = e;
  fontCharset_ = -1;
}

void Reader::finishColour() {
  if (static_cast<int>(colours_.size()) < kMaxTableEntries)
    colours_.push_back(red_ < 0 && green_ < 0 && blue_ < 0
                           ? QColor()
                           : QColor(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0)));
  red_ = green_ = blue_ = -1;
}

// A field's group closed: HYPERLINK results become links, MERGEFIELD results fields, REF
// results with \h links to their bookmark. A field without a result shows what its instruction
// displays (a macro button's text, a link's target, the page, the date, a symbol).
void Reader::finishField(int index, const CharState& chr) {
  if (index >= static_cast<int>(fields_.size())) return;
  finishLink();
  FieldRead f = fields_[index];
  fields_.resize(index);
  decoder_.decode(currentCodePage(), f.pending, f.text);
  f.pending.clear();
  int end = cursor_.position();
  if (f.resultStart < 0 || f.resultStart > end) f.resultStart = end;
  if (end == f.resultStart) {
    QString family;
    const QString shown = displayedText(f.text, family);
    if (!shown.isEmpty()) {
      QTextCharFormat format = charFormat(chr);
      if (!family.isEmpty()) format.setFontFamilies({family});
      cursor_.insertText(shown, format);
      end = cursor_.position();
    }
  }
  std::string_view ins = f.instruction;
  while (!ins.empty() && ins.front() == ' ') ins.remove_prefix(1);
  auto word = [&ins](std::string_view w) {
    if (!platform::startsWithNoCase(ins, w)) return false;
    ins.remove_prefix(w.size());
    return true;
  };
  // The first argument: quoted (a backslash takes the next character as it is), or up to the
  // next blank.
  auto argument = [&ins]() {
    while (!ins.empty() && ins.front() == ' ') ins.remove_prefix(1);
    if (ins.empty() || ins.front() != '"') return std::string(ins.substr(0, ins.find(' ')));
    std::string out;
    for (std::size_t k = 1; k < ins.size() && ins[k] != '"'; ++k) {
      if (ins[k] == '\\' && k + 1 < ins.size()) ++k;
      out += ins[k];
    }
    return out;
  };
  if (word("HYPERLINK")) {
    while (!ins.empty() && ins.front() == ' ') ins.remove_prefix(1);
    bool local = word("\\l");
    std::string target = argument();
    if (local) target.insert(0, ":");
    if (!target.empty()) markLink(f.resultStart, end, QByteArray::fromStdString(target));
  } else if (word("REF ") || word("PAGEREF ")) {
    const std::string bookmark = argument();
    if (!bookmark.empty() && platform::findNoCase(ins, "\\h") != std::string_view::npos)
      markLink(f.resultStart, end, QByteArray::fromStdString(":" + bookmark));
  } else if (word("MERGEFIELD")) {
    std::string name = argument();
    if (name.empty()) return;
    QTextCursor field(&doc_);
    field.setPosition(f.resultStart);
    field.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat mark;
    mark.setProperty(kFieldName, QByteArray::fromStdString(name));
    mark.setProperty(kFieldId, nextFieldId());
    if (end > f.resultStart) {
      markField(f.resultStart, end, mark);  // the result shows until the field is evaluated
    } else {
      QTextCharFormat fmt = charFormat(top().chr);
      fmt.merge(mark);
      field.insertText(QString(QChar(0x200B)), fmt);  // empty until evaluated
      cursor_.movePosition(QTextCursor::End);
    }
  }
}

// A picture group closed: PNG, JPEG and bitmaps go in as images, other kinds show nothing.
void Reader::finishPicture() {
  const std::string data = pictureKind_ == 3 ? bmpFileOf(picture_) : std::move(picture_);
  picture_.clear();
  if (pictureKind_ == 0 || data.empty()) return;
  const imaging::Bytes bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  const imaging::Picture pic = imaging::readPicture(bytes, imaging::formatFromContent(bytes));
  if (pic.isEmpty() || pic.isMeta()) return;
  const QImage image = pic.toQImage();
  if (image.isNull() || qint64(image.width()) * image.height() > kMaxPicturePixels) return;
  finishLink();
  const QString name = QStringLiteral("rivaze-pict:%1").arg(++pictures_);
  doc_.addResource(QTextDocument::ImageResource, QUrl(name), image);
  QTextImageFormat f;
  f.setName(name);
  f.setWidth(pictureWidth_ > 0 ? twipsToPixels(pictureWidth_) : image.width());
  f.setHeight(pictureHeight_ > 0 ? twipsToPixels(pictureHeight_) : image.height());
  cursor_.insertImage(f);
}

// Makes the text between two positions a field; a field is never part of a link.
void Reader::markField(int from, int to, const QTextCharFormat& mark) {
  std::vector<std::pair<std::pair<int, int>, QTextCharFormat>> parts;
  for (QTextBlock b = doc_.findBlock(from); b.isValid() && b.position() < to; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const int a = std::max(from, frag.position()), z = std::min(to, frag.position() + frag.length());
      if (a >= z) continue;
      QTextCharFormat f = frag.charFormat();
      f.clearProperty(kLinkTarget);
      f.setAnchor(false);
      f.merge(mark);
      parts.push_back({{a, z}, f});
    }
  for (const auto& [range, f] : parts) {
    QTextCursor c(&doc_);
    c.setPosition(range.first);
    c.setPosition(range.second, QTextCursor::KeepAnchor);
    c.setCharFormat(f);
  }
}

QTextCharFormat Reader::charFormat(const CharState& c) const {
  QTextCharFormat f;
  if (auto it = fonts_.find(c.font); it != fonts_.end())
    f.setFontFamilies({it->second.family});
  if (c.halfPoints > 0) f.setFontPointSize(c.halfPoints / 2.0);
  f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(c.italic);
  f.setFontUnderline(c.underline != Underline::None);
  f.setFontStrikeOut(c.strike);
  auto colour = [this](int index) {
    // A table that starts with ";" has an automatic entry 0 (an invalid colour).
    return index >= 0 && index < static_cast<int>(colours_.size()) ? colours_[index] : QColor();
  };
  if (QColor fg = colour(c.foreground); fg.isValid()) f.setForeground(fg);
  // Background 0 is none whatever the table holds (\highlight0, \cb0).
  if (QColor bg = c.background > 0 ? colour(c.background) : QColor(); bg.isValid()) f.setBackground(bg);
  return f;
}

QTextBlockFormat Reader::blockFormat(const ParaState& p) const {
  QTextBlockFormat b;
  b.setAlignment(p.align);
  b.setLeftMargin(twipsToPixels(p.left));
  b.setRightMargin(twipsToPixels(p.right));
  b.setTextIndent(twipsToPixels(p.first));
  b.setTopMargin(twipsToPixels(p.before));
  b.setBottomMargin(twipsToPixels(p.after));
  if (p.spacing > 0) b.setLineHeight(twipsToPixels(p.spacing), QTextBlockFormat::MinimumHeight);
  if (p.spacing < 0) b.setLineHeight(twipsToPixels(-p.spacing), QTextBlockFormat::FixedHeight);
  if (!p.tabs.empty()) {
    QList<QTextOption::Tab> tabs;
    for (int t : p.tabs) tabs.push_back(QTextOption::Tab(twipsToPixels(t), QTextOption::LeftTab));
    b.setTabPositions(tabs);
  }
  return b;
}

}  // namespace

void readRtf(QTextDocument& doc, std::string_view bytes, const Defaults& defaults) {
  BulkEdit bulk(doc);
  Reader(doc, defaults).run(bytes);
}

}  // namespace rivaze::richtext
