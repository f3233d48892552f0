// The files seam: the same publication (entries and disk files) behind ContainerFiles over a real
// container and behind MemoryFiles must answer every question the same way.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/winpath.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "publication/memory_files.h"
#include "publication/publication_files.h"

using namespace rivaze;
using shell::DirectoryPicture;
using shell::Files;

namespace {

struct EntrySpec {
  std::string stored;
  QByteArray data;
  bool picture = false;
};

// The publication every case reads: entries in directory order, then disk files in its folder.
const std::vector<EntrySpec> kEntries = {
    {"embedded:\\\\\\Logo.BMP", "BMlogo", true},
    {"embedded:\\\\\\data\\notes.txt", "old notes"},
    {"EMBEDDED:\\\\\\DATA\\NOTES.TXT", "new notes"},
    {":short.txt", "colon entry"},
    {"sub\\deep.txt", "deep entry"},
    {"embedded:\\\\\\twice.txt", "first twice"},
    {"other\\twice.txt", "second twice"},
};
const std::vector<std::pair<QString, QByteArray>> kDisk = {
    {"disk.txt", "on disk"},
    {"Sub/Inner.TXT", "inner on disk"},
    {"notes.txt", "disk notes"},
    {"A/z.txt", "in folder a"},
    {"b.txt", "b at the top"},
    {"A/b.txt", "b in folder a"},
};

// A way of building the publication's Files in a folder.
struct Kind {
  const char* name;
  std::function<std::unique_ptr<Files>(const QString& folder, bool testRun, const QString& standIn)> make;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// A real container file written into the folder, opened, behind ContainerFiles.
struct RealFiles : shell::ContainerFiles {
  explicit RealFiles(std::unique_ptr<shell::Container> c) : ContainerFiles(c.get()), container(std::move(c)) {}
  std::unique_ptr<shell::Container> container;
};

std::unique_ptr<Files> makeReal(const QString& folder, bool testRun, const QString& standIn) {
  for (const auto& [name, data] : kDisk) {
    QDir().mkpath(QFileInfo(folder + "/" + name).absolutePath());
    QFile f(folder + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  shell::ContainerHeader h;
  h.isPackage = true;
  h.testRunMode = testRun ? 1 : 0;
  h.functionFolder = testRun ? "C:\\functions" : "";
  std::vector<shell::PackEntry> packed;
  for (const EntrySpec& e : kEntries) {
    shell::PackEntry p;
    p.name = e.stored;
    p.data = e.data;
    p.kind = e.picture ? shell::kKindPicture : shell::kKindOther;
    if (e.picture) p.width = 10, p.height = 20, p.hasAlpha = true;
    packed.push_back(p);
  }
  QFile out(folder + "/pub.pkg");
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(shell::buildContainer(h, packed));
  out.close();
  auto c = std::make_unique<shell::Container>();
  EXPECT_EQ(c->open(folder + "/pub.pkg"), shell::kResultOk) << c->lastErrorText().toStdString();
  c->setDataFolder(folder + "/data", shell::kDefaultExtractOp);
  QDir().mkpath(folder + "/data");
  if (testRun) c->setEmbeddedFiles("embedded:\\\\\\pic.bmp=" + platform::toCodePage(standIn));
  return std::make_unique<RealFiles>(std::move(c));
}

std::unique_ptr<Files> makeMemory(const QString& folder, bool testRun, const QString& standIn) {
  auto m = std::make_unique<shell::MemoryFiles>(folder);
  for (const EntrySpec& e : kEntries)
    m->addEntry(e.stored, e.data, e.picture ? std::optional(DirectoryPicture{10, 20, true}) : std::nullopt);
  for (const auto& [name, data] : kDisk) m->addDisk(name, data);
  m->setDataFolder(folder + "/data");
  m->setTestRun(testRun);
  if (testRun) {
    m->setFunctionFolder("C:\\functions");
    m->addStandIn("embedded:\\\\\\pic.bmp", standIn);
    m->addDisk(standIn, "stand-in picture");
  }
  return m;
}

class FilesSeam : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    folder = QDir(tmp.path()).canonicalPath();
    platform::setPublicationDir(folder);
  }
  void TearDown() override { platform::setPublicationDir({}); }
  std::unique_ptr<Files> make(bool testRun = false) {
    const QString standIn = folder + "/standin/pic.bmp";
    if (testRun && std::string(GetParam().name) == "Container") {
      QDir().mkpath(folder + "/standin");
      QFile f(standIn);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("stand-in picture");
    }
    return GetParam().make(folder, testRun, standIn);
  }
  // A Windows-form path of the fixture with the folder's own Windows form cut to "<pub>".
  std::string relative(const std::string& windows) const {
    std::string prefix = platform::toWindowsPath(folder);
    if (std::string(GetParam().name) == "Memory") prefix = shell::memoryWindowsPath(folder);
    return windows.rfind(prefix, 0) == 0 ? "<pub>" + windows.substr(prefix.size()) : windows;
  }
  QTemporaryDir tmp;
  QString folder;
};

// What a name reads as: its bytes (nothing when unreadable), whether it is embedded, its size.
struct ReadCase {
  const char* name;
  std::optional<QByteArray> bytes;
  bool embedded;
};

TEST_P(FilesSeam, ReadsEmbeddedFilesBeforeDiskFilesByTheSameRules) {
  auto files = make();
  const ReadCase cases[] = {
      {"embedded:\\\\\\Logo.BMP", "BMlogo", true},
      {"EMBEDDED:\\\\\\logo.bmp", "BMlogo", true},                 // case does not matter
      {"embedded:\\\\\\data\\notes.txt", "new notes", true},       // the later of two equal names
      {"embedded:\\\\\\data/notes.txt", "new notes", true},        // "/" reads as "\"
      {":SHORT.TXT", "colon entry", true},
      {"sub\\deep.txt", "deep entry", true},
      {"deep.txt", std::nullopt, false},                           // a file-name part is no stored name
      {"disk.txt", "on disk", false},
      {"DISK.TXT", "on disk", false},                              // disk names without regard to case
      {"sub\\inner.txt", "inner on disk", false},                  // through folders, any case
      {"sub/INNER.txt", "inner on disk", false},
      {"notes.txt", "disk notes", false},                          // only a stored name is embedded
      {"missing.txt", std::nullopt, false},
      {"embedded:\\\\\\missing.txt", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files->isEmbedded(c.name), c.embedded);
    QByteArray data;
    const bool ok = files->read(c.name, data);
    EXPECT_EQ(ok, c.bytes.has_value());
    if (c.bytes) EXPECT_EQ(data, *c.bytes);
    EXPECT_EQ(files->exists(c.name), c.bytes.has_value());
    const auto facts = files->facts(c.name);
    ASSERT_EQ(facts.has_value(), c.bytes.has_value());
    if (facts) {
      EXPECT_EQ(facts->embedded, c.embedded);
      EXPECT_EQ(facts->size, c.bytes->size());
      EXPECT_EQ(facts->readOnly, c.embedded);
    }
  }
}

TEST_P(FilesSeam, ShortNamesFindTheNewestEntryByColonNameOrFileNamePart) {
  auto files = make();
  const std::pair<const char*, const char*> cases[] = {
      {"notes.txt", "EMBEDDED:\\\\\\DATA\\NOTES.TXT"},
      {"NOTES.TXT", "EMBEDDED:\\\\\\DATA\\NOTES.TXT"},
      {"short.txt", ":short.txt"},
      {"deep.txt", "sub\\deep.txt"},
      {"twice.txt", "other\\twice.txt"},   // the newer of two entries with that part
      {"logo.bmp", "embedded:\\\\\\Logo.BMP"},
      {"embedded:\\\\\\logo.bmp", "embedded:\\\\\\logo.bmp"},  // a stored name answers as written
      {"disk.txt", ""},                    // disk files have no short name
      {"missing.txt", ""},
  };
  for (const auto& [name, stored] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files->shortName(name), stored);
  }
}

TEST_P(FilesSeam, HostPathsAndLocatedFilesFollowThePublicationsFolder) {
  auto files = make();
  EXPECT_EQ(files->hostPath("disk.txt"), folder + "/disk.txt");
  EXPECT_EQ(files->hostPath("DISK.TXT"), folder + "/disk.txt");
  EXPECT_EQ(files->hostPath("sub\\inner.txt"), folder + "/Sub/Inner.TXT");
  EXPECT_EQ(files->hostPath("new\\file.txt"), folder + "/new/file.txt");
  const std::pair<const char*, const char*> located[] = {
      {"disk.txt", "<pub>\\disk.txt"},
      {"inner.txt", "<pub>\\Sub\\Inner.TXT"},     // searched for below the folder
      {"C:\\elsewhere\\z.txt", "<pub>\\A\\z.txt"}, // by its file-name part
      {"gone\\b.txt", "<pub>\\b.txt"},            // the folder's own file before its subfolders'
      {"embedded:\\\\\\Logo.BMP", ""},            // embedded files are not located on disk
      {"missing.txt", ""},
  };
  for (const auto& [name, where] : located) {
    SCOPED_TRACE(name);
    EXPECT_EQ(relative(files->locate(name)), where);
  }
}

TEST_P(FilesSeam, PicturesAndExtractedCopiesOfEntries) {
  auto files = make();
  const auto logo = files->directoryPicture("embedded:\\\\\\logo.bmp");
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(logo->width, 10);
  EXPECT_EQ(logo->height, 20);
  EXPECT_TRUE(logo->hasAlpha);
  EXPECT_FALSE(files->directoryPicture("embedded:\\\\\\data\\notes.txt"));
  EXPECT_FALSE(files->directoryPicture("disk.txt"));
  EXPECT_EQ(relative(files->extractedPath("embedded:\\\\\\data\\notes.txt")), "<pub>\\data\\NOTES.TXT");
  // Once extracted, the copy in the data folder answers by its file name too.
  EXPECT_EQ(relative(files->extractedPath("NOTES.TXT")), "<pub>\\data\\NOTES.TXT");
  EXPECT_EQ(files->extractedPath("disk.txt"), "");
  EXPECT_EQ(files->testRunSource("embedded:\\\\\\Logo.BMP"), "");
  EXPECT_EQ(files->functionFolder(), "");
}

TEST_P(FilesSeam, TestRunsReadEmbeddedNamesFromTheirStandIns) {
  auto files = make(true);
  const std::string standIn = platform::toCodePage(folder + "/standin/pic.bmp");
  EXPECT_EQ(files->testRunSource("embedded:\\\\\\PIC.BMP"), standIn);
  EXPECT_EQ(files->testRunSource("embedded:\\\\\\folder\\pic.bmp"), standIn);  // by file-name part
  EXPECT_EQ(files->testRunSource("pic.bmp"), "");           // only embedded names are mapped
  EXPECT_EQ(files->testRunSource("embedded:\\\\\\Logo.BMP"), "");  // a real entry has no stand-in
  QByteArray data;
  ASSERT_TRUE(files->read("embedded:\\\\\\pic.bmp", data));
  EXPECT_EQ(data, "stand-in picture");
  EXPECT_TRUE(files->isEmbedded("embedded:\\\\\\pic.bmp"));
  EXPECT_FALSE(files->directoryPicture("embedded:\\\\\\pic.bmp"));
  const auto facts = files->facts("embedded:\\\\\\pic.bmp");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->size, 16);
  EXPECT_EQ(files->functionFolder(), "C:\\functions");
  // Entries that are no stand-ins still read from the container.
  ASSERT_TRUE(files->read("embedded:\\\\\\logo.bmp", data));
  EXPECT_EQ(data, "BMlogo");
}

INSTANTIATE_TEST_SUITE_P(Kinds, FilesSeam,
                         ::testing::Values(Kind{"Container", makeReal}, Kind{"Memory", makeMemory}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiskOnlyFiles, NoContainerMeansNoEmbeddedFilesAndDiskNamesAsTheyAre) {
  QTemporaryDir tmp;
  const QString folder = QDir(tmp.path()).canonicalPath();
  QFile f(folder + "/x.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  shell::ContainerFiles files;
  EXPECT_FALSE(files.isEmbedded("embedded:\\\\\\x.txt"));
  EXPECT_EQ(files.shortName("x.txt"), "");
  EXPECT_EQ(files.locate("x.txt"), "");
  EXPECT_EQ(files.extractedPath("x.txt"), "");
  const std::string absolute = platform::toCodePage(folder + "/x.txt");
  EXPECT_EQ(files.hostPath(absolute), folder + "/x.txt");
  QByteArray data;
  ASSERT_TRUE(files.read(absolute, data));
  EXPECT_EQ(data, "x");
  EXPECT_FALSE(files.read(absolute + ".missing", data));
}

}  // namespace
