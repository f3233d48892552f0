// The RTF writer: font and colour tables from the runs, then each paragraph with its format
// and each run with its character format; links as double underline and hidden target,
// fields as MERGEFIELD, bookmarks as bkmkstart/bkmkend.
#include "richtext/rtf_writer.h"

#include "richtext/codepages.h"
#include "richtext/document.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <vector>

namespace rivaze::richtext {

namespace {

int toTwips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15)); }

// The fonts and colours the runs use, in order of first use.
struct Tables {
  std::vector<QString> fonts;
  std::vector<QColor> colours;
  std::vector<QByteArray> bookmarks;  // names written so far: a name marks its first place only

  // Whether a bookmark name is written for the first time (and from now on known).
  bool firstBookmark(const QByteArray& name) {
    for (const QByteArray& b : bookmarks)
      if (b == name) return false;
    bookmarks.push_back(name);
    return true;
  }

  int font(const QString& family) {
    for (std::size_t i = 0; i < fonts.size(); ++i)
      if (fonts[i] == family) return static_cast<int>(i);
    fonts.push_back(family);
    return static_cast<int>(fonts.size()) - 1;
  }
  // Index in the colour table, whose entry 0 is automatic.
  int colour(const QColor& c) {
    for (std::size_t i = 0; i < colours.size(); ++i)
      if (colours[i] == c) return static_cast<int>(i) + 1;
    colours.push_back(c);
    return static_cast<int>(colours.size());
  }
};

// Appends visible text: specials escaped, beyond ASCII as \uN with "?" for readers without it
// (the zero-width placeholder of an empty field too, so the field keeps its format).
void appendText(std::string& out, const QString& text) {
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u == '\\' || u == '{' || u == '}') (out += '\\') += static_cast<char>(u);
    else if (u == '\t') out += "\\tab ";
    else if (u == 0x2028) out += "\\line ";
    else if (u >= 0x20 && u < 0x80) out += static_cast<char>(u);
    else out += "\\u" + std::to_string(static_cast<std::int16_t>(u)) + "?";
  }
}

// Appends bytes exactly: specials escaped, anything else outside printable ASCII as \'hh.
void appendBytes(std::string& out, const QByteArray& bytes) {
  static const char kHex[] = "0123456789abcdef";
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '{' || c == '}') (out += '\\') += c;
    else if (b >= 0x20 && b < 0x80) out += c;
    else (((out += "\\'") += kHex[b >> 4]) += kHex[b & 15]);
  }
}

std::string blockWords(const QTextBlockFormat& b) {
  std::string out = "\\pard";
  const Qt::Alignment a = b.alignment() & Qt::AlignHorizontal_Mask;
  out += a & Qt::AlignHCenter ? "\\qc" : a & Qt::AlignRight ? "\\qr" : a & Qt::AlignJustify ? "\\qj" : "\\ql";
  auto word = [&out](const char* w, int v) {
    if (v) out += std::string("\\") + w + std::to_string(v);
  };
  word("li", toTwips(b.leftMargin()));
  word("ri", toTwips(b.rightMargin()));
  word("fi", toTwips(b.textIndent()));
  word("sb", toTwips(b.topMargin()));
  word("sa", toTwips(b.bottomMargin()));
  if (b.lineHeightType() == QTextBlockFormat::MinimumHeight) word("sl", toTwips(b.lineHeight()));
  if (b.lineHeightType() == QTextBlockFormat::FixedHeight) word("sl", -toTwips(b.lineHeight()));
  for (const QTextOption::Tab& t : b.tabPositions()) word("tx", toTwips(t.position));
  return out + " ";
}

std::string charWords(const QTextCharFormat& f, Tables& t, bool link, bool hidden) {
  std::string out = "\\plain";
  const QStringList families = f.fontFamilies().toStringList();
  if (!families.isEmpty()) out += "\\f" + std::to_string(t.font(families.first()));
  if (f.hasProperty(QTextFormat::FontPointSize))
    out += "\\fs" + std::to_string(static_cast<int>(std::lround(f.fontPointSize() * 2)));
  if (f.fontWeight() >= QFont::Bold) out += "\\b";
  if (f.fontItalic()) out += "\\i";
  if (link && hidden) out += "\\uldb";
  else if (f.fontUnderline()) out += "\\ul";
  if (f.fontStrikeOut()) out += "\\strike";
  if (!(link && hidden) && f.hasProperty(QTextFormat::ForegroundBrush)) out += "\\cf" + std::to_string(t.colour(f.foreground().color()));
  if (f.hasProperty(QTextFormat::BackgroundBrush)) out += "\\highlight" + std::to_string(t.colour(f.background().color()));
  return out + " ";
}

