// What a screen reader finds in the real window: roles, names, descriptions, states, and
// actions that run the objects' own click paths; the page title on a page change.
#include "objects/accessibility.h"
#include "objects/pagelist.h"
#include "objects/record.h"
#include "platform/codepage.h"
#include "shell/workform.h"
#include "played_fixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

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
  objects::FoundObject f = p.form().publication().pages.findObject(name);
  return f ? QAccessible::queryAccessibleInterface(f.object) : nullptr;
}

TEST(Accessibility, RolesNamesDescriptionsAndStates) {
  Played p(pubText(kPage), {});
  ASSERT_EQ(p.code(), 0);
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
  for (const Case& c : cases) {
    QAccessibleInterface* a = accessible(p, c.object);
    ASSERT_NE(a, nullptr) << c.object;
    EXPECT_EQ(a->role(), c.role) << c.object;
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name) << c.object;
    EXPECT_EQ(a->text(QAccessible::Description).toStdString(), c.description) << c.object;
    EXPECT_FALSE(a->state().invisible) << c.object;
  }
  EXPECT_TRUE(accessible(p, "Apagado")->state().disabled);
  EXPECT_FALSE(accessible(p, "Ok")->state().disabled);
  EXPECT_TRUE(accessible(p, "Acepto")->state().checkable);
  EXPECT_EQ(accessible(p, "Volumen")->text(QAccessible::Value).toStdString(), "4");
}

TEST(Accessibility, ActionsRunTheObjectsOwnPaths) {
  Played p(pubText(kPage), {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  QAccessibleActionInterface* ok = accessible(p, "Ok")->actionInterface();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  ok->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return p.var("[pressed]") == "x"; }, 5000));

  QAccessibleInterface* check = accessible(p, "Acepto");
  const bool before = check->state().checked;
  check->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return check->state().checked != before; }, 5000));

  QAccessibleInterface* slider = accessible(p, "Volumen");
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  slider->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(slider->text(QAccessible::Value).toStdString(), "5");
  EXPECT_EQ(p.var("[vol]"), "5");

  // A disabled button does nothing, as a click would.
  accessible(p, "Apagado")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  p.settle();
}

TEST(Accessibility, APageChangeDescribesTheWindowWithThePageTitle) {
  Played p(pubText(kPage), {});
  ASSERT_EQ(p.code(), 0);
  EXPECT_EQ(p.form().accessibleDescription().toStdString(), "Formulario");
  p.run("GotoPage \"Segunda\"");
  p.settle();
  EXPECT_EQ(p.form().accessibleDescription().toStdString(), "Segunda");
}

TEST(AccessibleRoles, EveryTypeHasARole) {
  for (int type = objects::otArticle; type <= objects::otLinkedArticle; ++type)
    EXPECT_NE(objects::accessibleRole(type), QAccessible::NoRole) << type;
}

}  // namespace
