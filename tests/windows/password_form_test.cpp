// The password dialog: its layout, the comparison, OK enabling, the results and the headless answer.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "script/messages.h"
#include "windows/password_form.h"
#include "windows/query_form.h"

namespace rivaze::windows {
namespace {

// Fixture for the dialog tests: the application is created, windows mode is forced on by setting
// the variable and then calling initHeadless so the change is picked up, and the dialog's UI
// strings get known values. TearDown sets the same six keys back to empty, so later tests do not
// see them.
class PasswordForm : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    qputenv("FOLVANE_HEADLESS", "0");
    platform::initHeadless();
    // The title "Clave" is what acceptErrorBoxLater looks for on the error box, and title plus
    // message form the headless line "dialog: Clave: Escriba la clave".
    for (const auto& [k, v] : {std::pair{"L_OK", "OK"}, {"L_CANCEL", "Cancelar"}, {"L_PWORDTITLE", "Clave"},
                               {"L_PWORDMSG", "Escriba la clave"}, {"L_PWORDPROMPT", "Clave:"},
                               {"L_PWORDERROR", "Clave incorrecta"}})
      script::setUiString(k, v);
  }
  void TearDown() override {
    for (const char* k : {"L_OK", "L_CANCEL", "L_PWORDTITLE", "L_PWORDMSG", "L_PWORDPROMPT", "L_PWORDERROR"})
      script::setUiString(k, "");
  }
};

TEST(PasswordLayout, SizesFollowTheTextsAndTheButtonsAreCentred) {
  testing::app();
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(12);
  const QFontMetrics fm(f);
  struct Case {
    const char* what;
    QString message, prompt, ok, cancel;
  } cases[] = {
      {"short texts", QStringLiteral("Clave"), QStringLiteral("Clave:"), QStringLiteral("OK"),
       QStringLiteral("Cancel")},
      {"long message", QString(60, u'x'), QStringLiteral("Clave:"), QStringLiteral("OK"), QStringLiteral("Cancel")},
      {"tall message", QStringLiteral("a\nb\nc\nd\ne\nf"), QStringLiteral("P:"), QStringLiteral("OK"),
       QStringLiteral("Cancelar")},
      {"wide captions", QStringLiteral("m"), QStringLiteral("p"), QString(40, u'O'), QStringLiteral("C")},
      {"long prompt", QStringLiteral("m"), QString(50, u'p'), QStringLiteral("OK"), QStringLiteral("C")},
  };
  for (const Case& c : cases) {
    // The 23 passed here comes back in the expected client height below as (23 + 36).
    const PasswordLayout l = layoutPassword(fm, c.message, c.prompt, c.ok, c.cancel, 23);
    const int msgW = fm.size(Qt::TextExpandTabs, c.message).width();
    const int msgH = fm.size(Qt::TextExpandTabs, c.message).height();
    // Both buttons share one width: the wider caption plus 16. In "wide captions" the forty O's
    // make 2 * bw + 24 the widest need, so it sets the client width.
    const int bw = std::max(fm.horizontalAdvance(c.ok), fm.horizontalAdvance(c.cancel)) + 16;
    // Width of the prompt row. The trailing 4 is the gap checked below between the prompt and the
    // field.
    const int r = fm.horizontalAdvance(c.prompt) + 153 + 4;
    // The client is as wide as the largest of three needs: the message with 32 on each side, the
    // prompt row plus 24, or both buttons plus 24.
    EXPECT_EQ(l.client.width(), std::max({32 + msgW + 32, r + 24, 2 * bw + 24})) << c.what;
    // The padlock is at least 32 high and grows with the message, as the six-line "tall message"
    // case shows.
    EXPECT_EQ(l.padlock.height(), std::max(32, msgH)) << c.what;
    EXPECT_EQ(l.client.height(), l.padlock.height() + (23 + 36) + l.buttonPanelHeight + 24) << c.what;
    EXPECT_EQ(l.ok.width(), bw) << c.what;
    EXPECT_EQ(l.ok.right() + 1 + 8, l.cancel.left()) << c.what;
    // With OK ending 4 left of the middle and Cancel starting 8 further on, the pair sits 4 either
    // side of the centre.
    EXPECT_EQ(l.ok.left(), l.client.width() / 2 - bw - 4) << c.what;
    EXPECT_EQ(l.field.left(), l.prompt.right() + 1 + 4) << c.what;
    EXPECT_EQ(l.prompt.left(), l.client.width() / 2 - r / 2) << c.what;
    // Everything stays inside the client area, the field above the buttons.
    for (QRect q : {l.padlock, l.message, l.prompt, l.field, l.ok, l.cancel})
      EXPECT_TRUE(QRect(QPoint(0, 0), l.client).contains(q)) << c.what;
    EXPECT_LT(l.field.bottom(), l.ok.top()) << c.what;
  }
}

