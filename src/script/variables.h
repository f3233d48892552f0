// The variable store: the ordered global store, per-script local scopes, typed variables,
// substitution of [name] references, the set and declare operations and array scans.
#pragma once

#include <QDateTime>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "script/vartypes.h"

namespace rivaze::script {

class ScriptRuntime;

struct TypeRecord {
  VarType type = VarType::Undefined;
  std::string format;
};

// One store of variables in insertion order with a case-insensitive index.
class VarScope {
 public:
  struct Entry {
    std::string name;
    std::string value;
    std::optional<TypeRecord> type;
  };

  VarScope() = default;
  VarScope(const VarScope&) = delete;
  VarScope& operator=(const VarScope&) = delete;

  Entry* find(std::string_view name);
  const Entry* find(std::string_view name) const;
  Entry& append(std::string_view name, std::string_view value);
  void erase(std::string_view name);
  void clear();
  std::size_t size() const { return entries_.size(); }
  // Names in store order (a copy, so callers may change the store while walking it).
  std::vector<std::string> names() const;
  const std::list<Entry>& entries() const { return entries_; }

 private:
  std::list<Entry> entries_;
  std::unordered_map<std::string_view, std::list<Entry>::iterator, platform::NoCaseHash,
                     platform::NoCaseEqual>
      index_;
};

enum class SubstMode { Text, Numeric, Name };

// The instant every date and time value of one substitution reads (taken on first use).
struct Instant {
  std::optional<QDateTime> at;
  const QDateTime& now();
};

struct ArrayInfo {
  long long low = 0;
  long long high = 0;
  long long count = 0;
};

class VariableStore {
 public:
  explicit VariableStore(ScriptRuntime& rt);

  VarScope& globals() { return globals_; }
  VarScope* localScope() { return local_.get(); }

  // Evaluators: beginLocalFrame sets the current local scope aside and starts with none;
  // endLocalFrame discards the frame's scope and puts the set-aside one back.
  std::unique_ptr<VarScope> beginLocalFrame();
  void endLocalFrame(std::unique_ptr<VarScope> setAside);

  // Value of a stored name (no brackets): local, global, special, "#code", else empty
  // ("0" when numeric and empty).
  std::string get(std::string_view name, bool numeric = false);
  std::string get(std::string_view name, bool numeric, Instant& instant);
  // Replaces every [name] reference of the text.
  std::string substitute(std::string_view text, SubstMode mode);
  std::string substitute(std::string_view text, SubstMode mode, Instant& instant);
  // Brackets completed around a name text.
  static std::string normalise(std::string_view text);
  // Stored name of a script-supplied name ("[x]", "x", "[arr[i]]").
  std::string resolve(std::string_view text);
  // Value of the variable named by the text, with or without brackets.
  std::string valueOf(std::string_view text);

  // The set operation on a script-supplied name, and on an already resolved one.
  void set(std::string_view nameText, std::string_view value);
  void setResolved(std::string_view name, std::string_view value);
  // DefineVar's declare: returns whether anything changed.
  bool declare(std::string_view nameText, std::string_view typeName, std::string_view format, bool local);
  // Type record of a variable (local scope first); null when untyped or absent.
  const TypeRecord* typeRecord(std::string_view name) const;
  VarType typeOf(std::string_view name) const;
  // Whether a global or local variable of that name exists.
  bool exists(std::string_view name) const;

  // Every entry of local scope and global store whose name is base + a whole number.
  ArrayInfo scanArray(std::string_view base) const;

  // Variable files: true on success, else errorText holds the failure.
  bool saveToFile(const QString& hostPath, std::string& errorText) const;
  bool loadFromText(std::string_view text);
  // Every global entry set to empty, in store order.
  void clearGlobals();
  // Forgets everything without notifications (shutdown, tests).
  void reset();

  // Sends the change notification for a stored name.
  void notifyChanged(std::string_view name, std::string_view value);

 private:
  VarScope::Entry* findEntry(std::string_view name);
  bool assignEntry(VarScope& scope, VarScope::Entry& e, std::string_view value);

  ScriptRuntime& rt_;
  VarScope globals_;
  std::unique_ptr<VarScope> local_;
  std::string notifyBuf_;
};

// The variable commands' handlers (SetVar, DefineVar, SaveVariables, LoadVariables,
// ClearVariables, DeleteArray, GetArrayInfo).
void bindVariableCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
