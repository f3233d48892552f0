// Text flowing through fixed frames: the cut before the first line that passes a frame's
// bottom, and the copy of a frame's share into a document of its own.
#include "richtext/flow.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace rivaze::richtext {

namespace {

// The layout of a block, laid out if it was not yet.
QTextLayout* laidOut(QTextDocument& doc, const QTextBlock& b) {
  (void)doc.documentLayout()->blockBoundingRect(b);
  return b.layout();
}

}  // namespace

int overflowPosition(QTextDocument& doc, int from, double bottom) {
  for (QTextBlock b = doc.findBlock(from); b.isValid(); b = b.next()) {
    QTextLayout* l = laidOut(doc, b);
    if (!l) continue;
    const double y0 = l->position().y();
    for (int i = 0; i < l->lineCount(); ++i) {
      const QTextLine line = l->lineAt(i);
      const int pos = b.position() + line.textStart();
      if (pos + line.textLength() <= from && pos < from) continue;  // a line before the start
      if (y0 + line.y() + line.height() > bottom) return std::max(pos, from);
    }
  }
  return -1;
}

double lineTopAt(QTextDocument& doc, int position) {
  const QTextBlock b = doc.findBlock(position);
  if (!b.isValid()) return 0;
  QTextLayout* l = laidOut(doc, b);
  if (!l) return 0;
  const QTextLine line = l->lineForTextPosition(position - b.position());
  return l->position().y() + (line.isValid() ? line.y() : 0);
}

void prepareLike(const QTextDocument& model, QTextDocument& doc) {
  doc.clear();
  doc.setUndoRedoEnabled(false);
  doc.documentLayout()->setPaintDevice(model.documentLayout()->paintDevice());
  doc.setDocumentMargin(model.documentMargin());
  doc.setDefaultFont(model.defaultFont());
  doc.setDefaultTextOption(model.defaultTextOption());
}

void copyRange(const QTextDocument& src, int from, int to, QTextDocument& dst) {
  prepareLike(src, dst);
  auto& source = const_cast<QTextDocument&>(src);  // read only: a cursor wants a mutable document
  const int last = source.characterCount() - 1;
  from = std::clamp(from, 0, std::max(last, 0));
  int end = to < 0 ? last : std::clamp(to, from, last);
  // A cut at a paragraph's start leaves the separator before it out.
  if (end > from && source.findBlock(end).position() == end) --end;
  if (end <= from) return;
  QTextCursor c(&source);
  c.setPosition(from);
  c.setPosition(end, QTextCursor::KeepAnchor);
  QTextCursor d(&dst);
  d.insertFragment(QTextDocumentFragment(c));
  const QTextBlock first = source.findBlock(from);
  QTextBlockFormat bf = first.blockFormat();
  if (first.position() != from) {
    bf.setTextIndent(0);
    bf.setTopMargin(0);
  }
  QTextCursor(&dst).setBlockFormat(bf);
}

int pour(QTextDocument& source, const Pouring& how) {
  QTextDocument* work = &source;
  std::unique_ptr<QTextDocument> rest;  // the remainder, when a frame's width differs
  double width = -1;
  int from = 0, filled = 0;
  for (int i = 0; i < how.frames; ++i) {
    const QSizeF area = how.areaOf(i);
    if (area.isEmpty()) {
      if (i + 1 < how.frames && !how.overflowed(i)) break;
      continue;
    }
    if (area.width() != width) {
      if (from > 0) {
        auto next = std::make_unique<QTextDocument>();
        copyRange(*work, from, -1, *next);
        rest = std::move(next);
        work = rest.get();
        from = 0;
      }
      width = area.width();
      work->setTextWidth(width);
    }
    const double top = lineTopAt(*work, from);
    const int cut = overflowPosition(*work, from, top + area.height());
    how.take(i, *work, from, cut);
    if (cut != from || cut < 0) ++filled;
    if (cut < 0) break;
    from = cut;
    if (i + 1 < how.frames && !how.overflowed(i)) break;
  }
  return filled;
}

}  // namespace rivaze::richtext
