// Fuzzes the translation of script-supplied Windows paths: any bytes map to nothing or to an
// absolute, folded host path under a drive root, and the Windows form maps back to it.
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace rivaze::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setPublicationDir(QDir::tempPath());
    setDriveRoot('D', QDir::tempPath() + QStringLiteral("/rivaze-fuzz-d"));
    return true;
  }();
  (void)ready;
  std::string_view win(reinterpret_cast<const char*>(data), size);
  const QString host = toHostPath(win);
  (void)isDeviceName(win);
  (void)fileNamePart(win);
  (void)folderPart(win);
  if (host.isEmpty()) return 0;
  if (!host.startsWith(u'/')) std::abort();
  if (host.contains(QStringLiteral("/../")) || host.endsWith(QStringLiteral("/..")) ||
      host.contains(QStringLiteral("/./")) || host.contains(QStringLiteral("//")))
    std::abort();
  const std::string back = toWindowsPath(host);
  if (back.size() < 3 || back[1] != ':') std::abort();
  // Names that exist only in another case may resolve differently; nothing here exists.
  if (!QFileInfo::exists(host) && toHostPath(back) != host) std::abort();
  return 0;
}
