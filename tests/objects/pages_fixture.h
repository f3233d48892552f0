// A publication loaded from text into a page area of its own, shown on the offscreen platform.
#pragma once

#include "objects/pagelist.h"
#include "objects/picture.h"
#include "objects/shapes.h"
#include "objects/types.h"
#include "shell/publication.h"
#include "shell/pageview.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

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
  shell::Publication pub;
  std::unique_ptr<QWidget> window;
  shell::PageView* view = nullptr;

  // Loads the text (with the loader's options) and shows `start` in a page area of w x h.
  ShownPublication(const std::string& text, int start = 1, int w = 200, int h = 100,
                   const shell::LoadOptions& options = {}) {
    ensureApp();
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
  }

  // The page area as it looks now.
  QImage grab() {
    QApplication::processEvents();
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  objects::TFolvaneObj* find(std::string_view name) { return pub.pages.findObject(name).object; }
};

inline QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }

}  // namespace rivaze::testing
