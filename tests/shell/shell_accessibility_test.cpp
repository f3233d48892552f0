// What a screen reader finds in the real window: roles, names, descriptions, states, and
// actions that run the objects' own click paths; the page title on a page change.
#include "objects/accessibility.h"
#include "objects/pagelist.h"
#include "publication/record.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "shell/workform.h"
#include "played_fixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// One page, Formulario, holds one object of each kind the role test checks, plus a disabled
// button. The expected names show that the caret in a Text is not part of what a screen reader
// hears: "^Aceptar & seguir" is announced as "Aceptar & seguir". InitState=4 starts the slider at
// 4, which the value and action checks build on. The empty page Segunda exists only as the target
// of the page-change test.
const std::vector<std::string> kPage = {
    "ShowErrors=No",
    "NewPage=Formulario",
    "ObjectType=3", "Name=Ok", "X=10", "Y=10", "W=120", "H=30", "Text=^Aceptar & seguir",
    "Hint=Guarda los datos", "ObjAction=SetVar \"[pressed]\" \"[pressed]x\"",
    "ObjectType=12", "Name=Acepto", "X=10", "Y=50", "W=160", "H=20", "Text=Acepto las ^condiciones",
    "VarName=acepto",
    "ObjectType=9", "Name=Nombre", "X=10", "Y=80", "W=160", "H=24", "Hint=Su nombre",
    "ObjectType=16", "Name=Volumen", "X=10", "Y=110", "W=200", "H=24", "VarName=vol", "Min=0", "Max=10",
    "InitState=4",
    "ObjectType=8", "Name=Titulo", "X=10", "Y=140", "W=200", "H=30", "Text=Hola a todos",
    "ObjectType=5", "Name=Caja", "X=220", "Y=10", "W=50", "H=50",
    "ObjectType=3", "Name=Apagado", "X=220", "Y=70", "W=80", "H=30", "Text=Nada", "Enabled=No",
    "NewPage=Segunda",
};

// The interface of a named object of the current page.
QAccessibleInterface* accessible(Played& p, const char* name) {
  // Looks the name up among the objects of the current page. A missing object gives nullptr rather
  // than a query on a null widget, so callers can ASSERT on the result.
  objects::FoundObject f = p.form().publication().pages.findObject(name);
  return f ? QAccessible::queryAccessibleInterface(f.object) : nullptr;
}

// Each row of the table below is checked for role, name, description and visibility. An empty
// expected text means the interface must report an empty string, not merely some fallback.
TEST(Accessibility, RolesNamesDescriptionsAndStates) {
  Played p(pubText(kPage), {});
  ASSERT_EQ(p.code(), 0);
  // Pumping events lets the window finish building its widgets before their accessible interfaces
  // are queried.
  p.settle();
  struct Case {
    const char* object;
    QAccessible::Role role;
    const char* name;
    const char* description;
  } cases[] = {
      {"Ok", QAccessible::Button, "Aceptar & seguir", "Guarda los datos"},
      {"Acepto", QAccessible::CheckBox, "Acepto las condiciones", ""},
      {"Nombre", QAccessible::EditableText, "Su nombre", "Su nombre"},
      {"Volumen", QAccessible::Slider, "", ""},
      {"Titulo", QAccessible::StaticText, "Hola a todos", ""},
      {"Caja", QAccessible::Graphic, "", ""},  // never the internal name
  };
  // An ASSERT failure in this loop stops the whole test at the first object without an interface.
  // The streamed object name tells which row failed.
  for (const Case& c : cases) {
    QAccessibleInterface* a = accessible(p, c.object);
    ASSERT_NE(a, nullptr) << c.object;
    EXPECT_EQ(a->role(), c.role) << c.object;
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name) << c.object;
    // Nombre has no Text, so its Hint serves as both name and description. Ok has a Text, so its
    // Hint is only the description.
    EXPECT_EQ(a->text(QAccessible::Description).toStdString(), c.description) << c.object;
    EXPECT_FALSE(a->state().invisible) << c.object;
  }
  // Enabled=No in the page text must reach the accessible state as disabled. Ok, with no Enabled
  // key, must not be disabled.
  EXPECT_TRUE(accessible(p, "Apagado")->state().disabled);
  EXPECT_FALSE(accessible(p, "Ok")->state().disabled);
  EXPECT_TRUE(accessible(p, "Acepto")->state().checkable);
  // The slider's value text comes from InitState=4, not from its Min of 0.
  EXPECT_EQ(accessible(p, "Volumen")->text(QAccessible::Value).toStdString(), "4");
}

