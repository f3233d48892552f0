// Start-up on an opened container: the test run's icon becomes the application's, the display
// mode is never switched, and the embedded fonts are registered while the publication runs and
// let go of before their copies go.
#include "publication/container_writer.h"
#include "shell/container_start.h"
#include "played_fixture.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rivaze::shell;

namespace {

// A package (or a player's container) of the entries, with the header, opened from a temporary
// folder.
struct OpenedPackage {
  QTemporaryDir dir;
  Container c;
  OpenedPackage(const std::vector<PackEntry>& entries, ContainerHeader h = {}, bool package = true) {
    h.isPackage = package;
    const QString path = dir.filePath(package ? "start.pkg" : "start.bin");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(buildContainer(h, entries));
    f.close();
    EXPECT_EQ(c.open(path), kResultOk) << c.lastErrorText().toStdString();
    c.setDataFolder(dir.filePath("data"), kDefaultExtractOp);
    QDir(dir.path()).mkpath("data");
  }
};

PackEntry entryOf(const std::string& name, const QByteArray& data, int kind) {
  PackEntry p;
  p.name = name;
  p.kind = kind;
  p.data = data;
  return p;
}

QByteArray dejaVu() {
  QFile f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "fonts-dejavu-core is needed";
  return f.readAll();
}

}  // namespace

// Fonts: registered once, let go of on request and when the holder goes; their copies go with
// the container whatever ExtractOp says.
TEST(ContainerStart, EmbeddedFontsLiveWhileRegistered) {
  ensureApp();
  OpenedPackage p({entryOf("C:\\fonts\\DejaVu.ttf", dejaVu(), kKindFont), entryOf("a.txt", "A", kKindOther)});
  int firstId = -1;
  QString copy;
  {
    EmbeddedFonts fonts;
    EXPECT_EQ(fonts.registerFrom(p.c), 1);
    ASSERT_EQ(fonts.ids().size(), 1u);
    firstId = fonts.ids()[0];
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(firstId).contains("DejaVu Sans"));
    copy = p.c.entries()[0].extractedPath;
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(fonts.registerFrom(p.c), 0);  // extracted already: not registered twice
    fonts.unregisterAll();
    EXPECT_TRUE(fonts.ids().empty());
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(firstId).isEmpty());
  }
  // A font registered by a holder that goes is let go of with it.
  OpenedPackage q({entryOf("D:\\other\\Sans.ttf", dejaVu(), kKindFont)});
  int secondId = -1;
  {
    EmbeddedFonts fonts;
    EXPECT_EQ(fonts.registerFrom(q.c), 1);
    secondId = fonts.ids().at(0);
    EXPECT_FALSE(QFontDatabase::applicationFontFamilies(secondId).isEmpty());
  }
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(secondId).isEmpty());
  p.c.close(false);
  EXPECT_FALSE(QFileInfo::exists(copy));
}

// The icon file a test run names becomes the application's icon; no file, no change.
TEST(ContainerStart, TestRunIconBecomesTheApplicationIcon) {
  ensureApp();
  QTemporaryDir icons;
  const QString iconPath = icons.filePath("app.png");
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(iconPath, "PNG"));
  QGuiApplication::setWindowIcon(QIcon());
  {
    OpenedPackage none({entryOf("a.txt", "A", kKindOther)});
    EXPECT_FALSE(applyContainerIcon(none.c));
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull());
  }
  ContainerHeader h;
  h.testRunMode = 1;
  h.iconFile = iconPath.toStdString();
  OpenedPackage run({entryOf("a.txt", "A", kKindOther)}, h);
  run.c.setHostPathMapper([](const std::string& p) { return QString::fromStdString(p); });
  ASSERT_EQ(run.c.header().iconFile, iconPath.toStdString());
  EXPECT_TRUE(applyContainerIcon(run.c));
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  EXPECT_EQ(QGuiApplication::windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

// The display mode cannot be switched on this platform: asked for or not, nothing changes.
TEST(ContainerStart, DisplayModeIsNeverSwitched) {
  EXPECT_FALSE(switchDisplayMode(800, 600, 16, true, 0));
  for (bool change : {false, true}) {
    ContainerHeader h;
    h.changeDisplay = change;
    h.displayWidth = 800;
    h.displayHeight = 600;
    h.displayDepth = 16;
    OpenedPackage p({entryOf("a.txt", "A", kKindOther)}, h, false);
    ASSERT_EQ(p.c.header().changeDisplay, change);
    ASSERT_EQ(p.c.applicationMode(), kAppWindow);
    EXPECT_FALSE(applyDisplayMode(p.c)) << change;
    EXPECT_TRUE(p.c.isOpen());
  }
}
