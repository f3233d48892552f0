// Files on disk: extraction and its safety, the data folder, locating files, plug-in and font files,
// the test-run file map, and clean-up at close.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <unistd.h>

#include "container_fixture.h"

using namespace rivaze::shell;
using namespace fixture;

namespace {

// Every file below root, as relative paths.
QStringList filesBelow(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

// A container in dir/pub/x.pkg with the given entries, opened, data folder dir/data.
struct Opened {
  Dir d;
  Container c;
  QString data;
  explicit Opened(const std::vector<PackEntry>& entries, int extractOp = kDefaultExtractOp,
                  ContainerHeader h = {}) {
    h.isPackage = true;
    QDir(d.tmp.path()).mkpath("pub");
    QDir(d.tmp.path()).mkpath("data");
    data = d.path("data");
    EXPECT_EQ(c.open(d.write("pub/x.pkg", buildContainer(h, entries))), kResultOk)
        << c.lastErrorText().toStdString();
    c.setDataFolder(data, extractOp);
  }
};

}  // namespace

// Names that try to leave the data folder land inside it under their file-name part, or are refused.
TEST(ContainerFiles, ExtractionStaysInsideTheDataFolder) {
  struct Case {
    std::string name;
    const char* file;  // expected file in the data folder; nullptr: refused with 100
  };
  const std::vector<Case> cases = {
      {"C:\\..\\..\\etc\\passwd", "passwd"},
      {"../../escape.txt", "escape.txt"},
      {"embedded:\\\\\\..\\up.txt", "up.txt"},
      {"/abs/olute.txt", "olute.txt"},
      {"C:evil.txt", "evil.txt"},
      {"..", nullptr},
      {"sub\\..", nullptr},
      {"folder\\", nullptr},
      {"", nullptr},
      {std::string("bad\x01name", 8), nullptr},
  };
  std::vector<PackEntry> entries;
  for (const Case& k : cases) entries.push_back(pack(k.name, "data"));
  Opened o(entries);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    QString path;
    int rc = o.c.extract(o.c.entries()[i], path, false);
    if (cases[i].file) {
      EXPECT_EQ(rc, kResultWritten) << cases[i].name;
      EXPECT_EQ(path, QDir(o.data).filePath(cases[i].file)) << cases[i].name;
      EXPECT_EQ(readFile(path), "data");
    } else {
      EXPECT_EQ(rc, kResultContainer) << cases[i].name;
    }
  }
  // Nothing but the expected files anywhere in the temporary tree.
  EXPECT_EQ(filesBelow(o.d.tmp.path()), QStringList({"data/escape.txt", "data/evil.txt", "data/olute.txt",
                                                     "data/passwd", "data/up.txt", "pub/x.pkg"}));
  // Unique mode takes the fresh name, never the stored one.
  QString u;
  EXPECT_EQ(o.c.extract(o.c.entries()[0], u, true), kResultWritten);
  EXPECT_EQ(QFileInfo(u).absolutePath(), o.data);
}

// Non-unique extraction onto an existing file (or a planted link) writes nothing and answers 2.
TEST(ContainerFiles, ExistingFilesAreKept) {
  Opened o({pack("embedded:\\\\\\keep.txt", "new"), pack("link.txt", "new")});
  Dir outside;
  QString target = outside.write("target.txt", "outside");
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(o.data + "/link.txt").constData()), 0);
  QString existing = o.d.write("data/keep.txt", "old");
  for (const char* name : {"embedded:\\\\\\keep.txt", "link.txt"}) {
    QString path;
    EXPECT_EQ(o.c.extract(name, path, false), kResultExists) << name;
    EXPECT_FALSE(o.c.find(name)->extracted) << name;
  }
  EXPECT_EQ(readFile(existing), "old");
  EXPECT_EQ(readFile(target), "outside");
  o.c.close(true);
  EXPECT_EQ(readFile(existing), "old");  // never ours, never deleted
}