TEST(Accessibility, ActionsRunTheObjectsOwnPaths) {
  Played p(pubText(kPage), {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  // A button must offer exactly one action, press.
  QAccessibleActionInterface* ok = accessible(p, "Ok")->actionInterface();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  ok->doAction(QAccessibleActionInterface::pressAction());
  // Pressing runs Ok's ObjAction, which appends "x" to [pressed]. Starting from empty, the
  // variable becomes "x". The wait allows the script to run from the event loop rather than inside
  // doAction.
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[pressed]") == "x"; }, 5000));

  QAccessibleInterface* check = accessible(p, "Acepto");
  // The check state is compared with its value before the toggle, so the test does not depend on
  // what the variable acepto starts as.
  const bool before = check->state().checked;
  check->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return check->state().checked != before; }, 5000));

  QAccessibleInterface* slider = accessible(p, "Volumen");
  // Starting at 4, the steps are +1, +1, then -1, which gives 5. Both the accessible value and the
  // variable [vol] must read 5. That shows the actions go through the slider's own path, which
  // also stores its VarName.
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(slider->text(QAccessible::Value).toStdString(), "5");
  EXPECT_EQ(p.var("[vol]"), "5");

  // A disabled button does nothing, as a click would.
  accessible(p, "Apagado")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // No expectation follows the press on the disabled button. Settling runs anything it might have
  // queued, so a fault would surface inside this test.
  p.settle();
}

// Right after start, the window's accessible description is the first page's name. A GotoPage run
// through the script runtime must change it once events are processed.
TEST(Accessibility, APageChangeDescribesTheWindowWithThePageTitle) {
  Played p(pubText(kPage), {});
  ASSERT_EQ(p.code(), 0);
  EXPECT_EQ(p.form().accessibleDescription().toStdString(), "Formulario");
  p.run("GotoPage \"Segunda\"");
  p.settle();
  EXPECT_EQ(p.form().accessibleDescription().toStdString(), "Segunda");
}

// ---- links in texts and articles ----------------------------------------------------------

const std::vector<std::string> kLinkPage = {
    "ShowErrors=No",
    "NewPage=Enlaces",
    "ObjectType=8", "Name=Texto", "X=10", "Y=10", "W=300", "H=60",
    "Text={\\rtf1 Ver {\\uldb la agenda}{\\v SetVar \"[link]\" \"agenda\"} o {\\uldb Sal}{\\uldb ir}"
    "{\\v SetVar \"[link]\" \"salir\"}\\par fin}",
    "ObjectType=8", "Name=Llano", "X=10", "Y=80", "W=300", "H=30", "Text=Sin enlaces",
    "ObjectType=2", "Name=Articulo", "X=10", "Y=120", "W=300", "H=80",
    "FileName=embedded:\\\\\\links.rtf",
};

// An article long enough to scroll, with a bookmark link on its first line.
QByteArray linkArticle() {
  QByteArray rtf = "{\\rtf1 {\\uldb Abajo}{\\v :fondo} {\\uldb Correr}{\\v SetVar \"[link]\" \"corre\"}\\par ";
  // Sixty lines push the bookmark far below the first screen. This makes the scroll test's
  // threshold of 100 reachable only by a real jump.
  for (int i = 0; i < 60; ++i) rtf += "linea " + QByteArray::number(i) + "\\par ";
  // The bookmark that the "Abajo" link targets is placed at the very end.
  rtf += "{\\*\\bkmkstart fondo}fondo{\\*\\bkmkend fondo}}";
  return rtf;
}

