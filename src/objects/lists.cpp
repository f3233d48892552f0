// List and combo boxes: their keys, the inner controls, the items from the author's text and
// the selection kept in step with the bound variable.
#include "objects/lists.h"

#include "objects/key_rules.h"
#include "objects/painting.h"
#include "platform/codepage.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace rivaze::objects {

namespace {

using V = std::string_view;

// The inner list: no incremental search, rows as high as an "M" of the font.
class TSpecialListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;
  void keyboardSearch(const QString&) override {}
};

// Rows of a fixed height: the height of "M" in the list's font.
class FixedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(QFontMetrics(option.font).boundingRect(QLatin1Char('M')).height() + 2);
    return s;
  }
};

// Case-insensitive, locale-aware equality of item texts.
bool sameItem(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The position of a value as a whole number (non-numbers: 0).
int positionOf(V value) { return keyInt(value); }

}  // namespace

QStringList itemLines(const QString& text) {
  QString t = text;
  t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList out = t.split(QLatin1Char('\n'));
  if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
  return out;
}

TFolvaneListBox::TFolvaneListBox(QWidget* parent, int type) : TFolvaneObj(type, parent) {}

// Only the list box reports double clicks; the combo box has none.
const std::string* TFolvaneListBox::actionFor(int eventCode) const {
  if (eventCode == evDoubleClick && ObjType() == otListBox) return &DblClickAction;
  if (eventCode == evSelectionChanged) return &ChangeAction;
  return TFolvaneObj::actionFor(eventCode);
}

// The keys a TFolvaneListBox reads (its own table first, then the shared groups it accepts).
void TFolvaneListBox::readKey(V key, V value) {
  static const KeyRule<TFolvaneListBox> rules[] = {
      {"OBJACTION=", [](TFolvaneListBox& o, V v) { o.ChangeAction.assign(v); }},
      {"VARNAME=", [](TFolvaneListBox& o, V v) { o.VarName = keyVariable(v); }},
      {"VARTYPE=", [](TFolvaneListBox& o, V v) { o.VariableType = keyInt(v); }},
      {"SORTED=", [](TFolvaneListBox& o, V v) { o.Sorted = keyBool(v); }},
  };
  static const KeyRule<TFolvaneListBox> listOnly[] = {
      {"DBLCLICK=", [](TFolvaneListBox& o, V v) { o.DblClickAction.assign(v); }},
      {"MULTISELECT=", [](TFolvaneListBox& o, V v) { o.MultiSelect = keyBool(v); }},
  };
  static const KeyRule<TFolvaneListBox> comboOnly[] = {
      {"XPTHEME=", [](TFolvaneListBox& o, V v) { o.UseXPTheme = keyBool(v); }},
  };
  if (applyRule(rules, *this, key, value)) return;
  if (ObjType() == otListBox ? applyRule(listOnly, *this, key, value) : applyRule(comboOnly, *this, key, value))
    return;
  readSharedKey(key, value, kFontKeys | kHintKey | kShortcutKey | kEnterExitKeys | kTextKey);
}

void TFolvaneListBox::endRead() {
  makeInner();
  setItems(authorItems());
}

QWidget* TFolvaneListBox::inner() const {
  return list_ ? static_cast<QWidget*>(list_) : static_cast<QWidget*>(combo_);
}

void TFolvaneListBox::pressShortcut() {
  if (QWidget* w = inner()) w->setFocus(Qt::ShortcutFocusReason);
}

QStringList TFolvaneListBox::authorItems() const { return itemLines(platform::fromCodePage(expandVariables(runtime(), txt_))); }

