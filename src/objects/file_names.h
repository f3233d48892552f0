// The file name an object shows (pictures, polygons, animations, articles, media, movies):
// the author's name trimmed, its variables replaced, an embedded name mapped to its source
// file in test runs, and a leading "!" dropped.
#pragma once

#include "objects/context.h"

#include <string>
#include <string_view>

namespace rivaze::objects {

// The name an object's file is looked up under (empty when the author gave none).
std::string resolveFileName(const ObjectContext& ctx, std::string_view authorName);

}  // namespace rivaze::objects
