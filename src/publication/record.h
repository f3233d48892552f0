// The object record: what the publication text says about one object (type, name, geometry,
// the common drawing properties) and the keys it received, in text order. The loader builds
// records; the objects library makes an object's widget from its record when its page is first
// needed.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rivaze::objects {

// Object type codes of the publication text.
enum ObjectType : int {
  otArticle = 2, otPushButton = 3, otPicture = 4, otRect = 5, otCircle = 6, otLine = 7,
  otText = 8, otEditField = 9, otListBox = 10, otComboBox = 11, otCheckBox = 12,
  otRadioButton = 13, otWebBrowser = 14, otTimer = 15, otTrackBar = 16, otRoundRect = 17,
  otMediaPlayer = 18, otAnimator = 19, otGroup = 20, otContainer = 21, otFlash = 22,
  otPolygon = 23, otLinkedArticle = 24,
};

// Class name of a type code ("TFolvanePushBtn" for 3), or nullptr outside 2..24.
const char* className(int type);

// Colour values with a meaning of their own.
inline constexpr int kColorNone = 536870911;
inline constexpr int kColorDefault = 536870912;

// One key a record received: the key's number among the key names (see ObjectRecord::keyNumber)
// and a view of its value. 16 bytes, kept in bulk by a RecordKeyStore.
struct RecordKey {
  const char* value;
  std::uint32_t size;
  std::uint16_t key;
};

// Bulk storage of the keys of many records: blocks of RecordKey handed out from the top. Only
// the record that took the top last can grow its run in place; any other run moves on growth.
class RecordKeyStore {
 public:
  RecordKeyStore() = default;
  RecordKeyStore(const RecordKeyStore&) = delete;
  RecordKeyStore& operator=(const RecordKeyStore&) = delete;

  // Appends one key to the run [run, run + count) and returns the run's (possibly new) start.
  // The fields are stored one by one: a key built elsewhere and copied whole would be read back
  // before its parts reach memory.
  RecordKey* append(RecordKey* run, std::size_t count, const char* value, std::uint32_t size, std::uint16_t key) {
    if (count == 0) run = top_;  // an empty run starts at the top
    if (run + count == top_ && top_ != end_) {
      RecordKey* slot = top_++;
      slot->value = value;
      slot->size = size;
      slot->key = key;
      return run;
    }
    return appendMoving(run, count, RecordKey{value, size, key});
  }

 private:
  RecordKey* appendMoving(RecordKey* run, std::size_t count, const RecordKey& key);

  std::vector<std::unique_ptr<RecordKey[]>> blocks_;
  RecordKey* top_ = nullptr;
  RecordKey* end_ = nullptr;
  std::size_t blockSize_ = 0;  // keys of the last regular block
};

class ObjectRecord {
 public:
  // A record keeps its keys in the store when one is given (it must outlive the record), else in
  // a store of its own.
  ObjectRecord(int type, ObjectRecord* owner, RecordKeyStore* store = nullptr);
  ~ObjectRecord();
  ObjectRecord(const ObjectRecord&) = delete;
  ObjectRecord& operator=(const ObjectRecord&) = delete;

  int type() const { return type_; }
  const char* className() const { return objects::className(type_); }
  ObjectRecord* owner() const { return owner_; }
  bool isGroup() const { return type_ == otGroup; }
  bool isContainer() const { return type_ == otContainer; }
  bool holdsChildren() const { return isGroup() || isContainer(); }

  // Reading state: keys arrive between beginRead() and endRead().
  void beginRead() { reading_ = true; }
  void endRead();
  bool reading() const { return reading_; }

