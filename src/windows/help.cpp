// HelpTopic: the help file found (variables, embedded copies), the topic reduced to a page, and
// the viewer chosen by the file's extension.
#include "windows/help.h"

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/dialogs.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "script/host.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/chm_reader.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <cstdio>

namespace rivaze::windows {

namespace {

// The failure when no program takes a help file.
constexpr const char* kNoHelpViewer = "No hay ninguna aplicaci\xf3n para abrir el archivo de ayuda.";

// Our help window: the pages of one .chm file, links and pictures read from it.
class THelpWindow : public QTextBrowser {
 public:
  explicit THelpWindow(std::unique_ptr<ChmFile> file, const QString& title) : chm_(std::move(file)) {
    setWindowTitle(title);
    setOpenLinks(true);
    setOpenExternalLinks(false);
    resize(760, 560);
  }
  // Shows a page of the file ("/page.html"); false when the file has no such page.
  bool showPage(const QString& page) {
    QByteArray probe;
    if (!chm_->read(page, probe)) return false;
    setSource(QUrl(QStringLiteral("chm:") + (page.startsWith(u'/') ? page : u'/' + page)));
    return true;
  }

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    QByteArray data;
    const QString path = name.path().isEmpty() ? name.toString() : name.path();
    if (!chm_->read(path, data)) return {};
    if (type == QTextDocument::ImageResource) return data;
    return QString::fromUtf8(data);
  }

 private:
  std::unique_ptr<ChmFile> chm_;
};

// Shows a compiled help file at a page (its start page when empty) in a new window kept in
// `window` (the one it held goes).
bool showChm(const QString& path, const QString& page, std::string& error, QPointer<QWidget>& window) {
  auto file = std::make_unique<ChmFile>();
  QString why;
  if (!file->open(path, why)) {
    error = platform::toCodePage(why);
    return false;
  }
  const QString shown = page.isEmpty() ? file->startPage() : (page.startsWith(u'/') ? page : u'/' + page);
  if (platform::isHeadless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "help: %s::%s\n", QFileInfo(path).fileName().toUtf8().constData(), shown.toUtf8().constData());
    std::fflush(stderr);
    return true;
  }
  delete window.data();
  auto* w = new THelpWindow(std::move(file), QFileInfo(path).completeBaseName());
  w->setAttribute(Qt::WA_DeleteOnClose);
  window = w;
  if (!w->showPage(shown)) w->setHtml(QStringLiteral("<p>%1</p>").arg(shown.toHtmlEscaped()));
  w->show();
  w->raise();
  w->activateWindow();
  return true;
}

// HelpTopic topic: the publication's help file at that topic, or at its contents.
void cmdHelpTopic(script::CommandCall& c) {
  PublicationHelp* help = c.context<PublicationHelp>();
  if (!help || help->file().empty()) return;
  const std::string& setting = help->file();
  std::string file;
  if (setting.find('[') != std::string::npos) file = c.rt.vars().substitute(setting, script::SubstMode::Text);
  else {
    // An embedded help file (named by its short name or in full) is used from its extracted copy.
    shell::Files& files = c.rt.files();
    const std::string embedded = files.shortName(setting);
    file = files.extractedPath(embedded.empty() ? setting : embedded);
  }
  if (file.empty()) {
    // Not embedded and not in the data folder: a file on disk by its own name, if it exists.
    const QString host = platform::toHostPath(setting);
    if (!QFileInfo(host).isFile()) return;
    file = setting;
  }
  std::string error;
  if (!help->show(platform::toHostPath(file), platform::fromCodePage(c.param(1)), error)) c.rt.setLastError(error);
}

constexpr script::cmd::NamedHandler kHandlers[] = {
    {"HelpTopic", script::cmd::guarded<cmdHelpTopic>},
};

}  // namespace

QString helpPage(const QString& topic) {
  QString kept;
  for (QChar ch : topic) {
    const char16_t u = ch.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '#' || u == '-' || u == '.' ||
        u == '_')
      kept += ch;
  }
  if (kept.isEmpty()) return kept;
  if (!kept.toLower().contains(QLatin1String(".html"))) kept += QLatin1String(".html");
  return kept;
}

bool PublicationHelp::show(const QString& path, const QString& topic, std::string& error) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("chm")) return showChm(path, helpPage(topic), error, window_);
  if (suffix == QLatin1String("hlp")) {
    error = "Los archivos de ayuda de Windows (.hlp) no tienen visor en este sistema.";
    return false;
  }
  // Any other help file goes to the desktop's opener, which starts a program: a confined
  // publication starts none, and is told so as where no program takes the file.
  if (platform::confinedRun()) {
    error = kNoHelpViewer;
    return false;
  }
  if (platform::isHeadless()) {
    std::fprintf(stderr, "help: %s\n", QFileInfo(path).fileName().toUtf8().constData());
    std::fflush(stderr);
    return true;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    error = kNoHelpViewer;
    return false;
  }
  return true;
}

void bindHelpCommand(script::ScriptRuntime& rt, PublicationHelp& help) { script::cmd::bindNamed(rt, kHandlers, &help); }

}  // namespace rivaze::windows
