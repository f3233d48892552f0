// Publication text loader: header keys, pages, objects, nesting, menus, line reading.
#include "publication/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace rivaze::shell;
using rivaze::objects::ObjectRecord;

namespace {

std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

ReadPages load(const std::string& text, LoadOptions opt = {}) {
  ReadPages pub;
  LoadResult r = loadPublicationText(pub, text, opt);
  EXPECT_TRUE(r.ok) << r.error;
  return pub;
}

}  // namespace

TEST(Loader, KeyTableIsSortedForBisection) {
  auto keys = publicationKeys();
  ASSERT_GT(keys.size(), 150u);
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]) << keys[i];
}

TEST(Loader, HeaderKeysInAnyCaseWithDefaultsKept) {
  ReadPages pub = load(crlf({"Title=My pub", "ScreenWidth=800", "allowesc=yes", "AllowPageUpDn=1",
                               "StartupAction=SetVar \"[a]\" \"1\"\xb6SetVar \"[b]\" \"=2\"",
                               "WindowProps=", "Bogus=1", "CacheSize=12", "L_OK=Aceptar"}));
  const PublicationSettings& s = pub.settings;
  EXPECT_EQ(s.title, "My pub");
  EXPECT_EQ(s.screenWidth, 800);
  EXPECT_EQ(s.screenHeight, 480);
  EXPECT_TRUE(s.allowEsc);
  EXPECT_FALSE(s.allowPageUpDn);  // only "Yes" is true
  EXPECT_EQ(s.startupAction, "SetVar \"[a]\" \"1\"\r\nSetVar \"[b]\" \"=2\"");
  EXPECT_EQ(s.windowProps, 31);  // an empty value never overrides a default
  EXPECT_EQ(s.cacheSize, 12);
  EXPECT_EQ(s.interfaceStrings.at("L_OK"), "Aceptar");
}

TEST(Loader, ScreenColorsTakesOnlyKnownCounts) {
  struct Case { const char* value; int expected; } cases[] = {
      {"24", 0}, {"256", 256}, {"16777216", 16777216}, {"2", 2}, {"abc", 0}};
  for (auto c : cases) {
    ReadPages pub = load(crlf({std::string("ScreenColors=") + c.value}));
    EXPECT_EQ(pub.settings.screenColors, c.expected) << c.value;
  }
}

TEST(Loader, PagesGetUniqueNamesAndMasterPageTakesItsKeys) {
  ReadPages pub = load(crlf({"MasterPage", "PageColor=255", "NewPage=Menu", "NewPage=menu",
                               "NewPage=", "PageColor=65280", "NewPage=My Page 3", "NewPage=My Page 3",
                               "NewPage=Item7", "NewPage=Item7"}));
  auto& pages = pub.pages;
  ASSERT_EQ(pages.count(), 6);
  EXPECT_EQ(pages.master().color, 255);
  EXPECT_EQ(pages.page(1)->name, "Menu");
  EXPECT_EQ(pages.page(2)->name, "menu1");
  EXPECT_EQ(pages.page(2)->color, 65280);  // the empty NEWPAGE= started nothing
  EXPECT_EQ(pages.page(3)->name, "My Page 3");
  EXPECT_EQ(pages.page(4)->name, "My Page 1");  // a blank before the number is kept
  EXPECT_EQ(pages.page(5)->name, "Item7");
  EXPECT_EQ(pages.page(6)->name, "Item1");
  EXPECT_EQ(pages.indexOf("MENU1"), 2);
}

TEST(Loader, PagePaletteParsesColoursAndMarksThePublication) {
  std::string pal = "PagePalette=255 65280 x ";
  ReadPages pub = load(crlf({"NewPage=A", pal}));
  ASSERT_TRUE(pub.pages.page(1)->hasPalette);
  EXPECT_TRUE(pub.ownPalettes);
  EXPECT_EQ(pub.pages.page(1)->palette[0], 0xFF0000u);
  EXPECT_EQ(pub.pages.page(1)->palette[1], 0x00FF00u);
  EXPECT_EQ(pub.pages.page(1)->palette[2], 0u);
  EXPECT_EQ(pub.pages.page(1)->palette[3], 0u);
}

