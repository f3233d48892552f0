// Variable changes in the real main window reach the objects that show them among the many
// changes no object shows (which go no further than the page list).
#include "played_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivaze::shell {
namespace {

const std::vector<std::string> kPage = {
    "ShowErrors=No",
    "NewPage=Uno",
    "ObjectType=8", "Name=T", "X=10", "Y=10", "W=200", "H=30", "Text=Puntos [puntos]",
    "ObjectType=3", "Name=B", "X=10", "Y=50", "W=120", "H=30", "Text=Nada",
    "ObjectType=12", "Name=C", "X=10", "Y=90", "W=120", "H=20", "Text=Acepto", "VarName=acepto",
};

struct ScriptCase {
  const char* what;
  const char* script;
  const char* object;
  const char* shown;
};

// Changes nobody shows, answered once and kept, do not hold back one that a field shows.
TEST(VariableWatch, ShownFieldFollowsAmongUnwatchedChanges) {
  const ScriptCase cases[] = {
      {"after unwatched changes", "SetVar \"[otro]\" \"1\"~SetVar \"[otro]\" \"2\"~SetVar \"[puntos]\" \"7\"", "T",
       "Puntos 7"},
      {"inside a loop of file reads",
       "Loop \"1\" \"20\" \"[i]\"~FileRead \"nada.txt\" \"[i]\" \"[linea]\"~SetVar \"[puntos]\" \"[i]\"~ENDLOOP", "T",
       "Puntos 20"},
      {"emptied", "SetVar \"[puntos]\" \"3\"~SetVar \"[otro]\" \"x\"~SetVar \"[puntos]\" \"\"", "T", "Puntos "},
  };
  for (const ScriptCase& c : cases) {
    Played p(kPage);
    ASSERT_EQ(p.code(), 0);
    p.run(c.script);
    EXPECT_EQ(p.shownText(c.object), c.shown) << c.what;
  }
}

// A bound check box follows its variable whatever changed before (the answer for a variable
// nobody watched is not kept for one that is).
TEST(VariableWatch, BoundCheckBoxFollowsAmongUnwatchedChanges) {
  Played p(kPage);
  ASSERT_EQ(p.code(), 0);
  auto* box = qobject_cast<objects::TFolvaneCheckBox*>(p.form().publication().pages.findObject("C").object);
  ASSERT_NE(box, nullptr);
  p.run("SetVar \"[otro]\" \"1\"~SetVar \"[acepto]\" \"True\"~SetVar \"[otro]\" \"2\"");
  EXPECT_EQ(box->state(), objects::fvbsDown);
  p.run("SetVar \"[acepto]\" \"False\"");
  EXPECT_EQ(box->state(), objects::fvbsUp);
}

}  // namespace
}  // namespace rivaze::shell
