// The variable store: scopes, substitution, set and declare, array scans, variable files
// and the handlers of the variable commands.
#include "script/variables.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/confined.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/cmd_common.h"
#include "script/debuglink.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/specialvars.h"

namespace rivaze::script {

using platform::equalsNoCase;

// ---------------------------------------------------------------------------------------
// VarScope

VarScope::~VarScope() { clear(); }

// Doubles the table (or makes the first one) and places every entry again.
void VarScope::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.entry) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].entry) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

// Appends a new entry at the end of the order; an existing entry only takes the value.
VarScope::Entry& VarScope::append(std::string_view name, std::string_view value) {
  const std::uint64_t h = NameFold::hash(name);
  std::size_t i = locate(name, h);
  if (i != npos && slots_[i].entry) {
    slots_[i].entry->value.assign(value);
    return *slots_[i].entry;
  }
  if ((count_ + 1) * 4 > slots_.size() * 3) {
    grow();
    i = locate(name, h);
  }
  auto* e = new Entry{std::string(name), std::string(value), nullptr, tail_, nullptr};
  slots_[i] = Slot{h, e};
  ++count_;
  if (tail_) tail_->next = e;
  else head_ = e;
  tail_ = e;
  return *e;
}

// Removes the entry of that name, keeping the order of the others. Later slots of the same
// probe run move back into the gap, so lookups never meet a hole inside their run.
void VarScope::erase(std::string_view name) {
  std::size_t i = locate(name, NameFold::hash(name));
  if (i == npos || !slots_[i].entry) return;
  Entry* e = slots_[i].entry;
  if (e->prev) e->prev->next = e->next;
  else head_ = e->next;
  if (e->next) e->next->prev = e->prev;
  else tail_ = e->prev;
  delete e;
  --count_;
  const std::size_t mask = slots_.size() - 1;
  std::size_t gap = i;
  for (std::size_t j = (i + 1) & mask; slots_[j].entry; j = (j + 1) & mask) {
    const std::size_t home = slots_[j].hash & mask;
    // The slot may fill the gap when its home is not cyclically inside (gap, j].
    const bool homeAfterGap = gap <= j ? (home > gap && home <= j) : (home > gap || home <= j);
    if (homeAfterGap) continue;
    slots_[gap] = slots_[j];
    gap = j;
  }
  slots_[gap] = Slot{};
}

// Removes every entry.
void VarScope::clear() {
  for (Entry* e = head_; e;) {
    Entry* next = e->next;
    delete e;
    e = next;
  }
  slots_.clear();
  count_ = 0;
  head_ = tail_ = nullptr;
}

// Names in order.
std::vector<std::string> VarScope::names() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (const Entry* e = head_; e; e = e->next) out.emplace_back(e->name);
  return out;
}

// ---------------------------------------------------------------------------------------
// Instant

// The instant of this substitution, taken on first use.
const QDateTime& Instant::now() {
  if (!at) at = QDateTime::currentDateTime();
  return *at;
}

// ---------------------------------------------------------------------------------------
// VariableStore: reading

VariableStore::VariableStore(ScriptRuntime& rt) : rt_(rt), debug_(rt.debug()) {}

// Sets the current local scope aside; the frame starts without one.
std::unique_ptr<VarScope> VariableStore::beginLocalFrame() { return std::move(local_); }

// Discards the frame's scope and restores the one set aside.
void VariableStore::endLocalFrame(std::unique_ptr<VarScope> setAside) { local_ = std::move(setAside); }

// Entry in the local scope, else in the global store.
VarScope::Entry* VariableStore::findEntry(std::string_view name) {
  if (local_)
    if (auto* e = local_->find(name)) return e;
  return globals_.find(name);
}

// The same with the name's hash computed beforehand.
VarScope::Entry* VariableStore::findEntry(std::string_view name, std::uint64_t hash) {
  if (local_)
    if (auto* e = local_->find(name, hash)) return e;
  return globals_.find(name, hash);
}

// "#code": the character of that code, clamped to 0..255 (0 when not a number).
static std::string characterOf(std::string_view codeText) {
  auto v = parseInteger(codeText);
  long long c = v ? *v : 0;
  if (c < 0) c = 0;
  if (c > 255) c = 255;
  return std::string(1, static_cast<char>(static_cast<unsigned char>(c)));
}

