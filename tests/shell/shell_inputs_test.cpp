// Buttons and input controls played in the real main window: variable binding, the button
// state machine, check and radio groups, keyboard presses, glyphs and edit fields.
#include "objects/buttons.h"
#include "objects/edit_mask.h"
#include "objects/edits.h"
#include "objects/lists.h"
#include "objects/pagelist.h"
#include "objects/trackbar.h"
#include "played_fixture.h"
#include "shell/pageview.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStyle>

using namespace rivaze;
using namespace rivaze::shell;
using objects::TFolvaneButton;
using objects::TFolvaneCheckBox;
using objects::TFolvaneEditField;

namespace {

// Looks up a named object in any page of the publication, not only the page shown, and hands back
// the bare object pointer that the lookup result carries.
objects::TFolvaneObj* find(Played& p, const char* name) {
  return p.form().publication().pages.findObject(name).object;
}

template <class T>
T* findAs(Played& p, const char* name) {
  // dynamic_cast gives null when the object exists but is of another kind, so every caller's
  // ASSERT_TRUE catches a wrong type as well as a missing name.
  return dynamic_cast<T*>(find(p, name));
}

// A page of controls: check box, a radio group on [colour], a push button, two edit fields on
// different variables and one on a second page.
std::vector<std::string> controlsPub(std::vector<std::string> extra = {}) {
  // The pages come in file order: A holds Chk, the Red/Blue radio pair on [colour], Push, EdA on
  // [a] and EdB on [b]; B holds EdA2, which is also bound to [a]. Push's KEY entry is what lets
  // offerShortcut with Ctrl+P reach it, as ShortcutPressesVisiblyThenClicks checks.
  std::vector<std::string> lines = {
      "ShowErrors=No", "ScreenWidth=320", "ScreenHeight=240", "NewPage=A",
      "ObjectType=12", "Name=Chk", "X=10", "Y=10", "W=120", "H=20", "Text=Check", "VarName=chk",
      "ObjAction=SetVar \"[clicks]\" \"[clicks]c\"",
      "ObjectType=13", "Name=Red", "X=10", "Y=40", "W=80", "H=20", "Text=R&ed", "VarName=colour", "InitState=1",
      "ObjAction=SetVar \"[clicks]\" \"[clicks]r\"",
      "ObjectType=13", "Name=Blue", "X=100", "Y=40", "W=80", "H=20", "Text=^Blue", "VarName=colour",
      "ObjAction=SetVar \"[clicks]\" \"[clicks]b\"",
      "ObjectType=3", "Name=Push", "X=10", "Y=70", "W=100", "H=30", "Text=Push", "KEY=" + std::to_string(0x4000 + 'P'),
      "ObjAction=SetVar \"[clicks]\" \"[clicks]p\"",
      "ObjectType=9", "Name=EdA", "X=10", "Y=110", "W=120", "H=22", "VarName=a", "Text=start",
      "ObjAction=SetVar \"[typed]\" \"[typed]+\"",
      "ObjectType=9", "Name=EdB", "X=140", "Y=110", "W=120", "H=22", "VarName=b",
      "NewPage=B",
      "ObjectType=9", "Name=EdA2", "X=10", "Y=10", "W=120", "H=22", "VarName=a"};
  // Extra lines go after page B. An extra that starts with "NewPage=C" therefore adds a third
  // page, and the tests go to it with GotoPage "C".
  lines.insert(lines.end(), extra.begin(), extra.end());
  return lines;
}

QString lineText(TFolvaneEditField* f) {
  // A single-line field wraps a QLineEdit and a multi-line one wraps a QPlainTextEdit, so the text
  // is read from whichever widget the field holds.
  if (auto* l = qobject_cast<QLineEdit*>(f->inner())) return l->text();
  return qobject_cast<QPlainTextEdit*>(f->inner())->toPlainText();
}

}  // namespace

// ---- binding --------------------------------------------------------------------------------

TEST(Binding, InitialValuesArePushedAndASetReachesOnlyThatVariable) {
  // Every test starts [clicks] empty, so each button's action appends one letter (c, r, b or p)
  // that the checks can read.
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  // Initial values: the selected radio writes its prepared caption, the field its text.
  EXPECT_EQ(p.var("[colour]"), "R&&ed");
  EXPECT_EQ(p.var("[a]"), "start");
  EXPECT_EQ(p.var("[chk]"), "");
  auto* a = findAs<TFolvaneEditField>(p, "EdA");
  auto* b = findAs<TFolvaneEditField>(p, "EdB");
  auto* a2 = findAs<TFolvaneEditField>(p, "EdA2");
  ASSERT_TRUE(a && b && a2);
  // EdA2 sits on page B, which is never shown here, yet it already holds EdA's initial text.
  // Binding therefore reaches objects on pages that are not shown.
  EXPECT_EQ(lineText(a2), "start");  // a field on a page not shown follows too
  std::vector<std::string> heard;
  // The observer records every object told about a variable change that names its own bound
  // variable. It is cleared straight after the single run, because the lambda holds `heard` by
  // reference.
  objects::setNoticeObserver([&](const objects::TFolvaneObj& o, const objects::Notice& n) {
    if (n.message == objects::FVM_VARCHANGED && o.namesBoundVariable(n.text1)) heard.push_back(o.Name());
  });
  // The script writes "[A]" while the fields are bound to "a", so a variable reaches its fields
  // whatever the case of its name. EdB, bound to [b], hears nothing.
  p.run("SetVar \"[A]\" \"hello\"");
  objects::setNoticeObserver(nullptr);
  EXPECT_EQ(lineText(a), "hello");
  EXPECT_EQ(lineText(a2), "hello");
  EXPECT_EQ(lineText(b), "");
  // The order in which objects are told is not checked, so the names are sorted before they are
  // compared.
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"EdA", "EdA2"}));
  EXPECT_EQ(p.var("[typed]"), "");  // a set from a script runs no change script
}

// ---- check boxes and radio buttons ------------------------------------------------------------

TEST(Buttons, CheckBoxFollowsBooleanWordsBeforePlus) {
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  auto* chk = findAs<TFolvaneCheckBox>(p, "Chk");
  ASSERT_TRUE(chk);
  struct Case { const char* value; int state; };
  // Only the text before the first "+" decides: "Checked+more" and "ok+" check the box, while
  // "+Checked" leaves an empty word and clears it. Any word the box does not take, such as "2" or
  // "yes please", gives state 0.
  const Case cases[] = {{"Checked+more", 1}, {"no", 0}, {"TRUE", 1}, {"", 0}, {"t", 1}, {"2", 0},
                        {"ok+", 1},          {"yes please", 0}, {"1", 1}, {"+Checked", 0}};
  for (const Case& c : cases) {
    p.run(std::string("SetVar \"[chk]\" \"") + c.value + "\"");
    EXPECT_EQ(chk->state(), c.state) << c.value;
  }
}