// An image of the document as a PNG picture at its shown size.
void appendPicture(std::string& out, const QTextDocument& doc, const QTextImageFormat& f) {
  const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
  if (image.isNull()) return;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return;
  out += "{\\pict\\pngblip\\picwgoal" + std::to_string(toTwips(f.width())) + "\\pichgoal" +
         std::to_string(toTwips(f.height())) + "\r\n";
  static const char kHex[] = "0123456789abcdef";
  for (qsizetype i = 0; i < png.size(); ++i) {
    const auto b = static_cast<unsigned char>(png[i]);
    (out += kHex[b >> 4]) += kHex[b & 15];
    if (i % 64 == 63) out += "\r\n";
  }
  out += "}";
}

// The runs of one block; a link's target follows its last run.
void writeBlock(std::string& out, const QTextDocument& doc, const QTextBlock& block, Tables& t, bool hidden) {
  QByteArray openTarget;
  int openField = 0;
  std::string lastWords;       // the character words of the run written last
  std::size_t lastRunEnd = 0;  // where that run ended in out
  auto closeLink = [&] {
    if (openTarget.isEmpty()) return;
    out += "{\\v ";
    appendBytes(out, openTarget);
    out += "}";
    openTarget.clear();
  };
  auto closeField = [&] {
    if (openField) out += "}}";
    openField = 0;
  };
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment frag = it.fragment();
    const QTextCharFormat f = frag.charFormat();
    if (f.isImageFormat()) {
      closeField();
      closeLink();
      for (int i = 0; i < frag.length(); ++i) appendPicture(out, doc, f.toImageFormat());
      continue;
    }
    const QByteArray target = hidden ? f.property(kLinkTarget).toByteArray() : QByteArray();
    const int field = hidden && f.hasProperty(kFieldName) ? f.intProperty(kFieldId) : 0;
    if (target != openTarget) closeLink();
    if (field != openField) closeField();
    const QByteArray bookmark = f.property(kBookmark).toByteArray();
    const bool marks = !bookmark.isEmpty() && hidden && t.firstBookmark(bookmark);
    if (marks) {
      out += "{\\*\\bkmkstart ";
      appendBytes(out, bookmark);
      out += "}";
    }
    if (field && field != openField) {
      out += "{\\field{\\*\\fldinst MERGEFIELD \"";
      // Inside the quoted name a backslash takes the next character as it is.
      QByteArray name;
      for (char ch : f.property(kFieldName).toByteArray()) {
        if (ch == '"' || ch == '\\') name += '\\';
        name += ch;
      }
      appendBytes(out, name);
      out += "\"}{\\fldrslt ";
      openField = field;
    }
    const std::string words = charWords(f, t, f.isAnchor() && (!hidden || !target.isEmpty()), hidden);
    // A run that writes no bookmark of its own and has the same words as the run just written
    // joins it, as a reader joins them.
    if (words == lastWords && !marks && !out.empty() && out.back() == '}' && lastRunEnd == out.size()) {
      out.pop_back();  // the same words as the run before: one run
    } else {
      out += "{" + words;
    }
    appendText(out, frag.text());
    out += "}";
    lastWords = words;
    lastRunEnd = out.size();
    openTarget = target;
  }
  closeField();
  closeLink();
}

}  // namespace

std::string writeRtf(const QTextDocument& doc, bool hidden) {
  Tables tables;
  std::string body;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    body += blockWords(b.blockFormat());
    writeBlock(body, doc, b, tables, hidden);
    if (b.next().isValid()) body += "\\par\r\n";
  }
  // No \deff: runs without a family of their own stay without one.
  std::string out = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl";
  for (std::size_t i = 0; i < tables.fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + " ";
    appendBytes(out, QByteArray::fromStdString(encode1252(tables.fonts[i])));  // names are read as 1252
    out += ";}";
  }
  out += "}{\\colortbl;";
  for (const QColor& c : tables.colours)
    out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
           std::to_string(c.blue()) + ";";
  out += "}\r\n" + body + "}";
  return out;
}

}  // namespace rivaze::richtext