std::string VariableStore::get(std::string_view name, bool numeric) {
  Instant instant;
  return get(name, numeric, instant);
}

// Local, global, special, "#code", else empty.
std::string VariableStore::get(std::string_view name, bool numeric, Instant& instant) {
  std::string out;
  if (auto* e = findEntry(name)) {
    out = e->value;
  } else if (int idx = specialIndex(name); idx >= 0) {
    out = readSpecial(rt_, idx, instant);
  } else if (!name.empty() && name.front() == '#') {
    out = characterOf(name.substr(1));
  }
  if (numeric && out.empty()) out = "0";
  return out;
}

std::string VariableStore::substitute(std::string_view text, SubstMode mode) {
  Instant instant;
  return substitute(text, mode, instant);
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The byte lanes of a word that equal a byte value, as their high bits (exact per lane: no
// carry crosses lanes).
std::uint64_t lanesEqual(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
  const std::uint64_t x = w ^ (kOnes * c);
  return ~(((x & low7) + low7) | x | low7);
}

// The lanes holding "[" or "]".
std::uint64_t bracketLanes(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return lanesEqual(w, '[') | lanesEqual(w, ']');
}

// Position of the first "[" or "]" at or after `from`, else the text's size; eight bytes at a
// time where words load in little-endian order (the last, partial word is read as the text's
// last eight bytes, with the lanes already searched left out).
std::size_t nextBracket(std::string_view text, std::size_t from) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8)
      if (const std::uint64_t hit = bracketLanes(p + i)) return i + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    if (i >= n) return n;
    if (n >= 8) {
      const std::uint64_t hit = bracketLanes(p + n - 8) & (~0ull << (8 * (i - (n - 8))));
      return hit ? n - 8 + static_cast<std::size_t>(std::countr_zero(hit)) / 8 : n;
    }
  }
  for (; i < n; ++i)
    if (p[i] == '[' || p[i] == ']') return i;
  return n;
}

// Whether the text holds a bracket.
bool hasBracket(std::string_view text) { return nextBracket(text, 0) != text.size(); }

// Eight code-page bytes below 0x80 with their small letters made capitals (as upperByte does).
std::uint64_t upperAscii(std::uint64_t w) {
  const std::uint64_t atLeastA = w + kOnes * (0x80 - 'a');
  const std::uint64_t aboveZ = w + kOnes * (0x80 - 'z' - 1);
  return w ^ ((atLeastA & ~aboveZ & kHighs) >> 2);
}

}  // namespace

// Appends the value of a stored name (the common case, a variable of the store, without a
// temporary copy).
void VariableStore::appendValue(std::string& out, std::string_view name, bool numeric, Instant& instant) {
  if (const VarScope::Entry* e = findEntry(name)) {
    if (numeric && e->value.empty()) out.push_back('0');
    else out += e->value;
    return;
  }
  out += get(name, numeric, instant);
}

// Plain runs are copied whole and a group without nested groups is looked up straight from
// the text; from the first nested group on, the rest goes through substituteFrom. A stray "]"
// ends the text; an unfinished group gives nothing; "[]" gives nothing.
std::string VariableStore::substitute(std::string_view text, SubstMode mode, Instant& instant) {
  const std::size_t first = nextBracket(text, 0);
  if (first == text.size()) return std::string(text);
  std::string out;
  // A text that is one group (the usual "[name]") gives its name or value at once.
  if (first == 0 && text[0] == '[' && text.size() > 2 && text.back() == ']' && nextBracket(text, 1) == text.size() - 1) {
    const std::string_view name = text.substr(1, text.size() - 2);
    if (mode == SubstMode::Name) out.assign(name);
    else appendValue(out, name, mode == SubstMode::Numeric, instant);
    return out;
  }
  out.reserve(text.size());
  substituteAppend(text, mode, instant, out);
  return out;
}

// The substitution written into out, whose storage is reused.
void VariableStore::substituteInto(std::string_view text, SubstMode mode, std::string& out) {
  out.clear();
  if (!hasBracket(text)) {
    out.append(text);
    return;
  }
  Instant instant;
  substituteAppend(text, mode, instant, out);
}

