// The object record: what the publication text says about one object (type, name, geometry,
// the common drawing properties) and the keys it received, in text order. The loader builds
// records; an object's widget (objects/object.h) is made from its record when its page is
// first needed.
#pragma once

#include <memory>
#include <optional>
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

class ObjectRecord {
 public:
  ObjectRecord(int type, ObjectRecord* owner);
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
  // Index of a key among the keys every type reads ("X=", "NAME=", …), or -1.
  static int commonKeyIndex(std::string_view key);
  // Called when a group's or container's end marker is read.
  void finishLayout() { layoutFinished_ = true; }
  bool layoutFinished() const { return layoutFinished_; }

  const std::vector<std::pair<std::string_view, std::string_view>>& keys() const { return keys_; }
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
  int type_;
  ObjectRecord* owner_;
  bool reading_ = false;
  bool layoutFinished_ = false;
  std::vector<std::pair<std::string_view, std::string_view>> keys_;
  std::vector<std::unique_ptr<ObjectRecord>> children_;
};

// Creates the record of a type code 2..24 (nullptr for any other code).
std::unique_ptr<ObjectRecord> createRecord(int type, ObjectRecord* owner);

}  // namespace rivaze::objects
