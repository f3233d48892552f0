// The main window's side of plug-ins: loading the publication's plug-in files, the paths of
// extracted files their commands receive, and the page titles they may ask for.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "effects/player.h"
#include "objects/object_commands.h"
#include "objects/pagelist.h"
#include "platform/codepage.h"
#include "platform/winpath.h"
#include "plugins/pluginhost.h"
#include "script/registry.h"
#include "script/runtime.h"
#include "shell/engines.h"
#include "shell/print_page.h"
#include "shell/workform.h"

namespace rivaze::shell {

namespace {

// A picture as a plug-in bitmap over its pixels (the image must outlive it).
fvBitmap bitmapOf(QImage& img) {
  return fvBitmap{img.width(), img.height(), int32_t(img.bytesPerLine()), reinterpret_cast<uint32_t*>(img.bits())};
}

// Effect names the engine does not know go to the plug-ins' registered effects: the routine
// draws into a picture of the area, which is shown before the new picture takes over.
bool pluginEffect(plugins::PluginHost& host, std::string_view name, const QImage& before, const QImage& after,
                  std::string_view speed, int direction, QRect area, QWidget* target) {
  const script::FoundEffect found = host.runtime().registry().findEffect(name);
  if (!found || !target) return false;
  QImage b = before.convertToFormat(QImage::Format_ARGB32), a = after.convertToFormat(QImage::Format_ARGB32);
  QImage drawn = b.copy();
  fvBitmap fb = bitmapOf(b), fa = bitmapOf(a), ft = bitmapOf(drawn);
  const fvRect rect{0, 0, drawn.width(), drawn.height()};
  if (!host.renderEffect(*found.group, found.effect->id, &fb, &fa, &ft, rect, direction, speed))
    return false;
  QLabel shown(target);
  shown.setPixmap(QPixmap::fromImage(drawn));
  shown.setGeometry(area);
  shown.show();
  shown.raise();
  shown.repaint();
  return true;
}

}  // namespace

void TWorkForm::loadPublicationPlugins() {
  plugins::PluginHost& host = engines()->plugins;
  effects::setForeignEffectHandler(
      [&host](std::string_view name, const QImage& before, const QImage& after, std::string_view speed, int direction,
              QRect area, QWidget* target) { return pluginEffect(host, name, before, after, speed, direction, area, target); });
  host.pageRenderer = [this](const std::string& title) {
    const int index = pub().pages.indexOf(title);
    return index >= 1 ? renderPageForPrint(pub().pages, index) : QImage();
  };
  host.objectHandle = [this](const std::string& name) {
    objects::TFolvaneObj* o = pub().pages.findObject(name).object;
    return o ? objects::objectHandleText(*o) : std::string("0");
  };
  for (const QString& path : container().extractPlugins()) host.loadAndReport(path);
  host.message(FV_MSG_LOADED, 0);
}

std::vector<std::string> TWorkForm::pageTitles() const {
  std::vector<std::string> titles;
  for (int i = 1; i <= pub().pages.count(); ++i) titles.push_back(pub().pages.page(i)->name);
  return titles;
}

}  // namespace rivaze::shell