// The group's name in name mode, else its value as appendValue gives it.
void VariableStore::substituteNameInto(std::string_view name, std::uint64_t hash, SubstMode mode, std::string& out) {
  out.clear();
  if (mode == SubstMode::Name) {
    out.append(name);
    return;
  }
  Instant instant;
  appendValue(out, name, hash, mode == SubstMode::Numeric, instant);
}

// As appendValue, with the name's hash computed beforehand.
void VariableStore::appendValue(std::string& out, std::string_view name, std::uint64_t hash, bool numeric,
                                Instant& instant) {
  if (const VarScope::Entry* e = findEntry(name, hash)) {
    if (numeric && e->value.empty()) out.push_back('0');
    else out.append(e->value);
    return;
  }
  out += get(name, numeric, instant);
}

// The substitution of a text holding a bracket, appended to out.
void VariableStore::substituteAppend(std::string_view text, SubstMode mode, Instant& instant, std::string& out) {
  const bool numeric = mode == SubstMode::Numeric;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = nextBracket(text, i);
    out.append(text.data() + i, open - i);
    if (open == text.size() || text[open] == ']') break;
    const std::size_t close = nextBracket(text, open + 1);
    if (close == text.size()) break;
    if (text[close] == '[') {
      substituteFrom(text.substr(open), mode, instant, out);
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (!name.empty()) {
      if (mode == SubstMode::Name) out += name;
      else appendValue(out, name, numeric, instant);
    }
    i = close + 1;
  }
}

// One pass over the text with an explicit stack of open groups, appending to out: nested
// groups are always looked up and their values appended to the enclosing name; a top-level
// group gives its value (or, in name mode, its name).
void VariableStore::substituteFrom(std::string_view text, SubstMode mode, Instant& instant, std::string& out) {
  const bool numeric = mode == SubstMode::Numeric;
  std::string top;                  // name of the open top-level group
  std::vector<std::string> inner;   // names of nested open groups, innermost last
  std::size_t depth = 0;
  auto current = [&]() -> std::string& { return depth == 1 ? top : inner.back(); };
  for (char c : text) {
    if (c == '[') {
      if (depth == 0) top.clear();
      else inner.emplace_back();
      ++depth;
    } else if (c == ']') {
      if (depth == 0) break;
      if (depth == 1) {
        depth = 0;
        if (top.empty()) continue;
        if (mode == SubstMode::Name) out += top;
        else appendValue(out, top, numeric, instant);
        continue;
      }
      std::string name = std::move(inner.back());
      inner.pop_back();
      --depth;
      if (!name.empty()) appendValue(current(), name, numeric, instant);
    } else if (depth == 0) {
      out.push_back(c);
    } else {
      current().push_back(c);
    }
  }
}

// Completes the brackets around a name text.
std::string VariableStore::normalise(std::string_view text) {
  if (text.empty()) return {};
  std::string s;
  s.reserve(text.size() + 2);
  if (text.front() != '[') s.push_back('[');
  s.append(text);
  if (text.back() != ']') s.push_back(']');
  std::size_t open = 0, close = 0;
  for (char c : s) {
    if (c == '[') ++open;
    else if (c == ']') ++close;
  }
  if (open > close) s.push_back(']');
  else if (close > open) s.insert(s.begin(), '[');
  return s;
}

// Normalise, then substitute in name mode.
std::string VariableStore::resolve(std::string_view text) {
  // Fast path: a plain "[name]" or "name" without inner brackets.
  std::string_view inner = text;
  if (!inner.empty() && inner.front() == '[') inner.remove_prefix(1);
  if (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
  if (!hasBracket(inner)) return std::string(inner);
  return substitute(normalise(text), SubstMode::Name);
}

// Normalise, then substitute in text mode.
std::string VariableStore::valueOf(std::string_view text) {
  return substitute(normalise(text), SubstMode::Text);
}

// Type record of a variable, local scope first.
const TypeRecord* VariableStore::typeRecord(std::string_view name) const {
  if (local_)
    if (auto* e = local_->find(name)) return e->type ? &*e->type : nullptr;
  if (auto* e = globals_.find(name)) return e->type ? &*e->type : nullptr;
  return nullptr;
}

VarType VariableStore::typeOf(std::string_view name) const {
  const TypeRecord* r = typeRecord(name);
  return r ? r->type : VarType::Undefined;
}

bool VariableStore::exists(std::string_view name) const {
  return (local_ && local_->find(name)) || globals_.find(name);
}

// ---------------------------------------------------------------------------------------
// VariableStore: writing

// Tells the host "[NAME]" and the value now held.
void VariableStore::notifyChanged(std::string_view name, std::string_view value) {
  notifyBuf_.resize(name.size() + 2);
  char* d = notifyBuf_.data();
  d[0] = '[';
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    if (w & kHighs) break;  // code-page letters: byte by byte from here
    w = upperAscii(w);
    std::memcpy(d + i + 1, &w, 8);
  }
  for (; i < name.size(); ++i)
    d[i + 1] = static_cast<char>(platform::upperByte(static_cast<unsigned char>(name[i])));
  d[name.size() + 1] = ']';
  notifyReference(notifyBuf_, name, value);
}

