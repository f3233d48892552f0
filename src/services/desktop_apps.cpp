// XDG application associations and Exec lines.
#include "services/desktop_apps.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>

#include <cstdlib>

namespace rivaze::services {

namespace {

// The folders of a colon-separated variable, or the defaults when it is unset or empty.
std::vector<std::string> pathList(const char* var, const std::vector<std::string>& defaults) {
  const char* v = std::getenv(var);
  // Unset and empty both give the defaults.
  if (!v || !*v) return defaults;
  std::vector<std::string> out;
  std::string s(v);
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t colon = s.find(':', start);
    std::string part = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Empty pieces are dropped: "a::b:" gives {"a", "b"}.
    if (!part.empty()) out.push_back(part);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

// One folder from a variable, else home + fallback.
std::string homeFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v) return v;
  const char* home = std::getenv("HOME");
  // With HOME unset, only the fallback is left, such as "/.config".
  return std::string(home ? home : "") + fallback;
}

// The lines of group [group] of an ini-like file: key=value pairs.
std::vector<std::pair<std::string, std::string>> groupEntries(const QString& file, std::string_view group) {
  std::vector<std::pair<std::string, std::string>> out;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return out;
  bool in = false;
  while (!f.atEnd()) {
    const std::string line = f.readLine(65536).trimmed().toStdString();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      in = line == "[" + std::string(group) + "]";
      continue;
    }
    if (!in) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Spaces around "=" are removed: "Exec = foo" gives key "Exec" and value "foo". Keys are
    // compared exactly, so "Name[es]" stays separate from "Name".
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

// The desktop ids listed for a type in one group of a file, in order.
std::vector<std::string> idsFor(const QString& file, std::string_view group, const std::string& mime) {
  std::vector<std::string> out;
  for (const auto& [key, value] : groupEntries(file, group)) {
    // Every line whose key equals the type contributes, in file order.
    if (key != mime) continue;
    std::size_t start = 0;
    while (start < value.size()) {
      std::size_t semi = value.find(';', start);
      std::string id = value.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      // Empty pieces are skipped: "a.desktop;b.desktop;" gives two ids.
      if (!id.empty()) out.push_back(id);
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  return out;
}

// The association lists in the order they are read.
std::vector<QString> mimeappsLists(const XdgDirs& dirs) {
  std::vector<QString> out;
  // Config folders come before data folders, each in the order XdgDirs holds them, and that order
  // is the precedence.
  for (const std::string& d : dirs.config) out.push_back(QString::fromStdString(d + "/mimeapps.list"));
  for (const std::string& d : dirs.data) out.push_back(QString::fromStdString(d + "/applications/mimeapps.list"));
  return out;
}

// The first usable entry of a list of ids.
std::optional<DesktopApp> firstUsable(const std::vector<std::string>& ids, const XdgDirs& dirs) {
  for (const std::string& id : ids)
    if (auto app = findDesktopEntry(id, dirs)) return app;
  return std::nullopt;
}

// The default application for exactly this type.
std::optional<DesktopApp> appForExactType(const std::string& mime, const XdgDirs& dirs) {
  const std::vector<QString> lists = mimeappsLists(dirs);
  for (const QString& list : lists)
    if (auto app = firstUsable(idsFor(list, "Default Applications", mime), dirs)) return app;
  for (const QString& list : lists)
    if (auto app = firstUsable(idsFor(list, "Added Associations", mime), dirs)) return app;
  for (const std::string& d : dirs.data)
    if (auto app = firstUsable(idsFor(QString::fromStdString(d + "/applications/mimeinfo.cache"), "MIME Cache", mime), dirs))
      return app;
  return std::nullopt;
}

}  // namespace

XdgDirs XdgDirs::fromEnvironment() {
  XdgDirs d;
  // The user folder is put first, ahead of the system folders, so user settings win in every
  // search.
  d.config.push_back(homeFolder("XDG_CONFIG_HOME", "/.config"));
  for (const std::string& s : pathList("XDG_CONFIG_DIRS", {"/etc/xdg"})) d.config.push_back(s);
  d.data.push_back(homeFolder("XDG_DATA_HOME", "/.local/share"));
  for (const std::string& s : pathList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"})) d.data.push_back(s);
  return d;
}

std::optional<DesktopApp> findDesktopEntry(const std::string& id, const XdgDirs& dirs) {
  // An id containing "/" is rejected so the lookup stays inside an applications folder.
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& d : dirs.data) {
    const QString path = QString::fromStdString(d + "/applications/" + id);
    // The first data folder that has the file decides, even when the entry there turns out hidden.
    if (!QFileInfo(path).isFile()) continue;
    DesktopApp app{id, {}, path.toStdString()};
    bool hidden = false;
    for (const auto& [key, value] : groupEntries(path, "Desktop Entry")) {
      if (key == "Exec") app.exec = value;
      if (key == "Hidden" && value == "true") hidden = true;
      // A TryExec program found neither on PATH nor as an executable path hides the entry.
      if (key == "TryExec" && QStandardPaths::findExecutable(QString::fromStdString(value)).isEmpty() &&
          !QFileInfo(QString::fromStdString(value)).isExecutable())
        hidden = true;
    }
    if (hidden || app.exec.empty()) return std::nullopt;  // the first entry of an id decides
    return app;
  }
  return std::nullopt;
}

std::optional<DesktopApp> defaultAppFor(const std::string& mimeType, const XdgDirs& dirs) {
  if (auto app = appForExactType(mimeType, dirs)) return app;
  const QMimeType t = QMimeDatabase().mimeTypeForName(QString::fromStdString(mimeType));
  if (t.isValid())
    for (const QString& parent : t.allAncestors())
      if (auto app = appForExactType(parent.toStdString(), dirs)) return app;
  return std::nullopt;
}

bool expandExec(std::string_view exec, const std::string& path, const std::string& url, std::vector<std::string>& argv) {
  argv.clear();
  // Split into arguments: blanks separate, double quotes group with \" \` \$ \\ escapes inside.
  std::vector<std::pair<std::string, bool>> words;  // text, was quoted
  std::size_t i = 0;
  while (i < exec.size()) {
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    if (i >= exec.size()) break;
    std::string w;
    bool quoted = false;
    // A word that starts with a quote must be wholly quoted. An unclosed quote, or text right
    // after the closing quote as in "a"b, makes the line invalid.
    if (exec[i] == '"') {
      quoted = true;
      ++i;
      bool closed = false;
      while (i < exec.size()) {
        char c = exec[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Inside quotes a backslash escapes only " ` $ and \; before any other character it stays
        // as written.
        if (c == '\\' && i < exec.size() && std::string_view("\"`$\\").find(exec[i]) != std::string_view::npos) c = exec[i++];
        w.push_back(c);
      }
      if (!closed) return false;
      if (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') return false;
    } else {
      while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') {
        if (exec[i] == '"') return false;  // quotes only around whole arguments
        w.push_back(exec[i++]);
      }
    }
    words.emplace_back(std::move(w), quoted);
  }
  bool targetUsed = false;
  for (const auto& [w, quoted] : words) {
    if (!quoted && (w == "%f" || w == "%F" || w == "%u" || w == "%U")) {
      // A standalone code becomes exactly one argument, so a path containing blanks is not split.
      // F and U receive the single target as well.
      argv.push_back(w[1] == 'f' || w[1] == 'F' ? path : url);
      targetUsed = true;
      continue;
    }
    // The icon, name and location codes are dropped when they stand as whole words.
    if (!quoted && (w == "%i" || w == "%c" || w == "%k")) continue;
    std::string out;
    for (std::size_t k = 0; k < w.size(); ++k) {
      // Field codes inside quoted words are kept literally.
      if (w[k] != '%' || quoted) {
        out.push_back(w[k]);
        continue;
      }
      // A trailing lone "%" is dropped.
      if (k + 1 >= w.size()) break;
      const char code = w[++k];
      if (code == '%') out.push_back('%');
      else if (code == 'f' || code == 'F') out += path, targetUsed = true;
      else if (code == 'u' || code == 'U') out += url, targetUsed = true;
      // other codes expand to nothing
    }
    // An unquoted word that expands to nothing disappears, while a quoted empty word stays as an
    // empty argument; "foo %d" gives {"foo"}.
    if (!out.empty() || quoted) argv.push_back(std::move(out));
  }
  if (argv.empty()) return false;
  // Without any field code the target is appended, with the path preferred over the url: Exec
  // "viewer" with path "/tmp/a.png" gives {"viewer", "/tmp/a.png"}. With an empty url, nothing is
  // appended.
  if (!targetUsed && !url.empty()) argv.push_back(path.empty() ? url : path);
  return true;
}

}  // namespace rivaze::services
