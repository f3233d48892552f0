// The main window's side of plug-ins: loading the publication's plug-in files, the paths of
// extracted files their commands receive, and the page titles they may ask for.
#include <QDir>
#include <QFileInfo>

#include "platform/codepage.h"
#include "platform/winpath.h"
#include "plugins/pluginhost.h"
#include "script/runtime.h"
#include "shell/print_page.h"
#include "shell/workform.h"

namespace rivaze::shell {

void TWorkForm::loadPublicationPlugins() {
  plugins::PluginHost& host = plugins::PluginHost::instance();
  host.attach(script::ScriptRuntime::global());
  host.pageRenderer = [this](const std::string& title) {
    const int index = pub_->pages.indexOf(title);
    return index >= 1 ? renderPageForPrint(pub_->pages, index) : QImage();
  };
  container_.loadPlugins([&host](const QString& path, const LibRec&) { return host.loadAndReport(path); });
  host.message(FV_MSG_LOADED, 0);
}

std::string TWorkForm::extractedPath(std::string_view name) {
  if (container_.find(name)) {
    QString out;
    int r = container_.extract(name, out, false);
    return r == kResultWritten || r == kResultExists ? platform::toWindowsPath(out) : std::string();
  }
  const QString folder = container_.dataFolder();
  if (folder.isEmpty()) return {};
  QString inData = QDir(folder).filePath(platform::fromCodePage(platform::fileNamePart(name)));
  return QFileInfo(inData).isFile() ? platform::toWindowsPath(inData) : std::string();
}

std::vector<std::string> TWorkForm::pageTitles() const {
  std::vector<std::string> titles;
  for (int i = 1; i <= pub_->pages.count(); ++i) titles.push_back(pub_->pages.page(i)->name);
  return titles;
}

}  // namespace rivaze::shell