// Tells the host the reference and the value, and the debugger link the change.
void VariableStore::notifyReference(std::string_view reference, std::string_view name, std::string_view value) {
  rt_.host().variableChanged(reference, value);
  if (debug_.active()) traceChange(debug_, name, value);
}

// The name, reference and hash of [LastError], which most commands clear.
static constexpr std::string_view kLastErrorName = "LastError";
static constexpr std::string_view kLastErrorReference = "[LASTERROR]";
static const std::uint64_t kLastErrorHash = NameFold::hash(kLastErrorName);

// Clearing an absent [LastError] (the usual case) only notifies: the name is no special
// variable, so the set operation would have nothing else to do.
void VariableStore::clearLastError() {
  const bool present = (local_ && local_->find(kLastErrorName, kLastErrorHash)) ||
                       globals_.find(kLastErrorName, kLastErrorHash);
  if (present) setResolved(kLastErrorName, {});
  else notifyReference(kLastErrorReference, kLastErrorName, {});
}

// Tells the debugger link of a change: the stored name, the value, whether the variable is a
// global one and the letter of its type (a deleted variable reads as an untyped global).
void VariableStore::traceChange(DebugLink& link, std::string_view name, std::string_view value) const {
  const VarScope::Entry* local = local_ ? local_->find(name) : nullptr;
  const VarScope::Entry* e = local ? local : globals_.find(name);
  const VarType type = e && e->type ? e->type->type : VarType::Undefined;
  link.setVar(kTraceVarChanged, name, value, local == nullptr, typeLetter(type));
}

void VariableStore::set(std::string_view nameText, std::string_view value) {
  // A plain "[name]" or "name" is its own stored name: no copy is made of it.
  std::string_view inner = nameText;
  if (!inner.empty() && inner.front() == '[') inner.remove_prefix(1);
  if (!inner.empty() && inner.back() == ']') inner.remove_suffix(1);
  if (!hasBracket(inner)) setResolved(inner, value);
  else setResolved(resolve(nameText), value);
}

// Stores a value into an existing entry; false when nothing changed (no notification).
bool VariableStore::assignEntry(VarScope& scope, VarScope::Entry& e, std::string_view value) {
  if (value.empty() && !e.type) {
    std::string name(e.name);
    scope.erase(name);
    notifyChanged(name, {});
    return true;
  }
  if (e.value == value) return false;
  if (!e.type || e.type->type == VarType::Undefined || e.type->type == VarType::String) {
    e.value.assign(value);
    notifyChanged(e.name, e.value);
    return true;
  }
  Conversion c = convertValue(value, e.type->type, e.type->format, rt_.decimalSymbol());
  std::string name(e.name);
  if (c.ok) {
    e.value = std::move(c.text);
    notifyChanged(name, e.value);
  } else {
    // The entry may move or vanish while [LastError] is set: notify from a copy first.
    std::string held = e.value;
    rt_.setLastError(c.text);
    notifyChanged(name, held);
  }
  return true;
}

// An error text going into [LastError]: the error box when error display is on (not while
// the debugger is being told of an error), and an entry for the debugger link or the trace.
void VariableStore::announceError(std::string_view text) {
  DebugLink& link = debug_;
  if (rt_.showErrors() && !link.reporting()) rt_.host().showError(text);
  if (link.active()) link.addAction(rt_.runState().depth(), text, kTraceLastError);
}

