// File names of object properties and their bytes.
#include "objects/files.h"

#include "objects/image_cache.h"
#include "objects/object.h"

#include "publication/files.h"

namespace rivaze::objects {

// Embedded first, else the disk file.
bool readObjectFile(const ObjectContext& ctx, const std::string& name, QByteArray& data) {
  return ctx.images.files().read(name, data);
}

}  // namespace rivaze::objects
