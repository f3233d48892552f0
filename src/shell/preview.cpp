// Previewing a publication without playing it.
#include "shell/preview.h"

#include "objects/background.h"
#include "objects/image_cache.h"
#include "objects/key_effects.h"
#include "objects/object.h"
#include "objects/pagelist.h"
#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/winpath.h"
#include "publication/publication_files.h"
#include "script/runtime.h"
#include "shell/pageview.h"
#include "shell/read_publication.h"
#include "windows/search.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <memory>
#include <mutex>
#include <vector>

namespace rivaze::shell {

namespace {

// The files a preview reads: the container's entries and, as a confined run reads them, the
// files of the publication's own folder (relative names are taken from there). Any other file of
// the host stays unread however the publication names it (an absolute path, a drive letter,
// "..", a link leading out), so that previewing an untrusted file shows nothing of the machine.
class PreviewFiles : public shell::ContainerFiles {
 public:
  PreviewFiles(Container* container, const QString& folder)
      : ContainerFiles(container), folder_(QDir::cleanPath(folder)), realFolder_(platform::followLinks(folder_)) {}
  QString hostPath(std::string_view name) const override {
    if (folder_.isEmpty() || realFolder_.isEmpty()) return {};
    const QString written = platform::fromCodePage(name);
    const QString host = written.startsWith(u'/') ? QDir::cleanPath(written) : platform::toHostPath(name, folder_);
    const QString real = platform::followLinks(host);
    return platform::insideFolder(real, realFolder_) ? host : QString();
  }

 private:
  QString folder_, realFolder_;
};

// What the preview's objects reach while it lives: a runtime of their own and an image cache
// over the preview's files. The objects made on the pages go before it (their hosts are taken
// away first).
class CacheSource {
 public:
  explicit CacheSource(ReadPublication& read) : pages_(read.pub.pages) {
    images_.setFiles(std::make_shared<PreviewFiles>(read.container.get(), read.folder));
    script::bindAllFamilies(runtime_);
    pages_.setContext(&context_);
  }
  ~CacheSource() { pages_.setContext(nullptr); }
  CacheSource(const CacheSource&) = delete;
  CacheSource& operator=(const CacheSource&) = delete;

 private:
  objects::TFVPageList& pages_;
  objects::ImageCache images_;
  script::ScriptRuntime runtime_;
  objects::ObjectContext context_{runtime_, images_};
};

// Scales the pages' pictures to their size and writes them as PNG files on threads of its own
// while the next page is drawn on the caller's; at most a few pictures wait, so memory stays
// small however many pages.
class PictureWriter {
 public:
  PictureWriter() { pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount())); }
  ~PictureWriter() { pool_.waitForDone(); }
  PictureWriter(const PictureWriter&) = delete;
  PictureWriter& operator=(const PictureWriter&) = delete;

  // Queues a picture for its file at a size (waits while the queue is full); false once a file
  // could not be written.
  bool write(QImage picture, QSize size, QString path) {
    waiting_.acquire();
    {
      const std::lock_guard lock(mutex_);
      if (!failed_.isEmpty()) {
        waiting_.release();
        return false;
      }
    }
    pool_.start([this, picture = std::move(picture), size, path = std::move(path)] {
      const QImage sized =
          picture.size() == size ? picture : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      if (!sized.save(path, "PNG", kPreviewPngQuality)) {
        const std::lock_guard lock(mutex_);
        if (failed_.isEmpty()) failed_ = path;
      }
      waiting_.release();
    });
    return true;
  }
  // Waits for every picture; the first file that could not be written (empty: none).
  QString finish() {
    pool_.waitForDone();
    const std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  static constexpr int kMaxWaiting = 8;
  QThreadPool pool_;
  QSemaphore waiting_{kMaxWaiting};
  std::mutex mutex_;
  QString failed_;
};

QString pageTitle(objects::TFVPageList& pages, int index) {
  const objects::TFVPage* p = pages.page(index);
  return p ? platform::fromCodePage(p->name) : QString();
}

// The publication's screen size (at least a pixel each way).
QSize screenSize(const ReadPublication& read) {
  return QSize(std::max(1, read.pub.settings.screenWidth), std::max(1, read.pub.settings.screenHeight));
}

// The page area: a page view of the publication's screen size on an offscreen window, the
// pages initialised as the player does before its first page.
struct PreviewView {
  objects::TFVPageList& pages;
  std::unique_ptr<PageView> view;