// The set operation on a stored name.
void VariableStore::setResolved(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  if (!value.empty() && name.size() == 9 && equalsNoCase(name, "LastError")) announceError(value);
  if (local_)
    if (auto* e = local_->find(name)) {
      assignEntry(*local_, *e, value);
      return;
    }
  if (auto* e = globals_.find(name)) {
    assignEntry(globals_, *e, value);
    return;
  }
  if (int idx = specialIndex(name); idx >= 0) {
    std::string stored(name);
    if (writeSpecial(rt_, idx, value) == SpecialWrite::Refused) {
      rt_.setLastError(message(229) + " [" + stored + "].");
      return;
    }
    Instant instant;
    notifyChanged(stored, readSpecial(rt_, idx, instant));
    return;
  }
  if (!value.empty()) globals_.append(name, value);
  notifyChanged(name, value);
}

// DefineVar's declare.
bool VariableStore::declare(std::string_view nameText, std::string_view typeName,
                            std::string_view format, bool local) {
  auto type = typeFromName(typeName);
  if (!type) {
    rt_.setLastError(messageWith(330, typeName));
    return false;
  }
  std::string name = resolve(nameText);
  if (name.empty()) return false;
  // [LastError] and the special variables never take a type: a typed [LastError] whose
  // conversion fails would have to report that failure in itself, without end.
  if (equalsNoCase(name, "LastError") || specialIndex(name) >= 0) {
    rt_.setLastError(messageWith(329, "[" + name + "]"));
    return false;
  }
  if (local && !local_) local_ = std::make_unique<VarScope>();
  VarScope& target = local ? *local_ : globals_;
  const std::string& sym = rt_.decimalSymbol();
  if (auto* e = target.find(name)) {
    VarType oldType = e->type ? e->type->type : VarType::Undefined;
    std::string oldFormat = e->type ? e->type->format : std::string();
    if (oldType == *type && oldFormat == format) return false;
    if (*type == VarType::Undefined) e->type.reset();
    else e->type = std::make_unique<TypeRecord>(TypeRecord{*type, std::string(format)});
    if (oldType == VarType::Date && *type == VarType::Date) {
      auto d = parseDate(e->value, oldFormat);
      e->value = d ? formatDate(*d, format) : std::string();
    } else {
      Conversion c = convertValue(e->value, *type, format, sym);
      e->value = c.ok ? std::move(c.text) : emptyValue(*type, format, sym);
    }
    notifyChanged(e->name, e->value);
    return true;
  }
  if (!local && *type == VarType::Undefined) return false;
  VarScope::Entry& e = target.append(name, emptyValue(*type, format, sym));
  e.type = std::make_unique<TypeRecord>(TypeRecord{*type, std::string(format)});
  notifyChanged(e.name, e.value);
  return true;
}

// ---------------------------------------------------------------------------------------
// Arrays and files

namespace {

// The remainder of an element name as an index: optional "-" then digits.
std::optional<long long> arrayIndex(std::string_view rest) {
  std::string_view d = rest;
  if (!d.empty() && d.front() == '-') d.remove_prefix(1);
  if (d.empty()) return std::nullopt;
  for (char c : d)
    if (c < '0' || c > '9') return std::nullopt;
  return parseInteger(rest);
}

void scanScope(const VarScope& scope, std::string_view base, ArrayInfo& info) {
  for (const VarScope::Entry* p = scope.first(); p; p = p->next) {
    const VarScope::Entry& e = *p;
    if (e.name.size() <= base.size() || !platform::startsWithNoCase(e.name, base)) continue;
    auto i = arrayIndex(std::string_view(e.name).substr(base.size()));
    if (!i) continue;
    if (info.count == 0 || *i < info.low) info.low = *i;
    if (info.count == 0 || *i > info.high) info.high = *i;
    ++info.count;
  }
}

// Replaces every occurrence of from by to.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

// Elements of base over the local scope and the global store.
ArrayInfo VariableStore::scanArray(std::string_view base) const {
  ArrayInfo info;
  if (local_) scanScope(*local_, base, info);
  scanScope(globals_, base, info);
  return info;
}

// Appends a text with its line breaks written as [#13] and [#10] (and, in a name, "=" as
// [#61], since the first "=" of a line ends the name): loading sets each entry through a name
// resolution and a value conversion that turn them back.
static void appendEscaped(std::string& data, std::string_view text, bool name) {
  for (char c : text) {
    if (c == '\r') data += "[#13]";
    else if (c == '\n') data += "[#10]";
    else if (c == '=' && name) data += "[#61]";
    else data.push_back(c);
  }
}

// Writes every global entry to a temporary file beside the target, then renames it over
// the target, so a failure never leaves a half-written file.
bool VariableStore::saveToFile(const QString& hostPath, std::string& errorText) const {
  std::string data;
  for (const VarScope::Entry* e = globals_.first(); e; e = e->next) {
    appendEscaped(data, e->name, true);
    data.push_back('=');
    appendEscaped(data, e->value, false);
    data += "\r\n";
  }
  QSaveFile file(hostPath);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) {
    int err = errno ? errno : ENOENT;
    errorText = errnoText(err);
    if (errorText.empty()) errorText = platform::toCodePage(file.errorString());
    return false;
  }
  if (file.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size()) ||
      !file.commit()) {
    int err = errno ? errno : EIO;
    file.cancelWriting();
    errorText = errnoText(err);
    if (errorText.empty()) errorText = platform::toCodePage(file.errorString());
    return false;
  }
  return true;
}

