// The list commands, bound from the objects layer: ListBoxGetItem, ListBoxAddItem,
// ListBoxDeleteItem, ListBoxChangeItem, ListBoxMoveItem, ListBoxSize, ListBoxFindItem and
// ListBoxSort, on list boxes and (mostly) combo boxes.
#include "objects/lists.h"
#include "objects/command_target.h"
#include "objects/pagelist.h"
#include "platform/codepage.h"
#include "script/cmd_common.h"
#include "script/variables.h"

namespace rivaze::objects {

namespace {

// Longest item a combo box takes.
constexpr int kComboItemLimit = 255;

// The list named by parameter 1: a missing object reports message 251, other types give null.
TFolvaneListBox* targetList(script::CommandCall& c) {
  TFolvaneObj* o = commandObject(c);
  if (!o) return nullptr;
  return qobject_cast<TFolvaneListBox*>(o);
}

// A 1-based position parameter as a row, -1 when it is no valid position.
int rowOf(const TFolvaneListBox& l, std::string_view position) {
  const long long p = script::cmd::wholeNumber(position);
  return p >= 1 && p <= l.count() ? int(p - 1) : -1;
}

bool isList(const TFolvaneListBox& l) { return l.ObjType() == otListBox; }

void setVar(script::CommandCall& c, int param, std::string_view value) { c.rt.vars().set(c.param(param), value); }

// ListBoxGetItem name, position, variable: the item, "ALL" every item joined by "|".
void cmdGetItem(script::CommandCall& c) {
  TFolvaneListBox* l = targetList(c);
  if (!l) return;
  QString out;
  if (platform::equalsNoCase(c.param(2), "ALL")) out = l->itemTexts().join(QLatin1Char('|'));
  else if (int r = rowOf(*l, c.param(2)); r >= 0) out = l->itemTexts()[r];
  setVar(c, 3, platform::toCodePage(out));
}

// ListBoxAddItem name, position, text: insert before a valid position, else append; a list
// box with "ALL" appends each line and "|"-part.
void cmdAddItem(script::CommandCall& c) {
  TFolvaneListBox* l = targetList(c);
  if (!l) return;
  QString text = platform::fromCodePage(c.param(3));
  const int r = rowOf(*l, c.param(2));
  if (isList(*l) && r < 0 && platform::equalsNoCase(c.param(2), "ALL")) {
    text.replace(QLatin1Char('|'), QLatin1Char('\n'));
    l->appendItems(itemLines(text));
  } else {
    if (!isList(*l)) text.truncate(kComboItemLimit);
    l->insertItem(r >= 0 ? r : l->count(), text);
  }
  l->afterItemCommand(true);
}

// ListBoxDeleteItem name, position: a valid position, "ALL", or (multi-select lists) "SELECTED".
void cmdDeleteItem(script::CommandCall& c) {
  TFolvaneListBox* l = targetList(c);
  if (!l) return;
  if (int r = rowOf(*l, c.param(2)); r >= 0) l->removeItem(r);
  else if (platform::equalsNoCase(c.param(2), "ALL")) l->clearItems();
  else if (isList(*l) && l->MultiSelect && platform::equalsNoCase(c.param(2), "SELECTED")) l->removeSelected();
  else return;
  l->afterItemCommand(true);
}

// ListBoxChangeItem name, position, text.
void cmdChangeItem(script::CommandCall& c) {
  TFolvaneListBox* l = targetList(c);
  if (!l) return;
  const int r = rowOf(*l, c.param(2));
  if (r < 0) return;
  l->changeItem(r, platform::fromCodePage(c.param(3)));
  l->afterItemCommand(true);
}

// ListBoxMoveItem name, from, to: both valid and different.
void cmdMoveItem(script::CommandCall& c) {
  TFolvaneListBox* l = targetList(c);
  if (!l) return;
  const int from = rowOf(*l, c.param(2)), to = rowOf(*l, c.param(3));
  if (from < 0 || to < 0 || from == to) return;
  l->moveItem(from, to);
  l->afterItemCommand(false);
}

// ListBoxSize name, variable.
void cmdSize(script::CommandCall& c) {
  if (TFolvaneListBox* l = targetList(c)) setVar(c, 2, std::to_string(l->count()));
}

// ListBoxFindItem name, text, variable: the first equal item's position (case ignored), or 0.
void cmdFindItem(script::CommandCall& c) {
  TFolvaneListBox* l = targetList(c);
  if (!l) return;
  const QStringList items = l->itemTexts();
  const QString wanted = platform::fromCodePage(c.param(2));
  int at = 0;
  for (int i = 0; i < items.size() && !at; ++i)
    if (items[i].compare(wanted, Qt::CaseInsensitive) == 0) at = i + 1;
  setVar(c, 3, std::to_string(at));
}

// ListBoxSort name [, mode]: a list box given a mode keeps itself sorted while it is true;
// without one (or on a combo box) the items are sorted once.
void cmdSort(script::CommandCall& c) {
  TFolvaneListBox* l = targetList(c);
  if (!l) return;
  const bool modeGiven = isList(*l) && !c.param(2).empty();
  if (modeGiven) l->Sorted = script::cmd::switchOn(c.param(2));
  if (!modeGiven || l->Sorted) l->sortItems();
  l->afterItemCommand(false);
}

const script::cmd::NamedHandler kHandlers[] = {
    {"ListBoxGetItem", script::cmd::guarded<cmdGetItem>},
    {"ListBoxAddItem", script::cmd::guarded<cmdAddItem>},
    {"ListBoxDeleteItem", script::cmd::guarded<cmdDeleteItem>},
    {"ListBoxChangeItem", script::cmd::guarded<cmdChangeItem>},
    {"ListBoxMoveItem", script::cmd::guarded<cmdMoveItem>},
    {"ListBoxSize", script::cmd::guarded<cmdSize>},
    {"ListBoxFindItem", script::cmd::guarded<cmdFindItem>},
    {"ListBoxSort", script::cmd::guarded<cmdSort>},
};

}  // namespace

void bindListCommands(script::ScriptRuntime& rt, TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::objects
