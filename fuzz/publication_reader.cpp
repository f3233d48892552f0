// Feeds arbitrary bytes as the publication text of a package and reads it in blocks while it is
// parsed; the result must agree with loading the whole text at once. The first byte picks the
// block size and whether the text is stored compressed.
#include "publication/container.h"
#include "publication/container_writer.h"
#include "publication/loader.h"
#include "publication/publication_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rivaze::shell;

namespace {

// What both loads must agree on: header values and the pages with their object counts.
std::string summary(ReadPages& pub) {
  std::string out = pub.settings.title + "|" + pub.settings.author + "|" + pub.settings.startupAction;
  for (int i = 0; i <= pub.pages.count(); ++i)
    out += "|" + pub.pages.page(i)->name + ":" + std::to_string(pub.pages.page(i)->objects.size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static QTemporaryDir dir;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const QString path = dir.filePath("fuzz.pkg");
  {
    ContainerHeader h;
    h.isPackage = true;
    h.applicationMode = kAppPackage;
    PackEntry e;
    e.name = std::string(kPublicationName);
    e.kind = kKindPublication;
    e.data = QByteArray::fromStdString(text);
    e.compress = (data[0] & 1) != 0;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !writeContainer(f, h, {e}, nullptr)) return 0;
  }
  Container c;
  if (c.open(path) != kResultOk) return 0;
  ReadPages blocks, whole;
  const std::size_t blockSize = 2 + (data[0] >> 1) * 7;
  if (!readPublication(c, kPublicationName, blocks, blocks.pages, {}, blockSize).ok) std::abort();
  loadPublicationText(whole, text);
  if (summary(blocks) != summary(whole)) std::abort();
  return 0;
}
