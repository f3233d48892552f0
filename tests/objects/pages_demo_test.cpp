// The demo's picture page played headless: the photo in its scroll box, every shape, and
// the click scripts of the triangle (raised), the zoom button (clicked) and the photo (raised by its picture box).
#include "pages_fixture.h"

#include "objects/image_cache.h"
#include "publication/publication_files.h"
#include "objects/picture.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QFile>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

const QString kDemoDir = QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo");

// Embedded names of the demo found in its folder.
struct DemoFolder : rivaze::shell::ContainerFiles {
  QString hostPath(std::string_view name) const override {
    return kDemoDir + "/" + QString::fromStdString(std::string(name.substr(name.rfind('\\') + 1)));
  }
};

// A click on an object (where it lands through masks is the shape tests' concern).
void clickAt(QWidget*, QWidget* target, QPoint at) {
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

}  // namespace

TEST(Demo, ThePicturePageShowsThePhotoAndEveryShapeAndTakesClicks) {
  QFile file(kDemoDir + "/RUNTIME.PUB");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  ShownPublication s(file.readAll().toStdString(), 1, 640, 480);
  s.images.setFiles(std::make_shared<DemoFolder>());
  script::ScriptRuntime& rt = s.rt;
  bindPictureCommands(rt, &s.pub.pages);
  const int page = s.pub.pages.indexOf("Imagenes");
  ASSERT_GT(page, 0);
  ASSERT_TRUE(s.view->changeTo(page));
  s.pub.pages.sendRefresh();
  auto* photo = dynamic_cast<TFolvanePicture*>(s.find("Foto"));
  ASSERT_TRUE(photo);
  ASSERT_TRUE(photo->ScrollBox());
  EXPECT_EQ(photo->ImageWidth(), 320);
  const QImage img = s.grab();
  struct Px { const char* what; int x, y; QRgb colour; };
  const Px pixels[] = {
      {"photo border", 20, 100, qRgb(0, 0, 0)},
      {"rectangle", 360, 60, qRgb(255, 0, 0)},        {"rounded rectangle", 500, 60, qRgb(0, 255, 255)},
      {"rounded corner", 441, 21, qRgb(240, 240, 240)}, {"ellipse", 360, 160, qRgb(255, 255, 0)},
      {"ellipse corner", 302, 122, qRgb(240, 240, 240)}, {"triangle", 360, 250, qRgb(0, 128, 0)},
      {"beside the triangle", 305, 320, qRgb(240, 240, 240)}, {"arrow line", 510, 160, qRgb(0, 0, 255)},
  };
  for (const Px& p : pixels) EXPECT_EQ(img.pixel(p.x, p.y), p.colour) << p.what;
  EXPECT_EQ(qBlue(img.pixel(30, 30)), 230);  // the sky of the photo, zoomed 150 %
  EXPECT_GT(qRed(img.pixel(30, 30)), 88);
  QWidget* at = s.window->childAt(s.find("Triangulo")->mapTo(s.window.get(), QPoint(60, 20)));
  EXPECT_EQ(at, s.find("Triangulo")) << (at ? at->metaObject()->className() : "none");
  rt.vars().set("[Choice]", "");
  rt.vars().set("[Choice]", "");
  s.find("Triangulo")->raiseEvent(evClick);
  QApplication::processEvents();
  EXPECT_EQ(rt.vars().valueOf("[Choice]"), "triangulo");
  clickAt(s.window.get(), s.find("Acercar"), QPoint(10, 10));
  EXPECT_EQ(photo->ZoomFactor, 300);
  // The picture box raises the photo's click on its behalf.
  photo->ScrollBox()->box()->raiseEvent(evClick);
  QApplication::processEvents();
  EXPECT_EQ(rt.vars().valueOf("[Choice]"), "foto");
}
