// File names of object properties and their bytes.
#include "objects/files.h"

#include "objects/image_cache.h"
#include "objects/object.h"

#include <QFile>

namespace rivaze::objects {

std::string resolveFileName(std::string_view name) {
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
  std::string out = expandVariables(name);
  if (!out.empty() && out.front() == '!') out.erase(0, 1);
  return out;
}

bool readObjectFile(const std::string& name, QByteArray& data) {
  if (name.empty()) return false;
  ImageSource& source = ImageCache::instance().source();
  if (source.isEmbedded(name)) return source.readEmbedded(name, data);
  QFile f(source.hostPath(name));
  if (!f.open(QIODevice::ReadOnly)) return false;
  data = f.readAll();
  return true;
}

}  // namespace rivaze::objects
