// Help: topics as page names, the .chm reader on a small help file made for the tests, damaged
// files, the headless line, and our help window offscreen.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "app.h"
#include "platform/dialogs.h"
#include "windows/chm_reader.h"
#include "windows/help.h"

namespace rivaze::windows {
namespace {

const QString kHelp = QStringLiteral(RIVAZE_SOURCE_DIR "/tests/fixtures/help/ayuda.chm");

TEST(HelpPages, TopicsBecomePageNames) {
  struct Case {
    const char* topic;
    const char* page;
  } cases[] = {{"Chapter 2", "Chapter2.html"}, {"intro.html", "intro.html"}, {"INTRO.HTML", "INTRO.HTML"},
               {"Índice general", "ndicegeneral.html"}, {"a#b_c-d.e", "a#b_c-d.e.html"}, {"", ""}, {"¿?", ""}};
  for (const Case& c : cases) EXPECT_EQ(helpPage(QString::fromUtf8(c.topic)).toStdString(), c.page) << c.topic;
}

TEST(ChmReader, ReadsPagesAndFindsTheStartPage) {
  if (!chmSupported()) GTEST_SKIP() << "built without chmlib";
  ChmFile f;
  QString error;
  ASSERT_TRUE(f.open(kHelp, error)) << error.toStdString();
  EXPECT_EQ(f.startPage().toStdString(), "/inicio.html");
  QByteArray page;
  ASSERT_TRUE(f.read(QStringLiteral("Capitulo2.html"), page));
  EXPECT_TRUE(page.contains("segundo"));
  QByteArray png;
  ASSERT_TRUE(f.read(QStringLiteral("/img/punto.png"), png));
  EXPECT_TRUE(png.startsWith("\x89PNG"));
  EXPECT_FALSE(f.read(QStringLiteral("/nada.html"), page));
}

TEST(ChmReader, DamagedFilesAreRefusedCleanly) {
  QFile good(kHelp);
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray all = good.readAll();
  QTemporaryDir dir;
  struct Case {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", {}},
      {"text", "no soy un archivo de ayuda"},
      {"header only", all.left(0x40)},
      {"cut in half", all.left(all.size() / 2)},
      {"wrong version", QByteArray(all).replace(4, 1, "\x09")},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.what) + ".chm");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    ChmFile chm;
    QString error;
    const bool opened = chm.open(path, error);
    if (opened) {
      QByteArray page;  // a file chmlib still opens reads what it can, without crashing
      chm.read(QStringLiteral("/inicio.html"), page);
      chm.startPage();
    } else {
      EXPECT_FALSE(error.isEmpty()) << c.what;
    }
  }
  EXPECT_FALSE(plausibleChmHeader(QByteArray("ITSF"), 4));
  EXPECT_TRUE(plausibleChmHeader(all.left(0x60), all.size()));
  EXPECT_FALSE(plausibleChmHeader(all.left(0x60), ChmFile::kMaxFileSize + 1));
}

// A damaged file on which chmlib never finishes a read: the read is given up after the time
// limit, the file counts as damaged, and later reads fail at once instead of waiting again.
TEST(ChmReader, AReadThatNeverEndsIsGivenUpOnce) {
  if (!chmSupported()) GTEST_SKIP() << "built without chmlib";
  ChmFile chm;
  chm.setTimeLimit(1);
  QString error;
  ASSERT_TRUE(chm.open(QStringLiteral(RIVAZE_SOURCE_DIR "/tests/fixtures/help/bucle.chm"), error))
      << error.toStdString();
  EXPECT_FALSE(chm.damaged());
  EXPECT_TRUE(chm.startPage().isEmpty());  // looking through its directory never ends
  EXPECT_TRUE(chm.damaged());
  QByteArray page = "previo";
  EXPECT_FALSE(chm.read(QStringLiteral("/#SYSTEM"), page));
  EXPECT_TRUE(page.isEmpty());
  // A sound file is never marked.
  ChmFile good;
  ASSERT_TRUE(good.open(kHelp, error));
  ASSERT_TRUE(good.read(QStringLiteral("/inicio.html"), page));
  EXPECT_FALSE(good.damaged());
}

TEST(Help, HeadlessLinesAndOtherKinds) {
  testing::app();
  qputenv("FOLVANE_HEADLESS", "1");
  platform::initHeadless();
  std::string error;
  PublicationHelp help;
  ::testing::internal::CaptureStderr();
  if (chmSupported()) {
    EXPECT_TRUE(help.show(kHelp, QStringLiteral("Capitulo 2"), error)) << error;
    EXPECT_TRUE(help.show(kHelp, {}, error)) << error;
  }
  const std::string out = ::testing::internal::GetCapturedStderr();
  if (chmSupported()) EXPECT_EQ(out, "help: ayuda.chm::/Capitulo2.html\nhelp: ayuda.chm::/inicio.html\n");
  EXPECT_FALSE(help.show(QStringLiteral("/tmp/viejo.hlp"), {}, error));
  EXPECT_NE(error.find(".hlp"), std::string::npos);
  qputenv("FOLVANE_HEADLESS", "0");
  platform::initHeadless();
}

TEST(Help, TheWindowShowsThePageWithItsPictures) {
  if (!chmSupported()) GTEST_SKIP() << "built without chmlib";
  testing::app();
  qputenv("FOLVANE_HEADLESS", "0");
  platform::initHeadless();
  std::string error;
  PublicationHelp help;
  ASSERT_TRUE(help.show(kHelp, {}, error)) << error;
  QTextBrowser* browser = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QTextBrowser*>(w); b && b->isVisible()) browser = b;
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Ayuda de prueba")));
  const QVariant img = browser->document()->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("img/punto.png")));
  EXPECT_TRUE(img.isValid());
  EXPECT_EQ(help.window(), browser);
  help.closeWindow();
  EXPECT_EQ(help.window(), nullptr);
}

// Each publication has its own help window: showing one leaves the other's, and a publication
// that goes takes only its own.
TEST(Help, EachPublicationKeepsItsOwnWindow) {
  if (!chmSupported()) GTEST_SKIP() << "built without chmlib";
  testing::app();
  qputenv("FOLVANE_HEADLESS", "0");
  platform::initHeadless();
  std::string error;
  PublicationHelp first;
  QPointer<QWidget> firstWindow;
  {
    PublicationHelp second;
    ASSERT_TRUE(first.show(kHelp, {}, error)) << error;
    ASSERT_TRUE(second.show(kHelp, QStringLiteral("Capitulo 2"), error)) << error;
    firstWindow = first.window();
    ASSERT_TRUE(firstWindow && second.window());
    EXPECT_NE(first.window(), second.window());
    // Showing again replaces only that publication's window.
    ASSERT_TRUE(first.show(kHelp, QStringLiteral("Capitulo 2"), error)) << error;
    EXPECT_TRUE(firstWindow.isNull());
    firstWindow = first.window();
    EXPECT_NE(second.window(), nullptr);
  }
  EXPECT_FALSE(firstWindow.isNull()) << "the second publication took only its own window";
  first.closeWindow();
  EXPECT_TRUE(firstWindow.isNull());
}

}  // namespace
}  // namespace rivaze::windows