// Sets every name=value line of a variable file, the first value of a name winning.
bool VariableStore::loadFromText(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::unordered_map<std::string, std::size_t, platform::NoCaseHash, platform::NoCaseEqual> first;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    // A line without "=" names nothing (a stray text or a "[Section]" line must not delete
    // the variable it happens to spell).
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string name(line.substr(0, eq));
    std::string value(line.substr(eq + 1));
    auto [it, inserted] = first.try_emplace(name, lines.size());
    if (inserted) value = replaceAll(replaceAll(value, "[#13]", "\r"), "[#10]", "\n");
    else value = lines[it->second].second;
    lines.emplace_back(std::move(name), std::move(value));
  }
  for (const auto& [name, value] : lines) set(name, value);
  return true;
}

// Sets every global entry to empty, in store order.
void VariableStore::clearGlobals() {
  debug_.setVar(kTraceVarsCleared, {}, {}, true, 0);
  for (const std::string& name : globals_.names()) setResolved(name, {});
}

// Forgets everything without notifications.
void VariableStore::reset() {
  globals_.clear();
  local_.reset();
}

// ---------------------------------------------------------------------------------------
// Command handlers

namespace {

// Host path of a script's file name.
QString hostPathOf(const std::string& winPath) { return platform::toHostPath(winPath); }

// SetVar variable value: the value is evaluated unless the target is a String or Date.
void cmdSetVar(CommandCall& c) {
  VariableStore& vars = c.rt.vars();
  std::string name, value;
  prepareCallParameter(c, 1, name, kKindVariable, false);
  std::string stored = vars.resolve(name);
  VarType t = vars.typeOf(stored);
  prepareCallParameter(c, 2, value, kKindMixed, t != VarType::String && t != VarType::Date);
  vars.setResolved(stored, value);
}

// DefineVar variable type format scope initial.
void cmdDefineVar(CommandCall& c) {
  VariableStore& vars = c.rt.vars();
  std::string p[4] = {c.param(1), c.param(2), c.param(3), c.param(4)};
  prepareParameter(c.rt, p[0], kKindVariable, false);
  for (int i = 1; i < 4; ++i) prepareParameter(c.rt, p[i], kKindText, true);
  bool local = equalsNoCase(trimBlanks(p[3]), "Local");
  bool changed = vars.declare(p[0], trimBlanks(p[1]), trimBlanks(p[2]), local);
  std::string name = vars.resolve(p[0]);
  if (!changed && vars.typeRecord(name)) return;
  std::string value = c.param(5);
  if (value.empty()) return;
  VarType t = vars.typeOf(name);
  prepareParameter(c.rt, value, kKindMixed, t != VarType::String && t != VarType::Date);
  vars.setResolved(name, value);
}

// SaveVariables file.
void cmdSaveVariables(CommandCall& c) {
  QString path = hostPathOf(c.param(1));
  std::string error;
  if (path.isEmpty()) {
    c.rt.setLastError(message(304));
    return;
  }
  // A confined publication writes only its data folder: elsewhere, what the kernel would say.
  if (!platform::confinedMayWrite(path)) return c.rt.setLastError(errnoText(EACCES));
  if (c.rt.vars().saveToFile(path, error)) c.rt.clearLastError();
  else c.rt.setLastError(error);
}

// LoadVariables file: embedded first, then the disk.
void cmdLoadVariables(CommandCall& c) {
  std::string data;
  if (!c.rt.files().readEmbedded(c.param(1), data)) {
    QString path = hostPathOf(c.param(1));
    QFile file(path);
    errno = 0;
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
      std::string error = errnoText(errno ? errno : ENOENT);
      c.rt.setLastError(error.empty() ? platform::toCodePage(file.errorString()) : error);
      return;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      c.rt.setLastError(platform::toCodePage(file.errorString()));
      return;
    }
    data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  c.rt.vars().loadFromText(data);
  c.rt.clearLastError();
}

// ClearVariables [list]: the listed variables, or every global one.
void cmdClearVariables(CommandCall& c) {
  std::string list = c.param(1);
  for (char& ch : list)
    if (ch == ',') ch = '|';
  VariableStore& vars = c.rt.vars();
  if (trimBlanks(list).empty()) {
    vars.clearGlobals();
    return;
  }
  std::size_t pos = 0;
  for (;;) {
    std::size_t bar = list.find('|', pos);
    vars.set(std::string_view(list).substr(pos, bar == std::string::npos ? std::string::npos : bar - pos), {});
    if (bar == std::string::npos) break;
    pos = bar + 1;
  }
}

// DeleteArray base last.
void cmdDeleteArray(CommandCall& c) {
  VariableStore& vars = c.rt.vars();
  const std::string& base = c.param(1);
  ArrayInfo info = vars.scanArray(base);
  if (info.count == 0) return;
  long long upper = info.high;
  if (!equalsNoCase(trimBlanks(c.param(2)), "All")) {
    if (auto n = parseInteger(c.param(2))) upper = *n;
  }
  if (upper < info.low) return;
  // Walking a huge numeric range would take forever; past a million indexes only the
  // elements that exist are visited.
  const unsigned long long span = static_cast<unsigned long long>(upper) - static_cast<unsigned long long>(info.low);
  if (span <= 1000000ull) {
    for (long long i = info.low;; ++i) {
      vars.setResolved(base + std::to_string(i), {});
      if (i == upper) break;
    }
    return;
  }
  std::vector<std::pair<long long, std::string>> elements;
  auto collect = [&](const VarScope& s) {
    for (const VarScope::Entry* p = s.first(); p; p = p->next) {
      const VarScope::Entry& e = *p;
      if (e.name.size() <= base.size() || !platform::startsWithNoCase(e.name, base)) continue;
      auto i = parseInteger(std::string_view(e.name).substr(base.size()));
      std::string_view rest = std::string_view(e.name).substr(base.size());
      if (!i || rest.find_first_not_of("-0123456789") != std::string_view::npos) continue;
      if (*i >= info.low && *i <= upper) elements.emplace_back(*i, base + std::to_string(*i));
    }
  };
  if (vars.localScope()) collect(*vars.localScope());
  collect(vars.globals());
  std::sort(elements.begin(), elements.end());
  for (const auto& el : elements) vars.setResolved(el.second, {});
}

// GetArrayInfo base low high count.
void cmdGetArrayInfo(CommandCall& c) {
  VariableStore& vars = c.rt.vars();
  ArrayInfo info = vars.scanArray(c.param(1));
  if (info.count > 0) {
    vars.set(c.param(2), std::to_string(info.low));
    vars.set(c.param(3), std::to_string(info.high));
  }
  vars.set(c.param(4), std::to_string(info.count));
}

const cmd::NamedHandler kVariableHandlers[] = {
    {"SetVar", cmdSetVar},          {"DefineVar", cmdDefineVar},     {"SaveVariables", cmdSaveVariables},
    {"LoadVariables", cmdLoadVariables}, {"ClearVariables", cmdClearVariables}, {"DeleteArray", cmdDeleteArray},
    {"GetArrayInfo", cmdGetArrayInfo},
};

}  // namespace

void bindVariableCommands(ScriptRuntime& rt) {
  cmd::bindNamed(rt, kVariableHandlers);
  cmd::markObjectFree(rt, kVariableHandlers);
}

}  // namespace rivaze::script