  // Hands one object key (upper case, with its "=", in static storage such as the loader's key
  // table) to the object. Keys read by every type set the common properties; every key is
  // also kept in text order. The value is kept as a view: it must live as long as the object
  // (the publication keeps the text its objects were read from).
  void applyKey(std::string_view key, std::string_view value, int intValue) {
    applyKey(key, value, intValue, commonKeyIndex(key));
  }
  // The same with the key's index among the keys every type reads (see commonKeyIndex).
  void applyKey(std::string_view key, std::string_view value, int intValue, int commonIndex);
  // The same with the key's number (see keyNumber): what the loader calls for every key.
  void applyKey(int keyNumber, std::string_view value, int intValue, int commonIndex) {
    if (value.size() > UINT32_MAX) throw std::length_error("object key value too long");
    keys_ = store()->append(keys_, keyCount_, value.data(), static_cast<std::uint32_t>(value.size()),
                            static_cast<std::uint16_t>(keyNumber));
    ++keyCount_;
    if (commonIndex >= 0) setCommon(commonIndex, value, intValue);
  }
  // Index of a key among the keys every type reads ("X=", "NAME=", …), or -1.
  static int commonKeyIndex(std::string_view key);
  // Number of a key name (in static storage) among every key name records were given; the
  // first use of a name numbers it. Throws std::length_error past 4096 names.
  static int keyNumber(std::string_view key);
  // The key name of a number from keyNumber.
  static std::string_view keyName(int number);
  // Called when a group's or container's end marker is read.
  void finishLayout() { layoutFinished_ = true; }
  bool layoutFinished() const { return layoutFinished_; }

  // The keys in text order, each as a pair of key name and value.
  class KeyList {
   public:
    using value_type = std::pair<std::string_view, std::string_view>;
    class iterator {
     public:
      using iterator_category = std::random_access_iterator_tag;
      using value_type = KeyList::value_type;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = value_type;
      iterator() = default;
      explicit iterator(const RecordKey* p) : p_(p) {}
      value_type operator*() const { return {keyName(p_->key), {p_->value, p_->size}}; }
      value_type operator[](difference_type n) const { return *(*this + n); }
      iterator& operator++() { ++p_; return *this; }
      iterator operator++(int) { iterator t = *this; ++p_; return t; }
      iterator& operator--() { --p_; return *this; }
      iterator operator--(int) { iterator t = *this; --p_; return t; }
      iterator& operator+=(difference_type n) { p_ += n; return *this; }
      iterator& operator-=(difference_type n) { p_ -= n; return *this; }
      friend iterator operator+(iterator i, difference_type n) { return i += n; }
      friend iterator operator+(difference_type n, iterator i) { return i += n; }
      friend iterator operator-(iterator i, difference_type n) { return i -= n; }
      friend difference_type operator-(iterator a, iterator b) { return a.p_ - b.p_; }
      friend auto operator<=>(iterator a, iterator b) = default;
     private:
      const RecordKey* p_ = nullptr;
    };
    using const_iterator = iterator;
    KeyList(const RecordKey* first, std::size_t count) : first_(first), count_(count) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(first_ + count_); }
    std::reverse_iterator<iterator> rbegin() const { return std::reverse_iterator<iterator>(end()); }
    std::reverse_iterator<iterator> rend() const { return std::reverse_iterator<iterator>(begin()); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    value_type operator[](std::size_t i) const { return begin()[static_cast<std::ptrdiff_t>(i)]; }
   private:
    const RecordKey* first_;
    std::size_t count_;
  };
  KeyList keys() const { return KeyList(keys_, keyCount_); }
  // The last value given for a key, or nothing.
  std::optional<std::string_view> keyValue(std::string_view key) const;

  // Children of a group or container, in text order.
  const std::vector<std::unique_ptr<ObjectRecord>>& children() const { return children_; }
  ObjectRecord* addChild(std::unique_ptr<ObjectRecord> child);

  // Common properties with their defaults.
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  int lineColor = 0, lineWidth = 1, lineStyle = 0;
  int fillColor = -2147483633, fillPattern = 0;  // the button-face system colour
  bool fillMode = false;  // transparent fill
  bool visible = true, enabled = true;
  int tabOrder = 0, anchor = 0;

 private:
  // The store the keys go to: the given one, else one of the record's own.
  RecordKeyStore* store() { return store_ ? store_ : ownStore(); }
  RecordKeyStore* ownStore();
  // Sets the common property of a key every type reads.
  void setCommon(int commonIndex, std::string_view value, int intValue);

  int type_;
  ObjectRecord* owner_;
  bool reading_ = false;
  bool layoutFinished_ = false;
  std::uint32_t keyCount_ = 0;
  RecordKey* keys_ = nullptr;
  RecordKeyStore* store_;
  std::unique_ptr<RecordKeyStore> ownStore_;
  std::vector<std::unique_ptr<ObjectRecord>> children_;
};

// Creates the record of a type code 2..24 (nullptr for any other code); its keys go to the
// store when one is given.
std::unique_ptr<ObjectRecord> createRecord(int type, ObjectRecord* owner, RecordKeyStore* store = nullptr);

}  // namespace rivaze::objects
