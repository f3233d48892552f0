// File names of object properties and their bytes.
#include "objects/files.h"

#include "objects/image_cache.h"
#include "objects/object.h"

#include <QFile>

namespace rivaze::objects {

// Embedded first, else the disk file.
bool readObjectFile(const ObjectContext& ctx, const std::string& name, QByteArray& data) {
  if (name.empty()) return false;
  ImageSource& source = ctx.images.source();
  if (source.isEmbedded(name)) return source.readEmbedded(name, data);
  const QString host = source.hostPath(name);
  QFile f(host);
  if (host.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
  data = f.readAll();
  return true;
}

}  // namespace rivaze::objects