TEST(Buttons, RadioGroupSharesOneVariable) {
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  auto* red = findAs<TFolvaneButton>(p, "Red");
  auto* blue = findAs<TFolvaneButton>(p, "Blue");
  ASSERT_TRUE(red && blue);
  EXPECT_EQ(red->state(), 1);
  EXPECT_EQ(blue->state(), 0);
  // The click lands at (30, 10), inside Blue's 80 x 20 area.
  QTest::mouseClick(blue, Qt::LeftButton, {}, QPoint(30, 10));
  p.settle();
  EXPECT_EQ(p.var("[colour]"), "&Blue");  // "^" made the mnemonic mark
  EXPECT_EQ(red->state(), 0);
  EXPECT_EQ(blue->state(), 1);
  EXPECT_EQ(p.var("[clicks]"), "b");
  // A selected radio button clicked again neither changes nor clicks.
  QTest::mouseClick(blue, Qt::LeftButton, {}, QPoint(30, 10));
  p.settle();
  EXPECT_EQ(blue->state(), 1);
  EXPECT_EQ(p.var("[clicks]"), "b");
  // The variable chooses, case ignored; a value naming no button clears the group.
  struct Case { const char* value; int red, blue; };
  // A value is matched against the prepared captions, case ignored. "r&&ED" selects Red, but "Red"
  // selects nothing because Red's prepared caption is "R&&ed". "green" names no button and clears
  // both.
  const Case cases[] = {{"r&&ED", 1, 0}, {"&blue", 0, 1}, {"green", 0, 0}, {"Red", 0, 0}};
  for (const Case& c : cases) {
    p.run(std::string("SetVar \"[colour]\" \"") + c.value + "\"");
    EXPECT_EQ(red->state(), c.red) << c.value;
    EXPECT_EQ(blue->state(), c.blue) << c.value;
  }
}

