// The variable store: the ordered global store, per-script local scopes, typed variables,
// substitution of [name] references, the set and declare operations and array scans.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "script/vartypes.h"

namespace rivaze::script {

class ScriptRuntime;
class DebugLink;

struct TypeRecord {
  VarType type = VarType::Undefined;
  std::string format;
};

// Case-insensitive hashing and equality of names, inlined for the store's hot path (the
// same folding as platform::equalsNoCase). The hash reads eight bytes at a time and folds
// them coarsely: bit 0x20 of every byte and bits 0x50 of bytes above 0x7F are dropped, which
// maps every code-page letter and its capital (a/A, à/À, š/Š, ÿ/Ÿ ...) to the same value.
struct NameFold {
  // Drops the bits in which a code-page letter and its capital may differ.
  static std::uint64_t foldWord(std::uint64_t w) {
    const std::uint64_t high = (w & 0x8080808080808080ull) >> 7;
    return w & ~(0x2020202020202020ull | (high * 0x50));
  }
  // Mixes one folded word into the running hash.
  static std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ foldWord(w)) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 29);
  }
  // Unaligned little-endian loads of 8 and 4 bytes.
  static std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static std::uint64_t load4(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
  // The last 1..8 bytes of a name as one word, bytes kept in whole byte lanes (the folding
  // works lane by lane). Short tails read overlapping pieces instead of a byte loop.
  static std::uint64_t tailWord(const char* p, std::size_t n) {
    if (n >= 4) return load4(p) | (load4(p + n - 4) << 32);
    const auto b = [p](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])); };
    return b(0) | (b(n / 2) << 8) | (b(n - 1) << 16);
  }
  // Hash of a name, equal for names equal under the code page's case folding.
  static std::uint64_t hash(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (; n > 8; p += 8, n -= 8) h = mix(h, load8(p));
    if (n) h = mix(h, tailWord(p, n));
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 32);
  }
  // Equality under the code page's case folding.
  static bool equal(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    // Names written alike (the usual case) are found equal as written first: up to 16 bytes
    // with one or two word compares (whose loads cover every byte), longer ones with memcmp.
    // Otherwise they are compared byte by byte, folding a byte only where the two differ.
    if (n == 0) return true;
    if (n <= 8) {
      if (tailWord(a.data(), n) == tailWord(b.data(), n)) return true;
    } else if (n <= 16) {
      if (load8(a.data()) == load8(b.data()) && load8(a.data() + n - 8) == load8(b.data() + n - 8)) return true;
    } else if (std::memcmp(a.data(), b.data(), n) == 0) {
      return true;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && platform::upperByte(static_cast<unsigned char>(a[i])) !=
                              platform::upperByte(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }
};

// One store of variables in insertion order with a case-insensitive index. Entries are
// chained in insertion order (so deletions keep the order without moving anything) and
// found through an open-addressing table of (hash, entry) slots with linear probing, so a
// lookup usually costs one slot and one entry.
class VarScope {
 public:
  struct Entry {
    std::string name;
    std::string value;
    std::unique_ptr<TypeRecord> type;  // null when untyped
    Entry* prev = nullptr;
    Entry* next = nullptr;
  };

  VarScope() = default;
  ~VarScope();
  VarScope(const VarScope&) = delete;
  VarScope& operator=(const VarScope&) = delete;

  // Entry of that name, or null.
  Entry* find(std::string_view name) { return slotEntry(locate(name, NameFold::hash(name))); }
  const Entry* find(std::string_view name) const { return slotEntry(locate(name, NameFold::hash(name))); }
  // The same with the name's hash already computed (NameFold::hash).
  Entry* find(std::string_view name, std::uint64_t hash) { return slotEntry(locate(name, hash)); }
  // Appends an entry at the end of the order (or sets the value of an existing one).
  Entry& append(std::string_view name, std::string_view value);
  void erase(std::string_view name);
  void clear();
  std::size_t size() const { return count_; }
  // Exchanges the entries of two scopes.
  void swap(VarScope& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(count_, other.count_);
    std::swap(head_, other.head_);
    std::swap(tail_, other.tail_);
  }
  // Names in store order (a copy, so callers may change the store while walking it).
  std::vector<std::string> names() const;
  // First entry in store order (follow Entry::next).
  const Entry* first() const { return head_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    Entry* entry = nullptr;  // null: free
  };
  // Index of the slot holding the name, or of the free slot ending its probe run (the
  // table is never full); npos when the table is empty.
  std::size_t locate(std::string_view name, std::uint64_t h) const {
    if (slots_.empty()) return npos;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.entry || (s.hash == h && NameFold::equal(s.entry->name, name))) return i;
    }
  }
  Entry* slotEntry(std::size_t i) const { return i == npos ? nullptr : slots_[i].entry; }
  void grow();

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::vector<Slot> slots_;  // power-of-two size, at most 3/4 used
  std::size_t count_ = 0;
  Entry* head_ = nullptr;
  Entry* tail_ = nullptr;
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
  // The same written into out (its storage reused); text must not lie in out.
  void substituteInto(std::string_view text, SubstMode mode, std::string& out);
  // substituteInto of a text that is one "[name]" group around a plain name, given the name
  // and its hash (NameFold::hash).
  void substituteNameInto(std::string_view name, std::uint64_t hash, SubstMode mode, std::string& out);
  // Appends the value of a stored name given with its hash, as a group's substitution gives it.
  void appendValue(std::string& out, std::string_view name, std::uint64_t hash, bool numeric, Instant& instant);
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
  // Clears [LastError]; an absent one only gets the change notification.
  void clearLastError();

 private:
  VarScope::Entry* findEntry(std::string_view name);
  VarScope::Entry* findEntry(std::string_view name, std::uint64_t hash);
  void appendValue(std::string& out, std::string_view name, bool numeric, Instant& instant);
  void substituteAppend(std::string_view text, SubstMode mode, Instant& instant, std::string& out);
  void substituteFrom(std::string_view text, SubstMode mode, Instant& instant, std::string& out);
  bool assignEntry(VarScope& scope, VarScope::Entry& e, std::string_view value);
  void traceChange(DebugLink& link, std::string_view name, std::string_view value) const;
  void notifyReference(std::string_view reference, std::string_view name, std::string_view value);
  void announceError(std::string_view text);

  ScriptRuntime& rt_;
  DebugLink& debug_;   // the runtime's debugger link, looked up once
  VarScope globals_;
  std::unique_ptr<VarScope> local_;
  std::string notifyBuf_;
};

// The variable commands' handlers (SetVar, DefineVar, SaveVariables, LoadVariables,
// ClearVariables, DeleteArray, GetArrayInfo).
void bindVariableCommands(ScriptRuntime& rt);

}  // namespace rivaze::script
