// File-name resolution shared by every object that shows a file.
#include "objects/file_names.h"

#include "objects/object.h"
#include "publication/files.h"
#include "script/host.h"
#include "script/parser.h"
#include "script/runtime.h"

namespace rivaze::objects {

std::string resolveFileName(const ObjectContext& ctx, std::string_view authorName) {
  std::string name(script::trimBlanks(authorName));
  if (name.find('[') != std::string::npos) name = expandVariables(ctx.runtime, name);
  script::ScriptHost& host = ctx.runtime.host();
  // Only in a test run is an embedded name swapped for its source file, and an empty mapping keeps
  // the name as it was.
  if (host.testRun() && shell::hasEmbeddedPrefix(name)) {
    std::string mapped = ctx.runtime.files().testRunSource(name);
    if (!mapped.empty()) name = std::move(mapped);
  }
  // This runs after the mapping, so a mapped name loses its leading '!' too, and only one '!' is
  // dropped.
  if (!name.empty() && name.front() == '!') name.erase(0, 1);
  return name;
}

}  // namespace rivaze::objects