// Name and role of every child of an accessible, in order, as "role:name" texts.
std::vector<std::string> linkChildren(QAccessibleInterface* a) {
  // Children whose role is not Link are skipped. Each link must also report the same index and
  // parent back, so navigation downward and upward agree.
  std::vector<std::string> out;
  for (int i = 0; i < a->childCount(); ++i) {
    QAccessibleInterface* c = a->child(i);
    if (!c || c->role() != QAccessible::Link) continue;
    EXPECT_EQ(a->indexOfChild(c), i);
    EXPECT_EQ(c->parent(), a);
    out.push_back(c->text(QAccessible::Name).toStdString());
  }
  return out;
}

TEST(Accessibility, LinksOfTextsAreChildrenPressedLikeClicks) {
  // The entry name, with the embedded prefix, matches the FileName given to Articulo in kLinkPage,
  // so the article loads this RTF.
  PackEntry article;
  article.name = std::string(kEmbeddedPrefix) + "links.rtf";
  article.data = linkArticle();
  Played p(pubText(kLinkPage), {article});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  // [link] is cleared so that the later waits see only values set by the presses below.
  p.run("SetVar \"[link]\" \"\"");
  struct Case {
    const char* object;
    std::vector<std::string> links;
  } cases[] = {
      {"Texto", {"la agenda", "Salir"}},  // pieces with one target are one link
      {"Llano", {}},
      {"Articulo", {"Abajo", "Correr"}},
  };
  for (const Case& c : cases) {
    QAccessibleInterface* a = accessible(p, c.object);
    ASSERT_NE(a, nullptr) << c.object;
    EXPECT_EQ(linkChildren(a), c.links) << c.object;
  }
  QAccessibleInterface* text = accessible(p, "Texto");
  // The last child is expected to be "Salir", the second link of Texto in the table above.
  QAccessibleInterface* salir = text->child(text->childCount() - 1);
  ASSERT_NE(salir, nullptr);
  EXPECT_TRUE(salir->state().linked);
  // The link's place on the screen lies inside its text object's.
  EXPECT_TRUE(text->rect().contains(salir->rect())) << salir->rect().x() << "," << salir->rect().y();
  EXPECT_GT(salir->rect().width(), 0);
  // The same child each time it is asked for.
  EXPECT_EQ(text->child(text->childCount() - 1), salir);
  ASSERT_NE(salir->actionInterface(), nullptr);
  EXPECT_EQ(salir->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  salir->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Pressing must run the link's hidden script, as a click would.
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[link]") == "salir"; }, 3000));
  // The link is written as two underlined pieces, "Sal" and "ir". [HyperlinkClickedText] holds the
  // joined text "Salir", so the pieces are pressed as one link.
  EXPECT_EQ(p.var("[HyperlinkClickedText]"), "Salir");

  // In an article a bookmark link scrolls, a script link runs, as clicks do.
  QAccessibleInterface* art = accessible(p, "Articulo");
  // The static_cast relies on Articulo, an ObjectType=2 object, being a TBaseArticle. The ASSERT
  // only catches the case where the object is not found.
  auto* article_ = static_cast<objects::TBaseArticle*>(p.form().publication().pages.findObject("Articulo").object);
  ASSERT_NE(article_, nullptr);
  // The last link, Correr, is a script link. It must set [link] and leave the scroll position at
  // 0.
  art->child(art->childCount() - 1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[link]") == "corre"; }, 3000));
  EXPECT_EQ(article_->scrollPosition(), 0);
  // The second-to-last link, Abajo, targets the bookmark at the end. Pressing it must scroll well
  // past the first lines.
  art->child(art->childCount() - 2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_GT(article_->scrollPosition(), 100);
  EXPECT_EQ(p.var("[HyperlinkClickedText]"), "Abajo");
}

// Walks every type id from otArticle to otLinkedArticle inclusive. Each one must map to some role
// other than NoRole.
TEST(AccessibleRoles, EveryTypeHasARole) {
  for (int type = objects::otArticle; type <= objects::otLinkedArticle; ++type)
    EXPECT_NE(objects::accessibleRole(type), QAccessible::NoRole) << type;
}

}  // namespace