// The state machine: style x (press, move, release place) -> state and clicks.
TEST(Buttons, PressMoveReleaseTable) {
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  struct Case { const char* name; bool releaseInside; bool moveOutAndBack; int state; const char* clicks; };
  // The three Chk rows in a row toggle the box. The first inside release checks it (1), the second
  // clears it (0), an outside release leaves it cleared, and a move out and back before an inside
  // release checks it again (1). The test ends with [chk] "Checked" for that reason.
  const Case cases[] = {
      {"Push", true, false, 0, "p"},   {"Push", false, false, 0, ""},  {"Push", true, true, 0, "p"},
      {"Chk", true, false, 1, "c"},    {"Chk", true, false, 0, "c"},   {"Chk", false, false, 0, ""},
      {"Chk", true, true, 1, "c"},     {"Blue", false, false, 0, ""},  {"Blue", true, false, 1, "b"},
  };
  // One publication plays the whole table, so the order of the rows matters for the check box and
  // radio states.
  for (const Case& c : cases) {
    p.run("SetVar \"[clicks]\" \"\"");
    auto* b = findAs<TFolvaneButton>(p, c.name);
    ASSERT_TRUE(b) << c.name;
    // The outside point is 30 pixels past the right edge, so it misses the button whatever its
    // width.
    const QPoint in(20, 10), out(b->width() + 30, 10);
    QTest::mousePress(b, Qt::LeftButton, {}, in);
    // On a press a push button shows state 1, while a check box or radio button shows state 2.
    EXPECT_EQ(b->state(), std::string(c.name) == "Push" ? 1 : 2) << c.name;
    if (c.moveOutAndBack) {
      // The move is built by hand with no button changing and the left button held, then sent
      // straight to the button. This is a drag, not a hover, and the cursor need not move.
      QMouseEvent away(QEvent::MouseMove, QPointF(out), b->mapToGlobal(QPointF(out)), Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(b, &away);
      // Outside the button the pressed look goes away; the later move back restores it, so the
      // inside release still clicks.
      EXPECT_NE(b->state(), std::string(c.name) == "Push" ? 1 : 2) << c.name << " outside";
      QMouseEvent back(QEvent::MouseMove, QPointF(in), b->mapToGlobal(QPointF(in)), Qt::NoButton, Qt::LeftButton, {});
      QApplication::sendEvent(b, &back);
    }
    QTest::mouseRelease(b, Qt::LeftButton, {}, c.releaseInside ? in : out);
    p.settle();
    EXPECT_EQ(b->state(), c.state) << c.name << " inside=" << c.releaseInside;
    EXPECT_EQ(p.var("[clicks]"), c.clicks) << c.name << " inside=" << c.releaseInside;
  }
  // The check box's clicks wrote its variable: checked, then cleared, then checked again.
  EXPECT_EQ(p.var("[chk]"), "Checked");
}

TEST(Buttons, ShortcutPressesVisiblyThenClicks) {
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  auto* push = findAs<TFolvaneButton>(p, "Push");
  ASSERT_TRUE(push);
  // offerShortcut returns whether some object took the key combination; Push takes Ctrl+P through
  // its KEY entry.
  ASSERT_TRUE(p.form().pageView()->offerShortcut(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(push->state(), 1);  // held down while the timer runs
  EXPECT_EQ(p.var("[clicks]"), "");
  // The click comes after a timer, so the script runs only once that timer fires; two seconds is
  // the upper bound on the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[clicks]") == "p"; }, 2000));
  EXPECT_EQ(push->state(), 0);
}

TEST(Buttons, EnterOnAFocusedButtonPressesItWithTheMarquee) {
  // ShowMarquee decides whether a button can take keyboard focus. Without it the key press does
  // nothing, with it the button goes down (state 1) and clicks after the 250 ms wait.
  for (bool marquee : {false, true}) {
    Played p(controlsPub({"ShowMarquee=" + std::string(marquee ? "Yes" : "No")}));
    p.run("SetVar \"[clicks]\" \"\"");
    p.settle();
    auto* push = findAs<TFolvaneButton>(p, "Push");
    ASSERT_TRUE(push);
    EXPECT_EQ(push->focusPolicy() != Qt::NoFocus, marquee);
    QTest::keyClick(push, Qt::Key_Space);
    EXPECT_EQ(push->state(), marquee ? 1 : 0);
    QTest::qWait(250);
    p.settle();
    EXPECT_EQ(p.var("[clicks]"), marquee ? "p" : "") << marquee;
  }
}

TEST(Buttons, GlyphsAreThirteenPixelsAndShowTheState) {
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  auto* chk = findAs<TFolvaneCheckBox>(p, "Chk");
  ASSERT_TRUE(chk);
  // The box glyph is 13 x 13 pixels whatever the control's height (20 here).
  EXPECT_EQ(chk->glyphRect().size(), QSize(13, 13));
  for (bool themed : {true, false}) {
    // Both themed and plain drawing are tried. In each one the glyph area must differ between ""
    // and "Checked".
    chk->SetUseXPTheme(themed);
    p.run("SetVar \"[chk]\" \"\"");
    const QImage off = chk->grab().toImage();
    p.run("SetVar \"[chk]\" \"Checked\"");
    const QImage on = chk->grab().toImage();
    const QRect g = chk->glyphRect();
    // Copying the same glyph rectangle from both grabs compares only the box, not the caption.
    EXPECT_NE(off.copy(g), on.copy(g)) << themed;
    // Nothing outside the glyph and caption changes.
    EXPECT_EQ(off.copy(g.right() + 2, 0, 2, chk->height()), on.copy(g.right() + 2, 0, 2, chk->height()));
  }
}

TEST(Buttons, PushButtonFaceShiftsWhenPressedAndIsVeiledWhenDisabled) {
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  auto* push = findAs<TFolvaneButton>(p, "Push");
  ASSERT_TRUE(push);
  const QImage up = push->grab().toImage();
  // The press is held while the face is grabbed, then released before the images are compared.
  QTest::mousePress(push, Qt::LeftButton, {}, QPoint(10, 10));
  const QImage down = push->grab().toImage();
  QTest::mouseRelease(push, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_NE(up, down);
  // The pressed face with the border: the top bevel strip is shadow grey.
  EXPECT_EQ(QColor(down.pixel(50, 2)), QColor(128, 128, 128));
  EXPECT_EQ(QColor(up.pixel(50, 2)), QColor(255, 255, 255));
  // SetEnabledState(false) is called directly on the object, without a script command.
  push->SetEnabledState(false);
  const QImage off = push->grab().toImage();
  // Button face (192,192,192 under the veil stays) at the centre left, veiled elsewhere.
  const QColor veiled = off.pixel(50, 2);  // the white bevel under the veil
  // The white bevel (255) blended with the button face (192) at weights 90 and 165 out of 255
  // gives (22950 + 31680) / 255 = 214, within 2 to allow for rounding.
  EXPECT_NEAR(veiled.red(), (255 * 90 + 192 * 165) / 255, 2);
}

// ---- edit fields ----------------------------------------------------------------------------

TEST(EditFields, TypingWritesTheVariableAndPostsOneScriptPerKey) {
  Played p(controlsPub());
  p.run("SetVar \"[clicks]\" \"\"");
  p.settle();
  auto* a = findAs<TFolvaneEditField>(p, "EdA");
  ASSERT_TRUE(a);
  auto* line = qobject_cast<QLineEdit*>(a->inner());
  ASSERT_TRUE(line);
  line->setFocus();
  // Select-all makes the typing replace "start" instead of adding to it.
  line->selectAll();
  QTest::keyClicks(line, "abc");
  p.settle();
  EXPECT_EQ(p.var("[a]"), "abc");
  // Each key runs EdA's action once, so three keys give three "+". EdA2, also on [a], follows the
  // new text.
  EXPECT_EQ(p.var("[typed]"), "+++");
  EXPECT_EQ(lineText(findAs<TFolvaneEditField>(p, "EdA2")), "abc");  // the other field on [a]
}

TEST(EditFields, RulesTable) {
  struct Case { std::vector<std::string> keys; const char* typed; const char* shown; };
  // The case rules behave as follows: EditCase=1 makes capitals and 2 makes small letters.
  // EditLen=3 stops input after three characters. EditNumber keeps the digits only, so "1a2-3"
  // gives "123" and the minus sign is dropped too. The password case checks the stored text and
  // the echo mode.
  const Case cases[] = {
      {{"EditCase=1"}, "aBc", "ABC"},
      {{"EditCase=2"}, "aBc", "abc"},
      {{"EditLen=3"}, "abcdef", "abc"},
      {{"EditNumber=Yes"}, "1a2-3", "123"},
      {{"EditPassword=Yes"}, "pw", "pw"},
  };
  for (const Case& c : cases) {
    // Each case builds its own publication with one field F on page C, so one field's rules cannot
    // leak into the next case.
    std::vector<std::string> extra = {"NewPage=C", "ObjectType=9", "Name=F", "X=10", "Y=10", "W=120", "H=22",
                                      "VarName=f"};
    extra.insert(extra.end(), c.keys.begin(), c.keys.end());
    Played p(controlsPub(extra));
    p.run("GotoPage \"C\"");
    p.settle();
    auto* f = findAs<TFolvaneEditField>(p, "F");
    ASSERT_TRUE(f) << c.keys[0];
    auto* line = qobject_cast<QLineEdit*>(f->inner());
    ASSERT_TRUE(line);
    line->setFocus();
    QTest::keyClicks(line, c.typed);
    p.settle();
    EXPECT_EQ(line->text().toStdString(), c.shown) << c.keys[0];
    EXPECT_EQ(p.var("[f]"), c.shown) << c.keys[0];
    if (c.keys[0] == "EditPassword=Yes") {
      EXPECT_EQ(line->echoMode(), QLineEdit::Password);
      // The password character is checked through the field's style hint, so the field's own style
      // must give '*'.
      EXPECT_EQ(line->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, line), '*');
    }
  }
}

TEST(EditMasks, TranslationTable) {
  struct Case { const char* mask; const char* qt; bool keep; };
  // As the rows show, the digit marks swap ("0" becomes "9" and "9" becomes "0"). "L" becomes "A",
  // "A" becomes "N", "C" becomes "X", and the lower-case letters follow the same pattern. The case
  // marks stay, except "<>", which becomes "!". The middle field (1 or 0) becomes keepLiterals,
  // and the blank character goes last, with "_" when none is given.
  const Case cases[] = {
      {"00/00/0000;1;_", "99/99/9999;_", true},
      {"00/00/0000;0;_", "99/99/9999;_", false},
      {"!99999;1; ", "00000; ", true},
      {">LLL<ll", ">AAA<aa;_", true},
      {"<>Aa", "!Nn;_", true},
      {"Cc#", "Xx#;_", true},
      {"\\0-NH", "\\0-\\N\\H;_", true},  // an escaped mask character and Qt's own letters stay literal
      {"", "", true},
  };
  for (const Case& c : cases) {
    const objects::InputMask m = objects::translateMask(c.mask);
    EXPECT_EQ(m.qtMask.toStdString(), c.qt) << c.mask;
    EXPECT_EQ(m.keepLiterals, c.keep) << c.mask;
  }
  // Without keepLiterals the slashes are stripped from the value, "12/34/5678" giving "12345678".
  // With it the text stays whole.
  EXPECT_EQ(objects::maskedText(QStringLiteral("12/34/5678"), QStringLiteral("99/99/9999;_"), false).toStdString(),
            "12345678");
  EXPECT_EQ(objects::maskedText(QStringLiteral("12/34/5678"), QStringLiteral("99/99/9999;_"), true).toStdString(),
            "12/34/5678");
}

TEST(EditMasks, TypingLeavingAndEsc) {
  struct Case { const char* mask; const char* typed; const char* shown; const char* var; bool complete; };
  // "12a345678" shows the digit-only places rejecting the "a". The last row types only two digits:
  // the display keeps the blanks, the variable keeps the literals but drops the blanks ("12//"),
  // and the text is incomplete.
  const Case cases[] = {
      {"EditMask=00/00/0000;1;_", "12a345678", "12/34/5678", "12/34/5678", true},
      {"EditMask=00/00/0000;0;_", "12345678", "12/34/5678", "12345678", true},
      {"EditMask=>LLL", "abc", "ABC", "ABC", true},
      {"EditMask=00/00/0000;1;_", "12", "12/__/____", "12//", false},
  };
  for (const Case& c : cases) {
    Played p(controlsPub({"NewPage=C", "ObjectType=9", "Name=F", "X=10", "Y=10", "W=120", "H=22", "VarName=f",
                          c.mask, "ObjectType=9", "Name=G", "X=10", "Y=40", "W=120", "H=22"}));
    p.run("GotoPage \"C\"");
    p.settle();
    auto* line = qobject_cast<QLineEdit*>(findAs<TFolvaneEditField>(p, "F")->inner());
    ASSERT_TRUE(line) << c.mask;
    line->setFocus();
    p.settle();
    // home(false) puts the cursor at the first place of the mask without selecting, so typing
    // fills from the start.
    line->home(false);
    QTest::keyClicks(line, c.typed);
    p.settle();
    EXPECT_EQ(line->displayText().toStdString(), c.shown) << c.mask;
    EXPECT_EQ(p.var("[f]"), c.var) << c.mask;
    // Leaving the field with a text the mask does not accept reports the error, nothing else.
    p.form().session().runtime().setLastError("");
    // Moving the focus to the second field G is what makes F check its mask. Only an incomplete
    // text leaves [LastError] set.
    findAs<TFolvaneEditField>(p, "G")->inner()->setFocus();
    p.settle();
    EXPECT_EQ(p.var("[LastError]").empty(), c.complete) << c.mask;
  }
  // Esc gives back the text the field had when it took the focus.
  Played p(controlsPub({"NewPage=C", "ObjectType=9", "Name=F", "X=10", "Y=10", "W=120", "H=22", "VarName=f",
                        "EditMask=000;1;_", "Text=123"}));
  p.run("GotoPage \"C\"");
  p.settle();
  auto* line = qobject_cast<QLineEdit*>(findAs<TFolvaneEditField>(p, "F")->inner());
  line->setFocus();
  p.settle();
  line->home(false);
  // The typing overwrites the first two places of "123", giving "983", which is written to [f] at
  // once. Esc then brings back the text held when the field took focus.
  QTest::keyClicks(line, "98");
  EXPECT_EQ(p.var("[f]"), "983");
  QTest::keyClick(line, Qt::Key_Escape);
  EXPECT_EQ(line->text().toStdString(), "123");
  EXPECT_EQ(p.var("[f]"), "123");
}

TEST(EditFields, VariableValuesAreNormalisedAndCut) {
  Played p(controlsPub({"NewPage=C", "ObjectType=9", "Name=M", "X=10", "Y=10", "W=120", "H=80", "VarName=m",
                        "EditMultiLine=Yes"}));
  p.settle();
  auto* m = findAs<TFolvaneEditField>(p, "M");
  ASSERT_TRUE(m);
  struct Case { const char* value; const char* shown; };
  const Case cases[] = {{"one\rtwo", "one\ntwo"}, {"one\r\ntwo\nthree", "one\ntwo\nthree"}, {"", ""}};
  for (const Case& c : cases) {
    // The variable is set directly on the runtime, not through a script. "\r" and "\r\n" are both
    // shown as "\n".
    p.form().session().runtime().vars().set("[m]", c.value);
    EXPECT_EQ(lineText(m).toStdString(), c.shown);
  }
  p.form().session().runtime().vars().set("[m]", std::string(70000, 'x'));
  // A 70000-character value shows as 60000, and a 10 MiB value is cut to the same length.
  EXPECT_EQ(lineText(m).size(), 60000);
  p.form().session().runtime().vars().set("[m]", std::string(10 * 1024 * 1024, 'y'));  // no crash
  EXPECT_EQ(lineText(m).size(), 60000);
}

TEST(EditFields, NumbersOnlyPasteTakesOnlyPlainIntegers) {
  struct Case { const char* text; bool ok; };
  // Both 64-bit limits are tested: -9223372036854775808 fits, while 9223372036854775808 is one
  // past the maximum and fails. A leading "+", leading zeros, decimals, the empty text and
  // trailing letters are all refused.
  const Case cases[] = {{"12", true}, {"-9223372036854775808", true}, {"9223372036854775808", false},
                        {"+1", false}, {"007", false}, {"1.5", false}, {"", false}, {"12a", false}};
  for (const Case& c : cases) EXPECT_EQ(objects::isPlainInteger(QString::fromLatin1(c.text)), c.ok) << c.text;
}

// ---- list and combo boxes -------------------------------------------------------------------

namespace {

using objects::TFolvaneListBox;

// Lists on page C: a list (text), a list (positions), a multi-select list and a combo box
// whose items come from [colours].
std::vector<std::string> listsPub() {
  // L holds three items and is bound to [pick] by text. LI is bound to [pos] by position
  // (VarType=1). LM allows several selections on [sel]. Combo takes its items from [colours]. The
  // byte between item names splits them, as itemTexts shows.
  return controlsPub({"NewPage=C",
                      "ObjectType=10", "Name=L", "X=10", "Y=10", "W=100", "H=80", "VarName=pick", "Text=one\xb6two\xb6three",
                      "ObjAction=SetVar \"[changes]\" \"[changes]+\"", "DblClick=SetVar \"[dbl]\" \"[dbl]d\"",
                      "ObjectType=10", "Name=LI", "X=120", "Y=10", "W=100", "H=80", "VarName=pos", "VarType=1",
                      "Text=a\xb6" "b\xb6" "c",
                      "ObjectType=10", "Name=LM", "X=10", "Y=100", "W=100", "H=80", "VarName=sel", "MultiSelect=Yes",
                      "Text=a\xb6" "b\xb6" "c",
                      "ObjectType=11", "Name=Combo", "X=120", "Y=100", "W=100", "H=22", "VarName=col", "Text=[colours]",
                      "ObjAction=SetVar \"[changes]\" \"[changes]c\""});
}

std::string joined(const QStringList& l) { return l.join(QLatin1Char(',')).toStdString(); }

// Selected rows are turned into 1-based digits run together, so rows 0 and 2 read "13". This only
// reads clearly for lists of nine items or fewer.
std::string rows(TFolvaneListBox* l) {
  std::string out;
  for (int r : l->selectedRows()) out += std::to_string(r + 1);
  return out;
}

}  // namespace

TEST(Lists, SelectionFollowsTheVariable) {
  Played p(listsPub());
  p.run("SetVar \"[changes]\" \"\"");
  p.run("GotoPage \"C\"");
  p.settle();
  auto* l = findAs<TFolvaneListBox>(p, "L");
  auto* li = findAs<TFolvaneListBox>(p, "LI");
  auto* lm = findAs<TFolvaneListBox>(p, "LM");
  ASSERT_TRUE(l && li && lm);
  EXPECT_EQ(joined(l->itemTexts()), "one,two,three");
  struct Case { TFolvaneListBox* list; const char* var; const char* value; const char* rows; };
  // Text matching ignores case ("TWO" selects row 2), and a text naming no item clears the
  // selection. Positions are 1-based: "0", a non-number and a number too big for an integer select
  // nothing. In LM, "|", "\r\n" and "\r" all separate names, and names that match nothing ("zz")
  // are skipped.
  const Case cases[] = {
      {l, "[pick]", "TWO", "2"},   {l, "[pick]", "four", ""},  {l, "[pick]", "three", "3"},
      {li, "[pos]", "3", "3"},     {li, "[pos]", "0", ""},     {li, "[pos]", "x", ""},
      {li, "[pos]", "99999999999999999999", ""},              {li, "[pos]", "1", "1"},
      {lm, "[sel]", "c|a", "13"},  {lm, "[sel]", "b\r\nc", "23"}, {lm, "[sel]", "b\rzz", "2"},
      {lm, "[sel]", "", ""},
  };
  for (const Case& c : cases) {
    p.form().session().runtime().vars().set(c.var, c.value);
    EXPECT_EQ(rows(c.list), c.rows) << c.list->Name() << " " << c.value;
  }
  EXPECT_EQ(p.var("[changes]"), "");  // a set from elsewhere runs no change script
}

TEST(Lists, ItemsTakeTheFillAndFontColoursAndGreyWhenDisabled) {
  Played p(controlsPub({"NewPage=C", "ObjectType=10", "Name=L", "X=10", "Y=10", "W=120", "H=80",
                        "Text=uno\xb6" "dos", "FillColor=255", "TextColor=16776960"}));
  p.run("GotoPage \"C\"");
  p.settle();
  auto* l = findAs<TFolvaneListBox>(p, "L");
  ASSERT_TRUE(l);
  const QImage shot = l->grab().toImage();
  // A point 8 pixels in from the bottom-right corner falls below the two items, where the fill
  // colour shows.
  EXPECT_EQ(QColor(shot.pixel(shot.width() - 8, shot.height() - 8)), QColor(255, 0, 0));  // fill below the items
  const QPalette pal = l->inner()->palette();
  EXPECT_EQ(pal.color(QPalette::Active, QPalette::Text), QColor(0, 255, 255));
  // Only the active text colour is taken from TextColor. The disabled colour stays the
  // application's, so a disabled list still greys its items.
  EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::Text),
            QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
  EXPECT_NE(pal.color(QPalette::Disabled, QPalette::Text), QColor(0, 255, 255));
}

TEST(Lists, UserSelectionWritesTheVariableAndPostsOnlyRealChanges) {
  Played p(listsPub());
  p.run("SetVar \"[changes]\" \"\"~SetVar \"[dbl]\" \"\"~SetVar \"[pick]\" \"\"");
  p.run("GotoPage \"C\"");
  p.settle();
  auto* l = findAs<TFolvaneListBox>(p, "L");
  auto* lm = findAs<TFolvaneListBox>(p, "LM");
  ASSERT_TRUE(l && lm);
  auto* view = qobject_cast<QListWidget*>(l->inner());
  ASSERT_TRUE(view);
  const QRect second = view->visualItemRect(view->item(1));
  // Clicking the centre of item 1's rectangle selects "two". A second click on the same item
  // changes nothing, so the change script runs only once.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
  p.settle();
  EXPECT_EQ(p.var("[pick]"), "two");
  EXPECT_EQ(p.var("[changes]"), "+");
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());  // the same item again
  p.settle();
  EXPECT_EQ(p.var("[changes]"), "+");
  // A double click runs DblClick's script, a separate one from ObjAction's.
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
  p.settle();
  EXPECT_EQ(p.var("[dbl]"), "d");
  // Multi-select: a and c selected give "a", CR, "c".
  auto* mv = qobject_cast<QListWidget*>(lm->inner());
  QTest::mouseClick(mv->viewport(), Qt::LeftButton, {}, mv->visualItemRect(mv->item(0)).center());
  QTest::mouseClick(mv->viewport(), Qt::LeftButton, {}, mv->visualItemRect(mv->item(2)).center());
  p.settle();
  // Several selected items are written to the variable joined by a single CR.
  EXPECT_EQ(p.var("[sel]"), "a\rc");
}

TEST(Lists, ComboItemsFollowTheirVariable) {
  Played p(listsPub());
  p.run("SetVar \"[colours]\" \"\"~SetVar \"[col]\" \"\"~SetVar \"[changes]\" \"\"");
  p.run("GotoPage \"C\"");
  p.settle();
  auto* combo = findAs<TFolvaneListBox>(p, "Combo");
  ASSERT_TRUE(combo);
  // Setting [colours] rebuilds the combo's items at once, splitting on "\r\n".
  p.form().session().runtime().vars().set("[colours]", "red\r\ngreen\r\nblue");
  EXPECT_EQ(joined(combo->itemTexts()), "red,green,blue");
  p.form().session().runtime().vars().set("[col]", "GREEN");
  EXPECT_EQ(rows(combo), "2");
  p.form().session().runtime().vars().set("[colours]", "green\r\nblack");
  EXPECT_EQ(joined(combo->itemTexts()), "green,black");
  // "green" now sits at row 1 of the new items, and the selection is taken again from [col] =
  // "GREEN".
  EXPECT_EQ(rows(combo), "1");  // the selection taken again from [col]
  auto* box = qobject_cast<QComboBox*>(combo->inner());
  ASSERT_TRUE(box);
  EXPECT_EQ(combo->height(), box->height() + 2);  // the drop-down list's height and the border
  // setCurrentIndex alone does not emit activated, which Qt keeps for user choices, so the signal
  // is emitted by hand to take the path that writes [col] and runs the change script.
  box->setCurrentIndex(1);
  emit box->activated(1);  // as a choice from the open list reports it
  p.settle();
  EXPECT_EQ(p.var("[col]"), "black");
  EXPECT_EQ(p.var("[changes]"), "c");
}

// The list commands on a list box (L: one, two, three on [pick]) and a combo box (Combo on [col]).
TEST(Lists, ItemCommandsTable) {
  struct Case { const char* script; const char* list; const char* items; const char* var; const char* value; };
  // Indices are 1-based, and an index out of range changes nothing ("9", "0", "4", move to "7").
  // "x" appends. "ALL" splits on "|" for a list but adds "x|y" as one item to the combo. A search
  // that misses gives "0". Without "Yes", ListBoxSort sorts once and later items are appended at
  // the end; with "Yes", they are sorted into place. Deleting the selected item clears the
  // variable, and renaming it writes the new text.
  const Case cases[] = {
      {"ListBoxGetItem \"L\" \"2\" \"[out]\"", "L", "one,two,three", "[out]", "two"},
      {"ListBoxGetItem \"L\" \"all\" \"[out]\"", "L", "one,two,three", "[out]", "one|two|three"},
      {"ListBoxGetItem \"L\" \"9\" \"[out]\"", "L", "one,two,three", "[out]", ""},
      {"ListBoxAddItem \"L\" \"1\" \"zero\"", "L", "zero,one,two,three", "", ""},
      {"ListBoxAddItem \"L\" \"x\" \"four\"", "L", "one,two,three,four", "", ""},
      {"ListBoxAddItem \"L\" \"ALL\" \"x|y\"", "L", "one,two,three,x,y", "", ""},
      {"ListBoxAddItem \"Combo\" \"ALL\" \"x|y\"", "Combo", "red,x|y", "", ""},
      {"ListBoxDeleteItem \"L\" \"2\"", "L", "one,three", "", ""},
      {"ListBoxDeleteItem \"L\" \"0\"", "L", "one,two,three", "", ""},
      {"ListBoxDeleteItem \"L\" \"ALL\"", "L", "", "", ""},
      {"ListBoxDeleteItem \"L\" \"SELECTED\"", "L", "one,two,three", "", ""},  // not multi-select
      {"ListBoxChangeItem \"L\" \"3\" \"THREE\"", "L", "one,two,THREE", "", ""},
      {"ListBoxChangeItem \"L\" \"4\" \"four\"", "L", "one,two,three", "", ""},
      {"ListBoxMoveItem \"L\" \"1\" \"3\"", "L", "two,three,one", "", ""},
      {"ListBoxMoveItem \"L\" \"1\" \"7\"", "L", "one,two,three", "", ""},
      {"ListBoxSize \"L\" \"[out]\"", "L", "one,two,three", "[out]", "3"},
      {"ListBoxFindItem \"L\" \"THREE\" \"[out]\"", "L", "one,two,three", "[out]", "3"},
      {"ListBoxFindItem \"L\" \"four\" \"[out]\"", "L", "one,two,three", "[out]", "0"},
      {"ListBoxSort \"L\"~ListBoxAddItem \"L\" \"x\" \"a\"", "L", "one,three,two,a", "", ""},
      {"ListBoxSort \"L\" \"Yes\"~ListBoxAddItem \"L\" \"x\" \"a\"", "L", "a,one,three,two", "", ""},
      {"SetVar \"[pick]\" \"two\"~ListBoxDeleteItem \"L\" \"2\"", "L", "one,three", "[pick]", ""},
      {"SetVar \"[sel]\" \"a|c\"~ListBoxDeleteItem \"LM\" \"selected\"", "LM", "b", "[sel]", ""},
      {"SetVar \"[sel]\" \"a|c\"~ListBoxDeleteItem \"LM\" \"selected\"", "LM", "b", "[sel]", ""},
      {"SetVar \"[pick]\" \"two\"~ListBoxChangeItem \"L\" \"2\" \"deux\"", "L", "one,deux,three", "[pick]", "deux"},
  };
  for (const Case& c : cases) {
    Played p(listsPub());
    // [out] starts as "-", so a command that writes an empty result is told apart from one that
    // never writes. [colours] = "red" gives the combo its single item.
    p.run("SetVar \"[pick]\" \"\"~SetVar \"[out]\" \"-\"~SetVar \"[colours]\" \"red\"");
    p.run("GotoPage \"C\"");
    p.settle();
    p.run(c.script);
    auto* l = findAs<TFolvaneListBox>(p, c.list);
    ASSERT_TRUE(l) << c.script;
    EXPECT_EQ(joined(l->itemTexts()), c.items) << c.script;
    if (*c.var) EXPECT_EQ(p.var(c.var), c.value) << c.script;
  }
}

// ---- track bars ---------------------------------------------------------------------------

TEST(TrackBars, GeometryTable) {
  struct Case { QSize size; bool vertical; int min, max, value; QRect track, thumb; };
  // The track is centred across the bar: (20 - 3) / 2 = 8, and 9 for a height of 21. The thumb
  // travels 110 - 10 = 100 pixels, so value 50 of 0..100 puts it at x 50. On a vertical bar the
  // minimum is at the bottom (y 100). The full int range at its maximum still gives 100.
  const Case cases[] = {
      {{110, 20}, false, 0, 100, 50, {0, 8, 110, 3}, {50, 0, 10, 20}},
      {{110, 20}, false, 0, 100, 0, {0, 8, 110, 3}, {0, 0, 10, 20}},
      {{110, 20}, false, 0, 100, 100, {0, 8, 110, 3}, {100, 0, 10, 20}},
      {{110, 21}, false, 5, 5, 5, {0, 9, 110, 3}, {0, 0, 10, 21}},       // an empty range: the left end
      {{20, 110}, true, 0, 100, 0, {8, 0, 3, 110}, {0, 100, 20, 10}},    // the bottom end
      {{20, 110}, true, 0, 100, 100, {8, 0, 3, 110}, {0, 0, 20, 10}},
      {{20, 110}, true, 5, 5, 5, {8, 0, 3, 110}, {0, 100, 20, 10}},
      {{110, 20}, false, -2147483647, 2147483647, 2147483647, {0, 8, 110, 3}, {100, 0, 10, 20}},
  };
  for (const Case& c : cases) {
    // The numbers after the value give a 3-pixel track and a 10-pixel thumb, as the expected
    // rectangles show.
    const objects::TrackGeometry g = objects::trackGeometry(c.size, c.vertical, c.min, c.max, c.value, 3, 3, 10, 10);
    EXPECT_EQ(g.track, c.track) << c.value << " vertical=" << c.vertical;
    EXPECT_EQ(g.thumb, c.thumb) << c.value << " vertical=" << c.vertical;
  }
}

TEST(TrackBars, StepsDragsVariableAndCommands) {
  Played p(controlsPub({"NewPage=C", "ObjectType=16", "Name=T", "X=10", "Y=10", "W=110", "H=20", "VarName=tv",
                        "InitState=50", "ObjAction=SetVar \"[done]\" \"[done]+\"",
                        "ChangingAction=SetVar \"[moving]\" \"[moving]m\""}));
  p.run("SetVar \"[done]\" \"\"~SetVar \"[moving]\" \"\"");
  p.run("GotoPage \"C\"");
  p.settle();
  auto* t = findAs<objects::TFolvaneTrackBar>(p, "T");
  ASSERT_TRUE(t);
  EXPECT_EQ(p.var("[tv]"), "50");
  // A press right of the thumb steps by exactly one and posts the change script.
  QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(90, 10));
  p.settle();
  EXPECT_EQ(t->Value(), 51);
  EXPECT_EQ(p.var("[tv]"), "51");
  EXPECT_EQ(p.var("[done]"), "+");
  QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(5, 10));
  p.settle();
  EXPECT_EQ(t->Value(), 50);
  // A drag of the thumb from 55 to 75: value 70 while moving (changing script at once), one
  // change script at the release.
  p.run("SetVar \"[done]\" \"\"");
  // The press at 55 takes the thumb. Moving 20 pixels over a 100-pixel travel with range 0..100
  // adds 20, giving 70.
  QTest::mousePress(t, Qt::LeftButton, {}, QPoint(55, 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(75, 10), t->mapToGlobal(QPointF(75, 10)), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(t, &move);
  EXPECT_EQ(t->Value(), 70);
  EXPECT_EQ(p.var("[tv]"), "70");
  EXPECT_EQ(p.var("[moving]"), "m");
  QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(75, 10));
  p.settle();
  EXPECT_EQ(p.var("[done]"), "+");
  // The variable moves the thumb silently; non-numbers and overlong numbers change nothing.
  struct Case { const char* value; int shown; };
  // Values outside 0..100 are clamped ("-5" gives 0, "1000" gives 100). A non-number or a number
  // too big leaves the last value (30). None of these sets runs the change script, so [done] stays
  // "+".
  const Case cases[] = {{"30", 30}, {"abc", 30}, {"99999999999999999999", 30}, {"-5", 0}, {"1000", 100}};
  for (const Case& c : cases) {
    p.form().session().runtime().vars().set("[tv]", c.value);
    EXPECT_EQ(t->Value(), c.shown) << c.value;
  }
  EXPECT_EQ(p.var("[done]"), "+");
  // A minimum above the maximum keeps Maximum >= Minimum + 1; the value follows.
  p.run("TrackBarSetMin \"T\" \"150\"");
  EXPECT_EQ(t->Minimum, 150);
  EXPECT_EQ(t->Maximum, 151);
  EXPECT_EQ(t->Value(), 150);
  EXPECT_EQ(p.var("[tv]"), "150");
  p.run("TrackBarSetMax \"T\" \"-5\"");
  EXPECT_EQ(t->Minimum, -6);
  EXPECT_EQ(t->Maximum, -5);
  EXPECT_TRUE(t->rect().contains(t->parts().thumb));
}

