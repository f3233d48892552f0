// Files named by object properties: the name as the object uses it, and its bytes from the
// container or the disk.
#pragma once

#include <QByteArray>

#include <string>
#include <string_view>

namespace rivaze::objects {

// A property's file name as used: trimmed, variables replaced when it holds "[", a leading
// "!" removed.
std::string resolveFileName(std::string_view name);

// Reads a resolved file: an embedded file of the container first, else the disk file. False
// when neither exists or it cannot be read.
bool readObjectFile(const std::string& name, QByteArray& data);

}  // namespace rivaze::objects
