// List box and combo box: the author's items, drawn in the object's font and colours.
#pragma once

#include "objects/object.h"

#include <string>
#include <vector>

namespace rivaze::objects {

// List box and combo box share their keys; the list box draws its items, the combo box its
// first item and a drop-down button.
class TFolvaneListBox : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneListBox(QWidget* parent, int type = otListBox);
  void readKey(std::string_view key, std::string_view value) override;
  void PaintShape(QPainter& p) override;
  bool takesShortcut() const override { return true; }
  const std::string* actionFor(int eventCode) const override;
  std::vector<std::string> items() const;
  std::string ChangeAction, DblClickAction;
  int VariableType = 0;
  bool Sorted = false, MultiSelect = false, UseXPTheme = false;
};

class TFolvaneComboBox : public TFolvaneListBox {
  Q_OBJECT
 public:
  explicit TFolvaneComboBox(QWidget* parent) : TFolvaneListBox(parent, otComboBox) {}
};

}  // namespace rivaze::objects
