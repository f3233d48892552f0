// The registry store: typed values under keys, one atomically replaced text file per root.
#include "platform/registry_store.h"

#include "platform/codepage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <charconv>

namespace rivaze::platform {

namespace {

constexpr std::string_view kHeader = "RIVAZE REGISTRY 1";

struct RootName {
  RegRoot root;
  const char* name;
  const char* abbrev;
};
// Roots by their Windows names and the usual abbreviations.
constexpr RootName kRoots[] = {
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegRoot::Users, "HKEY_USERS", "HKU"},
    {RegRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {RegRoot::PerformanceData, "HKEY_PERFORMANCE_DATA", "HKPD"},
    {RegRoot::DynData, "HKEY_DYN_DATA", "HKDD"},
};

struct TypeTag {
  RegValue::Type type;
  std::string_view tag;
};
// Type words of the file format.
constexpr TypeTag kTypes[] = {
    {RegValue::Text, "sz"}, {RegValue::ExpandText, "expand"}, {RegValue::Integer, "dword"},
    {RegValue::Binary, "hex"}};

// Removes leading and trailing blanks and control characters.
std::string_view trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// True for bytes the file format writes as %XX.
bool needsEscape(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']';
}

std::string escape(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (needsEscape(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes escape(); nothing when a "%" is not followed by two hex digits.
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string toHex(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::optional<std::string> fromHex(std::string_view s) {
  if (s.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
  }
  return out;
}

// A whole number in the 32-bit range, blanks around it allowed.
std::optional<std::int32_t> parseInt32(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Parses "type name=data" into a named value.
std::optional<std::pair<std::string, RegValue>> parseValueLine(std::string_view line) {
  std::size_t sp = line.find(' ');
  std::size_t eq = line.find('=');
  if (sp == std::string_view::npos || eq == std::string_view::npos || eq < sp) return std::nullopt;
  std::string_view tag = line.substr(0, sp);
  const TypeTag* type = nullptr;
  for (const TypeTag& t : kTypes)
    if (t.tag == tag) type = &t;
  if (!type) return std::nullopt;
  auto name = unescape(line.substr(sp + 1, eq - sp - 1));
  auto data = unescape(line.substr(eq + 1));
  if (!name || !data) return std::nullopt;
  RegValue v;
  v.type = type->type;
  if (v.type == RegValue::Integer) {
    auto n = parseInt32(*data);
    if (!n) return std::nullopt;
    v.number = *n;
  } else if (v.type == RegValue::Binary) {
    auto bytes = fromHex(*data);
    if (!bytes) return std::nullopt;
    v.data = std::move(*bytes);
  } else {
    v.data = std::move(*data);
  }
  return std::make_pair(std::move(*name), std::move(v));
}

// Index of the key with this (normalised) path, or -1.
int findKey(const std::vector<RegistryStore::Key>& keys, std::string_view path) {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (equalsNoCase(keys[i].path, path)) return int(i);
  return -1;
}

// True when child lies below parent ("" is the root, above everything).
bool isBelow(std::string_view child, std::string_view parent) {
  if (parent.empty()) return true;
  return child.size() > parent.size() && child[parent.size()] == '\\' &&
         startsWithNoCase(child, parent);
}

QString defaultFolder() {
  QByteArray env = qgetenv("FOLVANE_REGISTRY_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config/rivaze");
  return base + QStringLiteral("/registry");
}

// Splits a script's path at its last "\" into key and value name.
std::pair<std::string, std::string> splitPath(std::string_view path) {
  std::size_t pos = path.rfind('\\');
  if (pos == std::string_view::npos) return {std::string(), std::string(path)};
  return {normalizeKeyPath(path.substr(0, pos)), std::string(path.substr(pos + 1))};
}

}  // namespace

RegRoot regRootFromName(std::string_view name) {
  name = trim(name);
  for (const RootName& r : kRoots)
    if (equalsNoCase(name, r.name) || equalsNoCase(name, r.abbrev)) return r.root;
  return RegRoot::CurrentUser;
}

namespace {

// Root named by a script: only the full Windows names count, as the registry commands always
// had it; anything else, abbreviations included, is the current user's root.
RegRoot scriptRoot(std::string_view name) {
  name = trim(name);
  for (const RootName& r : kRoots)
    if (equalsNoCase(name, r.name)) return r.root;
  return RegRoot::CurrentUser;
}

}  // namespace

const char* regRootName(RegRoot root) {
  for (const RootName& r : kRoots)
    if (r.root == root) return r.name;
  return "HKEY_CURRENT_USER";
}

std::string normalizeKeyPath(std::string_view key) {
  std::string out;
  std::size_t i = 0;
  while (i <= key.size()) {
    std::size_t j = key.find('\\', i);
    if (j == std::string_view::npos) j = key.size();
    std::string_view part = key.substr(i, j - i);
    if (!part.empty()) {
      if (!out.empty()) out += '\\';
      out.append(part);
    }
    i = j + 1;
  }
  return out;
}

RegistryStore::RegistryStore(QString folder) : folder_(folder.isEmpty() ? defaultFolder() : folder) {}

QString RegistryStore::fileOf(RegRoot root) const {
  return folder_ + u'/' + QString::fromLatin1(regRootName(root)) + QStringLiteral(".reg");
}

std::vector<RegistryStore::Key> RegistryStore::parse(std::string_view text, int* damaged) {
  std::vector<Key> keys;
  int bad = 0;
  int current = -1;
  std::size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first && line == kHeader) {
      first = false;
      continue;
    }
    first = false;
    if (trim(line).empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      auto path = line.back() == ']' && line.size() >= 2 ? unescape(line.substr(1, line.size() - 2))
                                                         : std::nullopt;
      if (!path) {
        ++bad;
        current = -1;
        continue;
      }
      std::string norm = normalizeKeyPath(*path);
      current = findKey(keys, norm);
      if (current < 0) {
        keys.push_back({norm, {}});
        current = int(keys.size()) - 1;
      }
      continue;
    }
    auto value = current >= 0 ? parseValueLine(line) : std::nullopt;
    if (!value) {
      ++bad;
      continue;
    }
    auto& values = keys[current].values;
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const auto& p) { return equalsNoCase(p.first, value->first); });
    if (it != values.end())
      it->second = std::move(value->second);
    else
      values.push_back(std::move(*value));
  }
  if (damaged) *damaged = bad;
  return keys;
}

std::string RegistryStore::serialize(const std::vector<Key>& keys) {
  std::string out(kHeader);
  out += '\n';
  for (const Key& k : keys) {
    out += '[' + escape(k.path) + "]\n";
    for (const auto& [name, v] : k.values) {
      std::string_view tag;
      for (const TypeTag& t : kTypes)
        if (t.type == v.type) tag = t.tag;
      out.append(tag);
      out += ' ' + escape(name) + '=';
      if (v.type == RegValue::Integer)
        out += std::to_string(v.number);
      else if (v.type == RegValue::Binary)
        out += toHex(v.data);
      else
        out += escape(v.data);
      out += '\n';
    }
  }
  return out;
}

std::vector<RegistryStore::Key> RegistryStore::load(RegRoot root, int* damaged) const {
  QFile f(fileOf(root));
  if (damaged) *damaged = 0;
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
    if (damaged && f.exists()) *damaged = -1;  // present but unreadable
    return {};
  }
  QByteArray bytes = f.readAll();
  return parse(std::string_view(bytes.constData(), std::size_t(bytes.size())), damaged);
}

bool RegistryStore::save(RegRoot root, const std::vector<Key>& keys, int damaged, QString* error) {
  const QString path = fileOf(root);
  if (damaged < 0) {
    if (error) *error = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  if (!QDir().mkpath(folder_)) {
    if (error) *error = QStringLiteral("cannot create %1").arg(folder_);
    return false;
  }
  // Keep the damaged original: the lines that could not be read are not lost.
  if (damaged > 0) {
    QString copy = path + QStringLiteral(".damaged-") +
                   QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    if (!QFile::copy(path, copy)) {
      if (error) *error = QStringLiteral("cannot keep a copy of the damaged %1").arg(path);
      return false;
    }
  }
  QSaveFile f(path);
  const std::string text = serialize(keys);
  if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
      !f.commit()) {
    if (error) *error = f.errorString();
    return false;
  }
  return true;
}

bool RegistryStore::keyExists(RegRoot root, std::string_view key) const {
  const std::string norm = normalizeKeyPath(key);
  if (norm.empty()) return true;
  for (const Key& k : load(root))
    if (equalsNoCase(k.path, norm) || isBelow(k.path, norm)) return true;
  return false;
}

std::optional<RegValue> RegistryStore::value(RegRoot root, std::string_view key, std::string_view name) const {
  const auto keys = load(root);
  int i = findKey(keys, normalizeKeyPath(key));
  if (i < 0) return std::nullopt;
  for (const auto& [n, v] : keys[i].values)
    if (equalsNoCase(n, name)) return v;
  return std::nullopt;
}

bool RegistryStore::createKey(RegRoot root, std::string_view key, QString* error) {
  const std::string norm = normalizeKeyPath(key);
  int damaged = 0;
  auto keys = load(root, &damaged);
  if (norm.empty() || findKey(keys, norm) >= 0) return true;
  keys.push_back({norm, {}});
  return save(root, keys, damaged, error);
}

bool RegistryStore::setValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& v,
                             QString* error) {
  const std::string norm = normalizeKeyPath(key);
  int damaged = 0;
  auto keys = load(root, &damaged);
  int i = findKey(keys, norm);
  if (i < 0) {
    keys.push_back({norm, {}});
    i = int(keys.size()) - 1;
  }
  auto& values = keys[i].values;
  auto it = std::find_if(values.begin(), values.end(), [&](const auto& p) { return equalsNoCase(p.first, name); });
  if (it != values.end())
    it->second = v;
  else
    values.emplace_back(std::string(name), v);
  return save(root, keys, damaged, error);
}

