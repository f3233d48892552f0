// Which objects watch a variable: a change no object watches is not broadcast, so each type
// must own up to the variables its change handling reacts to.
#include "pages_fixture.h"

#include "objects/object.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivaze::testing {
namespace {

struct WatchCase {
  const char* what;
  std::vector<std::string> object;  // the object's keys after NewPage
  const char* reference;
  bool watched;
};

// One object on a shown page, and whether the page list reports the reference as watched.
TEST(VariableWatch, EachTypeOwnsUpToWhatItReactsTo) {
  const WatchCase cases[] = {
      {"caption naming it", {"ObjectType=3", "Name=B", "Text=Total [score]"}, "[SCORE]", true},
      {"caption naming another", {"ObjectType=3", "Name=B", "Text=Total [score]"}, "[SCOREBOARD]", false},
      {"caption without references", {"ObjectType=3", "Name=B", "Text=Total"}, "[TOTAL]", false},
      {"caption in other case", {"ObjectType=3", "Name=B", "Text=Hola [Nombre]"}, "[NOMBRE]", true},
      {"check box bound", {"ObjectType=12", "Name=C", "VarName=acepto"}, "[ACEPTO]", true},
      {"edit field bound", {"ObjectType=9", "Name=E", "VarName=nombre"}, "[NOMBRE]", true},
      {"edit field, other variable", {"ObjectType=9", "Name=E", "VarName=nombre"}, "[LINE]", false},
      {"list items", {"ObjectType=10", "Name=L", "Text=[a]|b"}, "[A]", true},
      {"picture file", {"ObjectType=4", "Name=P", "FileName=[picfile]"}, "[PICFILE]", true},
      {"picture file, plain", {"ObjectType=4", "Name=P", "FileName=logo.png"}, "[LOGO]", false},
      {"polygon file", {"ObjectType=23", "Name=G", "FileName=[forma].png"}, "[FORMA]", true},
      {"animator file", {"ObjectType=19", "Name=A", "FileName=[anim]"}, "[ANIM]", true},
      {"text field", {"ObjectType=8", "Name=T", "W=150", "H=40", "Text=Score [score]"}, "[SCORE]", true},
      {"text, no field", {"ObjectType=8", "Name=T", "W=150", "H=40", "Text=Score [score]"}, "[LASTERROR]", false},
      {"nested field, inner name", {"ObjectType=8", "Name=T", "W=150", "H=40", "Text=x [a[i]]"}, "[I]", true},
      {"nested field, resolved name", {"ObjectType=8", "Name=T", "W=150", "H=40", "Text=x [a[i]]"}, "[A3]", false},
  };
  for (const WatchCase& c : cases) {
    std::string text = "NewPage=P\r\n";
    for (const std::string& k : c.object) text += k + "\r\n";
    ShownPublication s(text);
    EXPECT_EQ(s.pub.pages.anyObjectWatches(c.reference), c.watched) << c.what;
  }
}

// An answer is kept only while nothing changed: a caption changed afterwards, or an object
// made afterwards, is seen by the next question.
TEST(VariableWatch, ChangesAfterAnAnswerAreSeen) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=3", "Name=B", "Text=Nada", "ObjectType=3", "Name=B2", "Text=x"}));
  objects::TFVPageList& pages = s.pub.pages;
  EXPECT_FALSE(pages.anyObjectWatches("[N]"));
  EXPECT_FALSE(pages.anyObjectWatches("[N]"));
  s.find("B")->SetTxt("Nada [n]");
  EXPECT_TRUE(pages.anyObjectWatches("[N]"));
  EXPECT_FALSE(pages.anyObjectWatches("[M]"));
  s.find("B2")->VarName = "[m]";  // set by the loader only: the next object-touching step counts
  shownRuntime().sceneMayHaveChanged();
  EXPECT_TRUE(pages.anyObjectWatches("[M]"));
}

}  // namespace
}  // namespace rivaze::testing
