// Files named by object properties: the name as the object uses it, and its bytes from the
// container or the disk.
#pragma once

#include "objects/file_names.h"

#include <QByteArray>

#include <string>

namespace rivaze::objects {

// Reads a resolved file: an embedded file of the container first, else the disk file. False
// when neither exists or it cannot be read.
bool readObjectFile(const ObjectContext& ctx, const std::string& name, QByteArray& data);

}  // namespace rivaze::objects
