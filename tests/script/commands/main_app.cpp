// A GUI application on the offscreen platform for the whole test program (pointer, icons,
// event processing), created before the tests run.
#include <QGuiApplication>
#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("FOLVANE_HEADLESS", "1");
  QGuiApplication app(argc, argv);
  // Dates follow the locale: use the Spanish one the publications are written for, whose short
  // format has a "/" separator (the C locale's has a blank).
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
