// The publication's dialog font and pictures, and which picture each kind of dialog shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app.h"
#include "platform/dialogs.h"
#include "objects/image_cache.h"
#include "script/runtime.h"
#include "windows/dialog_look.h"
#include "windows/query_form.h"

namespace rivaze::windows {
namespace {

// A PNG of this size on disk.
std::string writePicture(const QTemporaryDir& dir, const char* name, QSize size) {
  // Writes a solid red image as a PNG; EXPECT_TRUE is used because gtest's ASSERT macros cannot
  // appear in a function that returns a value.
  const QString path = QDir(dir.path()).filePath(name);
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::red);
  EXPECT_TRUE(img.save(path));
  return path.toStdString();
}

// Uses real, non-headless dialogs so forms are built and shown; TearDown resets the dialog look
// and the query dialog hook so one test's settings do not reach the next.
class Look : public ::testing::Test {
 protected:
  // Where the pictures are found: a cache over disk files.
  script::ScriptRuntime rt;
  objects::ImageCache images;
  // Declared after rt and images because members are constructed in declaration order and the
  // context is built from both.
  objects::ObjectContext pictures{rt, images};
  void SetUp() override {
    testing::app();
    qputenv("FOLVANE_HEADLESS", "0");
    platform::initHeadless();
  }
  void TearDown() override {
    setDialogLook({});
    platform::setQueryDialog({});
  }
};

// fontStyle is a bit set, 1 bold, 2 italic, 4 underline, 8 strike-out; 18 gives italic only
// because bit 16 is ignored.
TEST_F(Look, FontStyleBitsSizeAndFace) {
  struct Case {
    int style;
    bool bold, italic, underline, strikeOut;
  } cases[] = {
      {0, false, false, false, false}, {1, true, false, false, false}, {2, false, true, false, false},
      {4, false, false, true, false},  {8, false, false, false, true}, {15, true, true, true, true},
      {16 | 2, false, true, false, false},  // only the low four bits count
  };
  for (const Case& c : cases) {
    DialogLook look;
    look.fontName = "DejaVu Sans";
    look.fontSize = 11;
    look.fontStyle = c.style;
    const QFont f = dialogFont(look);
    EXPECT_EQ(f.family(), "DejaVu Sans");
    EXPECT_EQ(f.pointSize(), 11);
    EXPECT_EQ(std::tuple(f.bold(), f.italic(), f.underline(), f.strikeOut()),
              std::tuple(c.bold, c.italic, c.underline, c.strikeOut))
        << c.style;
  }
  // An absurd size is clamped, here to at most 200 points.
  DialogLook odd;
  odd.fontSize = 100000;
  EXPECT_LE(dialogFont(odd).pointSize(), 200);
}

// dialogPicture returns a null pixmap for an empty path, a missing file, or a file that starts
// like a PNG but does not decode.
TEST_F(Look, PicturesLoadOrFallBackToTheIcon) {
  QTemporaryDir dir;
  const std::string png = writePicture(dir, "logo.png", QSize(48, 20));
  EXPECT_EQ(dialogPicture(&pictures, png).size(), QSize(48, 20));
  EXPECT_TRUE(dialogPicture(&pictures, "").isNull());
  EXPECT_TRUE(dialogPicture(&pictures, QDir(dir.path()).filePath("missing.png").toStdString()).isNull());
  QFile broken(QDir(dir.path()).filePath("broken.png"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("\x89PNG not really");
  broken.close();
  EXPECT_TRUE(dialogPicture(&pictures, broken.fileName().toStdString()).isNull());
}

// The form takes the dialog look set just before it is built, and its picture panel takes the
// picture's exact size.
TEST_F(Look, TheFormTakesTheFontAndThePicturesSize) {
  DialogLook look;
  look.fontStyle = 2;
  look.fontSize = 14;
  setDialogLook(look);
  QTemporaryDir dir;
  const QPixmap pm = dialogPicture(&pictures, writePicture(dir, "p.png", QSize(64, 40)));
  TQueryForm form("T", "m", "OK", pm);
  EXPECT_TRUE(form.font().italic());
  EXPECT_EQ(form.font().pointSize(), 14);
  EXPECT_EQ(form.layoutFacts().panel.size(), QSize(64, 40));
  // Button width is the caption's advance in the form's font plus 16, never below 45.
  EXPECT_EQ(form.layoutFacts().buttonWidth, std::max(45, QFontMetrics(form.font()).horizontalAdvance("OK") + 16));
}

// With the query form serving message boxes, BoxPicture chooses which of the look's two pictures
// fills the panel; the two are written at distinct sizes to tell them apart.
TEST_F(Look, MessageBoxesShowTheAlertOrTheExitPicture) {
  QTemporaryDir dir;
  DialogLook look;
  look.alertPicture = writePicture(dir, "alert.png", QSize(40, 30));
  look.exitPicture = writePicture(dir, "exit.png", QSize(70, 50));
  setDialogLook(look);
  useQueryDialogForMessages(&pictures);
  struct Case {
    platform::BoxPicture which;
    QSize panel;
  } cases[] = {{platform::BoxPicture::Alert, {40, 30}}, {platform::BoxPicture::Exit, {70, 50}}};
  for (const Case& c : cases) {
    QSize seen;
    QTimer::singleShot(0, [&] {
      auto* form = dynamic_cast<TQueryForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      seen = form->layoutFacts().panel.size();
      // Clicking closes the modal form so messageBox returns and the next case can run.
      form->button(1)->click();
    });
    platform::messageBox("T", "m", {"OK"}, 0, nullptr, nullptr, c.which);
    EXPECT_EQ(seen, c.panel);
  }
}

}  // namespace
}  // namespace rivaze::windows
