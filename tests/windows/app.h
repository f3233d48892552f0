// One widget application, offscreen, for all dialog tests.
#pragma once

#include <QApplication>

namespace rivaze::windows::testing {

inline QApplication& app() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "test_windows";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

}  // namespace rivaze::windows::testing
