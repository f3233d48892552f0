// The query and input dialogs as widgets: keys, buttons, the close box and the answers.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app.h"
#include "platform/dialogs.h"
#include "windows/input_form.h"
#include "windows/query_form.h"

namespace rivaze::windows {
namespace {

// Runs act once the dialog is up, then returns what ask() answered.
template <class Form, class Result = decltype(std::declval<Form&>().ask())>
Result askWith(Form& form, std::function<void(Form&)> act) {
  // The zero-delay timer runs inside the event loop that ask() starts, after waiting up to a
  // second for the window to show. act is copied into the lambda, and form is captured by
  // reference because ask() blocks until the lambda has run.
  QTimer::singleShot(0, &form, [&form, act] {
    QTest::qWaitForWindowExposed(&form, 1000);
    act(form);
  });
  return form.ask();
}

// Headless mode is turned off so that real dialog widgets are shown and driven.
class QueryForm : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    qputenv("FOLVANE_HEADLESS", "0");
    platform::initHeadless();
  }
};

// Buttons are numbered from 1 and the answer is the number of the button pressed. Esc and the
// close box answer 0, and two Tabs from the first button reach the third.
TEST_F(QueryForm, ButtonsKeysAndTheCloseBoxGiveTheirAnswers) {
  struct Case {
    const char* what;
    std::function<void(TQueryForm&)> act;
    int answer;
  } cases[] = {
      {"second button clicked", [](TQueryForm& f) { f.button(2)->click(); }, 2},
      {"Esc", [](TQueryForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, 0},
      {"close box", [](TQueryForm& f) { f.close(); }, 0},
      {"Enter on the first button",
       [](TQueryForm& f) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 1},
      {"Space on the first button",
       [](TQueryForm& f) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); }, 1},
      {"Tab Tab Enter",
       [](TQueryForm& f) {
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
       },
       3},
  };
  for (const Case& c : cases) {
    // The '|' splits both the message and the captions, giving three buttons.
    TQueryForm form("Pregunta", "uno|dos", "Sí|No|Quizá", {});
    bool focusOnFirst = false;
    const int answer = askWith<TQueryForm>(form, [&](TQueryForm& f) {
      // Focus is recorded before the action, to check that the first button has it when the dialog
      // opens.
      focusOnFirst = QApplication::focusWidget() == f.button(1);
      c.act(f);
    });
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_TRUE(focusOnFirst) << c.what;
  }
}

TEST_F(QueryForm, WithoutButtonsOnlyEscOrTheCloseBoxEndIt) {
  TQueryForm form("Aviso", "Sin botones", "", {});
  // An empty caption list gives no buttons at all.
  EXPECT_EQ(form.button(1), nullptr);
  // With no button, Return does nothing and the close box ends the dialog with 0.
  EXPECT_EQ(askWith<TQueryForm>(form, [](TQueryForm& f) { QTest::keyClick(&f, Qt::Key_Return); f.close(); }), 0);
}

// The runtime's own boxes pass their captions apart: an interface string the publication leaves
// empty still gives its button, only without a label.
TEST_F(QueryForm, CaptionsPassedApartKeepTheirEmptyButtons) {
  // An empty caption in a list still makes a button with an empty label; only an empty list gives
  // no buttons.
  struct Case {
    const char* what;
    QStringList captions;
    int buttons;
  } cases[] = {
      {"one empty caption", {""}, 1},
      {"two empty captions", {"", ""}, 2},
      {"empty and labelled", {"", "No"}, 2},
      {"no captions", {}, 0},
  };
  for (const Case& c : cases) {
    TQueryForm form("Aviso", "texto", c.captions, {});
    for (int i = 1; i <= c.buttons; ++i) {
      ASSERT_NE(form.button(i), nullptr) << c.what << " button " << i;
      EXPECT_EQ(form.button(i)->text(), c.captions[i - 1]) << c.what;
    }
    // button() gives nullptr for a number past the last button.
    EXPECT_EQ(form.button(c.buttons + 1), nullptr) << c.what;
  }
  // A message box of the runtime with one empty caption: its one button answers 0.
  useQueryDialogForMessages();
  int buttons = -1;
  // The timer has no context object and runs inside the message box's own modal loop, where the
  // form is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TQueryForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    buttons = form->button(2) ? 2 : form->button(1) ? 1 : 0;
    if (form->button(1)) form->button(1)->click();
    else form->close();
  });
  // messageBox() answers with a 0-based index, so its single button answers 0.
  EXPECT_EQ(platform::messageBox("Error", "algo", {""}, 0), 0);
  EXPECT_EQ(buttons, 1);
  // Puts the default message boxes back, so later tests are not routed through the query dialog.
  platform::setQueryDialog({});
}