// ---- push-button pictures -------------------------------------------------------------------

namespace {

// A 96 x 32 library strip: red, green and blue thirds, the bottom-left pixel the key colour.
QByteArray libraryStrip() {
  // Each 32-pixel third is one look: red for normal, green for pressed, blue for the mouse over
  // the button. The magenta pixel at (0, 31) is the key colour taken from the bottom-left corner.
  QImage img(96, 32, QImage::Format_RGB32);
  for (int x = 0; x < 96; ++x)
    for (int y = 0; y < 32; ++y) img.setPixel(x, y, x < 32 ? qRgb(255, 0, 0) : x < 64 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
  img.setPixel(0, 31, qRgb(255, 0, 255));
  img.setPixel(40, 10, qRgb(255, 0, 255));  // a key pixel inside the down frame
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");  // no alpha channel: the key colour decides
  return data;
}

}  // namespace

TEST(Buttons, LibraryImageShowsOneThirdPerLook) {
  PackEntry pic;
  // The name carries the embedded prefix so that "embedded:" in LibImage finds this entry in the
  // pack.
  pic.name = std::string(kEmbeddedPrefix) + "lib.bmp";
  pic.kind = kKindPicture;
  pic.data = libraryStrip();
  Played p(controlsPub({"NewPage=C", "ObjectType=3", "Name=Img", "X=10", "Y=10", "W=40", "H=40", "FillColor=16777215",
                        "ImageStyle=1", "LibImage=embedded:\\\\\\lib.bmp"}),
           {pic});
  p.run("GotoPage \"C\"");
  p.settle();
  auto* b = findAs<TFolvaneButton>(p, "Img");
  ASSERT_TRUE(b);
  // Border 1 and bevel 2 leave 34 x 34 around a centred 32 x 32 frame at (3, 3).
  EXPECT_EQ(QColor(b->grab().toImage().pixel(20, 20)), QColor(255, 0, 0));
  // An enter event sent by hand puts the button in state 2 without moving the real cursor, so it
  // shows the third, blue, look.
  QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), b->mapToGlobal(QPointF(20, 20)));
  QApplication::sendEvent(b, &enter);
  EXPECT_EQ(b->state(), 2);
  EXPECT_EQ(QColor(b->grab().toImage().pixel(20, 20)), QColor(0, 0, 255));
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
  const QImage down = b->grab().toImage();
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(20, 20));
  // Pressed with a border: the content moves by the bevel width (2).
  EXPECT_EQ(QColor(down.pixel(20, 20)), QColor(0, 255, 0));
  // The key pixel at (40, 10) in the strip is at (8, 10) in the green frame. Shifted by the
  // frame's place and the 2-pixel press offset, it lands at (13, 15) and shows the white face,
  // while its neighbour at (14, 15) stays green.
  EXPECT_EQ(QColor(down.pixel(3 + 2 + 8, 3 + 2 + 10)), QColor(255, 255, 255));  // the key pixel shows the face
  EXPECT_EQ(QColor(down.pixel(3 + 2 + 9, 3 + 2 + 10)), QColor(0, 255, 0));
}

