// The desktop's applications: which one opens a type of file (the XDG association lists and
// caches), and the argument list of a desktop entry's Exec line for a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::services {

struct DesktopApp {
  std::string id;    // "org.gnome.eog.desktop"
  std::string exec;  // the entry's Exec line as written
  std::string path;  // the entry's file
};

// The folders the association lists and entries are looked up in, from the XDG variables.
struct XdgDirs {
  std::vector<std::string> config;  // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
  std::vector<std::string> data;    // $XDG_DATA_HOME, then $XDG_DATA_DIRS
  static XdgDirs fromEnvironment();
};

// The default application for a MIME type (or, failing that, for one of its parent types):
// [Default Applications], then [Added Associations] of every mimeapps.list, then the
// mimeinfo.cache of each data folder. Nothing when no usable entry answers.
std::optional<DesktopApp> defaultAppFor(const std::string& mimeType, const XdgDirs& dirs = XdgDirs::fromEnvironment());
// The desktop entry with that id in the data folders' applications/ folders.
std::optional<DesktopApp> findDesktopEntry(const std::string& id, const XdgDirs& dirs);

// The arguments of an Exec line for one target: %f and %F give the path, %u and %U the URL
// (the target as given), %c the name, %% a percent sign; other field codes go. Without any
// file or URL code the target is appended. False (and nothing) when the line's quoting is broken.
bool expandExec(std::string_view exec, const std::string& path, const std::string& url,
                std::vector<std::string>& argv);

}  // namespace rivaze::services
