// The publication's start and exit password dialog: a padlock, an explanation, a password field
// and OK/Cancel; OK is enabled only while something is typed.
#pragma once

#include "objects/context.h"

#include <QDialog>
#include <QRect>
#include <QString>

class QFontMetrics;
class QLineEdit;
class QPushButton;

namespace rivaze::windows {

// Results of the password dialog, as the modal results of a Windows dialog.
enum PasswordResult : int { kPasswordAccepted = 6, kPasswordWrong = 7, kPasswordCancelled = 2 };

// Where everything of a password dialog goes, in client coordinates.
struct PasswordLayout {
  QRect padlock, message, prompt, field, ok, cancel;
  int passwordPanelHeight = 0;
  int buttonPanelHeight = 0;
  QSize client;
};

// Layout for an explanation (line breaks already made), a field label and the two captions;
// fieldHeight is the height of a one-line edit in the dialog font.
PasswordLayout layoutPassword(const QFontMetrics& fm, const QString& message, const QString& prompt,
                              const QString& okCaption, const QString& cancelCaption, int fieldHeight);

// True when typed is the expected password, letter case ignored (full Unicode case folding).
bool passwordMatches(const QString& typed, const QString& expected);

// The built-in 32×32 padlock.
QPixmap builtinPadlockIcon();

class TPasswordEntryForm : public QDialog {
 public:
  // pictures: where the error box's picture is found (none when null).
  TPasswordEntryForm(const QString& expected, QWidget* owner = nullptr, const objects::ObjectContext* pictures = nullptr);

  // Shows the dialog modally: kPasswordAccepted, kPasswordWrong (after the error box) or
  // kPasswordCancelled.
  int ask();

  const PasswordLayout& layoutFacts() const { return layout_; }
  QLineEdit* field() const { return field_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void okClicked();

  QString expected_;
  const objects::ObjectContext* pictures_;
  PasswordLayout layout_;
  QLineEdit* field_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The password dialog as start-up and closing use it (expected in the publication's code page).
// owner null: owned by the application. Headless: prints the dialog line and answers Cancel,
// since OK is disabled on an empty field.
int passwordDialog(const std::string& expected, QWidget* owner = nullptr,
                   const objects::ObjectContext* pictures = nullptr);

}  // namespace rivaze::windows
