// Screen-saver roles: the run mode, the preview inside another program's window (event driven:
// the watched window's socket wakes the loop) and the main window's changes for the roles.
#include "shell/screensaver.h"

#include "imaging/formats.h"
#include "imaging/image_decoder.h"
#include "platform/codepage.h"
#include "platform/x11_watch.h"
#include "publication/container.h"
#include "shell/workform.h"
#include "windows/popups.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace rivaze::shell {

namespace {

// Largest preview picture read from a container.
constexpr qint64 kMaxPreviewBytes = 16 * 1024 * 1024;

// The window number of a parameter: decimal digits only, else no window.
unsigned long windowParameter(const QStringList& params) {
  if (params.size() < 2) return 0;
  bool ok = false;
  const qulonglong v = params[1].trimmed().toULongLong(&ok, 10);
  return ok ? static_cast<unsigned long>(v) : 0;
}

// Draws the preview picture scaled over the whole window, or black.
class PreviewWidget : public QWidget {
 public:
  explicit PreviewWidget(QImage image) : image_(std::move(image)) {
    setWindowTitle(QStringLiteral("ScreenSaver"));
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (image_.isNull() || image_.size().isEmpty())
      p.fillRect(rect(), Qt::black);
    else
      p.drawImage(rect(), image_);
  }

 private:
  QImage image_;
};

// Prints why the preview cannot be shown.
int previewFailed(const std::string& why) {
  std::fprintf(stderr, "RIVaze: no se puede mostrar la vista previa: %s\n",
               platform::fromCodePage(why).toLocal8Bit().constData());
  return 1;
}

}  // namespace

bool isSaverName(const QString& programName) {
  return QFileInfo(programName).fileName().endsWith(QLatin1String(".SCR"), Qt::CaseInsensitive);
}

SaverStart saverRunMode(const QString& programName, const QStringList& params) {
  SaverStart s;
  if (!isSaverName(programName)) return s;
  if (params.isEmpty() || params[0].size() < 2) {
    s.runMode = 1;
    return s;
  }
  switch (params[0][1].toUpper().unicode()) {
    case u'C': s.runMode = 2; break;
    case u'P': s.runMode = 4; break;
    case u'A': s.runMode = 5; break;
    default: s.runMode = 3; break;
  }
  if (s.runMode == 4 || s.runMode == 5) s.window = windowParameter(params);
  return s;
}

QImage previewImageOf(const QString& containerPath) {
  Container c;
  if (c.open(containerPath) != kResultOk) return {};
  const std::string name = c.header().previewImage;
  QByteArray data;
  const LibRec* entry = name.empty() ? nullptr : c.find(name);
  const bool read = entry && entry->expectedSize() <= kMaxPreviewBytes && c.readEntry(name, data) == 0;
  c.close(false);
  if (!read) return {};
  const imaging::Bytes bytes(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
  imaging::ImageFormat f = imaging::formatFromContent(bytes);
  if (f == imaging::ImageFormat::Unknown) f = imaging::formatFromExtension(QString::fromStdString(name));
  const imaging::Picture pic = imaging::readPicture(bytes, f);
  return pic.rejected || pic.isEmpty() ? QImage() : pic.toQImage();
}

int runPreview(const QString& containerPath, unsigned long parent) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return previewFailed("la vista previa necesita una pantalla X11.");
  platform::x11::WindowWatch watch;
  std::string error;
  if (!watch.watch(parent, error)) return previewFailed(error);
  QWindow* host = QWindow::fromWinId(static_cast<WId>(parent));
  if (!host) return previewFailed("la ventana X11 indicada no existe.");
  PreviewWidget preview(previewImageOf(containerPath));
  preview.setAttribute(Qt::WA_NativeWindow);
  preview.winId();
  preview.windowHandle()->setParent(host);
  preview.setGeometry(0, 0, watch.width(), watch.height());
  preview.show();
  // The watched window's events wake the loop: a new size follows it, its end ends the preview.
  QSocketNotifier notifier(watch.socket(), QSocketNotifier::Read);
  auto take = [&] {
    if (!watch.takeEvents()) {
      QCoreApplication::exit(0);
      return;
    }
    if (preview.size() != QSize(watch.width(), watch.height())) preview.resize(watch.width(), watch.height());
  };
  QObject::connect(&notifier, &QSocketNotifier::activated, &preview, take);
  take();
  const int code = QApplication::exec();
  // The host is gone: our window went with it on the server.
  preview.windowHandle()->setParent(nullptr);
  delete host;
  return code;
}

void prepareSaverWindow(TWorkForm& form, int runMode, unsigned long foreground) {
  if (runMode == 2 && foreground && QGuiApplication::platformName() == QLatin1String("xcb")) {
    // The window active at the start owns ours: X11 keeps ours above it (it cannot be disabled).
    form.winId();
    if (QWindow* owner = QWindow::fromWinId(static_cast<WId>(foreground)))
      static_cast<QWidget&>(form).windowHandle()->setTransientParent(owner);
  }
  if (runMode == 3 && form.publication().settings.mouseExit) {
    QApplication::setOverrideCursor(Qt::BlankCursor);
    windows::TPopUpPalette::setCloseOnMouseMove(true);
  }
}

void restoreForeground(int runMode, unsigned long foreground) {
  if ((runMode != 2 && runMode != 3) || !foreground) return;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  std::string error;
  platform::x11::activate(foreground, error);
}

}  // namespace rivaze::shell
