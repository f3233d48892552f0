// Conformance corpus runner: every folder of tests/publications is packed, played headless by
// the player and its saved variables, dialogs, trace, exit status and the page shown at the
// close compared.
#include "publication/container_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/landlock.h"

using namespace rivaze::shell;

namespace {

// RIVAZE_CORPUS_DIR plays the cases of another checkout with this build's player.
const QString kCorpus = qEnvironmentVariable("RIVAZE_CORPUS_DIR", QStringLiteral(RIVAZE_SOURCE_DIR "/tests/publications"));
const QString kPlayer = QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5");

std::vector<std::string> caseNames() {
  std::vector<std::string> out;
  QDir dir(kCorpus);
  for (const QString& d : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (QFile::exists(dir.filePath(d + "/RUNTIME.PUB"))) out.push_back(d.toStdString());
  return out;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList linesOf(const QByteArray& data) {
  QStringList out;
  for (const QByteArray& l : data.split('\n')) {
    QByteArray t = l;
    if (t.endsWith('\r')) t.chop(1);
    if (!t.isEmpty()) out << QString::fromUtf8(t);
  }
  return out;
}

bool isPicture(const QString& name) {
  static const QStringList ext = {"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "pcx", "ico", "wmf", "emf"};
  return ext.contains(QFileInfo(name).suffix().toLower());
}

// Width, height and alpha of a picture file, as the authoring side records them for kind 3
// (left at zero when the header cannot be read).
void addPictureFacts(PackEntry& e, const QString& path) {
  QImageReader r(path);
  if (!r.size().isValid()) return;
  e.width = r.size().width();
  e.height = r.size().height();
  QImage::Format f = r.imageFormat();
  e.hasAlpha = f != QImage::Format_Invalid && QImage::toPixelFormat(f).alphaUsage() == QPixelFormat::UsesAlpha;
}

// Entry layout named by the case's optional entry-facts file: "kind3" puts the picture facts in
// kind 3 records only; anything else (or no file) in every record.
EntryLayout layoutOf(const QString& caseDir) {
  return readAll(caseDir + "/entry-facts").trimmed() == "kind3" ? EntryLayout::FactsInPictureEntries
                                                                 : EntryLayout::FactsInEveryEntry;
}

// Packs the case folder into a package at `out`; files/ goes in by name order.
bool pack(const QString& caseDir, const QString& out) {
  ContainerHeader h;
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  h.entryLayout = layoutOf(caseDir);
  std::vector<PackEntry> entries;
  PackEntry pub;
  pub.name = std::string(kPublicationName);
  pub.kind = kKindPublication;
  pub.data = readAll(caseDir + "/RUNTIME.PUB");
  entries.push_back(pub);
  for (const QFileInfo& fi : QDir(caseDir + "/files").entryInfoList(QDir::Files, QDir::Name)) {
    PackEntry e;
    e.name = std::string(kEmbeddedPrefix) + fi.fileName().toStdString();
    e.kind = isPicture(fi.fileName()) ? kKindPicture : kKindOther;
    e.data = readAll(fi.filePath());
    if (e.kind == kKindPicture) addPictureFacts(e, fi.filePath());
    entries.push_back(e);
  }
  // Entries named in the case's optional entries file, in its line order: "KIND|STORED|FILE",
  // the stored name taken byte for byte, FILE relative to the case folder ("raw:" in front of
  // KIND stores the data without compression).
  for (const QString& line : linesOf(readAll(caseDir + "/entries"))) {
    const QStringList f = line.split('|');
    if (f.size() != 3) return false;
    PackEntry e;
    QString kind = f[0];
    if (kind.startsWith("raw:")) {
      e.compress = false;
      kind = kind.mid(4);
    }
    e.kind = kind.toInt();
    e.name = f[1].toLatin1().toStdString();
    e.data = readAll(caseDir + "/" + f[2]);
    if (e.kind == kKindPicture) addPictureFacts(e, caseDir + "/" + f[2]);
    entries.push_back(e);
  }
  // Plug-in files named in the case's optional plugins file: from the case folder, else the
  // plug-ins the build made.
  for (const QString& name : linesOf(readAll(caseDir + "/plugins"))) {
    QString path = caseDir + "/" + name;
    if (!QFile::exists(path)) path = QStringLiteral(RIVAZE_BINARY_DIR "/plugins/") + name;
    PackEntry e;
    e.name = std::string(kEmbeddedPrefix) + name.toStdString();
    e.kind = kKindPlugin;
    e.data = readAll(path);
    entries.push_back(e);
  }
  QFile f(out);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QString err;
  return writeContainer(f, h, entries, &err);
}

// Pixels of img inside r close to colour c (the sum of the channel differences under the
// tolerance, by default 90, so the smoothed edges of letters count too).
int inkCount(const QImage& img, const QRect& r, QColor c, int tolerance = 90) {
  int n = 0;
  const QRect in = r.intersected(img.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < tolerance)
        ++n;
    }
  return n;
}

// Checks the page saved at the close against lines "x y w h #rrggbb min max [tolerance]":
// between min and max pixels of the rectangle have that colour.
void checkInk(const QString& caseDir, const QString& snapshot) {
  const QImage shot(snapshot);
  ASSERT_FALSE(shot.isNull()) << "the player saved no snapshot";
  for (const QString& line : linesOf(readAll(caseDir + "/expected.ink"))) {
    const QStringList f = line.simplified().split(' ');
    ASSERT_TRUE(f.size() == 7 || f.size() == 8) << "bad expected.ink line: " << line.toStdString();
    const QRect r(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
    const int n = inkCount(shot, r, QColor(f[4]), f.size() == 8 ? f[7].toInt() : 90);
    EXPECT_GE(n, f[5].toInt()) << line.toStdString();
    EXPECT_LE(n, f[6].toInt()) << line.toStdString();
  }
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, Plays) {
  const QString caseDir = kCorpus + "/" + QString::fromStdString(GetParam());
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString pkg = tmp.filePath(QString::fromStdString(GetParam()) + ".pkg");
  ASSERT_TRUE(pack(caseDir, pkg));

  QProcess player;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("FOLVANE_HEADLESS", "1");
  // Offscreen unless the run asks for another platform (the same cases under a real X server).
  env.insert("QT_QPA_PLATFORM", qEnvironmentVariable("RIVAZE_CORPUS_QPA", QStringLiteral("offscreen")));
  env.insert("FOLVANE_TRACE", tmp.filePath("trace.txt"));
  env.insert("FOLVANE_REGISTRY_DIR", tmp.filePath("registry"));
  env.insert("FOLVANE_SNAPSHOT", tmp.filePath("snapshot.png"));
  env.insert("HOME", tmp.path());
  // A case with a "display" file plays on the X server the test runs on (its snapshot is then
  // what the screen shows over the page area); without one it is skipped.
  if (QFile::exists(caseDir + "/display")) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X server (publications_on_x11)";
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("FOLVANE_SNAPSHOT_SCREEN", "1");
  }
  for (const QString& line : linesOf(readAll(caseDir + "/env"))) {
    const qsizetype eq = line.indexOf('=');
    if (eq > 0) env.insert(line.left(eq), line.mid(eq + 1));
  }
  // A case with a "confined" file plays confined; its C:\ is its data folder under HOME.
  const bool confined = QFile::exists(caseDir + "/confined");
  if (confined && rivaze::platform::Landlock::abiVersion() < 4)
    GTEST_SKIP() << "plays confined: needs Landlock 4 or later, this kernel offers " << rivaze::platform::Landlock::abiVersion();
  player.setProcessEnvironment(env);
  player.setWorkingDirectory(tmp.path());
  QStringList args = {"/R", pkg};
  if (confined) args.prepend("--confined");
  for (const QString& a : linesOf(readAll(caseDir + "/args"))) args << a;
  // The name the player is started under: a link to it in the case's folder.
  QString program = kPlayer;
  if (const QByteArray name = readAll(caseDir + "/program").trimmed(); !name.isEmpty()) {
    program = tmp.filePath(QString::fromUtf8(name));
    ASSERT_TRUE(QFile::link(kPlayer, program)) << program.toStdString();
  }
  player.start(program, args);
  ASSERT_TRUE(player.waitForStarted(10000)) << "cannot start " << kPlayer.toStdString();
  bool finished = player.waitForFinished(30000);
  if (!finished) {
    player.kill();
    player.waitForFinished(5000);
  }
  const QByteArray err = player.readAllStandardError();
  ASSERT_TRUE(finished) << "the publication did not end within 30 s; stderr:\n" << err.toStdString();

  int expectedExit = 0;
  QByteArray ex = readAll(caseDir + "/expected.exit").trimmed();
  if (!ex.isEmpty()) expectedExit = ex.toInt();
  EXPECT_EQ(player.exitCode(), expectedExit) << err.toStdString();

  if (QFile::exists(caseDir + "/expected.vars")) {
    QString vars = tmp.filePath("result.vars");
    if (confined) {
      const QDir data(tmp.filePath(".local/share/rivaze/confined"));
      const QStringList ids = data.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
      ASSERT_EQ(ids.size(), 1) << "one data folder";
      vars = data.filePath(ids[0] + "/result.vars");
    }
    EXPECT_EQ(readAll(vars).toStdString(),
              readAll(caseDir + "/expected.vars").toStdString())
        << "stderr:\n" << err.toStdString();
  }
  if (QFile::exists(caseDir + "/expected.stderr")) {
    const QString errText = QString::fromUtf8(err);
    for (const QString& line : linesOf(readAll(caseDir + "/expected.stderr")))
      EXPECT_TRUE(errText.contains(line)) << "missing on stderr: " << line.toStdString()
                                          << "\nstderr:\n" << err.toStdString();
  }
  if (QFile::exists(caseDir + "/unexpected.stderr")) {
    const QString errText = QString::fromUtf8(err);
    for (const QString& text : linesOf(readAll(caseDir + "/unexpected.stderr")))
      EXPECT_FALSE(errText.contains(text)) << "on stderr: " << text.toStdString() << "\nstderr:\n" << err.toStdString();
  }
  if (QFile::exists(caseDir + "/expected.trace")) {
    const QStringList trace = linesOf(readAll(tmp.filePath("trace.txt")));
    int at = 0;
    for (const QString& want : linesOf(readAll(caseDir + "/expected.trace"))) {
      while (at < trace.size() && !trace[at].contains(want)) ++at;
      EXPECT_LT(at, trace.size()) << "trace lacks, in order: " << want.toStdString();
      if (at < trace.size()) ++at;
    }
  }
  if (QFile::exists(caseDir + "/expected.ink")) checkInk(caseDir, tmp.filePath("snapshot.png"));
}

INSTANTIATE_TEST_SUITE_P(Publications, Corpus, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
