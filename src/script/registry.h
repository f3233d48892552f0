// The command registry: ordered groups of command records (the built-in group "_FVK" first,
// then one group per plug-in), looked up by command word without regard to case.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"

namespace rivaze::script {

// Parameter kinds of command records.
enum ParamKind : std::uint8_t {
  kKindNone = 0, kKindText = 1, kKindDisplayText = 2, kKindNumber = 3, kKindMixed = 4,
  kKindFileName = 5, kKindVariable = 6, kKindDataFile = 7, kKindObjName = 8, kKindMenuItem = 9,
  kKindFileName2 = 10,
};

// One row of the built-in catalogue: kinds holds one digit per parameter position.
struct CommandSpec {
  const char* name;
  int id;
  int min;
  int max;
  const char* kinds;
};

// The 201 built-in commands in registration order.
std::span<const CommandSpec> builtinCommands();

// Name of the built-in group and the ids with a rule of their own.
inline constexpr std::string_view kBuiltinGroupName = "_FVK";
inline constexpr int kCallCommandId = 70;

struct CommandRecord {
  std::string name;                      // blanks removed
  int id = 0;
  std::array<std::uint8_t, 10> kinds{};  // exactly max of them are meaningful
  int min = 0;
  int max = 0;
  bool hidden = false;
  // Kind of parameter position pos (1-based); 0 beyond the stored ones.
  int kind(int pos) const { return pos >= 1 && pos <= max && pos <= 10 ? kinds[pos - 1] : 0; }
};

struct EffectRecord {
  std::string name;
  std::int32_t id = 0;
};

struct CommandGroup {
  std::string name;
  std::string libraryFile;
  int kind = 0;                     // 0 built-in, 1 plug-in
  int commandCount = 0;
  std::deque<CommandRecord> commands;   // registration order; references stay valid
  std::vector<EffectRecord> effects;
  std::function<void()> release;    // frees the library handle (plug-ins)
  std::shared_ptr<void> entryPoints;  // the plug-in loader's own data
  // First non-hidden record by name (rebuilt when a record is hidden or shown).
  std::unordered_map<std::string, const CommandRecord*, platform::NoCaseHash, platform::NoCaseEqual> index;

  bool builtin() const { return kind == 0; }
};

struct FoundCommand {
  CommandGroup* group = nullptr;
  const CommandRecord* record = nullptr;
  explicit operator bool() const { return record != nullptr; }
};

struct FoundEffect {
  CommandGroup* group = nullptr;
  const EffectRecord* effect = nullptr;
  explicit operator bool() const { return effect != nullptr; }
};

class Registry {
 public:
  Registry() = default;
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Creates the built-in group and registers the catalogue into it.
  void registerBuiltins();

  // Appends a new group; returns it.
  CommandGroup* createGroup(std::string_view name, std::string_view libraryFile, int kind,
                            std::function<void()> release = {});
  // Appends a record to the group (nothing when group is null). kinds: one code per position.
  void registerCommand(CommandGroup* group, int id, std::string_view name,
                       std::span<const std::uint8_t> kinds, int min, int max);
  void registerEffect(CommandGroup* group, std::string_view name, std::int32_t id);
  // Hides or shows a record again.
  void setHidden(CommandGroup* group, const CommandRecord* record, bool hidden);

  FoundCommand findCommand(std::string_view word) const;
  FoundEffect findEffect(std::string_view name) const;
  CommandGroup* findGroupByName(std::string_view name) const;
  CommandGroup* findGroupByLibrary(std::string_view file) const;
  CommandGroup* builtinGroup() const { return groups_.empty() ? nullptr : groups_.front().get(); }

  // Unlinks a group and releases its library; removeAll does so for every group.
  void removeGroup(CommandGroup* group);
  void removeAll();

  // The six block keywords followed by every non-hidden command name, in group order.
  void vocabulary(std::vector<std::string>& out) const;

  std::size_t groupCount() const { return groups_.size(); }
  const CommandGroup& group(std::size_t i) const { return *groups_[i]; }

  // Whether count parameters suit the record (Call of the built-in group takes any count >= 1).
  static bool countAccepted(const CommandGroup& group, const CommandRecord& record, int count);

 private:
  static void rebuildIndex(CommandGroup& group);
  std::vector<std::unique_ptr<CommandGroup>> groups_;
};

// Ids of the built-in commands that prepare their own parameters.
bool isRawParameterCommand(int id);

}  // namespace rivaze::script
