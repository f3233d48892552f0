// The publication object: the data every object type keeps (type, name, geometry, the common
// drawing properties) and the keys it received from the publication text, in text order.
// Objects are plain records while a publication loads; their on-screen form is made when
// their page is shown.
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

class TFolvaneObj {
 public:
  TFolvaneObj(int type, TFolvaneObj* owner);
  virtual ~TFolvaneObj();
  TFolvaneObj(const TFolvaneObj&) = delete;
  TFolvaneObj& operator=(const TFolvaneObj&) = delete;

  int type() const { return type_; }
  const char* className() const { return objects::className(type_); }
  TFolvaneObj* owner() const { return owner_; }
  bool isGroup() const { return type_ == otGroup; }
  bool isContainer() const { return type_ == otContainer; }
  bool holdsChildren() const { return isGroup() || isContainer(); }

  // Reading state: keys arrive between beginRead() and endRead(); the object lays itself out
  // once, when it leaves that state.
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
  // Type-specific keys; the base ignores them (they stay in keys()).
  virtual void readKey(std::string_view key, std::string_view value, int intValue) {}
  // Called when a group's or container's end marker is read.
  virtual void finishLayout() {}

  const std::vector<std::pair<std::string_view, std::string_view>>& keys() const { return keys_; }
  // The last value given for a key, or nothing.
  std::optional<std::string_view> keyValue(std::string_view key) const;

  // Children of a group or container, in text order.
  const std::vector<std::unique_ptr<TFolvaneObj>>& children() const { return children_; }
  TFolvaneObj* addChild(std::unique_ptr<TFolvaneObj> child);

  // Common properties with their defaults.
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  int lineColor = 0, lineWidth = 1, lineStyle = 0;
  int fillColor = 16777215, fillPattern = 0;
  bool fillMode = false;  // transparent fill
  bool visible = true, enabled = true;
  int tabOrder = 0, anchor = 0;

 protected:
  virtual void layout() {}

 private:
  int type_;
  TFolvaneObj* owner_;
  bool reading_ = false;
  std::vector<std::pair<std::string_view, std::string_view>> keys_;
  std::vector<std::unique_ptr<TFolvaneObj>> children_;
};

// Creates the object of a type code 2..24 (nullptr for any other code).
std::unique_ptr<TFolvaneObj> createObject(int type, TFolvaneObj* owner);

}  // namespace rivaze::objects