bool RegistryStore::deleteValue(RegRoot root, std::string_view key, std::string_view name, QString* error) {
  int damaged = 0;
  auto keys = load(root, &damaged);
  int i = findKey(keys, normalizeKeyPath(key));
  if (i < 0) return true;
  auto& values = keys[i].values;
  auto it = std::find_if(values.begin(), values.end(), [&](const auto& p) { return equalsNoCase(p.first, name); });
  if (it == values.end()) return true;
  values.erase(it);
  return save(root, keys, damaged, error);
}

std::vector<std::string> RegistryStore::valueNames(RegRoot root, std::string_view key) const {
  std::vector<std::string> out;
  const auto keys = load(root);
  int i = findKey(keys, normalizeKeyPath(key));
  if (i >= 0)
    for (const auto& p : keys[i].values) out.push_back(p.first);
  return out;
}

std::vector<std::string> RegistryStore::subKeys(RegRoot root, std::string_view key) const {
  const std::string norm = normalizeKeyPath(key);
  std::vector<std::string> out;
  for (const Key& k : load(root)) {
    if (!isBelow(k.path, norm)) continue;
    std::string_view rest = std::string_view(k.path).substr(norm.empty() ? 0 : norm.size() + 1);
    std::string child(rest.substr(0, rest.find('\\')));
    bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& s) { return equalsNoCase(s, child); });
    if (!seen) out.push_back(child);
  }
  return out;
}