// The inner control and its signals: user selections and (lists) double clicks.
void TFolvaneListBox::makeInner() {
  if (ObjType() == otListBox) {
    list_ = new TSpecialListBox(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new FixedRowDelegate(list_));
    list_->setSelectionMode(MultiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { userSelected(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { raiseEvent(evDoubleClick); });
  } else {
    combo_ = new QComboBox(this);
    combo_->setEditable(false);
    connect(combo_, &QComboBox::activated, this, [this] { userSelected(); });
  }
  QWidget* w = inner();
  w->setFont(objectFont());
  w->setFocusPolicy(Qt::StrongFocus);
  applyColours();
  layoutInner();
  w->show();
}

// The list fills the client area; the drop-down list sits at the top and the object takes
// its height plus the border.
void TFolvaneListBox::layoutInner() {
  const int lw = std::max(0, LineWidth());
  if (list_) list_->setGeometry(rect().adjusted(lw, lw, -lw, -lw));
  if (!combo_) return;
  const int h = combo_->sizeHint().height();
  combo_->setGeometry(lw, lw, std::max(0, width() - 2 * lw), h);
  if (height() != h + 2 * lw) resize(width(), h + 2 * lw);
}

void TFolvaneListBox::FontChanged(bool) {
  if (QWidget* w = inner()) w->setFont(objectFont());
  applyColours();
  layoutInner();
}

void TFolvaneListBox::applyColours() { setFieldColours(inner(), FillColor(), FontColor()); }

void TFolvaneListBox::resizeEvent(QResizeEvent* e) {
  TFolvaneObj::resizeEvent(e);
  layoutInner();
}

// Only the border is drawn here; the inner control draws the items.
void TFolvaneListBox::PaintShape(QPainter& p) {
  drawRectShape(p, rect(), fillBrush(), LineWidth(), LineStyle(), LineColor());
}

QStringList TFolvaneListBox::itemTexts() const {
  QStringList out;
  if (list_)
    for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  if (combo_)
    for (int i = 0; i < combo_->count(); ++i) out << combo_->itemText(i);
  return out;
}

int TFolvaneListBox::count() const { return list_ ? list_->count() : combo_ ? combo_->count() : 0; }

// Puts the items in the list or combo box without reporting a choice; a combo box can be
// left with nothing chosen.
void TFolvaneListBox::showItems(const QStringList& items, bool comboUnchosen) {
  updating_ = true;
  if (list_) {
    list_->clear();
    list_->addItems(items);
  }
  if (combo_) {
    combo_->clear();
    combo_->addItems(items);
    if (comboUnchosen) combo_->setCurrentIndex(-1);
  }
  updating_ = false;
}

void TFolvaneListBox::setItems(const QStringList& items) {
  QStringList sorted = items;
  if (Sorted) std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  showItems(sorted, true);
}

std::vector<int> TFolvaneListBox::selectedRows() const {
  std::vector<int> rows;
  if (combo_) {
    if (combo_->currentIndex() >= 0) rows.push_back(combo_->currentIndex());
    return rows;
  }
  if (!list_) return rows;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

void TFolvaneListBox::selectRows(const std::vector<int>& rows) {
  updating_ = true;
  if (combo_) combo_->setCurrentIndex(rows.empty() ? -1 : rows.front());
  if (list_) {
    list_->clearSelection();
    for (int r : rows)
      if (r >= 0 && r < list_->count()) list_->item(r)->setSelected(true);
    if (!rows.empty()) list_->setCurrentRow(rows.front(), QItemSelectionModel::NoUpdate);
  }
  updating_ = false;
}

// Single: the position (vtIndex) or the current item kept when it matches, else the first
// equal item. Multi: CR LF and CR become "|", each part selects its item.
void TFolvaneListBox::selectFromValue(V value) {
  const QStringList items = itemTexts();
  const QString v = platform::fromCodePage(value);
  std::vector<int> rows;
  if (list_ && MultiSelect) {
    QString joined = v;
    joined.replace(QLatin1String("\r\n"), QLatin1String("|")).replace(QLatin1Char('\r'), QLatin1Char('|'));
    if (sameItem(joined, platform::fromCodePage(selectionValue()).replace(QLatin1Char('\r'), QLatin1Char('|')))) return;
    for (const QString& part : joined.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
      int r = -1;
      if (VariableType == vtIndex) r = positionOf(platform::toCodePage(part)) - 1;
      else
        for (int i = 0; i < items.size() && r < 0; ++i)
          if (sameItem(items[i], part)) r = i;
      if (r >= 0 && r < items.size()) rows.push_back(r);
    }
  } else {
    const std::vector<int> now = selectedRows();
    int r = -1;
    if (VariableType == vtIndex) {
      r = positionOf(value) - 1;
    } else if (!now.empty() && sameItem(items[now.front()], v)) {
      r = now.front();
    } else {
      for (int i = 0; i < items.size() && r < 0; ++i)
        if (sameItem(items[i], v)) r = i;
    }
    if (r >= 0 && r < items.size()) rows.push_back(r);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows != selectedRows()) selectRows(rows);
}

// Texts or positions of the selected items, CR between several.
std::string TFolvaneListBox::selectionValue() const {
  const QStringList items = itemTexts();
  QStringList parts;
  for (int r : selectedRows()) parts << (VariableType == vtIndex ? QString::number(r + 1) : items[r]);
  return platform::toCodePage(parts.join(QLatin1Char('\r')));
}

void TFolvaneListBox::writeSelection() {
  const std::string v = selectionValue();
  if (!VarName.empty() && v != boundValue()) writeVariable(v);
  lastValue_ = v;
}

void TFolvaneListBox::userSelected() {
  if (updating_) return;
  const std::string v = selectionValue();
  const std::string before = VarName.empty() ? lastValue_ : boundValue();
  if (v == before) return;
  lastValue_ = v;
  writeVariable(v);
  raiseEvent(evSelectionChanged);
}

// ---- item commands ----

void TFolvaneListBox::insertItem(int row, const QString& text) {
  updating_ = true;
  if (list_) list_->insertItem(row, text);
  if (combo_) combo_->insertItem(row, text);
  updating_ = false;
  if (Sorted) sortItems();
}

void TFolvaneListBox::appendItems(const QStringList& items) {
  updating_ = true;
  if (list_) list_->addItems(items);
  if (combo_) combo_->addItems(items);
  updating_ = false;
  if (Sorted) sortItems();
}

// The removed item's selection goes with it: Qt would move it to the next item.
void TFolvaneListBox::removeItem(int row) {
  std::vector<int> keep;
  for (int r : selectedRows())
    if (r != row) keep.push_back(r > row ? r - 1 : r);
  updating_ = true;
  if (list_) delete list_->takeItem(row);
  if (combo_) combo_->removeItem(row);
  updating_ = false;
  selectRows(keep);
}

void TFolvaneListBox::clearItems() {
  updating_ = true;
  if (list_) list_->clear();
  if (combo_) combo_->clear();
  updating_ = false;
}

void TFolvaneListBox::removeSelected() {
  const std::vector<int> rows = selectedRows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) removeItem(*it);
}

void TFolvaneListBox::changeItem(int row, const QString& text) {
  updating_ = true;
  if (list_) list_->item(row)->setText(text);
  if (combo_) combo_->setItemText(row, text);
  updating_ = false;
}

void TFolvaneListBox::moveItem(int from, int to) {
  updating_ = true;
  if (list_) {
    const bool selected = list_->item(from)->isSelected();
    QListWidgetItem* it = list_->takeItem(from);
    list_->insertItem(to, it);
    it->setSelected(selected);
  }
  if (combo_) {
    const bool current = combo_->currentIndex() == from;
    const QString t = combo_->itemText(from);
    combo_->removeItem(from);
    combo_->insertItem(to, t);
    if (current) combo_->setCurrentIndex(to);
  }
  updating_ = false;
}

void TFolvaneListBox::sortItems() {
  const QStringList items = itemTexts();
  std::vector<int> order(items.size());
  for (int i = 0; i < int(order.size()); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return items[a].compare(items[b], Qt::CaseInsensitive) < 0; });
  const std::vector<int> was = selectedRows();
  QStringList sorted;
  std::vector<int> now;
  for (int i = 0; i < int(order.size()); ++i) {
    sorted << items[order[i]];
    if (std::binary_search(was.begin(), was.end(), order[i])) now.push_back(i);
  }
  showItems(sorted, false);
  selectRows(now);
}

void TFolvaneListBox::afterItemCommand(bool itemsChanged) {
  writeSelection();
  if (list_ && itemsChanged && !VarName.empty()) selectFromValue(boundValue());
}

// Items from the author's text, then the selection from the variable (a publication started in
// place of another one first empties the carried-over variable: nothing is selected).
void TFolvaneListBox::initializeBinding() {
  setItems(authorItems());
  if (chainedStart()) writeVariable("");
  if (!VarName.empty()) selectFromValue(boundValue());
  lastValue_ = selectionValue();
}

void TFolvaneListBox::boundVariableChanged(V value) { selectFromValue(value); }

bool TFolvaneListBox::watchesVariable(std::string_view reference) const {
  return TFolvaneObj::watchesVariable(reference) || mentionsVariable(txt_, reference);
}

// Items naming the changed variable are rebuilt; a shown page re-reads the selection.
void TFolvaneListBox::notify(const Notice& n) {
  TFolvaneObj::notify(n);
  switch (n.message) {
    case FVM_VARCHANGED:
      if (txt_.find('[') == std::string::npos || platform::toUpper(txt_).find(n.text1) == std::string::npos) break;
      setItems(authorItems());
      if (!VarName.empty()) selectFromValue(boundValue());
      break;
    case FVM_REFRESH:
      if (n.param == 0 && list_ && !VarName.empty()) selectFromValue(boundValue());
      break;
    case FVM_INITIALIZE:
    case FVM_LAYOUTCHANGED:
      if (QWidget* w = inner()) w->setFocusPolicy(onVisiblePageArea() ? Qt::StrongFocus : Qt::NoFocus);
      break;
    default: break;
  }
}

}  // namespace rivaze::objects