// Unique names: eight upper-case hex digits and the extension; each call gets its own file.
TEST(ContainerFiles, UniqueNames) {
  Opened o({pack("C:\\fonts\\My.Font.TTF", "font"), pack("noext", "x")});
  QString a, b, c;
  ASSERT_EQ(o.c.extract("C:\\fonts\\My.Font.TTF", a, true), kResultWritten);
  ASSERT_EQ(o.c.extract("C:\\fonts\\My.Font.TTF", b, true), kResultWritten);
  ASSERT_EQ(o.c.extract("noext", c, true), kResultWritten);
  EXPECT_NE(a, b);
  QRegularExpression withExt("^[0-9A-F]{8}\\.TTF$"), bare("^[0-9A-F]{8}$");
  EXPECT_TRUE(withExt.match(QFileInfo(a).fileName()).hasMatch()) << a.toStdString();
  EXPECT_TRUE(withExt.match(QFileInfo(b).fileName()).hasMatch()) << b.toStdString();
  EXPECT_TRUE(bare.match(QFileInfo(c).fileName()).hasMatch()) << c.toStdString();
  EXPECT_EQ(readFile(b), "font");
}

// A failed copy leaves no partial file; extractToPath keeps the old destination on failure.
TEST(ContainerFiles, FailuresLeaveNoPartialFiles) {
  QByteArray text = QByteArray("0123456789").repeated(5000);
  QByteArray z = zlibOf(text);
  QByteArray dir = i32(0) + u8(0) + entry("cut.txt", 0, std::int32_t(text.size()), 0, std::int32_t(z.size() / 2)) +
                   entry("ok.txt", 0, std::int32_t(text.size()), 0, std::int32_t(z.size()));
  Dir d;
  QDir(d.tmp.path()).mkpath("data");
  Container c;
  ASSERT_EQ(c.open(d.write("x.pkg", assemble(z, dir))), kResultOk);
  c.setDataFolder(d.path("data"), kDefaultExtractOp);
  QString path;
  EXPECT_EQ(c.extract("cut.txt", path, false), kResultContainer);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(c.extract("cut.txt", path, true), kResultContainer);
  EXPECT_TRUE(filesBelow(d.path("data")).isEmpty());
  QString dest = d.write("dest.txt", "precious");
  EXPECT_EQ(c.extractToPath("cut.txt", dest), kResultFailed);
  EXPECT_FALSE(c.lastErrorText().isEmpty());
  EXPECT_EQ(readFile(dest), "precious");
  EXPECT_EQ(c.extractToPath("missing.txt", dest), kResultNotFound);
  EXPECT_EQ(c.extractToPath("ok.txt", dest), kResultOk);
  EXPECT_EQ(readFile(dest), text);
  EXPECT_EQ(c.extractToPath("ok.txt", d.path("no/such/folder/x")), kResultFailed);
}

