// List box and combo box: the author's items (with variables) in a platform list or drop-down
// list inside the object's border, the selection kept in step with the bound variable.
#pragma once

#include "objects/object.h"

#include <QStringList>

#include <string>
#include <vector>

class QComboBox;
class QListWidget;

namespace rivaze::script {
class ScriptRuntime;
}

namespace rivaze::objects {

class TFVPageList;

// Binds the list commands (ListBoxGetItem ... ListBoxSort) to lists found in the pages.
void bindListCommands(script::ScriptRuntime& rt, TFVPageList* pages);

// What the bound variable holds: the selected item's text or its 1-based position.
enum TVariableType : int { vtText = 0, vtIndex = 1 };

// The lines of an item text (CR LF, lone CR or LF end a line; a last empty line is none).
QStringList itemLines(const QString& text);

class TFolvaneListBox : public TFolvaneObj {
  Q_OBJECT
 public:
  explicit TFolvaneListBox(QWidget* parent, int type = otListBox);
  void readKey(std::string_view key, std::string_view value) override;
  void endRead() override;
  void PaintShape(QPainter& p) override;
  bool takesShortcut() const override { return true; }
  void pressShortcut() override;
  const std::string* actionFor(int eventCode) const override;

  // ---- items and selection ----
  // The items shown now.
  QStringList itemTexts() const;
  int count() const;
  // Replaces all items (sorted when the list keeps itself sorted), the selection kept by text.
  void setItems(const QStringList& items);
  void showItems(const QStringList& items, bool comboUnchosen);
  // Rows selected now, in list order.
  std::vector<int> selectedRows() const;
  // Selects from a variable value (text or position, multi-select lists: several).
  void selectFromValue(std::string_view value);
  // The value of the selection as the variable holds it.
  std::string selectionValue() const;
  // Writes the selection into the variable when it differs (no script).
  void writeSelection();
  // The inner list or drop-down list.
  QWidget* inner() const;

  // ---- item commands (rows from 0; the callers check them) ----
  // Inserts before row (count: appends); a list that keeps itself sorted sorts again.
  void insertItem(int row, const QString& text);
  // Appends items in one step (sorted again when the list keeps itself sorted).
  void appendItems(const QStringList& items);
  void removeItem(int row);
  void clearItems();
  // Removes every selected item.
  void removeSelected();
  void changeItem(int row, const QString& text);
  void moveItem(int from, int to);
  // Sorts the items once (case ignored), the selection kept.
  void sortItems();
  // After an item command: the selection into the variable; after adding, deleting or
  // changing a list's items also the selection taken again from the variable.
  void afterItemCommand(bool itemsChanged);

  std::string ChangeAction, DblClickAction;
  int VariableType = vtText;
  bool Sorted = false, MultiSelect = false, UseXPTheme = false;

 protected:
  void initializeBinding() override;
  void boundVariableChanged(std::string_view value) override;
  void notify(const Notice& n) override;
  bool watchesVariable(std::string_view reference) const override;
  void resizeEvent(QResizeEvent* e) override;
  void FillChanged() override { applyColours(); }
  void LineChanged() override { layoutInner(); }
  void FontChanged(bool styleChanged) override;
  void FontColorChanged() override { applyColours(); }

 private:
  // Items from the author's text, variables replaced.
  QStringList authorItems() const;
  void makeInner();
  void layoutInner();
  void applyColours();
  // A selection made by the user: the variable, then the change script, when it changed.
  void userSelected();
  // Selects exactly the rows (none: -1 for single lists), without reporting it.
  void selectRows(const std::vector<int>& rows);

  QListWidget* list_ = nullptr;
  QComboBox* combo_ = nullptr;
  bool updating_ = false;
  std::string lastValue_;  // what an unbound list last reported
};

class TFolvaneComboBox : public TFolvaneListBox {
  Q_OBJECT
 public:
  explicit TFolvaneComboBox(QWidget* parent) : TFolvaneListBox(parent, otComboBox) {}
};

}  // namespace rivaze::objects
