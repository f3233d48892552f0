// The application object the rich-text tests need (fonts and layout), made once on the
// offscreen platform.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

namespace rivaze::richtext::test {

inline void ensureApp() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_richtext";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

}  // namespace rivaze::richtext::test