  explicit PreviewView(ReadPublication& read) : pages(read.pub.pages) {
    view = std::make_unique<PageView>(pages, nullptr);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(screenSize(read));
    view->show();
    view->initializePages();
    QApplication::processEvents();
  }
  ~PreviewView() { pages.setHost(nullptr); }
  PreviewView(const PreviewView&) = delete;
  PreviewView& operator=(const PreviewView&) = delete;
};

// Shows page index as it looks when entered; its timers and animations are held still. Only
// the page shown and the master page keep their objects: a page left that was drawn before
// (a lower index, as pages are drawn in order) is dropped, so that long publications take
// neither memory nor time in proportion to the pages already seen, while the page shown at
// the start keeps what was done to it until its turn.
void enterPage(PageView& view, objects::TFVPageList& pages, int index) {
  const int left = pages.currentIndex();
  view.changeTo(index);
  if (left > 0 && left < index)
    pages.dropSurface(left);
  view.sendRefresh();
  view.suspendObjects(true);
  QApplication::processEvents();
}

// Makes the objects of pages without showing them (a hidden host), one page at a time.
struct PageObjects {
  objects::TFVPageList& pages;
  QWidget host;

  explicit PageObjects(ReadPublication& read) : pages(read.pub.pages) {
    host.resize(screenSize(read));
    pages.setHost(&host);
  }
  ~PageObjects() { pages.setHost(nullptr); }
  PageObjects(const PageObjects&) = delete;
  PageObjects& operator=(const PageObjects&) = delete;

  // Drops the objects of a page other than the master page.
  void drop(int index) {
    if (index > 0) pages.dropSurface(index);
  }
};

QString htmlEscaped(const QString& s) { return s.toHtmlEscaped(); }

// The contact sheet: each page's picture, shown small and linked full size. Every text goes in
// in one pass, so that a title holding "%2" stays as written.
QByteArray contactSheet(const QString& title, const std::vector<std::pair<QString, QString>>& pages, int thumbWidth) {
  QString h = QStringLiteral(
                  "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                  "<style>body{font-family:sans-serif}figure{display:inline-block;margin:8px;vertical-align:top}"
                  "img{border:1px solid #888}figcaption{max-width:%2px}</style></head>\n<body><h1>%1</h1>\n")
                  .arg(htmlEscaped(title), QString::number(thumbWidth));
  int n = 0;
  for (const auto& [file, pageTitleText] : pages) {
    const QString href = QString::fromLatin1(QUrl::toPercentEncoding(file));
    h += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" width=\"%2\" alt=\"%3\"></a><figcaption>%4. %3</figcaption></figure>\n")
             .arg(href, QString::number(thumbWidth), htmlEscaped(pageTitleText), QString::number(++n));
  }
  h += QStringLiteral("</body></html>\n");
  return h.toUtf8();
}

// Objects of a surface in order, groups and containers followed by their members.
std::vector<objects::TFolvaneObj*> surfaceObjects(objects::TFolvaneBackground* s) {
  std::vector<objects::TFolvaneObj*> out, pending;
  if (!s) return out;
  const QList<objects::TFolvaneObj*> top = s->objects();
  for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back(*it);
  while (!pending.empty()) {
    objects::TFolvaneObj* o = pending.back();
    pending.pop_back();
    out.push_back(o);
    const QList<objects::TFolvaneObj*> kids = o->childObjects();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending.push_back(*it);
  }
  return out;
}

void writeUtf8(std::FILE* out, const QString& s) {
  const QByteArray b = s.toUtf8();
  std::fwrite(b.constData(), 1, std::size_t(b.size()), out);
}

}  // namespace

