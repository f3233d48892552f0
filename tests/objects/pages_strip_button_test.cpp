// Bar buttons of players and browsers: the frames of the library picture the publication
// carries (up, pressed, under the mouse), veiled when disabled; the style's icon without one.
#include "objects/strip_button.h"

#include "objects/image_cache.h"
#include "pages_fixture.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::objects;

namespace {

// A strip of three 10 x 8 frames: red, green, blue; the bottom-left pixel (the key colour) magenta.
std::string saveStrip(const QTemporaryDir& dir) {
  QImage strip(30, 8, QImage::Format_RGB32);
  const QColor frames[] = {Qt::red, Qt::green, Qt::blue};
  for (int f = 0; f < 3; ++f)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) strip.setPixelColor(f * 10 + x, y, frames[f]);
  strip.setPixelColor(0, 7, QColor(255, 0, 255));
  const QString path = dir.filePath("1Multimedia_Play.png");
  EXPECT_TRUE(strip.save(path));
  return path.toStdString();
}

QColor centre(QWidget& w) {
  const QImage shot = w.grab().toImage();
  return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

TEST(StripButton, ShowsTheFrameOfItsStateOrTheStylesIcon) {
  rivaze::testing::ensureApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ImageCache::instance().setFiles(nullptr);
  StripButton b(saveStrip(dir), QStyle::SP_MediaPlay, nullptr);
  ASSERT_TRUE(b.hasPicture());
  EXPECT_EQ(b.frameSize(), QSize(10, 8));
  EXPECT_TRUE(b.icon().isNull());
  b.resize(b.frameSize());
  EXPECT_EQ(b.shownFrame(), 0);
  EXPECT_EQ(centre(b), QColor(Qt::red));
  b.setDown(true);
  EXPECT_EQ(b.shownFrame(), 1);
  EXPECT_EQ(centre(b), QColor(Qt::green));
  b.setDown(false);
  b.setEnabled(false);
  const QColor veiled = centre(b);
  EXPECT_NE(veiled, QColor(Qt::red));
  EXPECT_GT(veiled.red(), veiled.green());  // the up frame under the grey veil

  StripButton missing(dir.filePath("NavegadorAtras.bmp").toStdString(), QStyle::SP_ArrowBack, nullptr);
  EXPECT_FALSE(missing.hasPicture());
  EXPECT_TRUE(missing.frameSize().isEmpty());
  EXPECT_FALSE(missing.icon().isNull());
  ImageCache::instance().setFiles(nullptr);
}

}  // namespace