TEST(Loader, ObjectsTakeKeysInOrderWithPageAreaOffset) {
  LoadOptions opt;
  opt.pageAreaX = 10;
  opt.pageAreaY = 20;
  ReadPages pub = load(crlf({"Hint=orphan", "NewPage=P", "X=5", "ObjectType=3", "Name=Btn", "X=1",
                               "Y=2", "W=30", "H=40", "Hint=", "Text=a\xb6" "b", "LineStyle=9",
                               "ObjectType=99", "FillColor=255", "ObjectType=5", "Name=R"}),
                         opt);
  auto& objs = pub.pages.page(1)->objects;
  ASSERT_EQ(objs.size(), 2u);
  ObjectRecord& b = *objs[0];
  EXPECT_EQ(b.type(), 3);
  EXPECT_STREQ(b.className(), "TFolvanePushBtn");
  EXPECT_EQ(b.name, "Btn");
  EXPECT_EQ(b.x, 11);
  EXPECT_EQ(b.y, 22);
  EXPECT_EQ(b.width, 30);
  EXPECT_EQ(b.lineStyle, 0);       // a refused style is ignored
  EXPECT_EQ(b.fillColor, 255);     // type 99 created nothing: keys went on to the button
  EXPECT_FALSE(b.keyValue("HINT="));
  ASSERT_TRUE(b.keyValue("TEXT="));
  EXPECT_EQ(*b.keyValue("TEXT="), "a\r\nb");
  EXPECT_FALSE(b.reading());
  EXPECT_EQ(objs[1]->name, "R");
  EXPECT_FALSE(objs[1]->reading());  // the last object leaves its reading state at the end
}

TEST(Loader, GroupsAndContainersNestWithRelativeCoordinates) {
  ReadPages pub = load(crlf({"NewPage=P", "ObjectType=21", "Name=C", "X=100", "ContainerBegin",
                               "ObjectType=20", "Name=G", "X=5", "GroupBegin", "ObjectType=5",
                               "Name=Inner", "X=1", "GroupEnd", "ObjectType=6", "Name=InC",
                               "ContainerEnd", "ObjectType=7", "Name=Top"}),
                         LoadOptions{50, 0});
  auto& objs = pub.pages.page(1)->objects;
  ASSERT_EQ(objs.size(), 2u);
  ObjectRecord& c = *objs[0];
  EXPECT_EQ(c.x, 150);
  ASSERT_EQ(c.children().size(), 2u);
  ObjectRecord& g = *c.children()[0];
  EXPECT_EQ(g.name, "G");
  EXPECT_EQ(g.x, 5);
  ASSERT_EQ(g.children().size(), 1u);
  EXPECT_EQ(g.children()[0]->x, 1);
  EXPECT_EQ(g.children()[0]->owner(), &g);
  EXPECT_EQ(c.children()[1]->name, "InC");
  EXPECT_EQ(objs[1]->name, "Top");
}

TEST(Loader, EndMarkerAtTopLevelEndsReading) {
  ReadPages pub = load(crlf({"NewPage=A", "ObjectType=5", "ContainerEnd", "NewPage=B", "Title=late"}));
  EXPECT_EQ(pub.pages.count(), 1);
  EXPECT_EQ(pub.settings.title, "");
}

TEST(Loader, DeepNestingDoesNotExhaustTheStack) {
  std::string text = "NewPage=A\r\n";
  for (int i = 0; i < 200000; ++i) text += "ObjectType=20\r\nGroupBegin\r\n";
  ReadPages pub = load(text);
  EXPECT_EQ(pub.pages.page(1)->objects.size(), 1u);
}

