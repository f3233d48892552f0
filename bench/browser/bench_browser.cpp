// A page of 200 pictures loaded by a browser object through "folvane-ie:" (served from memory
// as embedded files are) next to the same files from `python3 -m http.server` on loopback, in
// the same view: time until the page has finished loading (every picture in). Every run asks
// for fresh addresses so no cache answers; best of 5 each, taken in turns.
#include "objects/object.h"
#include "objects/types.h"
#include "publication/memory_files.h"
#include "script/runtime.h"
#include "web/browser.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

using namespace rivaze;

namespace {

constexpr int kPictures = 200;
constexpr int kRuns = 5;

std::map<std::string, QByteArray> gFiles;

// A port nobody listens on now.
int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The pictures (64 x 64, each its own colour) and one page per run asking for them with the
// run's number, written to dir and kept in memory.
bool writeFiles(const QString& dir) {
  for (int i = 0; i < kPictures; ++i) {
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(i * 360 / kPictures, 200, 220));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    const std::string name = QStringLiteral("pic%1.png").arg(i, 3, 10, QLatin1Char('0')).toStdString();
    gFiles[name] = png;
  }
  for (int run = 0; run < 2 * kRuns + 2; ++run) {  // two more pages for the warm-up
    std::string html = "<html><head><title>pictures</title></head><body>";
    for (int i = 0; i < kPictures; ++i) {
      char tag[80];
      std::snprintf(tag, sizeof tag, "<img src=\"pic%03d.png?r=%d\">", i, run);
      html += tag;
    }
    html += "</body></html>";
    gFiles["page" + std::to_string(run) + ".html"] = QByteArray::fromStdString(html);
  }
  for (const auto& [name, data] : gFiles) {
    QFile f(QDir(dir).filePath(QString::fromStdString(name)));
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return false;
  }
  return true;
}

// Loads an address in the browser: ms until it has finished, -1 when it did not within 60 s.
double load(web::BrowserControl& c, const std::string& address) {
  QElapsedTimer t;
  t.start();
  c.setUrl(address);
  while (c.loading() || t.elapsed() < 5) {
    if (t.elapsed() > 60000) return -1;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  web::prepareWebEngine();
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid() || !writeFiles(dir.path())) {
    std::printf("cannot write the test files\n");
    return 1;
  }
  web::WebSources sources;
  auto embedded = std::make_shared<shell::MemoryFiles>();
  for (const auto& [name, data] : gFiles) embedded->addEntry(name, data);
  sources.files = std::move(embedded);
  sources.title = [] { return std::string("Bench"); };
  web::installWebEngine(std::move(sources));

  const int port = freePort();
  QProcess http;
  http.setWorkingDirectory(dir.path());
  http.start(QStringLiteral("python3"), {"-m", "http.server", "--bind", "127.0.0.1", QString::number(port)});
  if (!http.waitForStarted(10000)) {
    std::printf("cannot start python3 -m http.server\n");
    return 1;
  }
  bool serving = false;
  for (int i = 0; i < 100 && !serving; ++i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    serving = s.waitForConnected(100);
    if (!serving) QThread::msleep(100);
  }
  if (!serving) {
    std::printf("python3 -m http.server did not start\n");
    return 1;
  }

  objects::TFolvaneWebBrowser browser(nullptr);
  browser.resize(800, 600);
  browser.show();
  web::BrowserControl& c = web::controlOf(browser);
  c.createView();
  // One page of each kind first: the engine's processes and the server warm up.
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  load(c, "folvane-ie:page" + std::to_string(2 * kRuns) + ".html");
  load(c, base + "page" + std::to_string(2 * kRuns + 1) + ".html");
  double bestScheme = 1e300, bestHttp = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const double s = load(c, "folvane-ie:page" + std::to_string(2 * run) + ".html");
    const double h = load(c, base + "page" + std::to_string(2 * run + 1) + ".html");
    if (s < 0 || h < 0) {
      std::printf("a page did not finish loading\n");
      return 1;
    }
    bestScheme = std::min(bestScheme, s);
    bestHttp = std::min(bestHttp, h);
  }
  http.kill();
  http.waitForFinished(5000);
  std::printf("200 pictures via folvane-ie: %8.1f ms   via http.server: %8.1f ms   ratio %.2f (goal <= 1.5)\n",
              bestScheme, bestHttp, bestScheme / bestHttp);
  return 0;
}
