// The document model's operations: loading, plain export, links, bookmarks, fields, painting.
#include "richtext/document.h"

#include "platform/codepage.h"
#include "richtext/rtf_reader.h"
#include "richtext/rtf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace rivaze::richtext {

namespace {

// The device layouts measure on: 96 dots per inch, so line breaks never depend on the screen.
QPaintDevice* layoutDevice() {
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
  }();
  return &device;
}

// A run of text with one format, as document positions.
struct Run {
  int start, length;
  QTextCharFormat format;
};

// Every run of the document in order.
std::vector<Run> runs(const QTextDocument& doc) {
  std::vector<Run> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment f = it.fragment();
      if (f.isValid()) out.push_back({f.position(), f.length(), f.charFormat()});
    }
  return out;
}

// The format of the character at a position (not the one before it).
QTextCharFormat formatAt(const QTextDocument& doc, int pos) {
  QTextBlock b = doc.findBlock(pos);
  for (auto it = b.begin(); !it.atEnd(); ++it)
    if (it.fragment().contains(pos)) return it.fragment().charFormat();
  return {};
}

// The document position under a point, or -1.
int positionAt(const QTextDocument& doc, const QPointF& point) {
  return doc.documentLayout() ? doc.documentLayout()->hitTest(point, Qt::ExactHit) : -1;
}

// Replaces the text between two positions with text in format f; a bookmark in f stays on the
// first character only.
void replaceRange(QTextDocument& doc, int from, int to, const QString& text, QTextCharFormat f) {
  const QByteArray bookmark = f.property(kBookmark).toByteArray();
  f.clearProperty(kBookmark);
  QTextCursor c(&doc);
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  // An empty field keeps a zero-width character, so the field stays in the document.
  c.insertText(text.isEmpty() ? QString(QChar(0x200B)) : text, f);
  if (bookmark.isEmpty()) return;
  c.setPosition(from);
  c.setPosition(from + 1, QTextCursor::KeepAnchor);
  QTextCharFormat mark;
  mark.setProperty(kBookmark, bookmark);
  c.mergeCharFormat(mark);
}

}  // namespace

// A null page size makes the layout ignore changes; the old size lays the document out again.
BulkEdit::BulkEdit(QTextDocument& doc) : doc_(doc), page_(doc.pageSize()) { doc_.setPageSize(QSizeF(0, 0)); }
BulkEdit::~BulkEdit() { doc_.setPageSize(page_); }

int nextFieldId() {
  static int last = 0;  // per process: the numbers only need to differ
  return ++last;
}

void prepareDocument(QTextDocument& doc, const Defaults& defaults) {
  doc.clear();
  doc.documentLayout()->setPaintDevice(layoutDevice());
  doc.setDocumentMargin(0);
  doc.setDefaultFont(defaults.font);
  doc.setUndoRedoEnabled(false);
}

bool isRtf(std::string_view bytes) {
  while (!bytes.empty() && static_cast<unsigned char>(bytes.front()) <= ' ') bytes.remove_prefix(1);
  return bytes.substr(0, 5) == "{\\rtf";
}

void loadText(QTextDocument& doc, std::string_view bytes, const Defaults& defaults) {
  if (isRtf(bytes)) {
    prepareDocument(doc, defaults);
    readRtf(doc, bytes, defaults);
  } else {
    loadPlain(doc, bytes, defaults);
  }
}

void loadPlain(QTextDocument& doc, std::string_view bytes, const Defaults& defaults) {
  prepareDocument(doc, defaults);
  QString text = platform::fromCodePage(bytes);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QChar('\r'), QChar('\n'));
  BulkEdit bulk(doc);
  QTextCursor(&doc).insertText(text);
}

std::string plainText(const QTextDocument& doc) {
  QString text;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b != doc.begin()) text += QLatin1String("\r\n");
    text += b.text();
  }
  text.remove(QChar(0x200B));
  text.replace(QChar(0x2028), QLatin1String("\r\n"));
  return platform::toCodePage(text);
}

QByteArray linkTargetAt(const QTextDocument& doc, const QPointF& point) {
  int pos = positionAt(doc, point);
  return pos < 0 ? QByteArray() : formatAt(doc, pos).property(kLinkTarget).toByteArray();
}

QString linkTextAt(const QTextDocument& doc, const QPointF& point) {
  int pos = positionAt(doc, point);
  if (pos < 0) return {};
  QByteArray target = formatAt(doc, pos).property(kLinkTarget).toByteArray();
  if (target.isEmpty()) return {};
  // The neighbouring fragments of the block with the same target make one link.
  QTextBlock b = doc.findBlock(pos);
  QString text, run;
  bool holds = false;
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    QTextFragment f = it.fragment();
    if (f.charFormat().property(kLinkTarget).toByteArray() != target) {
      if (holds) break;
      run.clear();
      continue;
    }
    run += f.text();
    holds = holds || f.contains(pos);
  }
  return holds ? run : QString();
}

