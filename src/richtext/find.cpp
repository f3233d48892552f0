// Finding, selecting, deleting and replacing text in a document.
#include "richtext/find.h"

#include "richtext/document.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace rivaze::richtext {

namespace {

// Whether a character format passes the filter.
bool passes(const QTextCharFormat& f, const FindFilter& filter) {
  auto same = [](const std::optional<bool>& want, bool has) { return !want || *want == has; };
  return same(filter.bold, f.fontWeight() >= QFont::Bold) && same(filter.italic, f.fontItalic()) &&
         same(filter.underline, f.fontUnderline() || f.underlineStyle() != QTextCharFormat::NoUnderline) &&
         same(filter.strike, f.fontStrikeOut()) && same(filter.link, f.hasProperty(kLinkTarget)) &&
         same(filter.field, f.hasProperty(kFieldName)) &&
         (!filter.color || (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().color() == *filter.color));
}

// Whether the filter asks anything of the formats.
bool filters(const FindFilter& f) {
  return f.bold || f.italic || f.underline || f.strike || f.link || f.field || f.color;
}

// Whether every character from `from` to `to` passes the filter.
bool rangePasses(const QTextDocument& doc, int from, int to, const FindFilter& filter) {
  for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() < to; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (frag.position() + frag.length() <= from || frag.position() >= to) continue;
      if (!passes(frag.charFormat(), filter)) return false;
    }
  return true;
}

// The literal text of a pattern: the placeholder an empty field keeps may lie between any two
// of its characters (the field shows nothing there).
QString literalExpression(const QString& part) {
  QString rx;
  for (qsizetype i = 0; i < part.size(); ++i) {
    const bool pairStart = part[i].isHighSurrogate() && i + 1 < part.size();
    rx += QRegularExpression::escape(part.mid(i, pairStart ? 2 : 1));
    if (pairStart) ++i;
    if (i + 1 < part.size()) rx += QStringLiteral("\\x{200B}*");
  }
  return rx;
}

}  // namespace

QRegularExpression wildcardExpression(const QString& pattern, bool matchCase) {
  QString rx;
  for (const QString& part : pattern.split(u'*')) {
    if (!rx.isEmpty() || pattern.startsWith(u'*')) rx += QStringLiteral(".*?");
    rx += literalExpression(part);
  }
  if (pattern.endsWith(u'*') && pattern.size() > 1) rx += QStringLiteral(".*?");
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (!matchCase) options |= QRegularExpression::CaseInsensitiveOption;
  return QRegularExpression(rx, options);
}

Found find(const QTextDocument& doc, const QString& pattern, int from, const FindFilter& filter) {
  if (pattern.isEmpty() || from < 0) return {};
  // One character per document position (paragraph ends as line feeds, no-break spaces as
  // blanks): documents of the reader hold no frames, whose marks the plain text would drop.
  const QString text = doc.toPlainText();
  if (from > text.size()) return {};
  const QRegularExpression rx = wildcardExpression(pattern, filter.matchCase);
  const bool checkFormats = filters(filter);
  for (int at = from; at <= text.size();) {
    const QRegularExpressionMatch m = rx.match(text, at);
    if (!m.hasMatch()) return {};
    const int start = int(m.capturedStart()), length = int(m.capturedLength());
    if (!checkFormats || rangePasses(doc, start, start + length, filter)) return {start, length};
    at = start + 1;
  }
  return {};
}

QTextCursor selectFound(QTextDocument& doc, const Found& f) {
  QTextCursor c(&doc);
  if (!f) return c;
  c.setPosition(f.position);
  c.setPosition(f.position + f.length, QTextCursor::KeepAnchor);
  return c;
}

bool deleteFound(QTextDocument& doc, const Found& f) {
  if (!f) return false;
  selectFound(doc, f).removeSelectedText();
  return true;
}

bool replaceFound(QTextDocument& doc, const Found& f, const QString& text) {
  if (!f) return false;
  QTextCursor c = selectFound(doc, f);
  QTextCursor first(&doc);
  first.setPosition(f.position + (f.length > 0 ? 1 : 0));
  QTextCharFormat format = first.charFormat();
  format.clearProperty(kFieldName);
  format.clearProperty(kFieldId);
  c.insertText(text, format);
  return true;
}

int replaceAll(QTextDocument& doc, const QString& pattern, const QString& text, const FindFilter& filter) {
  int n = 0;
  for (Found f = find(doc, pattern, 0, filter); f;
       f = find(doc, pattern, f.position + int(text.size()) + (f.length == 0 ? 1 : 0), filter)) {
    replaceFound(doc, f, text);
    ++n;
    if (f.length == 0 && text.isEmpty()) break;  // nothing more could change
  }
  return n;
}

}  // namespace rivaze::richtext
