#include "platform/winpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rivaze::platform;

// Readable failure output for host paths.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// A scratch tree with mixed-case names; drive D: and the publication folder point into it.
class WinPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    QDir(root).mkpath("Pub/Data/SubDir");
    QDir(root).mkpath("DriveD/Docs");
    touch("Pub/Data/List.TXT");
    touch("DriveD/Docs/Report.doc");
    resetDriveRoots();
    setDriveRoot('d', root + "/DriveD");
    setPublicationDir(root + "/Pub");
  }
  void TearDown() override {
    resetDriveRoots();
    setPublicationDir({});
  }
  void touch(const QString& rel) {
    QFile f(root + "/" + rel);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QTemporaryDir tmp;
  QString root;
};

}  // namespace

TEST_F(WinPathTest, TranslatesSeparatorsDrivesAndRelativeNames) {
  struct Case { const char* win; QString host; } cases[] = {
      {"D:\\Docs\\Report.doc", root + "/DriveD/Docs/Report.doc"},
      {"d:/docs/report.DOC", root + "/DriveD/Docs/Report.doc"},      // case-insensitive lookup
      {"D:Docs\\Report.doc", root + "/DriveD/Docs/Report.doc"},      // drive-relative: from its root
      {"D:\\", root + "/DriveD"},
      {"data\\list.txt", root + "/Pub/Data/List.TXT"},               // relative to the publication
      {"DATA/SUBDIR/..\\.\\List.txt", root + "/Pub/Data/List.TXT"},  // dots folded
      {"data\\new\\file.txt", root + "/Pub/Data/new/file.txt"},      // missing parts kept as written
      {"D:\\..\\..\\Docs", root + "/DriveD/Docs"},                   // ".." stops at the drive root
      {"C:\\", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(toHostPath(c.win), c.host) << c.win;
}

TEST_F(WinPathTest, ExactNameWinsOverCaseInsensitiveMatch) {
  touch("Pub/Data/list.txt");
  EXPECT_EQ(toHostPath("Data\\list.txt"), root + "/Pub/Data/list.txt");
  EXPECT_EQ(toHostPath("Data\\List.TXT"), root + "/Pub/Data/List.TXT");
}

TEST_F(WinPathTest, RejectsUnmappablePaths) {
  for (std::string_view bad : {std::string_view(""), std::string_view("\\\\server\\share\\x"),
                               std::string_view("1:\\x"), std::string_view("a\0b", 3)})
    EXPECT_TRUE(toHostPath(bad).isEmpty()) << bad.size();
}

TEST_F(WinPathTest, RelativeNamesUseTheGivenBase) {
  EXPECT_EQ(toHostPath("List.txt", root + "/Pub/Data"), root + "/Pub/Data/List.TXT");
  EXPECT_EQ(toHostPath("..\\subdir", root + "/Pub/Data/SubDir"), root + "/Pub/Data/SubDir");
}

TEST_F(WinPathTest, HostPathsGetTheirWindowsForm) {
  EXPECT_EQ(toWindowsPath(root + "/DriveD/Docs/Report.doc"), "D:\\Docs\\Report.doc");
  EXPECT_EQ(toWindowsPath(root + "/DriveD"), "D:\\");
  EXPECT_EQ(toWindowsPath("/usr/share"), "C:\\usr\\share");
  EXPECT_EQ(toWindowsPath("/"), "C:\\");
  // Round trip through both directions.
  EXPECT_EQ(toHostPath(toWindowsPath(root + "/Pub/Data/List.TXT")), root + "/Pub/Data/List.TXT");
}

TEST_F(WinPathTest, SpecialFoldersAreWindowsFormWithTrailingBackslash) {
  const std::string pub = specialFolder(SpecialFolder::PubDir);
  EXPECT_EQ(pub, toWindowsPath(root + "/Pub") + "\\");
  EXPECT_EQ(toHostPath(pub + "data\\list.txt"), root + "/Pub/Data/List.TXT");
  for (auto f : {SpecialFolder::TempDir, SpecialFolder::MyDocuments, SpecialFolder::ProgramFiles,
                 SpecialFolder::WindowsDir, SpecialFolder::SystemDir}) {
    std::string w = specialFolder(f);
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[1], ':') << w;
    EXPECT_EQ(w.back(), '\\') << w;
  }
  EXPECT_EQ(specialFolder(SpecialFolder::TempDir), toWindowsPath(QDir::tempPath()) + "\\");
}

TEST_F(WinPathTest, DriveRootsComeFromEnvironmentAndDefaults) {
  resetDriveRoots();
  EXPECT_EQ(driveRoot('C'), "/");
  EXPECT_TRUE(driveRoot('E').endsWith("/drives/e")) << driveRoot('E').toStdString();
  qputenv("FOLVANE_DRIVE_E", (root + "/DriveD/").toLocal8Bit());
  resetDriveRoots();
  EXPECT_EQ(driveRoot('e'), root + "/DriveD");
  EXPECT_EQ(toHostPath("e:\\DOCS"), root + "/DriveD/Docs");
  setDriveRoot('e', root + "/Pub");  // an explicit root wins over the environment
  EXPECT_EQ(driveRoot('E'), root + "/Pub");
  qunsetenv("FOLVANE_DRIVE_E");
  resetDriveRoots();
  EXPECT_TRUE(driveRoot('?').isEmpty());
}

TEST(WinPathNames, DevicesAndPathParts) {
  struct Dev { const char* name; bool device; } devs[] = {
      {"LPT1", true}, {"com4", true}, {"C:\\x\\Com2.txt", true}, {"nul", true}, {"PRN", true},
      {"LPT", false}, {"COM10", false}, {"COMA", false}, {"lpt1x", false}, {"data.txt", false}};
  for (auto d : devs) EXPECT_EQ(isDeviceName(d.name), d.device) << d.name;
  EXPECT_FALSE(deviceHostPath("LPT1").has_value());
  EXPECT_EQ(deviceHostPath("NUL").value(), "/dev/null");
  qputenv("FOLVANE_DEVICE_COM3", "/tmp/com3-out");
  EXPECT_EQ(deviceHostPath("com3").value(), "/tmp/com3-out");
  qunsetenv("FOLVANE_DEVICE_COM3");

  struct Part { const char* path; const char* folder; const char* name; bool abs; } parts[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "b.txt", true}, {"b.txt", "", "b.txt", false},
      {"C:b.txt", "C:", "b.txt", true},           {"a/b/", "a/b/", "", false},
      {"\\x", "\\", "x", true},                   {"", "", "", false}};
  for (auto p : parts) {
    EXPECT_EQ(folderPart(p.path), p.folder) << p.path;
    EXPECT_EQ(fileNamePart(p.path), p.name) << p.path;
    EXPECT_EQ(isAbsoluteWinPath(p.path), p.abs) << p.path;
  }
}