int findBookmark(const QTextDocument& doc, std::string_view name) {
  for (const Run& r : runs(doc)) {
    QByteArray b = r.format.property(kBookmark).toByteArray();
    if (!b.isEmpty() && platform::equalsNoCase(std::string_view(b.constData(), b.size()), name)) return r.start;
  }
  return -1;
}

int makeVariableFields(QTextDocument& doc) {
  const QString raw = doc.toRawText();
  struct Match { int from, to; };  // "[" to "]" inclusive
  std::vector<Match> found;
  auto special = [&doc](int from, int to) {
    for (int p = from; p <= to; ++p) {
      QTextCharFormat f = formatAt(doc, p);
      if (f.hasProperty(kLinkTarget) || f.hasProperty(kFieldName)) return true;
    }
    return false;
  };
  int from = 0;
  while (true) {
    int open = raw.indexOf(QChar('['), from);
    if (open < 0) break;
    int close = raw.indexOf(QChar(']'), open + 1);
    if (close < 0) break;
    // A nested reference takes in further "]" until the brackets balance.
    while (raw.mid(open, close - open + 1).count(QChar('[')) > raw.mid(open, close - open + 1).count(QChar(']'))) {
      int next = raw.indexOf(QChar(']'), close + 1);
      if (next < 0) { close = -1; break; }
      close = next;
    }
    QString body = close < 0 ? QString() : raw.mid(open, close - open + 1);
    if (close < 0 || body.contains(QChar(0x2029)) || special(open, close)) {
      from = open + 1;
      continue;
    }
    found.push_back({open, close});
    from = close + 1;
  }
  BulkEdit bulk(doc);
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    QTextCharFormat f = formatAt(doc, it->from);
    std::string name = platform::toUpper(platform::toCodePage(raw.mid(it->from, it->to - it->from + 1)));
    f.setProperty(kFieldName, QByteArray::fromStdString(name));
    f.setProperty(kFieldId, nextFieldId());
    replaceRange(doc, it->from, it->to + 1, platform::fromCodePage(name), f);
  }
  return static_cast<int>(found.size());
}

namespace {

// One field: its span of the document (a field may lie in several fragments), its id, its
// name and its format.
struct FieldSpan {
  int start, end, id;
  QByteArray name;
  QTextCharFormat format;
};

// The fields of a document in document order, kept with the document: any change the index
// did not make itself marks it stale, and the next look-up scans the document again.
class FieldIndex : public QObject {
 public:
  explicit FieldIndex(QTextDocument* doc) : QObject(doc) {
    setObjectName(QStringLiteral("rivaze-field-index"));
    connect(doc, &QTextDocument::contentsChange, this, [this](int, int, int) {
      if (!editing) valid = false;
    });
  }
  std::vector<FieldSpan> spans;
  bool valid = false, editing = false;
};

// Every field of the document, by one scan of its fragments. Fragments are told apart by
// their format index, so the scan copies no formats but those of fields.
std::vector<FieldSpan> scanFields(const QTextDocument& doc) {
  std::vector<FieldSpan> spans;
  const QList<QTextFormat> formats = doc.allFormats();
  std::vector<signed char> isField(static_cast<std::size_t>(formats.size()), -1);  // -1 not yet known
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const int index = frag.charFormatIndex();
      if (index < 0 || index >= static_cast<int>(isField.size())) continue;
      signed char& known = isField[static_cast<std::size_t>(index)];
      if (known < 0) known = formats[index].hasProperty(kFieldName);
      if (!known) continue;
      const QTextCharFormat f = formats[index].toCharFormat();
      const int id = f.intProperty(kFieldId);
      if (!spans.empty() && spans.back().id == id && spans.back().end == frag.position()) {
        spans.back().end = frag.position() + frag.length();
        continue;
      }
      spans.push_back({frag.position(), frag.position() + frag.length(), id, f.property(kFieldName).toByteArray(), f});
    }
  return spans;
}

// The document's field index, scanned again when stale.
FieldIndex& fieldIndex(QTextDocument& doc) {
  auto* index = doc.findChild<FieldIndex*>(QStringLiteral("rivaze-field-index"), Qt::FindDirectChildrenOnly);
  if (!index) index = new FieldIndex(&doc);
  if (!index->valid) {
    index->spans = scanFields(doc);
    index->valid = true;
  }
  return *index;
}

// Whether a field's name holds part (every name holds the empty part).
bool nameHolds(const QByteArray& name, std::string_view part) {
  return part.empty() || std::string_view(name.constData(), static_cast<std::size_t>(name.size())).find(part) != std::string_view::npos;
}

// The text a field shows now (its placeholder for empty values left out).
QString spanText(QTextDocument& doc, const FieldSpan& s) {
  QTextCursor c(&doc);
  c.setPosition(s.start);
  c.setPosition(s.end, QTextCursor::KeepAnchor);
  QString now = c.selectedText();
  now.remove(QChar(0x200B));
  return now;
}

}  // namespace