// The first location bit in the order 2, 4, 1, 8 decides; unusable choices fall back to temp.
TEST(ContainerFiles, DataFolderChoice) {
  Dir d;
  QDir(d.tmp.path()).mkpath("win");
  QDir(d.tmp.path()).mkpath("tmp");
  QDir(d.tmp.path()).mkpath("pub");
  d.write("afile", "x");
  DataFolderHosts hosts{d.path("win"), d.path("tmp")};
  struct Case {
    int op;
    std::string extractDir;
    QString want;
  };
  const Case cases[] = {
      {132, "", d.path("tmp")},
      {2, "", d.path("win")},
      {2 | 4 | 1 | 8, "", d.path("win")},
      {4 | 1, "", d.path("tmp")},
      {1 | 8, "", d.path("pub")},
      {8, d.path("made/by/extract").toStdString(), d.path("made/by/extract")},
      {8 | 0x80, d.path("afile/sub").toStdString(), d.path("tmp")},  // cannot be created
      {8, "", d.path("tmp")},
      {0, "", d.path("tmp")},
      {0x40 | 0x80, "", d.path("tmp")},
  };
  ContainerHeader package;
  package.isPackage = true;
  for (const Case& k : cases) {
    Container c;
    ASSERT_EQ(c.open(d.write("pub/x.pkg", buildContainer(package, {pack("a", "b")}))), kResultOk);
    c.setHostPathMapper([](const std::string& p) { return QString::fromStdString(p); });
    EXPECT_EQ(c.chooseDataFolder(k.op, k.extractDir, hosts), k.want) << k.op << " " << k.extractDir;
    EXPECT_EQ(c.dataFolder(), k.want);
    EXPECT_EQ(c.extractOp(), k.op);
  }
  EXPECT_TRUE(QFileInfo(d.path("made/by/extract")).isDir());
  // The default temporary folder is private to the user.
  Container c;
  QString tmp = c.chooseDataFolder(132, "");
  ASSERT_FALSE(tmp.isEmpty());
  EXPECT_EQ(QFileInfo(tmp).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
}

// Close deletes extracted copies only with bit 0x80 and when asked; font copies always go.
TEST(ContainerFiles, CleanUpAtClose) {
  QFile dejavu("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(dejavu.open(QIODevice::ReadOnly)) << "fonts-dejavu-core is needed";
  QByteArray font = dejavu.readAll();
  struct Case {
    int op;
    bool ask;
    bool copiesRemain;
  };
  const Case cases[] = {{132, true, false}, {132, false, true}, {4, true, true}, {0x80, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.op);
    Opened o({pack("a.txt", "A"), pack("b.bin", "B", false), pack("C:\\f\\DejaVu.ttf", font, true, kKindFont)}, k.op);
    QString a, b;
    ASSERT_EQ(o.c.extract("a.txt", a, false), kResultWritten);
    ASSERT_EQ(o.c.extract("b.bin", b, true), kResultWritten);
    const std::vector<QString> fonts = o.c.extractFonts();
    ASSERT_EQ(fonts.size(), 1u);
    const LibRec& f = o.c.entries()[2];
    QString fontPath = f.extractedPath;
    EXPECT_EQ(fonts[0], fontPath);
    EXPECT_EQ(QString::fromStdString(f.name), fontPath);  // the entry now carries the path
    EXPECT_EQ(readFile(fontPath), font);
    EXPECT_EQ(QFileInfo(fontPath).absolutePath(), o.data);
    EXPECT_TRUE(o.c.extractFonts().empty());  // a font is extracted once
    o.c.close(k.ask);
    EXPECT_EQ(QFileInfo::exists(a), k.copiesRemain);
    EXPECT_EQ(QFileInfo::exists(b), k.copiesRemain);
    EXPECT_FALSE(QFileInfo::exists(fontPath));
  }
}

// deleteExtracted removes our copy and clears the flag.
TEST(ContainerFiles, DeleteExtractedCopy) {
  Opened o({pack("C:\\cur\\hand.cur", "cursor")}, 4);
  EXPECT_FALSE(o.c.deleteExtracted("C:\\cur\\hand.cur"));
  QString p;
  ASSERT_EQ(o.c.extract("c:/cur/HAND.cur", p, false), kResultWritten);
  EXPECT_TRUE(o.c.find("C:\\cur\\hand.cur")->extracted);
  EXPECT_TRUE(o.c.deleteExtracted("C:\\cur\\hand.cur"));
  EXPECT_FALSE(QFileInfo::exists(p));
  EXPECT_FALSE(o.c.find("C:\\cur\\hand.cur")->extracted);
}

// Locate: an entry is extracted under its own name; else a disk file near the container.
TEST(ContainerFiles, LocateFile) {
  Opened o({pack("C:\\help\\guide.chm", "help")});
  o.c.setHostPathMapper([&](const std::string& p) {
    return p.rfind("rel:", 0) == 0 ? o.d.path(QString::fromStdString(p.substr(4))) : QString::fromStdString(p);
  });
  QDir(o.d.tmp.path()).mkpath("pub/media/.hidden");
  QDir(o.d.tmp.path()).mkpath("pub/media/deep");
  o.d.write("pub/media/.hidden/secret.wav", "no");
  o.d.write("pub/media/deep/Song.WAV", "song");
  o.d.write("pub/near.mid", "mid");
  QDir(o.d.tmp.path()).mkpath("pub-old");
  o.d.write("pub-old/near.mid", "old");  // a sibling folder whose name starts like the container's
  QString elsewhere = o.d.write("far.avi", "avi");
  struct Case {
    std::string name;
    int code;
    QString path;
  };
  const Case cases[] = {
      {"C:\\help\\guide.chm", kResultWritten, o.data + "/guide.chm"},
      {"C:\\help\\guide.chm", kResultExists, o.data + "/guide.chm"},  // second time: the copy exists
      {"rel:pub/near.mid", kResultExists, o.d.path("pub/near.mid")},
      {"rel:pub-old/near.mid", kResultExists, o.d.path("pub/near.mid")},  // not near: the search finds its own
      {"D:\\authoring\\song.wav", kResultExists, o.d.path("pub/media/deep/Song.WAV")},
      {"secret.wav", 0, ""},
      {elsewhere.toStdString(), kResultExists, elsewhere},
      {"D:\\nowhere\\none.wav", 0, ""},
  };
  for (const Case& k : cases) {
    Located l = o.c.locate(k.name);
    EXPECT_EQ(l.code, k.code) << k.name;
    EXPECT_EQ(l.path, k.path) << k.name;
  }
}

// Plug-in files: support files under their own names, libraries extracted uniquely (entry renamed),
// empty libraries taken from the container's folder; libraries come newest first.
TEST(ContainerFiles, PluginFiles) {
  std::vector<PackEntry> entries = {
      pack("C:\\plug\\support.dat", "support", true, kKindPluginSupport),
      pack("C:\\plug\\empty.dat", "", true, kKindPluginSupport),
      pack("C:\\plug\\one.so", "library one", true, kKindPlugin),
      pack("C:\\plug\\two.so", "", false, kKindPlugin2),
  };
  Opened o(entries, 132);
  const std::vector<QString> seen = o.c.extractPlugins();
  EXPECT_EQ(readFile(o.data + "/support.dat"), "support");
  EXPECT_FALSE(QFileInfo::exists(o.data + "/empty.dat"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], o.d.path("pub/two.so"));
  EXPECT_EQ(QFileInfo(seen[1]).absolutePath(), o.data);
  EXPECT_EQ(readFile(seen[1]), "library one");
  const LibRec* one = o.c.find(seen[1].toStdString());  // the entry now carries the path
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->kind, kKindPlugin);
  EXPECT_EQ(o.c.find("C:\\plug\\one.so"), nullptr);
  o.c.close(true);
  EXPECT_FALSE(QFileInfo::exists(seen[1]));
  EXPECT_FALSE(QFileInfo::exists(o.data + "/support.dat"));
}

// Test runs answer "embedded:\\\" names from the EmbeddedFiles map; normal runs ignore it.
TEST(ContainerFiles, EmbeddedFilesMapInTestRuns) {
  Dir files;
  QString song = files.write("song.wav", "wave data");
  QString pic = files.write("pic.png", QByteArray());
  QImage img(7, 5, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  img.save(pic, "PNG");
  std::string value = "embedded:\\\\\\Song.wav=" + song.toStdString() + "\xB6" + "embedded:\\\\\\pic.png=" +
                      pic.toStdString() + "\xB6" + "broken pair" + "\xB6";
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    ContainerHeader h;
    h.testRunMode = mode;
    Opened o({pack("embedded:\\\\\\other.txt", "inside")}, 132, h);
    o.c.setHostPathMapper([](const std::string& p) { return QString::fromStdString(p); });
    o.c.setEmbeddedFiles(value);
    QByteArray got;
    int rc = o.c.readEntry("EMBEDDED:\\\\\\SONG.WAV", got);
    EXPECT_EQ(rc, mode ? kResultOk : kResultNotFound);
    if (mode) {
      EXPECT_EQ(got, "wave data");
      auto facts = o.c.pictureFacts("embedded:\\\\\\pic.png");
      ASSERT_TRUE(facts.has_value());
      EXPECT_EQ(facts->width, 7);
      EXPECT_EQ(facts->height, 5);
      EXPECT_TRUE(facts->hasAlpha);
      QString p;
      EXPECT_EQ(o.c.extract("embedded:\\\\\\song.wav", p, false), kResultWritten);
      EXPECT_EQ(readFile(p), "wave data");
    }
    EXPECT_EQ(o.c.readEntry("embedded:\\\\\\other.txt", got), kResultOk);
  }
}

// Opening another container closes the first: its copies go (bit 0x80) and its entries are gone.
TEST(ContainerFiles, ReopenClosesThePrevious) {
  Opened o({pack("first.txt", "1")}, 132);
  QString p;
  ASSERT_EQ(o.c.extract("first.txt", p, false), kResultWritten);
  ContainerHeader h;
  h.isPackage = true;
  ASSERT_EQ(o.c.open(o.d.write("pub/y.pkg", buildContainer(h, {pack("second.txt", "2")}))), kResultOk);
  EXPECT_FALSE(QFileInfo::exists(p));
  EXPECT_EQ(o.c.find("first.txt"), nullptr);
  EXPECT_NE(o.c.find("second.txt"), nullptr);
  EXPECT_TRUE(o.c.dataFolder().isEmpty());  // chosen again for the new publication
}