TEST_F(QueryForm, MessageShowsAmpersandsAndLineBreaksAsWritten) {
  // '&' is not taken as a shortcut mark, neither in the message nor in the caption.
  TQueryForm form("T", "Tom & Jerry|&Salir", "&Aceptar", {});
  auto* prompt = form.findChild<QLabel*>("Prompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text(), "Tom & Jerry\n&Salir");
  EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
  // The widgets are placed exactly where the layout computed them.
  EXPECT_EQ(prompt->geometry(), form.layoutFacts().prompt);
  EXPECT_EQ(form.size(), form.layoutFacts().client);
  for (int i = 1; i <= 1; ++i) EXPECT_EQ(form.button(i)->geometry(), form.layoutFacts().buttons[i - 1]);
}

TEST_F(QueryForm, AMessageTallerThanTheScreenIsShownInAScroller) {
  // 3000 lines are taller than any screen.
  TQueryForm tall("T", QStringLiteral("línea|").repeated(3000), "OK", {});
  EXPECT_TRUE(tall.layoutFacts().scrolled);
  ASSERT_NE(tall.findChild<QScrollArea*>("PromptScroller"), nullptr);
  // The dialog is capped at the height the screen has available, and the message scrolls inside
  // it.
  EXPECT_LE(tall.height(), QGuiApplication::primaryScreen()->availableGeometry().height());
  TQueryForm shortOne("T", "corto", "OK", {});
  EXPECT_EQ(shortOne.findChild<QScrollArea*>("PromptScroller"), nullptr);
}

// Assumes no override cursor is set when the test starts, because the test checks that none is
// left afterwards.
TEST_F(QueryForm, ThePointerIsAnArrowWhileTheDialogIsUpAndRestoredAfter) {
  TQueryForm form("T", "m", "OK", {});
  bool arrow = false;
  askWith<TQueryForm>(form, [&](TQueryForm& f) {
    arrow = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::ArrowCursor;
    f.button(1)->click();
  });
  EXPECT_TRUE(arrow);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Through messageBox() the answer is a 0-based button index, and Esc or the close box give -1
// instead of the 0 of ask().
TEST_F(QueryForm, TheRuntimesMessageBoxesUseItWithEscAsNoButton) {
  useQueryDialogForMessages();
  struct Case {
    const char* what;
    std::function<void(TQueryForm&)> act;
    int index;
  } cases[] = {
      {"first button", [](TQueryForm& f) { f.button(1)->click(); }, 0},
      {"second button", [](TQueryForm& f) { f.button(2)->click(); }, 1},
      {"Esc", [](TQueryForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, -1},
      {"close box", [](TQueryForm& f) { f.close(); }, -1},
  };
  for (const Case& c : cases) {
    QString title;
    QTimer::singleShot(0, [&] {
      auto* form = dynamic_cast<TQueryForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      // The message box title becomes the dialog's window title.
      title = form->windowTitle();
      c.act(*form);
    });
    EXPECT_EQ(platform::messageBox("Salir", "¿Cerrar?", {"Sí", "No"}, 0), c.index) << c.what;
    EXPECT_EQ(title, "Salir") << c.what;
  }
  platform::setQueryDialog({});
}

TEST_F(QueryForm, BuiltInIconsDifferForOneAndSeveralButtons) {
  // Counts 0 and 1 give the same alert icon, and counts 2 and 7 the same question icon; the icons
  // are 32×32.
  const QImage alert = builtinQueryIcon(1).toImage(), ask = builtinQueryIcon(2).toImage();
  EXPECT_EQ(alert.size(), QSize(32, 32));
  EXPECT_EQ(builtinQueryIcon(0).toImage(), alert);
  EXPECT_EQ(builtinQueryIcon(7).toImage(), ask);
  EXPECT_NE(alert, ask);
}

// OK or Enter answer the edit's text, and Cancel, Esc or the close box answer an empty string.
TEST_F(QueryForm, InputDialogAnswersTheTextOnOkAndNothingOnCancel) {
  struct Case {
    const char* what;
    std::function<void(TInputBoxForm&)> act;
    QString answer;
  } cases[] = {
      {"OK as proposed", [](TInputBoxForm& f) { f.okButton()->click(); }, "propuesto"},
      {"typed, Enter",
       [](TInputBoxForm& f) {
         // The proposed text is cleared first, otherwise the typed text would be added to it.
         f.edit()->clear();
         QTest::keyClicks(f.edit(), "nuevo");
         QTest::keyClick(f.edit(), Qt::Key_Return);
       },
       "nuevo"},
      {"Cancel", [](TInputBoxForm& f) { f.cancelButton()->click(); }, ""},
      {"Esc", [](TInputBoxForm& f) { QTest::keyClick(f.edit(), Qt::Key_Escape); }, ""},
      {"close box", [](TInputBoxForm& f) { f.close(); }, ""},
  };
  for (const Case& c : cases) {
    TInputBoxForm form("Entrada", "Nombre:", "propuesto", "Aceptar", "Cancelar");
    EXPECT_EQ(form.edit()->text(), "propuesto");
    EXPECT_EQ(askWith<TInputBoxForm>(form, c.act), c.answer) << c.what;
    // No override cursor may remain however the dialog ends.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.what;
  }
}

}  // namespace
}  // namespace rivaze::windows
