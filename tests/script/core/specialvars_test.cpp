// Special variables: the table, values read from the runtime and the effects of writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>

#include "fake_host.h"
#include "platform/winpath.h"
#include "script/specialvars.h"

namespace rivaze::script::test {
namespace {

TEST(SpecialVars, TableOrderAndMarks) {
  auto t = specialVariables();
  // The table has 66 entries; each row pins a position, a name and whether a script may write it.
  ASSERT_EQ(t.size(), 66u);
  struct Row { int pos; const char* name; bool w; };
  const Row rows[] = {
      {0, "PageTitle", false}, {2, "P", false},         {15, "Clipboard", true},  {20, "WindowState", true},
      {25, "CDRomDrive", false}, {27, "CurrentDir", true}, {31, "PubDir", false},  {45, "FVMode", false},
      {49, "FolvaneVersion", false}, {54, "WindowOrder", true}, {56, "AppTitle", true},
      {61, "PageNumberOffset", true}, {63, "DecimalSymbol", true}, {65, "PubTop", false},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(t[r.pos].name, r.name);
    EXPECT_EQ(t[r.pos].writable, r.w) << r.name;
    // specialIndex is given the lower-cased name and still returns the table position, so the
    // lookup ignores case; an unknown name gives -1.
    EXPECT_EQ(specialIndex(platform::toLower(r.name)), r.pos);
  }
  int writable = 0;
  for (const auto& v : t) writable += v.writable;
  // Of the 66 entries, 17 are writable.
  EXPECT_EQ(writable, 17);
  EXPECT_EQ(specialIndex("NotSpecial"), -1);
}

TEST(SpecialVars, PageNumbers) {
  Fixture f;
  f.host.pages = 9;
  f.host.title = "Inicio";
  struct Case { int page, offset; const char* number; const char* left; const char* right; };
  // The page number is page - offset and is shown even when it is not above 0. The left and right
  // numbers are 2*page - 1 - offset and 2*page - offset, and they are empty below 1: page 3 with
  // offset 1 gives 2, 4 and 5. With INT32_MIN, 3 + 2147483648 = 2147483651, so the expected texts
  // need arithmetic wider than 32 bits.
  const Case cases[] = {
      {3, 0, "3", "5", "6"}, {3, 1, "2", "4", "5"}, {1, 0, "1", "1", "2"}, {1, 1, "0", "", "1"}, {0, 0, "0", "", ""},
      // Offsets at the limits of what it holds: the page number is computed without wrapping.
      {3, INT32_MIN, "2147483651", "2147483653", "2147483654"}, {3, INT32_MAX, "-2147483644", "", ""},
  };
  for (const Case& c : cases) {
    f.host.page = c.page;
    // The offset is written as text, as a script would write it.
    f.vars().set("PageNumberOffset", std::to_string(c.offset));
    EXPECT_EQ(f.get("PageNumber"), c.number);
    EXPECT_EQ(f.get("P"), c.number);
    EXPECT_EQ(f.get("PageNumberLeft"), c.left);
    EXPECT_EQ(f.get("PageNumberRight"), c.right);
  }
  EXPECT_EQ(f.get("PageCount"), "9");
  EXPECT_EQ(f.get("PageTitle"), "Inicio");
  // Writing the offset announces every page number text.
  f.host.changes.clear();
  // Writing the offset through SetVar announces every page-number reference in capitals, the
  // offset's own included.
  runLine(f.rt, "SetVar \"[PageNumberOffset]\" \"2\"");
  for (const char* ref : {"[PAGENUMBER]", "[P]", "[PAGENUMBERLEFT]", "[PAGENUMBERRIGHT]", "[PAGENUMBEROFFSET]"})
    EXPECT_TRUE(f.host.notified(ref)) << ref;
  // A value that is not a whole number reads back as 0.
  runLine(f.rt, "SetVar \"[PageNumberOffset]\" \"junk\"");
  EXPECT_EQ(f.get("PageNumberOffset"), "0");
  // Beyond what it holds is no number either.
  for (const char* text : {"2147483648", "-2147483649", "-9223372036854775808", "99999999999999999999"}) {
    runLine(f.rt, std::string("SetVar \"[PageNumberOffset]\" \"") + text + "\"");
    EXPECT_EQ(f.get("PageNumberOffset"), "0") << text;
  }
}

TEST(SpecialVars, ClockValuesShareOneInstant) {
  Fixture f;
  // The instant passed to get() fixes the time that is read, so the expected texts do not depend
  // on the clock.
  Instant in;
  in.at = QDateTime(QDate(2024, 1, 5), QTime(14, 7, 9));
  struct Case { const char* name; const char* value; };
  const Case cases[] = {
      {"Time", "2:07:09 PM"}, {"Time24", "14:07:09"}, {"Hour", "14"}, {"Minute", "07"}, {"Second", "09"},
      {"Month", "January"}, {"MonthNum", "1"}, {"Day", "Friday"}, {"DayNum", "5"}, {"Year", "2024"},
      {"DateShort", "1/5/24"},
  };
  for (const Case& c : cases) EXPECT_EQ(f.vars().get(c.name, false, in), c.value) << c.name;
  in.at = QDateTime(QDate(2024, 1, 5), QTime(0, 5, 0));
  // Hour 0 shows as 12 AM.
  EXPECT_EQ(f.vars().get("Time", false, in), "12:05:00 AM");
  // Within one substitution every clock value reads the same instant.
  for (int i = 0; i < 200; ++i) {
    std::string s = f.vars().substitute("[Time24]|[Hour]:[Minute]:[Second]", SubstMode::Text);
    auto bar = s.find('|');
    std::string a = s.substr(0, bar), b = s.substr(bar + 1);
    // Pads the shorter half with one "0", so that a one-digit hour on one side still compares
    // equal.
    if (a.size() < b.size()) a.insert(0, "0");
    if (b.size() < a.size()) b.insert(0, "0");
    ASSERT_EQ(a, b);
  }
}

TEST(SpecialVars, HostValuesAndWrites) {
  Fixture f;
  f.host.info[PubInfo::Author] = "Ana";
  f.host.info[PubInfo::Version] = "2.1";
  f.host.info[PubInfo::ProgramPath] = "C:\\Apps\\agenda.exe";
  f.host.info[PubInfo::CommandTail] = "/K Inicio";
  f.host.testRunMode = true;
  f.rt.setSelf("Boton1");
  struct Case { const char* name; std::string value; };
  const Case reads[] = {
      {"PubAuthor", "Ana"}, {"PubVersion", "2.1"}, {"FVMode", "D"}, {"FVType", "A"}, {"Self", "Boton1"},
      {"FolvaneVersion", "564.1"}, {"Embedded", "embedded:\\\\\\"}, {"CDRomDrive", "Error"},
      {"NetworkDrive", "Error"}, {"CommandLine", "C:\\Apps\\agenda.exe\r/K Inicio"}, {"WindowOrder", "Normal"},
      {"DecimalSymbol", "."}, {"WindowsPlatform", "2"},
  };
  for (const Case& c : reads) EXPECT_EQ(f.get(c.name), c.value) << c.name;

  // Window geometry goes to the host as whole numbers (0 when not one).
  struct Write { const char* name; const char* value; WindowMetric m; int stored; };
  const Write writes[] = {
      {"WindowLeft", "10", WindowMetric::WindowLeft, 10}, {"WindowTop", "-5", WindowMetric::WindowTop, -5},
      {"WindowWidth", "800", WindowMetric::WindowWidth, 800}, {"WindowHeight", "x", WindowMetric::WindowHeight, 0},
      {"PubWidth", "640", WindowMetric::PubWidth, 640}, {"ClientHeight", "480", WindowMetric::ClientHeight, 480},
  };
  for (const Write& w : writes) {
    // A text that is not a whole number is stored as 0, and the read gives back the host's stored
    // metric.
    f.vars().set(w.name, w.value);
    EXPECT_EQ(f.host.metrics[w.m], w.stored) << w.name;
    EXPECT_EQ(f.get(w.name), std::to_string(w.stored)) << w.name;
  }
  f.host.metrics[WindowMetric::PubLeft] = 33;
  EXPECT_EQ(f.get("PubLeft"), "33");
  // PubLeft is read-only, so SetVar leaves the host's 33 untouched.
  runLine(f.rt, "SetVar \"[PubLeft]\" \"1\"");
  EXPECT_EQ(f.host.metrics[WindowMetric::PubLeft], 33);

  // These writes reach host fields directly; WindowState keeps its case.
  f.vars().set("PubTitle", "Agenda");
  EXPECT_EQ(f.host.info[PubInfo::Title], "Agenda");
  f.vars().set("AppTitle", "App");
  EXPECT_EQ(f.get("AppTitle"), "App");
  f.vars().set("MailServer", "smtp.example.org");
  EXPECT_EQ(f.host.mail, "smtp.example.org");
  f.vars().set("WindowState", "MINIMIZED");
  EXPECT_EQ(f.host.info[PubInfo::WindowState], "MINIMIZED");
}

TEST(SpecialVars, WindowOrder) {
  Fixture f;
  struct Case { const char* value; int order; int changes; };
  const Case cases[] = {
      {" ontop ", 1, 1}, {"OnTop", 1, 1}, {"onbottom", 2, 2}, {"whatever", 0, 3}, {"", 0, 3},
  };
  for (const Case& c : cases) {
    f.vars().setResolved("WindowOrder", c.value);
    EXPECT_EQ(f.host.order, c.order) << c.value;
    EXPECT_EQ(f.host.orderChanges, c.changes) << c.value;
  }
  f.host.order = 1;
  // Reading maps order 1 back to "OnTop".
  EXPECT_EQ(f.get("WindowOrder"), "OnTop");
}

TEST(SpecialVars, DecimalSymbol) {
  Fixture f;
  runLine(f.rt, "SetVar \"[DecimalSymbol]\" \",\"");
  EXPECT_EQ(f.rt.decimalSymbol(), ",");
  // With "," as the decimal symbol, "1,5*2" is evaluated as 1.5 * 2 = 3.
  runLine(f.rt, "SetVar \"[x]\" \"1,5*2\"");
  EXPECT_EQ(f.get("x"), "3");
  runLine(f.rt, "SetVar \"[DecimalSymbol]\" \"\"");
  // An empty symbol goes back to the system one, and ";;" leaves it there.
  EXPECT_EQ(f.rt.decimalSymbol(), ScriptRuntime::systemDecimalSymbol());
  f.vars().set("DecimalSymbol", ";;");
  EXPECT_EQ(f.rt.decimalSymbol(), ScriptRuntime::systemDecimalSymbol());
}

TEST(SpecialVars, CurrentDir) {
  Fixture f;
  QTemporaryDir dir;
  const QString before = QDir::currentPath();
  // Scripts see Windows-form paths, so the temporary directory is converted before SetVar.
  std::string win = platform::toWindowsPath(dir.path());
  runLine(f.rt, "SetVar \"[CurrentDir]\" \"" + win + "\"");
  EXPECT_TRUE(f.rt.currentDirOk());
  // Setting CurrentDir changes the process working directory, and reading it adds a trailing
  // backslash.
  EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
  EXPECT_EQ(f.get("CurrentDir"), platform::toWindowsPath(QDir::currentPath()) + "\\");
  // A missing path fails with an error, clears currentDirOk and leaves the working directory as it
  // was.
  runLine(f.rt, "SetVar \"[CurrentDir]\" \"" + win + "\\does\\not\\exist\"");
  EXPECT_FALSE(f.rt.currentDirOk());
  EXPECT_EQ(f.rt.lastError(), "La ruta no existe.");
  EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).canonicalPath());
  f.rt.setCurrentDirOk(true);
  f.vars().set("CurrentDir", "");
  // An empty value also fails, even after the flag was set back to true.
  EXPECT_FALSE(f.rt.currentDirOk());
  // The working directory is process-wide, so it is restored for later tests.
  QDir::setCurrent(before);
}

