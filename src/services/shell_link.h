// Windows shortcut files (".lnk"): the local target they point at, read from the bytes alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rivaze::services {

struct ShellLink {
  std::string target;      // Windows form, code-page text: the local path, else the relative path
  std::string arguments;   // the shortcut's own command-line arguments
  std::string workingDir;
};

// The shortcut in bytes; nothing when they are not a shortcut or name no local target. Every
// offset and length is checked against the bytes.
std::optional<ShellLink> readShellLink(std::string_view bytes);

}  // namespace rivaze::services
