// The password dialog: the layout from the font's metrics, the comparison without letter case,
// and the error box after a wrong password.
#include "objects/accessibility.h"
#include "windows/password_form.h"

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/window_frames.h"
#include "script/messages.h"
#include "windows/dialog_look.h"
#include "windows/query_form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace rivaze::windows {

namespace {

// The password field's fixed width; the padlock is a 32 px square.
constexpr int kFieldWidth = 153;
constexpr int kPadlockSize = 32;

// An interface string of the publication as Qt text.
QString ui(script::UiString which) { return platform::fromCodePage(script::uiString(which)); }


}  // namespace

PasswordLayout layoutPassword(const QFontMetrics& fm, const QString& message, const QString& prompt,
                              const QString& okCaption, const QString& cancelCaption, int fieldHeight) {
  PasswordLayout l;
  // An empty explanation takes no space at all, unlike the input dialog's prompt.
  const QSize msg = message.isEmpty() ? QSize(0, 0) : fm.size(Qt::TextExpandTabs, message);
  // The padlock column is at least 32 px tall and grows to the explanation's height.
  const int padlockHeight = std::max(kPadlockSize, msg.height());
  // The width of the padlock row: 12 px margin, padlock, 8 px gap, text at x = 52, and 12 px
  // margin, so the message width + 64.
  const int a = kPadlockSize + msg.width() + 32;
  const int bw = std::max(fm.horizontalAdvance(okCaption), fm.horizontalAdvance(cancelCaption)) + 16;
  const int bh = std::max(25, fm.boundingRect(QStringLiteral("M")).height() + 4);
  l.buttonPanelHeight = bh + 24;
  l.passwordPanelHeight = fieldHeight + 36;
  const int promptWidth = fm.horizontalAdvance(prompt);
  const int r = promptWidth + kFieldWidth + 4;
  // The widest of the three rows wins. Example: message 200 → 264; prompt 60 → r = 217 → 241;
  // buttons 75 → 174; width 264.
  const int width = std::max({a, r + 24, 2 * bw + 24});
  // The height is the padlock row, both panels and 24 px of margin.
  const int height = padlockHeight + l.passwordPanelHeight + l.buttonPanelHeight + 24;
  l.client = QSize(width, height);
  l.padlock = QRect(12, 12, kPadlockSize, padlockHeight);
  l.message = QRect(52, 12, msg.width(), msg.height());
  // The two bottom panels: the password row above the button row.
  const int passwordTop = height - l.buttonPanelHeight - l.passwordPanelHeight;
  // The label-and-field row is centred. In the example above, 132 − 108 gives promptLeft = 24.
  const int promptLeft = width / 2 - r / 2;
  // The panel is fieldHeight + 36, so the field gets 18 px above and below.
  l.field = QRect(promptLeft + promptWidth + 4, passwordTop + (l.passwordPanelHeight - fieldHeight) / 2, kFieldWidth,
                  fieldHeight);
  // The label is centred vertically on the field.
  l.prompt = QRect(promptLeft, l.field.y() + (fieldHeight - fm.height()) / 2, promptWidth, fm.height());
  // The buttons start 12 px into the button panel; the panel's extra 24 px leaves 12 px below them
  // too.
  const int buttonTop = height - l.buttonPanelHeight + 12;
  l.ok = QRect(width / 2 - bw - 4, buttonTop, bw, bh);
  l.cancel = QRect(width / 2 + 4, buttonTop, bw, bh);
  return l;
}

bool passwordMatches(const QString& typed, const QString& expected) {
  // Both sides are case-folded, so "Secret" matches "SECRET". An empty typed text would match an
  // empty expected one, but okClicked never passes empty text.
  return typed.toCaseFolded() == expected.toCaseFolded();
}

QPixmap builtinPadlockIcon() {
  QPixmap pm(kPadlockSize, kPadlockSize);
  // The transparent fill keeps everything outside the drawn padlock see-through.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The shackle, then the body with its key hole.
  p.setPen(QPen(QColor(90, 90, 96), 3));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(9, 16);
  shackle.lineTo(9, 10);
  // A half-circle from 180° sweeping −180° runs clockwise over the top, joining the two legs at x
  // 9 and 23.
  shackle.arcTo(QRectF(9, 3, 14, 14), 180, -180);
  shackle.lineTo(23, 16);
  p.drawPath(shackle);
  p.setPen(QPen(QColor(120, 84, 10), 1));
  p.setBrush(QColor(232, 184, 40));
  // The .5 offsets put the 1 px outline on pixel centres, so antialiasing keeps it sharp.
  p.drawRoundedRect(QRectF(5.5, 15.5, 21, 15), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 40, 0));
  p.drawEllipse(QRectF(14, 19, 4, 4));
  p.drawRect(QRectF(15, 22, 2, 5));
  return pm;
}