namespace {

// A BMP of one colour with a white bottom-left pixel (the default key colour).
QByteArray solidBmp(QSize size, QColor colour) {
  // RGB32 has no alpha, so only the key pixel decides what is transparent.
  QImage img(size, QImage::Format_RGB32);
  img.fill(colour);
  img.setPixelColor(0, size.height() - 1, Qt::white);
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  return data;
}

}  // namespace

TEST(TrackBars, PicturesGiveTheirSizesAndAreDrawnForTrackAndThumb) {
  PackEntry thumb, track;
  thumb.name = std::string(kEmbeddedPrefix) + "thumb.bmp";
  thumb.kind = kKindPicture;
  thumb.data = solidBmp({12, 20}, QColor(255, 0, 0));
  track.name = std::string(kEmbeddedPrefix) + "track.bmp";
  track.kind = kKindPicture;
  track.data = solidBmp({50, 6}, QColor(0, 0, 255));
  Played p(controlsPub({"NewPage=C", "ObjectType=16", "Name=T", "X=10", "Y=10", "W=110", "H=20", "VarName=tv",
                        "FillColor=65280", "InitState=0", "ThumbImage=embedded:\\\\\\thumb.bmp", "TrackImage=embedded:\\\\\\track.bmp"}),
           {thumb, track});
  p.run("GotoPage \"C\"");
  p.settle();
  auto* t = findAs<objects::TFolvaneTrackBar>(p, "T");
  ASSERT_TRUE(t);
  // The thumb picture's 12 x 20 size sets the thumb size, and the track picture's height of 6 sets
  // the track height. The track picture's 50-pixel width is ignored, since it is stretched along
  // the 110-pixel bar.
  EXPECT_EQ(t->ThumbWidth, 12);
  EXPECT_EQ(t->ThumbHeight, 20);
  EXPECT_EQ(t->TrackHeight, 6);
  const QImage shot = t->grab().toImage();
  // With InitState=0 the thumb sits at the left end, covering x 0..11, so (6, 10) is red.
  EXPECT_EQ(QColor(shot.pixel(6, 10)), QColor(255, 0, 0));     // the thumb at the left end
  EXPECT_EQ(QColor(shot.pixel(80, 10)), QColor(0, 0, 255));    // the track, stretched
  EXPECT_EQ(QColor(shot.pixel(80, 2)), QColor(0, 255, 0));     // the fill around it
}

