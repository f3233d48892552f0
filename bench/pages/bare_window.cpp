// A bare Qt window of 1024 x 768 that ends as soon as it has painted once: the peer of the
// player's start-up in bench_pages.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
 protected:
  // Paints once and ends the process from the event loop.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (!done_) QTimer::singleShot(0, qApp, &QApplication::quit);
    done_ = true;
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w;
  w.resize(1024, 768);
  w.show();
  return app.exec();
}
