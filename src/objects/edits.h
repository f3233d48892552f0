// The edit field: a borderless line or text editor inside the object's border, bound to a
// variable that every keystroke writes and whose changes it shows.
#pragma once

#include "objects/object.h"

#include <QString>

#include <string>
#include <string_view>

class QLineEdit;
class QPlainTextEdit;

namespace rivaze::objects {

// What a field makes of its text: the character case it forces and its maximum length.
struct FieldRules {
  int charCase = 0;   // 0 as typed, 1 upper case, 2 lower case
  int maxLength = 0;  // 0: none
};

// The text as the rules leave it: case applied, cut to the maximum.
QString applyFieldRules(const FieldRules& r, const QString& text);

// A text a variable gives a field: every line break (CR LF, lone CR, lone LF) written CR LF,
// then cut to limit characters, a CR LF counting two (a pair is never cut in half).
std::string fieldTextFromValue(std::string_view value, std::size_t limit);

// Whether a typed text may enter a numbers-only field: digits only.
bool isDigitsOnly(const QString& typed);

// Whether a pasted text may enter a numbers-only field: a 64-bit integer in its normal form.
bool isPlainInteger(const QString& text);

class TFolvaneEditField : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneEditField(QWidget* parent);
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  bool takesShortcut() const override { return true; }
  void pressShortcut() override;
  const std::string* actionFor(int eventCode) const override;
  // The text shown (code page).
  std::string text() const;
  // Replaces the text (a script's caption): the variable follows and the change event is raised.
  void SetText(std::string_view text);
  // The selected text and the caret position counted from 1 (selection start + length + 1).
  std::string selectedText() const;
  int caretPosition() const;
  // The inner editor (the line editor or the text editor).
  QWidget* inner() const;
  // A script gives the field the keyboard focus: a one-line field that did not have it selects
  // its whole text, as a tab move leaves it; a multi-line one keeps its caret.
  void takeFocus();
  // The field owning a widget (the inner editor or the field itself), or null.
  static TFolvaneEditField* owning(QWidget* w);
  // The longest text a variable can put in the field.
  int textLimit() const { return MaxLength > 0 ? MaxLength : 60000; }

  std::string ChangeAction, EditMask;
  bool WordWrap = false, ScrollBar = false, MultiLine = false, Password = false, NumbersOnly = false;
  int MaxLength = 0, CharCase = 0;

 protected:
  void initializeBinding() override;
  void boundVariableChanged(std::string_view value) override;
  void notify(const Notice& n) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void FillChanged() override { applyColours(); }
  void LineChanged() override { layoutInner(); }
  void FontChanged(bool styleChanged) override;
  void FontColorChanged() override { applyColours(); }

 private:
  // Makes the inner editor for the current settings (the old one goes).
  void rebuildInner();
  // Places the inner editor: multi-line fills the client area, one line is centred.
  void layoutInner();
  // The fill colour and the font colour on the inner editor.
  void applyColours();
  // Puts a text in the editor without raising events, caret at the end.
  void showText(const QString& t);
  // A change by the user: rules applied, the variable written, the change script posted.
  void userChanged();
  // A paste into a numbers-only field: only a plain integer enters, else a beep.
  bool pasteNumber();
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Events of a masked line editor: Esc gives back the text on entry, leaving checks the mask.
  bool maskEvent(QEvent* e);

  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
  bool updating_ = false;
  bool keepLiterals_ = true;  // a masked text is reported with its literals
  QString textAtEntry_;        // a masked field's text when it took the focus
};

}  // namespace rivaze::objects
