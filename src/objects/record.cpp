// Object records, the common keys and the record factory by type code.
#include "objects/record.h"

#include <array>

namespace rivaze::objects {

namespace {

// Indexed by type code minus 2, so type 2 maps to index 0 and type 24 to index 22. The order must
// follow the ObjectType codes.
constexpr std::array<const char*, 23> kClassNames = {
    "TFolvaneArticle", "TFolvanePushBtn", "TFolvanePicture", "TFolvaneRect",
    "TFolvaneCircle", "TFolvaneLine", "TFolvaneText", "TFolvaneEditField",
    "TFolvaneListBox", "TFolvaneComboBox", "TFolvaneCheckBox", "TFolvaneRadioBtn",
    "TFolvaneWebBrowser", "TFolvaneTimer", "TFolvaneTrackBar", "TFolvaneRoundRect",
    "TFolvaneMediaPlayer", "TFolvaneAnimator", "TFolvaneGroup", "TFolvaneContainer",
    "TFolvaneFlash", "TFolvanePolygon", "TFolvaneLinkedArticle"};

// Setter of one common key.
using CommonSetter = void (*)(ObjectRecord&, std::string_view, int);

// A key text, with its "=", paired with its setter. Callers can store indices into kCommonKeys
// from commonKeyIndex, so reordering the table changes what those indices mean.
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
       // An out-of-range style such as 9 leaves the earlier value in place, which is 0 by default.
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

}  // namespace

const char* className(int type) {
  // Type 4 gives index 2, "TFolvanePicture". Types 1 and 25 fail the range test and give nullptr
  // without touching the array.
  return type >= 2 && type <= 24 ? kClassNames[static_cast<std::size_t>(type - 2)] : nullptr;
}

ObjectRecord::ObjectRecord(int type, ObjectRecord* owner) : type_(type), owner_(owner) {}

// Children are released with an explicit stack: nesting may be arbitrarily deep.
ObjectRecord::~ObjectRecord() {
  // Each popped record has its children moved onto the stack before it is destroyed. Its own
  // destructor then finds children_ empty, so recursion never goes deeper than one level.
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
  // A linear scan that returns the first match. An unknown key such as "FOO=" gives -1.
  for (std::size_t i = 0; i < std::size(kCommonKeys); ++i)
    if (kCommonKeys[i].key == key) return static_cast<int>(i);
  return -1;
}

void ObjectRecord::applyKey(std::string_view key, std::string_view value, int intValue, int commonIndex) {
  // Reserves room on the first key to cut early reallocations.
  if (keys_.empty()) keys_.reserve(16);
  keys_.emplace_back(key, value);
  // Every key is stored, common or not. The setter runs only for an index inside the table, so -1
  // just records the key.
  if (commonIndex >= 0 && commonIndex < static_cast<int>(std::size(kCommonKeys)))
    kCommonKeys[commonIndex].set(*this, value, intValue);
}

std::optional<std::string_view> ObjectRecord::keyValue(std::string_view key) const {
  // Scans from the back so the last value wins: "X=5" followed by "X=7" yields "7".
  for (auto it = keys_.rbegin(); it != keys_.rend(); ++it)
    if (it->first == key) return it->second;
  return std::nullopt;
}

ObjectRecord* ObjectRecord::addChild(std::unique_ptr<ObjectRecord> child) {
  children_.push_back(std::move(child));
  // The returned pointer stays valid while the parent lives. Vector growth moves only the
  // unique_ptr, not the record.
  return children_.back().get();
}

std::unique_ptr<ObjectRecord> createRecord(int type, ObjectRecord* owner) {
  // Uses the same 2..24 range as className.
  if (!className(type)) return nullptr;
  return std::make_unique<ObjectRecord>(type, owner);
}

}  // namespace rivaze::objects