TEST(Loader, MenusWithSubmenusStatesKeysAndVariables) {
  ReadPages pub = load(crlf({"MenuBegin", "MenuName=File", "MenuBegin", "MenuName=Open",
                               "MenuText=&Open [x]", "MenuAction=GotoPage \"A\"\xb6GotoPage \"B\"",
                               "MenuState=15", "MenuKey=16463", "MenuVar=[opened]", "MenuName=-",
                               "Title=inside menu", "MenuEnd", "MenuName=Help", "MenuEnd",
                               "NewPage=A"}));
  ASSERT_TRUE(pub.mainMenu);
  auto& top = pub.mainMenu->items;
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0]->name, "File");
  ASSERT_EQ(top[0]->items.size(), 2u);
  MenuItem& open = *top[0]->items[0];
  EXPECT_EQ(open.name, "Open");
  EXPECT_EQ(open.caption, "&Open [x]");
  EXPECT_EQ(open.action, "GotoPage \"A\"\r\nGotoPage \"B\"");
  EXPECT_EQ(open.state, 15);
  EXPECT_EQ(open.key, 0x4000 + 'O');
  EXPECT_EQ(open.var, "[opened]");
  EXPECT_TRUE(top[0]->items[1]->isSeparator());
  EXPECT_EQ(pub.settings.title, "");  // other keys are skipped inside a menu
  EXPECT_EQ(pub.pages.count(), 1);
}

TEST(Loader, TrayMenuOnlyInTrayApplications) {
  std::string text = crlf({"TrayMenuBegin", "MenuName=Show", "MenuBegin", "MenuName=Sub", "MenuEnd",
                           "MenuEnd", "NewPage=A"});
  ReadPages normal = load(text);
  EXPECT_FALSE(normal.trayMenu);
  EXPECT_FALSE(normal.mainMenu);  // the skipped tray block starts no main menu
  LoadOptions tray;
  tray.applicationMode = 2;
  ReadPages t = load(text, tray);
  ASSERT_TRUE(t.trayMenu);
  EXPECT_EQ(t.trayMenu->items[0]->items[0]->name, "Sub");
}

TEST(Loader, LineReadingAcrossChunksNulAndLastLine) {
  std::string longValue(5000, 'x');
  std::string text = "Author=" + longValue + "\r\nTitle=T\r\nPubVersion=1.0";
  ReadPages pub = load(text);
  EXPECT_EQ(pub.settings.author, longValue);
  EXPECT_EQ(pub.settings.pubVersion, "1.0");  // the last line needs no CR LF
  std::string withNul = std::string("Title=A\r\nAuthor=B\0junk\r\n", 25) + "PubVersion=2\r\n";
  ReadPages n = load(withNul);
  EXPECT_EQ(n.settings.author, "B");
}

TEST(Loader, ProgressReachesOneHundred) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "NewPage=P\r\n";
  std::vector<int> seen;
  LoadOptions opt;
  opt.progress = [&](int p) { seen.push_back(p); };
  ReadPages pub = load(text, opt);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Lines read in one step (key right at the start, at least 32 bytes left) and lines that need the
// general split agree: each case is loaded once early in a long text and once as the last line.
TEST(Loader, QuickAndGeneralLineFormsAgree) {
  struct Case {
    std::string line;
    std::string title;  // expected title ("" when the line sets none)
  } cases[] = {
      {"Title=plain", "plain"},
      {"title=lower", "lower"},
      {"TiTlE=mixed", "mixed"},
      {" Title=leading blank", "leading blank"},
      {"\tTitle=leading tab", "leading tab"},
      {"Title =blank before the sign", ""},
      {"Title=", ""},
      {"Title==two signs", "=two signs"},
      {"Title=with\rlone CR and\nlone LF", "with\rlone CR and\nlone LF"},
      {"Tit\xc9le=non-ASCII in the key", ""},
      {"Title=\xb6 kept as written (not multi-line)", "\xb6 kept as written (not multi-line)"},
      {"L_INSTFOLDERPROMPT=x", ""},
      {"XXXXXXXXXXXXXXXXXXXXXXXXX=25 bytes", ""},
  };
  std::string filler(64, 'f');
  for (const Case& c : cases) {
    ReadPages early = load(crlf({c.line, "Author=" + filler}));
    EXPECT_EQ(early.settings.title, c.title) << c.line;
    ReadPages last = load(crlf({"Author=" + filler}) + c.line);
    EXPECT_EQ(last.settings.title, c.title) << c.line;
  }
  ReadPages pub = load(crlf({"L_INSTFOLDERPROMPT=carpeta", "Author=" + filler}));
  EXPECT_EQ(pub.settings.interfaceStrings.at("L_INSTFOLDERPROMPT"), "carpeta");  // 19-byte key
}

