// Object records, the common keys and the record factory by type code.
#include "publication/record.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace rivaze::objects {

namespace {

constexpr std::array<const char*, 23> kClassNames = {
    "TFolvaneArticle", "TFolvanePushBtn", "TFolvanePicture", "TFolvaneRect",
    "TFolvaneCircle", "TFolvaneLine", "TFolvaneText", "TFolvaneEditField",
    "TFolvaneListBox", "TFolvaneComboBox", "TFolvaneCheckBox", "TFolvaneRadioBtn",
    "TFolvaneWebBrowser", "TFolvaneTimer", "TFolvaneTrackBar", "TFolvaneRoundRect",
    "TFolvaneMediaPlayer", "TFolvaneAnimator", "TFolvaneGroup", "TFolvaneContainer",
    "TFolvaneFlash", "TFolvanePolygon", "TFolvaneLinkedArticle"};

// Setter of one common key.
using CommonSetter = void (*)(ObjectRecord&, std::string_view, int);

struct CommonKey {
  std::string_view key;
  CommonSetter set;
};

// Keys every object type reads, with what they set. "X=" and "Y=" arrive already offset.
const CommonKey kCommonKeys[] = {
    {"X=", [](ObjectRecord& o, std::string_view, int v) { o.x = v; }},
    {"Y=", [](ObjectRecord& o, std::string_view, int v) { o.y = v; }},
    {"W=", [](ObjectRecord& o, std::string_view, int v) { o.width = v; }},
    {"H=", [](ObjectRecord& o, std::string_view, int v) { o.height = v; }},
    {"LINECOLOR=", [](ObjectRecord& o, std::string_view, int v) { o.lineColor = v; }},
    {"LINEWIDTH=", [](ObjectRecord& o, std::string_view, int v) { o.lineWidth = v; }},
    {"LINESTYLE=",
     [](ObjectRecord& o, std::string_view, int v) {
       if (v >= 0 && v <= 7) o.lineStyle = v;  // a refused style is ignored
     }},
    {"FILLCOLOR=", [](ObjectRecord& o, std::string_view, int v) { o.fillColor = v; }},
    {"FILLPATTERN=", [](ObjectRecord& o, std::string_view, int v) { o.fillPattern = v; }},
    {"FILLMODE=", [](ObjectRecord& o, std::string_view, int v) { o.fillMode = v != 0; }},
    {"NAME=", [](ObjectRecord& o, std::string_view s, int) { o.name.assign(s); }},
    {"VISIBLE=", [](ObjectRecord& o, std::string_view, int v) { o.visible = v != 0; }},
    {"ENABLED=", [](ObjectRecord& o, std::string_view, int v) { o.enabled = v != 0; }},
    {"TABORDER=", [](ObjectRecord& o, std::string_view, int v) { o.tabOrder = v & 0xFFFF; }},
    {"ANCHOR=", [](ObjectRecord& o, std::string_view, int v) { o.anchor = v; }},
};

// Every key name records were given, by number. Names are only added: a number once handed out
// names the same key for the life of the process.
struct KeyNames {
  static constexpr std::size_t kMax = 4096;
  std::mutex lock;
  std::array<std::string_view, kMax> names{};
  std::unordered_map<std::string_view, int> numbers;
  int count = 0;
};

KeyNames& keyNames() {
  static KeyNames names;
  return names;
}

// Keys per block of a store: the first block is small, each next one twice as large up to the
// limit (64 KB); a longer run gets a block of its own size.
constexpr std::size_t kFirstBlock = 32;
constexpr std::size_t kLargestBlock = 4096;

}  // namespace

RecordKey* RecordKeyStore::appendMoving(RecordKey* run, std::size_t count, const RecordKey& key) {
  blockSize_ = blockSize_ == 0 ? kFirstBlock : std::min(2 * blockSize_, kLargestBlock);
  std::size_t want = std::max(blockSize_, 2 * (count + 1));
  blocks_.push_back(std::make_unique_for_overwrite<RecordKey[]>(want));
  RecordKey* fresh = blocks_.back().get();
  std::copy_n(run, count, fresh);
  fresh[count] = key;
  top_ = fresh + count + 1;
  end_ = fresh + want;
  return fresh;
}

int ObjectRecord::keyNumber(std::string_view key) {
  KeyNames& k = keyNames();
  std::lock_guard<std::mutex> guard(k.lock);
  auto it = k.numbers.find(key);
  if (it != k.numbers.end()) return it->second;
  if (static_cast<std::size_t>(k.count) == KeyNames::kMax) throw std::length_error("too many object key names");
  k.names[static_cast<std::size_t>(k.count)] = key;
  k.numbers.emplace(key, k.count);
  return k.count++;
}

std::string_view ObjectRecord::keyName(int number) {
  return keyNames().names[static_cast<std::size_t>(number) % KeyNames::kMax];
}

const char* className(int type) {
  return type >= 2 && type <= 24 ? kClassNames[static_cast<std::size_t>(type - 2)] : nullptr;
}

ObjectRecord::ObjectRecord(int type, ObjectRecord* owner, RecordKeyStore* store)
    : type_(type), owner_(owner), store_(store) {}

// Children are released with an explicit stack: nesting may be arbitrarily deep.
ObjectRecord::~ObjectRecord() {
  std::vector<std::unique_ptr<ObjectRecord>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<ObjectRecord> o = std::move(pending.back());
    pending.pop_back();
    for (auto& c : o->children_) pending.push_back(std::move(c));
    o->children_.clear();
  }
}

void ObjectRecord::endRead() { reading_ = false; }

int ObjectRecord::commonKeyIndex(std::string_view key) {
  for (std::size_t i = 0; i < std::size(kCommonKeys); ++i)
    if (kCommonKeys[i].key == key) return static_cast<int>(i);
  return -1;
}

RecordKeyStore* ObjectRecord::ownStore() {
  if (!ownStore_) ownStore_ = std::make_unique<RecordKeyStore>();
  return ownStore_.get();
}

void ObjectRecord::setCommon(int commonIndex, std::string_view value, int intValue) {
  if (commonIndex < static_cast<int>(std::size(kCommonKeys))) kCommonKeys[commonIndex].set(*this, value, intValue);
}

void ObjectRecord::applyKey(std::string_view key, std::string_view value, int intValue, int commonIndex) {
  applyKey(keyNumber(key), value, intValue, commonIndex);
}

std::optional<std::string_view> ObjectRecord::keyValue(std::string_view key) const {
  for (std::uint32_t i = keyCount_; i-- > 0;)
    if (keyName(keys_[i].key) == key) return std::string_view(keys_[i].value, keys_[i].size);
  return std::nullopt;
}

ObjectRecord* ObjectRecord::addChild(std::unique_ptr<ObjectRecord> child) {
  children_.push_back(std::move(child));
  return children_.back().get();
}

std::unique_ptr<ObjectRecord> createRecord(int type, ObjectRecord* owner, RecordKeyStore* store) {
  if (!className(type)) return nullptr;
  return std::make_unique<ObjectRecord>(type, owner, store);
}

}  // namespace rivaze::objects
