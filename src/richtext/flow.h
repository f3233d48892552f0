// Text flowing through a chain of fixed frames: each frame takes the lines that fit its
// height at its width, and the rest goes on to the next frame.
#pragma once

#include <QSizeF>

#include <functional>

class QTextDocument;

namespace rivaze::richtext {

// The first position, from `from` on, of a line whose bottom passes `bottom` (document pixels
// of doc as laid out now); -1 when everything from `from` fits.
int overflowPosition(QTextDocument& doc, int from, double bottom);

// The top of the line holding a position, from the layout (0 for an empty document).
double lineTopAt(QTextDocument& doc, int position);

// Makes doc an empty document laid out like model (paint device, margin, font, text options).
void prepareLike(const QTextDocument& model, QTextDocument& doc);

// Fills dst (emptied) with src's text from `from` to `to` (-1: the end), formats, links,
// fields and bookmarks included; a paragraph cut in the middle keeps its paragraph format
// without the first-line indent and the space before it.
void copyRange(const QTextDocument& src, int from, int to, QTextDocument& dst);

// What pouring a document through frames asks of its caller.
struct Pouring {
  int frames = 0;
  // The text area of frame i (asked just before the frame is filled; an empty size takes
  // nothing and hands all on).
  std::function<QSizeF(int)> areaOf;
  // Frame i takes source's text from `from` to `to` (-1: to the end).
  std::function<void(int i, const QTextDocument& source, int from, int to)> take;
  // Frame i overflowed and frame i + 1 exists; false stops the pouring.
  std::function<bool(int i)> overflowed;
};

// Pours source through the frames (source is laid out at the first frame's width, and its
// remainder copied and laid out again only where the width changes); frames after the one
// that takes the end take nothing. Returns how many frames took text.
int pour(QTextDocument& source, const Pouring& how);

}  // namespace rivaze::richtext