// The key read after another is tried first; whatever order the keys come in, and whatever
// near misses (longer keys sharing a start, other case, unknown keys) come between, each line
// must find its own key.
TEST(Loader, KeysAreFoundWhateverOrderTheyComeIn) {
  using Keys = std::vector<std::pair<std::string, std::string>>;
  const std::vector<std::vector<std::string>> objects = {
      {"Name=A", "X=1", "Y=2", "Font=Arial", "FontSize=10", "Text=a"},
      {"Name=B", "X=3", "Y=4", "Font=Arial", "FontSize=11", "Text=b"},  // the same order again
      {"Name=C", "Y=5", "X=6", "FontSize=12", "Font=Sans", "Text=c"},   // swapped pairs
      {"name=D", "X1=7", "x=8", "FONTSTYLE=1", "Font=Mono", "Unknown=u", "Y=9"},
      {"Name=E", "X=10", "X1=11", "XX=12", "Y=13", "Font=F", "FontSize=14"},
      {"Name=F", "X=15", "Y=16", "Font=G", "FontSize=17", "Text=f"},
  };
  std::string text = "NewPage=P\r\n";
  std::vector<Keys> expected;
  for (const auto& lines : objects) {
    text += "ObjectType=5\r\n";
    Keys keys;
    for (const std::string& l : lines) {
      text += l + "\r\n";
      std::string key = l.substr(0, l.find('=') + 1);
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      if (key != "UNKNOWN=" && key != "XX=") keys.emplace_back(key, l.substr(l.find('=') + 1));
    }
    expected.push_back(keys);
  }
  // The padding keeps every line on the quick path (it needs 32 bytes ahead).
  text += "Author=" + std::string(64, 'p') + "\r\n";
  ReadPages pub = load(text);
  const auto& objs = pub.pages.page(1)->objects;
  ASSERT_EQ(objs.size(), objects.size());
  for (std::size_t i = 0; i < objs.size(); ++i) {
    Keys got;
    for (auto [k, v] : objs[i]->keys()) got.emplace_back(std::string(k), std::string(v));
    EXPECT_EQ(got, expected[i]) << "object " << i;
  }
  EXPECT_EQ(objs[3]->x, 8);
  EXPECT_EQ(objs[4]->x, 10);
  EXPECT_EQ(objs[4]->y, 13);
}

// Markers are the whole trimmed line, early in a text and at its end.
TEST(Loader, MarkersWithBlanksAndCase) {
  const char* forms[] = {"MasterPage", "masterpage", "  MASTERPAGE  ", "\tMasterPage\t"};
  for (const char* m : forms) {
    ReadPages pub = load(crlf({"NewPage=A", m, "PageColor=255", std::string(40, 'z')}));
    EXPECT_EQ(pub.pages.master().color, 255) << m;
    EXPECT_EQ(pub.pages.page(1)->color, 16777215) << m;
  }
  ReadPages bad = load(crlf({"NewPage=A", "Master Page", "PageColor=255", std::string(40, 'z')}));
  EXPECT_EQ(bad.pages.page(1)->color, 255);  // not a marker: the key went to page A
}

