// The command registry: groups, records, lookups and the vocabulary list.
#include "script/registry.h"

#include <algorithm>

namespace rivaze::script {

namespace {

// A name with every blank removed, as records store it.
std::string withoutBlanks(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name)
    if (c != ' ') out.push_back(c);
  return out;
}

const char* const kBlockKeywords[] = {"ELSE", "ENDIF", "ENDWHILE", "ENDLOOP", "DEBUGOFF", "DEBUGON"};

}  // namespace

// Releases every group (and their libraries).
Registry::~Registry() { removeAll(); }

// Creates "_FVK" and registers the catalogue into it.
void Registry::registerBuiltins() {
  CommandGroup* g = createGroup(kBuiltinGroupName, "", 0);
  for (const CommandSpec& c : builtinCommands()) {
    std::array<std::uint8_t, 10> kinds{};
    std::size_t n = 0;
    for (const char* k = c.kinds; *k && n < kinds.size(); ++k) kinds[n++] = static_cast<std::uint8_t>(*k - '0');
    registerCommand(g, c.id, c.name, std::span<const std::uint8_t>(kinds.data(), n), c.min, c.max);
  }
}

// Appends a group to the end of the list.
CommandGroup* Registry::createGroup(std::string_view name, std::string_view libraryFile, int kind,
                                    std::function<void()> release) {
  auto g = std::make_unique<CommandGroup>();
  g->name.assign(name);
  g->libraryFile.assign(libraryFile);
  g->kind = kind;
  g->release = std::move(release);
  groups_.push_back(std::move(g));
  return groups_.back().get();
}

// Appends one command record to a group.
void Registry::registerCommand(CommandGroup* group, int id, std::string_view name,
                               std::span<const std::uint8_t> kinds, int min, int max) {
  if (!group) return;
  CommandRecord r;
  r.name = withoutBlanks(name);
  r.id = id;
  r.min = std::clamp(min, 0, 255);
  r.max = std::clamp(max, 0, 255);
  for (std::size_t i = 0; i < kinds.size() && i < r.kinds.size() && static_cast<int>(i) < r.max; ++i)
    r.kinds[i] = kinds[i];
  group->commands.push_back(std::move(r));
  ++group->commandCount;
  const CommandRecord* rec = &group->commands.back();
  group->index.try_emplace(rec->name, rec);
}

// Appends an effect record to a group.
void Registry::registerEffect(CommandGroup* group, std::string_view name, std::int32_t id) {
  if (!group) return;
  group->effects.push_back(EffectRecord{std::string(name), id});
}

// Changes a record's hidden flag and rebuilds the group's index.
void Registry::setHidden(CommandGroup* group, const CommandRecord* record, bool hidden) {
  if (!group || !record) return;
  for (auto& r : group->commands)
    if (&r == record) r.hidden = hidden;
  rebuildIndex(*group);
}

// Maps each name to its first non-hidden record.
void Registry::rebuildIndex(CommandGroup& group) {
  group.index.clear();
  for (const auto& r : group.commands)
    if (!r.hidden) group.index.try_emplace(r.name, &r);
}

// First non-hidden record of that name, walking groups in order.
FoundCommand Registry::findCommand(std::string_view word) const {
  for (const auto& g : groups_) {
    auto it = g->index.find(word);
    if (it != g->index.end()) return FoundCommand{g.get(), it->second};
  }
  return {};
}

// First effect of that name, walking groups in order.
FoundEffect Registry::findEffect(std::string_view name) const {
  for (const auto& g : groups_)
    for (const auto& e : g->effects)
      if (platform::equalsNoCase(e.name, name)) return FoundEffect{g.get(), &e};
  return {};
}

// First group of that name.
CommandGroup* Registry::findGroupByName(std::string_view name) const {
  for (const auto& g : groups_)
    if (platform::equalsNoCase(g->name, name)) return g.get();
  return nullptr;
}

// First group loaded from that library file.
CommandGroup* Registry::findGroupByLibrary(std::string_view file) const {
  for (const auto& g : groups_)
    if (platform::equalsNoCase(g->libraryFile, file)) return g.get();
  return nullptr;
}

// Unlinks one group and releases its library.
void Registry::removeGroup(CommandGroup* group) {
  auto it = std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.get() == group; });
  if (it == groups_.end()) return;
  std::unique_ptr<CommandGroup> owned = std::move(*it);
  groups_.erase(it);
  if (owned->release) owned->release();
}

// Removes every group, last first.
void Registry::removeAll() {
  while (!groups_.empty()) removeGroup(groups_.back().get());
}

// Block keywords, then every visible command name.
void Registry::vocabulary(std::vector<std::string>& out) const {
  out.clear();
  for (const char* k : kBlockKeywords) out.emplace_back(k);
  for (const auto& g : groups_)
    for (const auto& r : g->commands)
      if (!r.hidden) out.push_back(r.name);
}

// The count rule of command records, with Call's exception.
bool Registry::countAccepted(const CommandGroup& group, const CommandRecord& record, int count) {
  if (group.builtin() && record.id == kCallCommandId) return count >= 1;
  return count >= record.min && count <= record.max;
}

// Math, SetVar, Call, DefineVar, WhileEx and IfEx.
bool isRawParameterCommand(int id) {
  switch (id) {
    case 26: case 46: case 70: case 142: case 155: case 167: return true;
    default: return false;
  }
}

}  // namespace rivaze::script
