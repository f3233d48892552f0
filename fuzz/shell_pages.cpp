// Feeds arbitrary bytes to the loader as a publication text, then makes every page's objects
// from their keys and paints each page off screen (offscreen platform).
#include "objects/context.h"
#include "objects/image_cache.h"
#include "objects/pagelist.h"
#include "script/runtime.h"
#include "shell/publication.h"
#include "shell/pageview.h"

#include <QApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "fuzz_shell_pages";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  (void)app;
  // What the objects reach, as a publication's session gives it to them (made before the pages,
  // gone after them).
  rivaze::script::ScriptRuntime rt;
  rivaze::script::bindAllFamilies(rt);
  rivaze::objects::ImageCache images;
  rivaze::objects::ObjectContext context{rt, images};
  rivaze::shell::Publication pub;
  pub.pages.setContext(&context);
  rivaze::shell::loadPublicationText(pub, std::string_view(reinterpret_cast<const char*>(data), size));
  QWidget host;
  auto* view = new rivaze::shell::PageView(pub.pages, &host);
  view->resize(64, 48);
  view->initializePages();
  QImage img(64, 48, QImage::Format_RGB32);
  for (int i = 1; i <= pub.pages.count() && i <= 8; ++i) {
    view->changeTo(i);
    img = view->snapshot();
  }
  return 0;
}
