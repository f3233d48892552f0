// PlayCartoonFile: a cartoon over the page area of the main window.
#include "shell/cartoon_commands.h"

#include "effects/cartoon.h"
#include "media/media_list.h"
#include "objects/image_cache.h"
#include "objects/pagelist.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "shell/engines.h"

#include <QFile>
#include <QPointer>

namespace rivaze::shell {

namespace {

// The bytes of a named file: embedded first, then the disk.
QByteArray readNamedFile(objects::ImageCache& cache, const std::string& name) {
  QByteArray data;
  if (!cache.files().read(name, data)) data.clear();
  return data;
}

// PlayCartoonFile x1, y1, x2, y2, file, cycles, delay, options ("Loop", else "Wait").
void cmdPlayCartoonFile(script::CommandCall& c) {
  PublicationEngines* engines = c.context<PublicationEngines>();
  objects::TFVPageList* pages = engines ? engines->pages : nullptr;
  QWidget* host = pages ? pages->host() : nullptr;
  if (!host || !pages->context()) return;
  QRect area = pages->publicationArea();
  if (area.isEmpty()) area = host->rect();
  const std::string& name = c.param(5);
  const QByteArray data = readNamedFile(pages->context()->images, name);
  const bool loop = script::cmd::hasOption(c.param(8), "Loop");
  const bool wait = !loop && script::cmd::hasOption(c.param(8), "Wait");
  // A medium of that file name (a cartoon among them) stops first; the new cartoon is listed
  // with the playing media, so that StopMedia ends it, until it ends.
  media::MediaList& list = engines->media;
  list.stopByName(name);
  auto listed = [&list, &name](effects::TCartoonPlayer* player) {
    QPointer<effects::TCartoonPlayer> p(player);
    list.addCartoon(name, [p] {
      if (p) p->stop();
    }, player);
    // A cartoon may end after its publication's list has gone.
    QObject::connect(player, &effects::TCartoonPlayer::ended, player, [l = &list, alive = list.lifetime(), player] {
      if (!alive.expired()) l->removeCartoon(player);
    });
  };
  using script::cmd::wholeNumber;
  effects::playCartoon(host, area,
                       imaging::Bytes(reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())),
                       name, wholeNumber(c.param(1)), wholeNumber(c.param(2)), wholeNumber(c.param(3)),
                       wholeNumber(c.param(4)), wholeNumber(c.param(6)), wholeNumber(c.param(7)), loop, wait, listed);
}

const script::cmd::NamedHandler kHandlers[] = {
    {"PlayCartoonFile", script::cmd::guarded<cmdPlayCartoonFile>},
};

}  // namespace

void bindCartoonCommands(script::ScriptRuntime& rt, PublicationEngines& engines) {
  script::cmd::bindNamed(rt, kHandlers, &engines);
}

}  // namespace rivaze::shell