QString pagePictureName(int index, int count, const QString& title) {
  const int digits = std::max(3, int(QString::number(count).size()));
  QString safe;
  for (QChar ch : title.trimmed()) {
    const bool refused = ch.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(ch);
    safe += refused ? QChar(u'_') : ch;
  }
  if (safe.isEmpty() || safe.startsWith(u'.')) safe.prepend(QStringLiteral("page"));
  return QStringLiteral("%1-%2.png").arg(index, digits, 10, QChar(u'0')).arg(safe.left(80));
}

int snapshotPages(ReadPublication& read, const QString& dir, const SnapshotOptions& options, std::string& error) {
  CacheSource source(read);
  PreviewView preview(read);
  const PageRendering what{*preview.view, read.pub.pages, screenSize(read),
                           platform::fromCodePage(read.pub.settings.title)};
  return renderPages(what, dir, options, error);
}

int renderPages(const PageRendering& what, const QString& dir, const SnapshotOptions& options, std::string& error) {
  if (!QDir().mkpath(dir)) {
    error = "cannot make the folder " + dir.toStdString();
    return -1;
  }
  objects::TFVPageList& pages = what.pages;
  const int count = pages.count();
  const QSize full = what.screen.expandedTo(QSize(1, 1));
  const QSize size = (QSizeF(full) * options.scale).toSize().expandedTo(QSize(1, 1));
  std::vector<std::pair<QString, QString>> written;
  PictureWriter writer;
  for (int i = 1; i <= count; ++i) {
    enterPage(what.view, pages, i);
    QImage shot = what.view.snapshot();
    if (shot.isNull()) shot = QImage(full, QImage::Format_RGB32);
    // A page area larger than the screen (a window that leaves room around the page) is cut to
    // the page, never stretched.
    if (shot.width() > full.width() || shot.height() > full.height()) {
      const QPoint at = pages.hasSurface(i) ? pages.surface(i)->pos() : QPoint();
      shot = shot.copy(QRect(at, full));
    }
    const QString title = pageTitle(pages, i);
    const QString name = pagePictureName(i, count, title);
    if (!writer.write(std::move(shot), size, QDir(dir).filePath(name))) break;
    written.emplace_back(name, title);
  }
  if (const QString failed = writer.finish(); !failed.isEmpty()) {
    error = "cannot write " + failed.toStdString();
    return -1;
  }
  QFile index(QDir(dir).filePath(QStringLiteral("index.html")));
  if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      index.write(contactSheet(what.title, written, std::min(size.width(), 240))) < 0) {
    error = "cannot write " + index.fileName().toStdString();
    return -1;
  }
  return count;
}

int writeTexts(ReadPublication& read, std::FILE* out, bool json) {
  CacheSource source(read);
  PageObjects made(read);
  objects::TFVPageList& pages = read.pub.pages;
  int written = 0;
  for (int i = 1; i <= pages.count(); ++i) {
    const QString title = pageTitle(pages, i);
    if (!json) writeUtf8(out, QStringLiteral("== %1. %2\n").arg(i).arg(title));
    std::vector<objects::TFolvaneBackground*> surfaces;
    const objects::TFVPage* p = pages.page(i);
    if (p && p->showMasterPage) surfaces.push_back(pages.surface(0));
    surfaces.push_back(pages.surface(i));
    for (objects::TFolvaneBackground* s : surfaces)
      for (objects::TFolvaneObj* o : surfaceObjects(s))
        for (const windows::ReadableText& t : windows::readableTexts(o)) {
          const QString name = platform::fromCodePage(o->Name());
          const std::string_view label = objects::typeLabel(o->ObjType());
          const QString type = QString::fromLatin1(label.data(), qsizetype(label.size()));
          if (json) {
            const QJsonObject line{{"page", title}, {"index", i}, {"object", name}, {"type", type},
                                   {"kind", QString::fromLatin1(t.kind)}, {"text", t.text}};
            writeUtf8(out, QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)) + u'\n');
          } else {
            QString text = t.text;
            text.replace(u'\n', QStringLiteral("\n    "));
            writeUtf8(out, QStringLiteral("%1 (%2, %3): %4\n").arg(name, type, QString::fromLatin1(t.kind), text));
          }
          ++written;
        }
    made.drop(i);
  }
  return written;
}

}  // namespace rivaze::shell
