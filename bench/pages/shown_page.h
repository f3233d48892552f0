// A publication loaded and one of its pages shown in a 1024 x 768 window, as the page
// benchmarks measure it.
#pragma once

#include "objects/context.h"
#include "objects/image_cache.h"
#include "script/runtime.h"
#include "shell/publication.h"
#include "shell/pageview.h"

#include <QApplication>
#include <QWidget>

#include <string>

namespace rivaze::bench {

struct ShownPage {
  // What the objects reach: a cache over disk files and a runtime with the language bound.
  objects::ImageCache images;
  script::ScriptRuntime rt;
  objects::ObjectContext objects{rt, images};
  shell::Publication pub;
  QWidget window;
  shell::PageView* view = nullptr;

  ShownPage(const std::string& text, int start) {
    script::bindAllFamilies(rt);
    pub.pages.setContext(&objects);
    shell::loadPublicationText(pub, text);
    view = new shell::PageView(pub.pages, &window);
    view->setGeometry(0, 0, 1024, 768);
    window.resize(1024, 768);
    pub.pages.setCurrentIndex(start);
    window.show();
    QApplication::processEvents();
  }
};

}  // namespace rivaze::bench