// Only letter case is ignored, accented capitals included. A trailing space, a shorter word, a
// missing accent ("arbol" against "árbol") or an empty entry all fail.
TEST(PasswordMatch, LetterCaseIsIgnoredNothingElse) {
  struct Case {
    const char* typed;
    const char* expected;
    bool match;
  } cases[] = {
      {"Secreto", "secreto", true}, {"SECRETO", "secreto", true},   {"ÁRBOL", "árbol", true},
      {"Ñandú", "ñANDÚ", true},     {"secreto ", "secreto", false}, {"secret", "secreto", false},
      {"arbol", "árbol", false},    {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(passwordMatches(QString::fromUtf8(c.typed), QString::fromUtf8(c.expected)), c.match)
        << c.typed << " / " << c.expected;
}

// Runs act once the dialog is up, then returns what ask() answered.
int askWith(TPasswordEntryForm& form, std::function<void(TPasswordEntryForm&)> act) {
  // A zero-delay timer runs only once ask() spins its event loop, so act finds the dialog already
  // shown. Because &form is the context, the call is dropped if the form is gone.
  QTimer::singleShot(0, &form, [&form, act] {
    QTest::qWaitForWindowExposed(&form, 1000);
    act(form);
  });
  return form.ask();
}

// Accepts the error box a wrong password opens, once it shows; true through *seen when it did.
void acceptErrorBoxLater(bool* seen) {
  // Re-arms itself every 20 ms until a visible TQueryForm appears. It records whether its title
  // and button 1 are right, then closes it with reject.
  QTimer::singleShot(20, [seen] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = dynamic_cast<TQueryForm*>(w);
      if (box && box->isVisible()) {
        *seen = box->windowTitle() == QStringLiteral("Clave") && box->button(1) != nullptr;
        box->reject();
        return;
      }
    }
    acceptErrorBoxLater(seen);  // not up yet
  });
}

// The OK button's enabled state follows the field's text from moment to moment, and typing is
// masked.
TEST_F(PasswordForm, OkIsEnabledExactlyWhileSomethingIsTyped) {
  TPasswordEntryForm form(QStringLiteral("clave"));
  EXPECT_FALSE(form.okButton()->isEnabled());
  form.field()->setText(QStringLiteral("a"));
  EXPECT_TRUE(form.okButton()->isEnabled());
  form.field()->clear();
  EXPECT_FALSE(form.okButton()->isEnabled());
  EXPECT_EQ(form.field()->echoMode(), QLineEdit::Password);
}

// Each case builds a fresh form. The "wrong password" entry has no act, because its act must
// capture that iteration's seen flag and is built in the loop.
TEST_F(PasswordForm, AnswersAcceptedWrongOrCancelled) {
  struct Case {
    const char* what;
    std::function<void(TPasswordEntryForm&)> act;
    int result;
    bool errorBox;
  } cases[] = {
      {"right password in other case",
       [](TPasswordEntryForm& f) {
         QTest::keyClicks(f.field(), QStringLiteral("CLAVE"));
         f.okButton()->click();
       },
       kPasswordAccepted, false},
      {"right password, Enter",
       [](TPasswordEntryForm& f) {
         QTest::keyClicks(f.field(), QStringLiteral("clave"));
         QTest::keyClick(f.field(), Qt::Key_Return);
       },
       kPasswordAccepted, false},
      {"wrong password", nullptr, kPasswordWrong, true},
      {"Cancel button",
       [](TPasswordEntryForm& f) {
         QTest::keyClicks(f.field(), QStringLiteral("clave"));
         f.cancelButton()->click();
       },
       kPasswordCancelled, false},
      {"Esc", [](TPasswordEntryForm& f) { QTest::keyClick(f.field(), Qt::Key_Escape); }, kPasswordCancelled, false},
      {"close box", [](TPasswordEntryForm& f) { f.close(); }, kPasswordCancelled, false},
  };
  for (Case& c : cases) {
    TPasswordEntryForm form(QStringLiteral("clave"));
    bool seen = false;
    std::function<void(TPasswordEntryForm&)> act = c.act;
    if (!act)
      act = [&seen](TPasswordEntryForm& f) {
        QTest::keyClicks(f.field(), QStringLiteral("otra"));
        // The error-box watcher is armed before the click, so it is already pending whenever the
        // box appears, even if the click returns only after the box is closed.
        acceptErrorBoxLater(&seen);
        f.okButton()->click();
      };
    EXPECT_EQ(askWith(form, act), c.result) << c.what;
    EXPECT_EQ(seen, c.errorBox) << c.what;
  }
}

// In headless mode the dialog prints one line built from the UI strings and answers Cancelled.
// Windows mode is restored before the checks so that later tests get real windows.
TEST_F(PasswordForm, HeadlessPrintsItsLineAndCancels) {
  qputenv("FOLVANE_HEADLESS", "1");
  platform::initHeadless();
  ::testing::internal::CaptureStderr();
  const int r = passwordDialog("clave");
  const std::string err = ::testing::internal::GetCapturedStderr();
  qputenv("FOLVANE_HEADLESS", "0");
  platform::initHeadless();
  EXPECT_EQ(r, kPasswordCancelled);
  EXPECT_EQ(err, "dialog: Clave: Escriba la clave\n");
}

}  // namespace
}  // namespace rivaze::windows