TEST(Loader, IntegerForms) {
  struct Case {
    const char* value;
    int expected;  // ScreenWidth keeps its default 640 when the value is refused
  } cases[] = {{"800", 800},       {"-5", -5},         {"+5", 5},         {" 12 ", 12},
               {"007", 7},         {"-0", 0},          {"2147483647", 2147483647},
               {"-2147483648", INT32_MIN},             {"2147483648", 640}, {"99999999999", 640},
               {"1e3", 640},       {"0x10", 640},      {"-", 640},        {"+", 640},
               {"12\x01", 12},     {"--1", 640},       {"123456789", 123456789}};
  for (const Case& c : cases) {
    ReadPages pub = load(crlf({std::string("ScreenWidth=") + c.value, std::string(40, 'z')}));
    EXPECT_EQ(pub.settings.screenWidth, c.expected) << c.value;
  }
}

// Object values live as long as the publication, whichever way the text was read: in place,
// or in chunks (a NUL byte) where every value is copied.
TEST(Loader, ObjectValuesOutliveTheGivenText) {
  for (bool withNul : {false, true}) {
    ReadPages pub;
    {
      std::string text = crlf({"NewPage=P"});
      for (int i = 0; i < 3000; ++i)
        text += crlf({"ObjectType=3", "Name=B" + std::to_string(i), "Font=Arial" + std::to_string(i),
                      "ObjAction=Run " + std::to_string(i) + "\xb6" "Done"});
      if (withNul) text += std::string("Title=x\0y", 9);
      ASSERT_TRUE(loadPublicationText(pub, text).ok);
      std::fill(text.begin(), text.end(), '#');
    }
    auto& objs = pub.pages.page(1)->objects;
    ASSERT_EQ(objs.size(), 3000u) << withNul;
    for (int i : {0, 1234, 2999}) {
      const ObjectRecord& r = *objs[static_cast<std::size_t>(i)];
      EXPECT_EQ(r.name, "B" + std::to_string(i));
      EXPECT_EQ(*r.keyValue("FONT="), "Arial" + std::to_string(i)) << withNul;
      EXPECT_EQ(*r.keyValue("OBJACTION="), "Run " + std::to_string(i) + "\r\nDone") << withNul;
    }
  }
}

// Top-level "X=" adds the page area's origin the way the machine adds: it wraps, never traps.
TEST(Loader, PageAreaOffsetWraps) {
  LoadOptions opt;
  opt.pageAreaX = 1;
  ReadPages pub = load(crlf({"NewPage=P", "ObjectType=5", "X=2147483647"}), opt);
  EXPECT_EQ(pub.pages.page(1)->objects[0]->x, INT32_MIN);
}

// Keys stay in text order however many a record gets, also when records share one store and
// when a record gets keys again after another one took some.
TEST(Loader, RecordKeysInOrderAcrossStoreBlocks) {
  rivaze::objects::RecordKeyStore store;
  ObjectRecord a(5, nullptr, &store), b(5, nullptr, &store);
  static const std::string values[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (int i = 0; i < 10000; ++i) a.applyKey("TEXT=", values[i % 10], i);
  b.applyKey("NAME=", "second", 0);
  a.applyKey("HINT=", "after", 0);
  ASSERT_EQ(a.keys().size(), 10001u);
  for (std::size_t i = 0; i < 10000; i += 997) {
    EXPECT_EQ(a.keys()[i].first, "TEXT=");
    EXPECT_EQ(a.keys()[i].second, values[i % 10]);
  }
  EXPECT_EQ(a.keys()[10000].second, "after");
  EXPECT_EQ(*a.keyValue("TEXT="), "9");
  EXPECT_EQ(b.name, "second");
  ASSERT_EQ(b.keys().size(), 1u);
  EXPECT_EQ(b.keys()[0].first, "NAME=");
  ObjectRecord own(5, nullptr);  // no store given: one of its own
  own.applyKey("W=", "7", 7);
  EXPECT_EQ(own.width, 7);
  EXPECT_EQ(own.keys().size(), 1u);
  EXPECT_FALSE(own.keyValue("H="));
}
