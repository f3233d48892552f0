// Cartoons: the "SN" file and its refusals, the defaults and absolute values of the plan, the
// frames and places of a walk in place and across, and playing on a widget: waiting, looping
// until stopped (the frame goes at once), restarting by name, suspending.
#include "effects/cartoon.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace rivaze::effects;

namespace {

void ensureApp() {
  static int argc = 1;
  static char name[] = "test_effects";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
}

// A strip of `frames` frames of 10 x 8, frame i in its own colour, its last column transparent.
QByteArray stripPng(int frames) {
  QImage img(10 * frames, 8, QImage::Format_ARGB32);
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < 8; ++y) img.setPixel(x, y, x % 10 == 9 ? 0 : colours[(x / 10) % 4]);
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return png;
}

// "SN", the picture's offset, 4 unused bytes, the frame count, then the picture.
QByteArray cartoonFile(int frames, QByteArray picture, const char* signature = "SN", int offsetExtra = 0) {
  QByteArray d(signature, 2);
  const quint32 offset = 12 + offsetExtra;
  for (int i = 0; i < 4; ++i) d += char((offset >> (8 * i)) & 0xff);
  d += QByteArray(4, '\0');
  d += char(frames & 0xff);
  d += char((frames >> 8) & 0xff);
  return d + picture;
}

rivaze::imaging::Bytes bytes(const QByteArray& d) {
  return rivaze::imaging::Bytes(reinterpret_cast<const std::uint8_t*>(d.constData()), std::size_t(d.size()));
}

}  // namespace

TEST(CartoonFile, ReadsTheStripAndRefusesBrokenFiles) {
  const QByteArray good = cartoonFile(3, stripPng(3));
  const auto strip = readCartoon(bytes(good));
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->frames, 3);
  EXPECT_EQ(strip->frameWidth(), 10);
  EXPECT_EQ(strip->frame(1).pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(qAlpha(strip->frame(1).pixel(9, 0)), 0);
  struct Case { const char* what; QByteArray data; };
  const Case cases[] = {
      {"signature", cartoonFile(3, stripPng(3), "NS")},
      {"no frames", cartoonFile(0, stripPng(3))},
      {"more frames than pixels", cartoonFile(31, stripPng(3))},
      {"offset past the end", cartoonFile(3, stripPng(3), "SN", 100000)},
      {"no picture", cartoonFile(3, QByteArray("not a picture at all"))},
      {"short", QByteArray("SN")},
  };
  for (const Case& c : cases) EXPECT_FALSE(readCartoon(bytes(c.data))) << c.what;
  // A metafile strip declaring a picture of billions of pixels is refused before it is drawn.
  QFile huge(QStringLiteral(RIVAZE_SOURCE_DIR "/fuzz/corpus/effects_cartoon/seed-huge-metafile.cn"));
  ASSERT_TRUE(huge.open(QIODevice::ReadOnly));
  EXPECT_FALSE(readCartoon(bytes(huge.readAll())));
}

TEST(CartoonPlan, DefaultsAbsoluteValuesAndLimits) {
  const CartoonPlan d = planCartoon({400, 300}, 10, 8, -1, -1, -1, -1, -3, -20, false);
  EXPECT_EQ(d.from, QPoint(100, 150));
  EXPECT_EQ(d.to, QPoint(300, 150));
  EXPECT_EQ(d.cycles, 3);
  EXPECT_EQ(d.delay, 20);
  const CartoonPlan far = planCartoon({400, 300}, 10, 8, -99999999999LL, 5, 99999999999LL, 7, 0, 0, true);
  EXPECT_EQ(far.from, QPoint(-(1 << 20), 5));
  EXPECT_EQ(far.to, QPoint(1 << 20, 7));
  // A path starting well outside the area keeps its length: the steps depend on it.
  const CartoonPlan outside = planCartoon({200, 100}, 20, 20, -380, 30, 180, 30, 1, 500, false);
  EXPECT_EQ(outside.from, QPoint(-380, 30));
  EXPECT_EQ(outside.to, QPoint(180, 30));
  EXPECT_EQ(far.cycles, 1);
  EXPECT_TRUE(far.loop);
}

TEST(CartoonPlan, WalksInPlaceForItsCyclesOrAcrossInEvenSteps) {
  CartoonPlan still;
  still.from = still.to = QPoint(50, 40);
  still.cycles = 2;
  const auto inPlace = cartoonSteps(still, 3);
  ASSERT_EQ(inPlace.size(), 6u);
  for (std::size_t i = 0; i < inPlace.size(); ++i) {
    EXPECT_EQ(inPlace[i].frame, int(i % 3));
    EXPECT_EQ(inPlace[i].centre, QPoint(50, 40));
  }
  CartoonPlan across;
  across.from = QPoint(0, 0);
  across.to = QPoint(60, 30);
  across.cycles = 2;
  const auto moving = cartoonSteps(across, 3);
  ASSERT_EQ(moving.size(), 7u);
  for (std::size_t i = 0; i < moving.size(); ++i) {
    EXPECT_EQ(moving[i].centre, QPoint(int(i) * 10, int(i) * 5));
    EXPECT_EQ(moving[i].frame, int(i % 3));
  }
}

TEST(CartoonPlayer, PlaysWaitsLoopsStopsRestartsAndSuspends) {
  ensureApp();
  QWidget target;
  target.resize(200, 100);
  target.show();
  const QByteArray file = cartoonFile(3, stripPng(3));
  // In place, 2 cycles, waiting: six frames, then nothing left on the widget.
  ASSERT_TRUE(playCartoon(&target, target.rect(), bytes(file), "a.cn", 50, 50, 50, 50, 2, 5, false, true));
  EXPECT_EQ(playingCartoons(), 0);
  QApplication::processEvents();
  for (QWidget* w : target.findChildren<QWidget*>()) EXPECT_TRUE(w->isHidden());
  // Looping across until stopped; the same name restarts it.
  ASSERT_TRUE(playCartoon(&target, target.rect(), bytes(file), "b.cn", 10, 50, 190, 50, 1, 2, true, false));
  ASSERT_TRUE(playCartoon(&target, target.rect(), bytes(file), "b.cn", 10, 50, 190, 50, 1, 2, true, false));
  EXPECT_EQ(playingCartoons(), 1);
  QWidget* frame = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget* w : target.findChildren<QWidget*>())
      if (!w->isHidden()) frame = w;
    return frame != nullptr;
  }, 5000));
  // Suspended, the frame stays where it is.
  suspendCartoons();
  QTest::qWait(30);
  const QPoint held = frame->pos();
  QTest::qWait(60);
  EXPECT_EQ(frame->pos(), held);
  resumeCartoons();
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->pos() != held; }, 5000));
  stopCartoons("b.cn");
  EXPECT_TRUE(frame->isHidden());  // erased at once
  ASSERT_TRUE(QTest::qWaitFor([] { return playingCartoons() == 0; }, 5000));
  // A broken file plays nothing.
  EXPECT_FALSE(playCartoon(&target, target.rect(), bytes(QByteArray("XX")), "c.cn", -1, -1, -1, -1, 1, 1, false, true));
  EXPECT_EQ(playingCartoons(), 0);
}
