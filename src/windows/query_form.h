// The runtime's own message and question dialog: a picture, a message and a row of buttons
// captioned by the publication; the answer is the 1-based number of the button pressed.
#pragma once

#include "objects/context.h"
#include <QDialog>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

class QFontMetrics;
class QLabel;
class QPushButton;

namespace rivaze::windows {

// At most this many captions of a button list make buttons; the rest are ignored.
inline constexpr int kMaxQueryButtons = 50;

// Button captions of a list separated by "|" (an empty list gives none), at most kMaxQueryButtons.
QStringList splitCaptions(const QString& list);

// A message as shown: every "|" becomes a line break.
QString messageLines(const QString& message);

// Where everything of a query dialog goes, in client coordinates.
struct QueryLayout {
  int buttonWidth = 45;
  int buttonHeight = 25;
  QRect panel;              // the picture
  QRect prompt;             // the message
  bool wrapped = false;     // the message wraps at the screen width
  bool scrolled = false;    // the message is taller than the screen allows and scrolls
  QVector<QRect> buttons;   // one per caption, left to right
  QSize client;
};

// Layout of a dialog with this message (line breaks already made), these captions and a picture
// of this size, on a screen (work area) this large whose window frame takes frame pixels. A
// message too tall for the screen is cut to fit and scrolls, so the buttons stay on the screen.
QueryLayout layoutQuery(const QFontMetrics& fm, const QString& lines, const QStringList& captions,
                        QSize picture, QSize screen, QSize frame);

// The built-in 32×32 icon: the alert sign for fewer than two buttons, the question sign otherwise.
QPixmap builtinQueryIcon(int buttonCount);

class TQueryForm : public QDialog {
 public:
  // picture may be null: the built-in icon is drawn instead.
  TQueryForm(const QString& title, const QString& message, const QString& buttonList,
             const QPixmap& picture, QWidget* owner = nullptr);
  // The same with the captions already apart: one empty caption is one button without a label.
  TQueryForm(const QString& title, const QString& message, const QStringList& captions,
             const QPixmap& picture, QWidget* owner = nullptr);

  // Shows the dialog modally; the number of the button pressed, 0 when dismissed without one.
  int ask();

  const QueryLayout& layoutFacts() const { return layout_; }
  QPushButton* button(int number) const;  // 1-based; null out of range
  int answer() const { return answer_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void placePrompt(QLabel* prompt);  // on the form, or in a scroller when too tall

  QueryLayout layout_;
  QVector<QPushButton*> buttons_;
  int answer_ = 0;
};

// The query dialog as the runtime's commands and notices use it. Headless: prints the dialog
// line and answers 1 (0 without buttons).
int queryDialog(const QString& title, const QString& message, const QString& buttonList,
                const QPixmap& picture = {});
// The same with the captions already apart (the runtime's own boxes: an interface string the
// publication leaves empty still gives its button, without a label).
int queryDialog(const QString& title, const QString& message, const QStringList& captions,
                const QPixmap& picture = {});

// Makes the runtime's notices, error reports and questions (platform::messageBox) use the query
// dialog; their headless line is unchanged.
// Their pictures are found through `pictures` while its runtime lives (none when null).
void useQueryDialogForMessages(const objects::ObjectContext* pictures = nullptr);

// The window a new dialog belongs to: the active one, else the application's main window.
QWidget* dialogOwner();

}  // namespace rivaze::windows
