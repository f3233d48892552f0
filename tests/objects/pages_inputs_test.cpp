// Keys and values of input controls and shapes as objects read them: a field's text from a
// variable, track-bar ends, sorted combo boxes, loop counts, lines without all end points, and
// check boxes sized to their caption.
#include "pages_fixture.h"

#include "objects/buttons.h"
#include "objects/edits.h"
#include "objects/lists.h"
#include "objects/trackbar.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QApplication>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

// Each lone LF or CR becomes CR LF, and an existing CR LF stays one break (LF CR counts as two
// breaks). The limit counts characters after conversion, with CR LF as two, and never keeps half a
// pair. So "ab\ncd" with limit 5 gives "ab\r\n" (4) plus "c". "abc\nd" with limit 4 stops at "abc"
// because the pair would need 5.
TEST(FieldText, LineBreaksBecomeCrLfAndTheLimitCountsThemAsTwo) {
  struct Case {
    const char* what;
    std::string value;
    std::size_t limit;
    std::string want;
  };
  const Case cases[] = {
      {"plain text", "abc", 10, "abc"},
      {"lone LF", "a\nb", 10, "a\r\nb"},
      {"lone CR", "a\rb", 10, "a\r\nb"},
      {"CR LF kept", "a\r\nb", 10, "a\r\nb"},
      {"LF CR is two breaks", "a\n\rb", 10, "a\r\n\r\nb"},
      {"mixed", "ab\ncd\ref\r\ngh", 100, "ab\r\ncd\r\nef\r\ngh"},
      {"cut counts CR LF as two", "ab\ncd", 5, "ab\r\nc"},
      {"a pair is never halved", "abc\nd", 4, "abc"},
      {"cut right after a pair", "ab\ncd", 4, "ab\r\n"},
      {"cut plain text", "abcdef", 3, "abc"},
      {"limit zero", "abc", 0, ""},
      {"break at the end", "ab\r", 10, "ab\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(fieldTextFromValue(c.value, c.limit), c.want) << c.what;
}

// Multi may hold several lines. Single has no EditLen and is expected to keep at most 60000
// characters. Short has EditLen=7, exactly the length of "a\r\nb\r\nc".
TEST(FieldText, ReadBackKeepsCrLfAndSingleLinesTakeSixtyThousand) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=9", "Name=Multi", "W=100", "H=60", "EditMultiLine=Yes",
                           "VarName=m", "ObjectType=9", "Name=Single", "Y=70", "W=100", "H=20", "VarName=s",
                           "ObjectType=9", "Name=Short", "Y=70", "W=100", "H=20", "EditLen=7", "VarName=t"}));
  auto change = [&](const char* reference, const std::string& value) {
    // The reference is given bracketed and in any case: "[M]" reaches the field whose VarName is
    // m.
    s.pub.pages.broadcastVarChanged(reference, value, true);
  };
  auto* multi = dynamic_cast<TFolvaneEditField*>(s.find("Multi"));
  auto* single = dynamic_cast<TFolvaneEditField*>(s.find("Single"));
  auto* shortField = dynamic_cast<TFolvaneEditField*>(s.find("Short"));
  ASSERT_TRUE(multi && single && shortField);
  change("[M]", "one\ntwo\rthree");
  EXPECT_EQ(multi->text(), "one\r\ntwo\r\nthree");
  change("[S]", std::string(70000, 'x'));
  EXPECT_EQ(single->text().size(), 60000u);
  change("[T]", "a\nb\nc\nd");
  EXPECT_EQ(shortField->text(), "a\r\nb\r\nc");
}

// The cases imply default ends of 0 and 100. An end set strictly beyond the other pushes that one
// to one past it. Min=150 makes Max 151, and Max=-5 makes Min -6. An end equal to the other moves
// nothing (Max=0 gives 0..0). Keys apply in order: Min=10 pushes Max to 11, then Max=3 pushes Min
// to 2. The value is clamped into the range, so 7 becomes 3.
TEST(TrackBarEnds, OnlyAnEndBeyondTheOtherMovesIt) {
  struct Case {
    const char* keys[3];
    int minimum, maximum, value;
  };
  const Case cases[] = {
      {{"Min=5", "Max=5", ""}, 5, 5, 5},
      {{"InitState=200", "Min=100", ""}, 100, 100, 100},
      {{"Min=50", "", ""}, 50, 100, 50},
      {{"Min=150", "", ""}, 150, 151, 150},
      {{"Max=-5", "", ""}, -6, -5, -5},
      {{"Max=0", "", ""}, 0, 0, 0},
      {{"Min=10", "Max=3", "InitState=7"}, 2, 3, 3},
  };
  for (const Case& c : cases) {
    std::string text = crlf({"NewPage=P", "ObjectType=16", "Name=T", "W=110", "H=20", "VarName=tv"});
    for (const char* k : c.keys)
      if (*k) text += std::string(k) + "\r\n";
    ShownPublication s(text);
    // Value is checked only after initialize(), which the expectations rely on.
    s.pub.pages.initialize();
    auto* t = dynamic_cast<TFolvaneTrackBar*>(s.find("T"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Minimum, c.minimum) << c.keys[0] << " " << c.keys[1];
    EXPECT_EQ(t->Maximum, c.maximum) << c.keys[0] << " " << c.keys[1];
    EXPECT_EQ(t->Value(), c.value) << c.keys[0] << " " << c.keys[1];
  }
}

// Both boxes start with the items pear and apple from Text. The sorted one compares without regard
// to case ("apple" before "Banana"). It keeps order even after insertItem at index 0, which leaves
// "zed" last; the unsorted one keeps insertion order.
TEST(SortedLists, ComboBoxesKeepTheirItemsSortedOnEveryAdd) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=11", "Name=C", "W=100", "H=24", "Sorted=Yes", "Text=pear\xb6" "apple",
                           "ObjectType=11", "Name=U", "Y=30", "W=100", "H=24", "Text=pear\xb6" "apple"}));
  auto* sorted = dynamic_cast<TFolvaneListBox*>(s.find("C"));
  auto* plain = dynamic_cast<TFolvaneListBox*>(s.find("U"));
  ASSERT_TRUE(sorted && plain);
  for (TFolvaneListBox* l : {sorted, plain}) {
    l->appendItems({QStringLiteral("cherry")});
    l->insertItem(0, QStringLiteral("zed"));
    l->appendItems({QStringLiteral("Banana"), QStringLiteral("aa")});
  }
  EXPECT_EQ(sorted->itemTexts().join('|'), QStringLiteral("aa|apple|Banana|cherry|pear|zed"));
  EXPECT_EQ(plain->itemTexts().join('|'), QStringLiteral("zed|pear|apple|cherry|Banana|aa"));
}