TPasswordEntryForm::TPasswordEntryForm(const QString& expected, QWidget* owner, const objects::ObjectContext* pictures)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      expected_(expected), pictures_(pictures) {
  const QString title = ui(script::UiString::PwordTitle);
  // Falls back to a fixed title when the publication gives none.
  setWindowTitle(title.isEmpty() ? QStringLiteral("Password") : title);
  setFont(dialogFont(dialogLook()));
  const QString message = messageLines(ui(script::UiString::PwordMsg));
  const QString prompt = ui(script::UiString::PwordPrompt);
  const QString okCaption = ui(script::UiString::Ok), cancelCaption = ui(script::UiString::Cancel);

  // The field is created before the layout because its sizeHint supplies the field height in the
  // current font and style.
  field_ = new QLineEdit(this);
  field_->setEchoMode(QLineEdit::Password);
  field_->setObjectName(QStringLiteral("Password"));
  layout_ = layoutPassword(fontMetrics(), message, prompt, okCaption, cancelCaption,
                           field_->sizeHint().height());
  field_->setGeometry(layout_.field);

  auto* lock = new QLabel(this);
  lock->setPixmap(builtinPadlockIcon());
  lock->setAlignment(Qt::AlignCenter);
  lock->setGeometry(layout_.padlock);
  auto* msg = new QLabel(message, this);
  msg->setTextFormat(Qt::PlainText);
  msg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  msg->setGeometry(layout_.message);
  auto* label = new QLabel(prompt, this);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(layout_.prompt);
  label->setBuddy(field_);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  // A 2 px sunken line along the top edge of the button panel.
  bevel->setGeometry(0, layout_.client.height() - layout_.buttonPanelHeight, layout_.client.width(), 2);

  ok_ = new QPushButton(okCaption, this);
  ok_->setGeometry(layout_.ok);
  ok_->setDefault(true);
  // OK is disabled until something is typed; the textChanged connection below re-enables it.
  ok_->setEnabled(false);
  cancel_ = new QPushButton(cancelCaption, this);
  cancel_->setGeometry(layout_.cancel);
  cancel_->setAutoDefault(false);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) { ok_->setEnabled(!t.isEmpty()); });
  connect(ok_, &QPushButton::clicked, this, &TPasswordEntryForm::okClicked);
  // Cancel ends the dialog with kPasswordCancelled directly rather than through reject().
  connect(cancel_, &QPushButton::clicked, this, [this] { done(kPasswordCancelled); });
  setFixedSize(layout_.client);
}

void TPasswordEntryForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  objects::announceAlert(this);
  field_->setFocus(Qt::OtherFocusReason);
  // The dialog takes the keys itself, also where no window manager would give them.
  platform::takeKeyboardFocus(this);
}

// Compares what was typed; a wrong password is told in the error box before the dialog closes.
void TPasswordEntryForm::okClicked() {
  if (field_->text().isEmpty()) return;  // Enter on an empty field: OK is disabled
  if (passwordMatches(field_->text(), expected_)) {
    done(kPasswordAccepted);
    return;
  }
  // One button, whatever its caption: an empty one (or one holding "|") still gives the single
  // button that Return presses.
  queryDialog(ui(script::UiString::PwordTitle), ui(script::UiString::PwordError), QStringList{ui(script::UiString::Ok)},
              dialogPicture(pictures_, dialogLook().alertPicture));
  // Reached only after the modal error box returns, so the password dialog stays open behind it
  // until then.
  done(kPasswordWrong);
}

int TPasswordEntryForm::ask() {
  ArrowPointer pointer;
  // exec() returns the code passed to done(); reject gives QDialog::Rejected, which is mapped
  // below.
  const int r = exec();
  platform::returnKeyboardFocus(parentWidget());
  // Esc and the close box reject: that is a cancel.
  return r == kPasswordAccepted || r == kPasswordWrong ? r : kPasswordCancelled;
}

int passwordDialog(const std::string& expected, QWidget* owner, const objects::ObjectContext* pictures) {
  if (platform::isHeadless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    platform::printDialogNotice(ui(script::UiString::PwordTitle), messageLines(ui(script::UiString::PwordMsg)));
    return kPasswordCancelled;
  }
  // The expected password is converted from the publication's code page, so it compares as Unicode
  // with what was typed.
  TPasswordEntryForm form(platform::fromCodePage(expected), owner, pictures);
  return form.ask();
}

}  // namespace rivaze::windows
