// File names of object properties and their bytes.
#include "objects/files.h"

#include "objects/image_cache.h"
#include "objects/object.h"

#include "publication/files.h"

namespace rivaze::objects {

bool readObjectFile(const std::string& name, QByteArray& data) { return ImageCache::instance().files().read(name, data); }

}  // namespace rivaze::objects
