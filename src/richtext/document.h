// The document model of rich text on QTextDocument: what the reader stores beyond Qt's own
// formats (link targets, fields, bookmarks) lives in user properties of character formats.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QTextFormat>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTextDocument;
class QPainter;
class QPointF;
class QTextCursor;
class QRectF;

namespace rivaze::richtext {

// User properties of character formats.
enum Property : int {
  kLinkTarget = QTextFormat::UserProperty + 1,  // QByteArray: a link's target, byte for byte
  kFieldName = QTextFormat::UserProperty + 2,   // QByteArray: a field's name ("[SCORE]")
  kFieldId = QTextFormat::UserProperty + 3,     // int: tells neighbouring fields apart
  kBookmark = QTextFormat::UserProperty + 4,    // QByteArray: a bookmark starting at this run
};

// What a document starts from: the holder's font and colour and the colour of links.
struct Defaults {
  QFont font;
  QColor color = Qt::black;
  QColor linkColor = Qt::blue;
};

// Holds a document's layout back while it is edited in bulk: the edits then cost no layout
// work each, and the document is laid out once afterwards.
class BulkEdit {
 public:
  explicit BulkEdit(QTextDocument& doc);
  ~BulkEdit();
  BulkEdit(const BulkEdit&) = delete;
  BulkEdit& operator=(const BulkEdit&) = delete;

 private:
  QTextDocument& doc_;
  QSizeF page_;
};

// Makes an empty document laid out at 96 dpi whatever the screen, with the given defaults.
void prepareDocument(QTextDocument& doc, const Defaults& defaults);

// Whether bytes look like an RTF document ("{\rtf" after leading blanks).
bool isRtf(std::string_view bytes);

// Fills doc with bytes: RTF when they look like it, else plain text in the code page.
void loadText(QTextDocument& doc, std::string_view bytes, const Defaults& defaults);

// Fills doc with plain text in the publication's code page (CR LF, LF or CR end paragraphs).
void loadPlain(QTextDocument& doc, std::string_view bytes, const Defaults& defaults);

// The visible text, paragraphs joined with CR LF, in the publication's code page.
std::string plainText(const QTextDocument& doc);

// The link target under a document position (empty when no link is there).
QByteArray linkTargetAt(const QTextDocument& doc, const QPointF& point);
// The visible text of the link run holding a document position.
QString linkTextAt(const QTextDocument& doc, const QPointF& point);

// Position of the bookmark of that name (case ignored), or -1.
int findBookmark(const QTextDocument& doc, std::string_view name);

// Turns every variable reference "[...]" of the visible text (links and fields skipped) into
// a field named by the reference in capitals; returns how many were made.
int makeVariableFields(QTextDocument& doc);

// A number no field of this process has had yet.
int nextFieldId();

// Gives a field's text from its name.
using FieldValue = std::function<std::string(std::string_view name)>;

// Replaces the text of every field whose name contains `part` (all with an empty part) by its
// value; returns how many fields changed.
int evaluateFields(QTextDocument& doc, const FieldValue& value, std::string_view part = {});

// Whether some field's name contains `part` (evaluateFields would look at it).
bool hasField(QTextDocument& doc, std::string_view part);

// A field's name and the text it shows now.
struct FieldText {
  std::string name, text;
};
// The first field (in document order) whose name contains part; nullopt when none does.
std::optional<FieldText> firstField(QTextDocument& doc, std::string_view part);

// Names of the document's fields in document order.
std::vector<std::string> fieldNames(const QTextDocument& doc);

// Gives every character the font's family and size; its bold, italic, underline and strike-out
// replace each character's own (replaceStyle) or are added to them.
void applyFont(QTextDocument& doc, const QFont& font, bool replaceStyle);

// Draws doc laid out at the width of r into r (clipped to it), scrolled down by scrollY
// pixels; text without a colour of its own takes `text`.
// A selection, when given and not empty, is drawn highlighted.
void paintDocument(QPainter& p, QTextDocument& doc, const QRectF& r, const QColor& text, qreal scrollY = 0,
                   const QTextCursor* selection = nullptr);

// The selected part of a document as RTF for other programs (no link targets, bookmarks or
// field names) and as plain text.
struct Copied {
  std::string rtf, plain;
};
Copied copySelection(const QTextCursor& selection);

// The top of the line holding a document position, in document pixels (-1 for none).
qreal lineTop(QTextDocument& doc, int position);

}  // namespace rivaze::richtext
