// Finding text in a document: "*" stands for any run of characters (the shortest that
// matches), letter case ignored unless asked; matches can be limited to characters of given
// attributes. Found text can be selected, deleted or replaced.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QRegularExpression;
class QTextCursor;
class QTextDocument;

namespace rivaze::richtext {

// The regular expression of a pattern: literal text, "*" any run (shortest first); the
// placeholder of an empty field between two characters of the text does not part them.
QRegularExpression wildcardExpression(const QString& pattern, bool matchCase = false);

// Attributes every character of a match must have (unset: any).
struct FindFilter {
  bool matchCase = false;
  std::optional<bool> bold, italic, underline, strike, link, field;
  std::optional<QColor> color;
};

// A match: its document position and length (position -1: none).
struct Found {
  int position = -1, length = 0;
  explicit operator bool() const { return position >= 0; }
};

// The first match of pattern at or after from whose characters pass the filter.
Found find(const QTextDocument& doc, const QString& pattern, int from = 0, const FindFilter& filter = {});

// A cursor selecting a match (no selection for none).
QTextCursor selectFound(QTextDocument& doc, const Found& f);

// Deletes a match's text; false for none.
bool deleteFound(QTextDocument& doc, const Found& f);

// Replaces a match by text in the format of the match's first character (a field's name and
// id left out, so the new text is no field); false for none.
bool replaceFound(QTextDocument& doc, const Found& f, const QString& text);

// Replaces every match from the start (each search going on after the replacement); returns
// how many were replaced.
int replaceAll(QTextDocument& doc, const QString& pattern, const QString& text, const FindFilter& filter = {});

}  // namespace rivaze::richtext
