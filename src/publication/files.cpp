// The parts of Files every kind shares: reading, existence and facts over the embedded and the
// disk side, and the disk-only host path.
#include "publication/files.h"

#include <QFile>
#include <QFileInfo>

#include "platform/codepage.h"
#include "platform/winpath.h"

namespace rivaze::shell {

// Shares the lookup that every kind of Files uses. read() and facts() send an embedded name to the
// subclass's embedded side and any other name through hostPath() to the disk side. On the disk
// side an empty host path counts as missing. exists() is only facts() having a value, so both
// agree on what is a file.
bool hasEmbeddedPrefix(std::string_view name) { return platform::startsWithNoCase(name, kEmbeddedPrefix); }

bool Files::readEmbedded(std::string_view name, std::string& data) {
  QByteArray bytes;
  if (!readEmbedded(name, bytes)) return false;
  data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

bool Files::read(std::string_view name, QByteArray& data) {
  if (name.empty()) return false;
  if (isEmbedded(name)) return readEmbedded(name, data);
  const QString host = hostPath(name);
  return !host.isEmpty() && readDisk(host, data);
}

bool Files::exists(std::string_view name) { return facts(name).has_value(); }

std::optional<FileFacts> Files::facts(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (isEmbedded(name)) return embeddedFacts(name);
  const QString host = hostPath(name);
  return host.isEmpty() ? std::nullopt : diskFacts(host);
}

bool Files::readDisk(const QString& host, QByteArray& data) {
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly)) return false;
  data = f.readAll();
  return true;
}

std::optional<FileFacts> Files::diskFacts(const QString& host) {
  const QFileInfo fi(host);
  // Folders and missing paths both give nothing, so exists() is false for a folder.
  if (!fi.isFile()) return std::nullopt;
  return FileFacts{false, fi.size(), fi.lastModified(), !fi.isWritable()};
}

QString diskHostPath(std::string_view name) {
  const QString direct = platform::fromCodePage(name);
  // Only a name starting with '/' that already exists skips the mapping; a relative name goes
  // through toHostPath(), and an unmapped one falls back to the converted text.
  if (direct.startsWith(u'/') && QFileInfo::exists(direct)) return direct;
  const QString mapped = platform::toHostPath(name);
  return mapped.isEmpty() ? direct : mapped;
}

}  // namespace rivaze::shell