// The line keeps its box geometry and stays unplaced unless Y2 is among the keys. With all four
// keys, the horizontal line becomes 100 wide and 2 high at (10,20).
TEST(LineKeys, OnlyY2PlacesTheLine) {
  struct Case {
    const char* what;
    std::initializer_list<std::string_view> points;
    QRect geometry;
    bool placed;
  };
  const Case cases[] = {
      {"no end points", {}, QRect(10, 20, 100, 30), false},
      {"Y2 missing", {"X1=5", "Y1=5", "X2=60"}, QRect(10, 20, 100, 30), false},
      {"only X1 and Y1", {"X1=5", "Y1=5"}, QRect(10, 20, 100, 30), false},
      {"all four", {"X1=10", "Y1=20", "X2=110", "Y2=20"}, QRect(10, 20, 100, 2), true},
  };
  for (const Case& c : cases) {
    std::string text = crlf({"NewPage=P", "ObjectType=7", "Name=L", "X=10", "Y=20", "W=100", "H=30"});
    for (std::string_view p : c.points) text += std::string(p) + "\r\n";
    ShownPublication s(text, 1, 300, 200);
    auto* l = dynamic_cast<TFolvaneLine*>(s.find("L"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->geometry(), c.geometry) << c.what;
    EXPECT_EQ(l->placed(), c.placed) << c.what;
  }
}

// A negative count takes its absolute value. The most negative int has no positive counterpart and
// becomes the largest int. Text that is not a number gives 0.
TEST(LoopTimes, ANegativeCountIsAsManyLoops) {
  struct Case {
    const char* key;
    int loops;
  };
  const Case cases[] = {{"LoopTimes=-2", 2}, {"LoopTimes=3", 3}, {"LoopTimes=0", 0},
                        {"LoopTimes=-2147483648", 2147483647}, {"LoopTimes=x", 0}};
  for (const Case& c : cases) {
    ShownPublication s(crlf({"NewPage=P", "ObjectType=19", "Name=A", "W=20", "H=20", c.key}));
    auto* a = dynamic_cast<TFolvaneAnimator*>(s.find("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->LoopCount, c.loops) << c.key;
  }
}

// With AutoSize, a longer caption widens the box but keeps its height, and a 28-point font grows
// both sides. Fixed has no AutoSize and keeps its size through both changes.
TEST(AutoSize, CheckAndRadioBoxesFollowANewCaptionAndANewFont) {
  ShownPublication s(crlf({"NewPage=P", "ObjectType=12", "Name=Box", "W=20", "H=20", "AutoSize=Yes", "Text=Hi",
                           "FontSize=8", "ObjectType=13", "Name=Radio", "Y=40", "W=20", "H=20", "AutoSize=Yes",
                           "Align=2", "Text=Hi", "FontSize=8", "ObjectType=12", "Name=Fixed", "Y=80", "W=50",
                           "H=20", "Text=Hi"}),
                     1, 400, 200);
  for (const char* name : {"Box", "Radio", "Fixed"}) {
    TFolvaneObj* o = s.find(name);
    ASSERT_TRUE(o);
    const QSize before = o->size();
    o->SetTxt("A caption much longer than before");
    const QSize captioned = o->size();
    QFont f = o->objectFont();
    f.setPointSize(28);
    o->SetObjectFont(f);
    const QSize larger = o->size();
    if (std::string_view(name) == "Fixed") {
      EXPECT_EQ(captioned, before);
      EXPECT_EQ(larger, before);
      continue;
    }
    EXPECT_GT(captioned.width(), before.width()) << name;
    EXPECT_EQ(captioned.height(), before.height()) << name;
    EXPECT_GT(larger.width(), captioned.width()) << name;
    EXPECT_GT(larger.height(), captioned.height()) << name;
  }
}
