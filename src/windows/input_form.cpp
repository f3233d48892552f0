// The input dialog: layout from the font's metrics, OK as the default and Cancel on Esc.
#include "objects/accessibility.h"
#include "windows/input_form.h"

#include "platform/dialogs.h"
#include "platform/window_frames.h"
#include "windows/dialog_look.h"
#include "windows/query_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace rivaze::windows {

namespace {

// The edit field's minimum width. Every input dialog's client area is at least 269 + 24 = 293 px
// wide, however short the prompt is.
constexpr int kDesignedEditWidth = 269;
constexpr int kDesignedEditHeight = 23;


}  // namespace

InputLayout layoutInput(const QFontMetrics& fm, const QString& lines, const QString& okCaption,
                        const QString& cancelCaption) {
  InputLayout l;
  // An empty prompt still reserves one line of the font's height, so the edit field keeps the same
  // gap below the top. Multi-line prompts are measured as a block, one row per line break.
  const QSize text = lines.isEmpty() ? QSize(0, fm.height()) : fm.size(Qt::TextExpandTabs, lines);
  l.prompt = QRect(QPoint(12, 12), text);
  // Example: a 400 px prompt gives a 424 px client and a 400 px edit; a 100 px prompt gives 293
  // and 269.
  const int clientWidth = std::max(kDesignedEditWidth + 24, text.width() + 24);
  l.edit = QRect(12, l.prompt.y() + l.prompt.height() + 8, clientWidth - 24, kDesignedEditHeight);
  // Both buttons get the wider caption's advance plus 16 px. Their height is at least 25 px, or an
  // "M" plus 4 px in large fonts.
  const int bw = std::max(fm.horizontalAdvance(okCaption), fm.horizontalAdvance(cancelCaption)) + 16;
  const int bh = std::max(25, fm.boundingRect(QStringLiteral("M")).height() + 4);
  const int top = l.edit.y() + l.edit.height() + 12;
  // The buttons sit either side of the centre with an 8 px gap. With a 293 px client and 75 px
  // buttons, OK spans 67–142 and Cancel spans 150–225.
  l.ok = QRect(clientWidth / 2 - bw - 4, top, bw, bh);
  l.cancel = QRect(clientWidth / 2 + 4, top, bw, bh);
  l.client = QSize(clientWidth, top + bh + 12);
  return l;
}

TInputBoxForm::TInputBoxForm(const QString& title, const QString& prompt, const QString& initial,
                             const QString& okCaption, const QString& cancelCaption, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(title);
  setFont(dialogFont(dialogLook()));
  const QString lines = messageLines(prompt);
  // Measured after setFont, so fontMetrics() already reflects the dialog font.
  layout_ = layoutInput(fontMetrics(), lines, okCaption, cancelCaption);

  auto* label = new QLabel(this);
  label->setTextFormat(Qt::PlainText);
  label->setText(lines);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(layout_.prompt);

  edit_ = new QLineEdit(initial, this);
  edit_->setGeometry(layout_.edit);
  ok_ = new QPushButton(okCaption, this);
  ok_->setGeometry(layout_.ok);
  ok_->setDefault(true);
  cancel_ = new QPushButton(cancelCaption, this);
  cancel_->setGeometry(layout_.cancel);
  // Without auto-default, Cancel never becomes the default while focused, so Enter still presses
  // OK.
  cancel_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  setFixedSize(layout_.client);
}

void TInputBoxForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  objects::announceAlert(this);
  edit_->setFocus(Qt::OtherFocusReason);
  // Selecting the initial text lets typing replace it outright.
  edit_->selectAll();
  // The dialog takes the keys itself, also where no window manager would give them.
  platform::takeKeyboardFocus(this);
}

QString TInputBoxForm::ask() {
  ArrowPointer pointer;
  // Cancel, Esc and the close box all yield the empty string, so the caller cannot tell a cancel
  // from an empty OK.
  const QString r = exec() == QDialog::Accepted ? edit_->text() : QString();
  platform::returnKeyboardFocus(parentWidget());
  return r;
}

QString inputDialog(const QString& title, const QString& prompt, const QString& initial,
                    const QString& okCaption, const QString& cancelCaption) {
  // With no QApplication (a core application only), no widget can be created, so this goes the
  // headless way and returns initial as if OK were pressed.
  if (platform::isHeadless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    platform::printDialogNotice(title, messageLines(prompt));
    return initial;
  }
  QWidget* owner = dialogOwner();
  // A minimized owner is restored first, so the modal dialog does not sit over a hidden window.
  if (owner && owner->isMinimized()) owner->showNormal();
  TInputBoxForm form(title, prompt, initial, okCaption, cancelCaption, owner);
  return form.ask();
}

}  // namespace rivaze::windows