int evaluateFields(QTextDocument& doc, const FieldValue& value, std::string_view part) {
  FieldIndex& index = fieldIndex(doc);
  std::vector<FieldSpan>& spans = index.spans;
  int changed = 0;
  // Many fields at once are changed in bulk; a few keep the layout's own incremental work.
  std::optional<BulkEdit> bulk;
  if (spans.size() > 16 && part.empty()) bulk.emplace(doc);
  index.editing = true;
  for (std::size_t i = spans.size(); i-- > 0;) {
    FieldSpan& s = spans[i];
    if (!nameHolds(s.name, part)) continue;
    const QString text = platform::fromCodePage(value(std::string_view(s.name.constData(), static_cast<std::size_t>(s.name.size()))));
    if (spanText(doc, s) == text) continue;
    replaceRange(doc, s.start, s.end, text, s.format);
    // The fields after this one move by the change of its length.
    const int delta = static_cast<int>(std::max<qsizetype>(text.size(), 1)) - (s.end - s.start);
    s.end += delta;
    for (std::size_t j = i + 1; j < spans.size(); ++j) {
      spans[j].start += delta;
      spans[j].end += delta;
    }
    ++changed;
  }
  index.editing = false;
  return changed;
}

bool hasField(QTextDocument& doc, std::string_view part) {
  for (const FieldSpan& s : fieldIndex(doc).spans)
    if (nameHolds(s.name, part)) return true;
  return false;
}

std::optional<FieldText> firstField(QTextDocument& doc, std::string_view part) {
  for (const FieldSpan& s : fieldIndex(doc).spans)
    if (nameHolds(s.name, part)) return FieldText{s.name.toStdString(), platform::toCodePage(spanText(doc, s))};
  return std::nullopt;
}

std::vector<std::string> fieldNames(const QTextDocument& doc) {
  std::vector<std::string> out;
  int lastId = 0;
  for (const Run& r : runs(doc)) {
    if (!r.format.hasProperty(kFieldName)) continue;
    int id = r.format.intProperty(kFieldId);
    if (id != lastId) out.push_back(r.format.property(kFieldName).toByteArray().toStdString());
    lastId = id;
  }
  return out;
}

void paintDocument(QPainter& p, QTextDocument& doc, const QRectF& r, const QColor& text, qreal scrollY,
                   const QTextCursor* selection) {
  if (r.width() <= 0 || r.height() <= 0) return;
  if (doc.textWidth() != r.width()) doc.setTextWidth(r.width());
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  p.translate(r.left(), r.top() - scrollY);
  const QRectF clip(0, scrollY, r.width(), r.height());
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = clip;
  ctx.palette.setColor(QPalette::Text, text);
  if (selection && selection->hasSelection()) {
    QAbstractTextDocumentLayout::Selection sel;
    sel.cursor = *selection;
    sel.format.setBackground(QColor(0, 120, 215));
    sel.format.setForeground(Qt::white);
    ctx.selections.push_back(sel);
  }
  doc.documentLayout()->draw(&p, ctx);
  p.restore();
}

void applyFont(QTextDocument& doc, const QFont& font, bool replaceStyle) {
  BulkEdit bulk(doc);
  // Run by run, so each keeps what the font does not set (colours, links, fields).
  for (const Run& r : runs(doc)) {
    QTextCharFormat f = r.format;
    f.setFontFamilies({font.family()});
    if (font.pointSizeF() > 0) f.setFontPointSize(font.pointSizeF());
    if (replaceStyle) {
      f.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
      f.setFontItalic(font.italic());
      f.setFontStrikeOut(font.strikeOut());
      if (!f.isAnchor()) f.setFontUnderline(font.underline());
    } else {
      if (font.bold()) f.setFontWeight(QFont::Bold);
      if (font.italic()) f.setFontItalic(true);
      if (font.underline()) f.setFontUnderline(true);
      if (font.strikeOut()) f.setFontStrikeOut(true);
    }
    QTextCursor c(&doc);
    c.setPosition(r.start);
    c.setPosition(r.start + r.length, QTextCursor::KeepAnchor);
    c.setCharFormat(f);
  }
}

Copied copySelection(const QTextCursor& selection) {
  QTextDocument part;
  part.setUndoRedoEnabled(false);
  QTextCursor(&part).insertFragment(selection.selection());
  Copied out;
  out.rtf = writeRtf(part, false);
  out.plain = plainText(part);
  return out;
}

qreal lineTop(QTextDocument& doc, int position) {
  QTextBlock b = doc.findBlock(position);
  if (!b.isValid() || !b.layout()) return -1;
  const qreal top = doc.documentLayout()->blockBoundingRect(b).top();
  QTextLine line = b.layout()->lineForTextPosition(position - b.position());
  return line.isValid() ? top + line.y() : top;
}

}  // namespace rivaze::richtext
