// The runtime's dialogs against Qt's own doing the same work, in one run: 200 alert boxes
// shown and accepted against 200 QMessageBox; a 1,000-item menu opened and closed against a
// QMenu of the same items. Each side runs several rounds; the best round counts.
#include "platform/dialogs.h"
#include "windows/popups.h"
#include "windows/query_form.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;

// Milliseconds of the best of kRounds runs of step.
double bestMs(const std::function<void()>& step) {
  double best = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    auto t0 = Clock::now();
    step();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

void report(const char* what, double own, const char* peerName, double peer, double goal) {
  std::printf("%-30s %9.2f ms, %-26s %9.2f ms, ratio %5.2f (goal <= %.1f)\n", what, own, peerName, peer, own / peer,
              goal);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  qputenv("FOLVANE_HEADLESS", "0");
  // The offscreen platform's notices (no raise, no size hints) would bury the figures.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  platform::initHeadless();
  constexpr int kBoxes = 200;

  const double own = bestMs([] {
    for (int i = 0; i < kBoxes; ++i) {
      windows::TQueryForm form(QStringLiteral("Aviso"), QStringLiteral("Mensaje número|%1").arg(i), QStringLiteral("OK"),
                               QPixmap());
      QTimer::singleShot(0, &form, [&form] { form.button(1)->click(); });
      if (form.ask() != 1) std::abort();
    }
  });
  const double peer = bestMs([] {
    for (int i = 0; i < kBoxes; ++i) {
      QMessageBox box(QMessageBox::Warning, QStringLiteral("Aviso"), QStringLiteral("Mensaje número\n%1").arg(i),
                      QMessageBox::Ok);
      QTimer::singleShot(0, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
      box.exec();
    }
  });
  report("200 AlertBox shown, accepted", own, "200 QMessageBox", peer, 1.5);

  QStringList items;
  for (int i = 0; i < 1000; ++i) items << QStringLiteral("Elemento %1").arg(i);
  QWidget window;
  window.resize(400, 300);
  window.show();
  QTest::qWaitForWindowExposed(&window);
  const double menu = bestMs([&] {
    windows::TPopUpMenuForm form(items, &window, 768);
    QTimer::singleShot(0, &form, [&window] { QTest::keyClick(&window, Qt::Key_Escape); });
    form.popUp(QPoint(10, 10), 0);
  });
  const double qmenu = bestMs([&] {
    QMenu m(&window);
    for (const QString& s : items) m.addAction(s);
    QTimer::singleShot(0, &m, [&m] { m.close(); });
    m.exec(QPoint(10, 10));
  });
  report("1,000-item MenuEx opened", menu, "QMenu of the same items", qmenu, 1.5);
  return 0;
}
