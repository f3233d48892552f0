// A publication loaded from text into a page area of its own, shown on the offscreen platform.
#pragma once

#include "objects/context.h"
#include "objects/image_cache.h"
#include "objects/pagelist.h"
#include "objects/picture.h"
#include "objects/shapes.h"
#include "objects/types.h"
#include "shell/publication.h"
#include "shell/pageview.h"
#include "script/runtime.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace rivaze::testing {

// The application every widget test needs (made once).
inline void ensureApp() {
  static int argc = 1;
  static char name[] = "test_pages";
  static char* argv[] = {name, nullptr};
  if (!qApp) new QApplication(argc, argv);
}

// Lines joined with CR LF.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

struct ShownPublication {
  // What the objects reach: a cache over disk files and a runtime with the language bound.
  objects::ImageCache images;
  script::ScriptRuntime rt;
  objects::ObjectContext objects{rt, images};
  shell::Publication pub;
  std::unique_ptr<QWidget> window;
  shell::PageView* view = nullptr;

  // Loads the text (with the loader's options) and shows `start` in a page area of w x h;
  // `before` prepares the runtime and the cache before the pages are read.
  ShownPublication(const std::string& text, int start = 1, int w = 200, int h = 100,
                   const shell::LoadOptions& options = {},
                   const std::function<void(ShownPublication&)>& before = {}) {
    ensureApp();
    previous_ = current();
    current() = this;
    script::bindAllFamilies(rt);
    pub.pages.setContext(&objects);
    if (before) before(*this);
    shell::LoadResult r = shell::loadPublicationText(pub, text, options);
    EXPECT_TRUE(r.ok) << r.error;
    window = std::make_unique<QWidget>();
    view = new shell::PageView(pub.pages, window.get());
    view->setGeometry(0, 0, w, h);
    window->resize(w, h);
    pub.pages.setCurrentIndex(start);
    window->show();
    QApplication::processEvents();
  }
  ~ShownPublication() {
    window.reset();
    current() = previous_;
  }
  ShownPublication(const ShownPublication&) = delete;
  ShownPublication& operator=(const ShownPublication&) = delete;

  // The publication made last that is still there (the tests' helpers run scripts in its
  // runtime).
  static ShownPublication*& current() {
    static ShownPublication* shown = nullptr;
    return shown;
  }

  // The page area as it looks now.
  QImage grab() {
    QApplication::processEvents();
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  objects::TFolvaneObj* find(std::string_view name) { return pub.pages.findObject(name).object; }

 private:
  ShownPublication* previous_ = nullptr;
};

// The runtime of the publication shown now.
inline script::ScriptRuntime& shownRuntime() { return ShownPublication::current()->rt; }
inline objects::ImageCache& shownImages() { return ShownPublication::current()->images; }

inline QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }

}  // namespace rivaze::testing