RegistryStore& defaultRegistry() {
  static RegistryStore store;
  return store;
}

RegScriptResult registryScriptRead(RegistryStore& store, std::string_view root, std::string_view path) {
  path = trim(path);
  if (path.empty()) return {RegStatus::NothingToDo, {}, {}};
  const RegRoot r = scriptRoot(root);
  auto [key, name] = splitPath(path);
  if (!store.keyExists(r, key)) return {RegStatus::BadKey, {}, {}};
  RegScriptResult res;
  auto v = store.value(r, key, name);
  if (!v) return res;
  if (v->type == RegValue::Integer) {
    res.text = std::to_string(v->number);
  } else if (v->type == RegValue::Binary) {
    for (char c : v->data)
      if (c != '\0') res.text += c;
  } else {
    res.text = v->data;
  }
  return res;
}

RegScriptResult registryScriptWrite(RegistryStore& store, std::string_view root, std::string_view path,
                                    std::string_view data) {
  path = trim(path);
  if (path.empty()) return {RegStatus::NothingToDo, {}, {}};
  const RegRoot r = scriptRoot(root);
  auto [key, name] = splitPath(path);
  RegValue v;
  v.type = RegValue::Text;
  v.data = std::string(data);
  if (auto old = store.value(r, key, name)) {
    if (old->type == RegValue::Integer) {
      auto n = data.empty() ? std::optional<std::int32_t>(0) : parseInt32(data);
      if (n) {
        v.type = RegValue::Integer;
        v.data.clear();
        v.number = *n;
      }
    } else if (old->type == RegValue::Binary) {
      v.type = RegValue::Binary;
      if (data.empty()) v.data = std::string(1, '\0');
    }
  }
  RegScriptResult res;
  if (!store.setValue(r, key, name, v, &res.error)) res.status = RegStatus::WriteFailed;
  return res;
}

}  // namespace rivaze::platform
