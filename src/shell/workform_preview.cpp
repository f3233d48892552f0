// The preview run of the main window: once the start-up action has run, every page is drawn
// as it then shows, with the page view the publication plays in, and the player ends.
#include "shell/workform.h"

#include "effects/cartoon.h"
#include "objects/motion.h"
#include "platform/codepage.h"
#include "script/events.h"
#include "script/runtime.h"
#include "services/programs.h"
#include "shell/pageview.h"
#include "shell/preview.h"
#include "windows/custom_windows.h"

#include <QApplication>

#include <cstdio>

namespace rivaze::shell {

namespace {

// Largest picture scale a preview accepts (as folvane-pack's --scale).
constexpr double kMaxPreviewScale = 8.0;

// A line on standard error for whoever started the preview.
void tellPreview(const QString& text) {
  const QByteArray bytes = (QStringLiteral("RIVaze5: ") + text + u'\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

PreviewRequest previewRequest() {
  PreviewRequest r;
  r.folder = qEnvironmentVariable("FOLVANE_PREVIEW_DIR");
  bool ok = false;
  const double scale = qEnvironmentVariable("FOLVANE_PREVIEW_SCALE").toDouble(&ok);
  if (ok && scale > 0 && scale <= kMaxPreviewScale) r.scale = scale;
  return r;
}

void TWorkForm::previewAndClose() {
  if (closed_) return;
  const PreviewRequest request = previewRequest();
  // Nothing of the publication moves or answers any more while its pages are drawn.
  abort_ = true;
  closing_ = true;
  suppressEvents(true);
  script::ScriptRuntime::global().runState().setAborted(true);
  endSlideShow(false);
  updateTimer_.stop();
  idleTimer_.stop();
  slideshowTimer_.stop();
  objects::stopAllMotions(true);
  effects::stopCartoons();
  windows::WindowManager::instance().closeAllNow(false);
  const PublicationSettings& s = pub().settings;
  const PageRendering what{*pageView_, pub().pages, QSize(s.screenWidth, s.screenHeight),
                           platform::fromCodePage(s.title)};
  std::string error;
  const int written = renderPages(what, request.folder, SnapshotOptions{request.scale}, error);
  if (written < 0) tellPreview(QString::fromStdString(error));
  // Closed without the shutdown action, the window's placement or the closing snapshot.
  closed_ = true;
  services::releaseStartedPrograms();
  if (filterInstalled_) {
    qApp->removeEventFilter(this);
    filterInstalled_ = false;
  }
  hide();
  const int status = written < 0 ? 1 : 0;
  QMetaObject::invokeMethod(qApp, [status] { QApplication::exit(status); }, Qt::QueuedConnection);
}

}  // namespace rivaze::shell