TEST(SpecialVars, FoldersAndSystem) {
  Fixture f;
  // Each folder reads as a drive letter, a colon and a trailing backslash.
  for (const char* name : {"PubDir", "TempDir", "WindowsDir", "SystemDir", "MyDocuments", "ProgramFiles"}) {
    std::string v = f.get(name);
    ASSERT_FALSE(v.empty()) << name;
    EXPECT_EQ(v.back(), '\\') << name;
    EXPECT_EQ(v[1], ':') << name;
  }
  // PubDrive is the first two characters of PubDir: the drive letter and colon.
  EXPECT_EQ(f.get("PubDrive"), f.get("PubDir").substr(0, 2));
  EXPECT_FALSE(f.get("UserName").empty());
  EXPECT_NE(f.get("WindowsVer").find('.'), std::string::npos);
  EXPECT_FALSE(f.get("HDSerialNum").empty());
  EXPECT_EQ(f.get("SystemLanguage"), "English");
  EXPECT_EQ(f.get("SystemLanguageExt"), "ENG");
}

TEST(SpecialVars, Clipboard) {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  // The clipboard needs a QGuiApplication, and argc and argv must stay valid while it lives, hence
  // the statics; an application is created only if none exists yet.
  if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
  Fixture f;
  f.vars().set("Clipboard", "copiado \xe9");
  // A non-ASCII byte survives the round trip.
  EXPECT_EQ(f.get("Clipboard"), "copiado \xe9");
  // The clipboard value is not kept as an ordinary variable.
  EXPECT_FALSE(f.vars().exists("Clipboard"));
}

}  // namespace
}  // namespace rivaze::script::test