// ---- the demo's form page -------------------------------------------------------------------

// The form page of the demo played headless: every control starts bound, and what the reader
// does shows at once in the summary button's caption.
TEST(Demo, TheFormPageKeepsItsSummaryInStep) {
  Played p(demoText(), {});
  ASSERT_EQ(p.code(), 0);
  p.run("GotoPage \"Formulario\"");
  p.settle();
  auto* summary = findAs<TFolvaneButton>(p, "Resumen");
  ASSERT_TRUE(summary);
  // The caption is worked out again from the current variables on each call, not read from a
  // cached string.
  auto caption = [&] { return objects::captionText(summary->runtime(), summary->Txt()); };
  // The initial caption shows the name, the check word, the colour, two empty list choices and the
  // volume 30.
  EXPECT_EQ(caption(), "Ana / Checked / Rojo /  /  / 30");
  auto* name = findAs<TFolvaneEditField>(p, "Nombre");
  auto* line = qobject_cast<QLineEdit*>(name->inner());
  ASSERT_TRUE(line);
  line->setFocus();
  line->end(false);
  QTest::keyClicks(line, "ya");
  QTest::mouseClick(find(p, "Verde"), Qt::LeftButton, {}, QPoint(10, 10));
  // The click at (5, 10) falls on "Acepto"'s glyph and clears the check, so its word in the
  // caption goes from "Checked" to empty.
  QTest::mouseClick(find(p, "Acepto"), Qt::LeftButton, {}, QPoint(5, 10));
  auto* fruit = findAs<objects::TFolvaneListBox>(p, "Fruta");
  auto* view = qobject_cast<QListWidget*>(fruit->inner());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(1)).center());
  auto* size = qobject_cast<QComboBox*>(findAs<objects::TFolvaneListBox>(p, "Talla")->inner());
  size->setCurrentIndex(2);
  emit size->activated(2);
  // The click at x 200 falls to the thumb's right and steps the volume by one, from 30 to 31.
  QTest::mouseClick(find(p, "Volumen"), Qt::LeftButton, {}, QPoint(200, 12));
  p.settle();
  EXPECT_EQ(caption(), "Anaya /  / Verde / Pera / L / 31");
  const QImage before = summary->grab().toImage();
  QTest::mouseClick(find(p, "Limpiar"), Qt::LeftButton, {}, QPoint(10, 10));
  p.settle();
  // "Limpiar" empties the name, sets the check word to "No", clears the radio group and zeroes the
  // volume, but leaves the size "L".
  EXPECT_EQ(caption(), " / No /  /  / L / 0");
  EXPECT_EQ(lineText(name), "");
  EXPECT_EQ(findAs<TFolvaneButton>(p, "Verde")->state(), 0);
  EXPECT_NE(summary->grab().toImage(), before);  // the caption was drawn again
}

// A radio button whose caption names a variable writes its new caption while the change of
// that variable is still being told to the other objects: they must hear the first change
// intact.
TEST(Binding, AWriteDuringANoticeLeavesTheNoticeIntact) {
  Played p(controlsPub({"NewPage=C", "ObjectType=13", "Name=Named", "X=10", "Y=10", "W=120", "H=20",
                        "VarName=choice", "InitState=1", "Text=[who]",
                        "ObjectType=9", "Name=Who", "X=10", "Y=40", "W=120", "H=22", "VarName=who"}));
  p.settle();
  // Setting [who] makes the radio button's caption change. The radio, being selected, writes that
  // caption to [choice] while [who]'s change is still being told. The field Who must still show
  // "Pedro", and the radio must stay selected.
  p.run("SetVar \"[who]\" \"Pedro\"");
  EXPECT_EQ(p.var("[choice]"), "Pedro");
  EXPECT_EQ(lineText(findAs<TFolvaneEditField>(p, "Who")), "Pedro");
  EXPECT_EQ(findAs<TFolvaneButton>(p, "Named")->state(), 1);
}
