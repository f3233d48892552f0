// The registry of this player: one text file per root under the user's configuration folder,
// holding keys (paths of "\"-separated names) with typed values (text, expandable text,
// integer, binary). Names are code-page bytes compared without regard to case. Every write
// replaces the root's file atomically; a damaged file is read as far as it makes sense and
// its original is kept beside it before the first rewrite.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivaze::platform {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, PerformanceData, DynData };

// Root named by a text (trimmed, case-insensitive; full names and the usual abbreviations
// HKCR, HKCU, HKLM, HKU, HKCC). Any other text selects the current user's root.
RegRoot regRootFromName(std::string_view name);
// Full Windows name of a root ("HKEY_CURRENT_USER").
const char* regRootName(RegRoot root);

struct RegValue {
  enum Type { Text, ExpandText, Integer, Binary };
  Type type = Text;
  std::string data;      // Text, ExpandText, Binary: the bytes
  std::int32_t number = 0;  // Integer
  bool operator==(const RegValue&) const = default;
};

class RegistryStore {
 public:
  // Folder of the root files; empty: FOLVANE_REGISTRY_DIR, else <AppConfigLocation>/registry.
  explicit RegistryStore(QString folder = {});

  QString folder() const { return folder_; }
  QString fileOf(RegRoot root) const;

  bool keyExists(RegRoot root, std::string_view key) const;
  // The value, or nothing when the key or the value is missing.
  std::optional<RegValue> value(RegRoot root, std::string_view key, std::string_view name) const;
  // Creates the key (and its parents) when missing. False with a message when the file
  // cannot be written; the stored file is then unchanged.
  bool createKey(RegRoot root, std::string_view key, QString* error = nullptr);
  bool setValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& v,
                QString* error = nullptr);
  bool deleteValue(RegRoot root, std::string_view key, std::string_view name, QString* error = nullptr);
  // Value names and direct sub-key names of a key, in stored order.
  std::vector<std::string> valueNames(RegRoot root, std::string_view key) const;
  std::vector<std::string> subKeys(RegRoot root, std::string_view key) const;

  // Parses the text of a root file; the number of lines that could not be understood goes to
  // *damaged. Used by the store itself and by the fuzz target.
  struct Key {
    std::string path;
    std::vector<std::pair<std::string, RegValue>> values;
  };
  static std::vector<Key> parse(std::string_view text, int* damaged = nullptr);
  static std::string serialize(const std::vector<Key>& keys);

 private:
  std::vector<Key> load(RegRoot root, int* damaged = nullptr) const;
  bool save(RegRoot root, const std::vector<Key>& keys, int damaged, QString* error);
  QString folder_;
};

// The process-wide store (default folder).
RegistryStore& defaultRegistry();

// Key path as stored: separators "\" (a "/" is a name character, as on Windows), no empty
// components, no leading or trailing "\".
std::string normalizeKeyPath(std::string_view key);

// The script-level reading and writing rules (RegistryRead / RegistryWrite).
enum class RegStatus { Ok, NothingToDo, BadKey, WriteFailed };
struct RegScriptResult {
  RegStatus status = RegStatus::Ok;
  std::string text;  // the value read
  QString error;     // the write failure's message
};
// Splits the trimmed path at its last "\" into key and value name, opens the key read-only
// and gives the value: integers in decimal, binary data as its bytes without zero bytes,
// anything else (a missing value too) as text.
RegScriptResult registryScriptRead(RegistryStore& store, std::string_view root, std::string_view path);
// Creates the key when missing; keeps an existing value's integer or binary type where the
// data allows it (empty data: 0 or a single zero byte), otherwise writes text.
RegScriptResult registryScriptWrite(RegistryStore& store, std::string_view root, std::string_view path,
                                    std::string_view data);

}  // namespace rivaze::platform
