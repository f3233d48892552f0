// The one-line text entry dialog of InputBox: a prompt, an edit field, OK and Cancel.
#pragma once

#include <QDialog>
#include <QRect>
#include <QString>

class QFontMetrics;
class QLineEdit;
class QPushButton;

namespace rivaze::windows {

// Where everything of an input dialog goes, in client coordinates.
struct InputLayout {
  QRect prompt, edit, ok, cancel;
  QSize client;
};

// Layout for a prompt (line breaks already made) and the two button captions.
InputLayout layoutInput(const QFontMetrics& fm, const QString& lines, const QString& okCaption,
                        const QString& cancelCaption);

class TInputBoxForm : public QDialog {
 public:
  TInputBoxForm(const QString& title, const QString& prompt, const QString& initial, const QString& okCaption,
                const QString& cancelCaption, QWidget* owner = nullptr);

  // Shows the dialog modally: the entered text on OK, the empty string otherwise.
  QString ask();

  const InputLayout& layoutFacts() const { return layout_; }
  QLineEdit* edit() const { return edit_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  InputLayout layout_;
  QLineEdit* edit_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The input dialog as InputBox uses it. Headless: prints the dialog line and answers OK with
// the initial text.
QString inputDialog(const QString& title, const QString& prompt, const QString& initial,
                    const QString& okCaption, const QString& cancelCaption);

}  // namespace rivaze::windows
