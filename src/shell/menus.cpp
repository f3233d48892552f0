// The main window's menus: the main menu and the tray menu built from the publication, captions
// that show variables (refreshed when those change), ticks mirrored by MenuVar variables,
// shortcuts, and the menu item commands (show, hide, enable, disable).
#include "shell/workform.h"

#include "platform/codepage.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "script/vartypes.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

namespace rivaze::shell {

using platform::fromCodePage;

namespace {

// Virtual key codes without a letter or digit of their own, as Qt keys.
constexpr std::pair<int, int> kVirtualKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},    {0x0D, Qt::Key_Return}, {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},   {0x26, Qt::Key_Up},     {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete}};

// Virtual key code with modifier bits (0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) as a key sequence.
QKeySequence keyFromVirtual(int code) {
  int vk = code & 0xFF;
  int key = 0;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) key = vk;
  else if (vk >= 0x70 && vk <= 0x87) key = Qt::Key_F1 + (vk - 0x70);
  else
    for (auto [v, k] : kVirtualKeys)
      if (v == vk) key = k;
  if (!key) return {};
  if (code & 0x2000) key |= Qt::SHIFT;
  if (code & 0x4000) key |= Qt::CTRL;
  if (code & 0x8000) key |= Qt::ALT;
  return QKeySequence(key);
}

// The reference a MenuVar names, as variable notifications carry it ("[NAME]").
std::string menuVarReference(const std::string& var) {
  return platform::toUpper(script::VariableStore::normalise(script::trimBlanks(var)));
}

}  // namespace

// The caption as shown: variables replaced when it names any.
QString TWorkForm::menuCaption(const MenuItem& item) const {
  if (item.caption.find('[') == std::string::npos) return fromCodePage(item.caption);
  return fromCodePage(script::ScriptRuntime::global().vars().substitute(item.caption, script::SubstMode::Text));
}

// One item (a submenu when it has items of its own) added to a menu; separators give null.
QAction* TWorkForm::addMenuItem(QMenu* menu, const MenuItem& item, bool tray) {
  if (item.isSeparator()) {
    menuEntries_.push_back({&item, menu->addSeparator(), tray});
    return nullptr;
  }
  QAction* a = nullptr;
  if (!item.items.empty()) {
    QMenu* sub = menu->addMenu(menuCaption(item));
    a = sub->menuAction();
    menuEntries_.push_back({&item, a, tray});
    fillMenu(sub, item, tray);
  } else {
    a = menu->addAction(menuCaption(item));
    menuEntries_.push_back({&item, a, tray});
    const bool toggles = item.state & 8;
    if (toggles || !item.var.empty()) {
      a->setCheckable(true);
      a->setChecked(toggles && (item.state & 4));
    }
    a->setShortcut(keyFromVirtual(item.key));
    const MenuItem* it = &item;
    connect(a, &QAction::triggered, this, [this, it, a, toggles, tray](bool checked) {
      // An item that does not toggle keeps its tick; only its variable may change it.
      if (!toggles && a->isCheckable()) a->setChecked(!checked);
      runMenuItem(*it, toggles ? checked : a->isChecked(), tray);
    });
  }
  a->setVisible(item.state & 1);
  a->setEnabled(item.state & 2);
  return a;
}

void TWorkForm::fillMenu(QMenu* menu, const MenuItem& level, bool tray) {
  for (const auto& item : level.items) addMenuItem(menu, *item, tray);
}

QMenuBar* TWorkForm::madeMenuBar() const { return qobject_cast<QMenuBar*>(menuWidget()); }

int TWorkForm::menuBarHeight() const {
  const QMenuBar* bar = madeMenuBar();
  return bar && bar->isVisibleTo(this) ? bar->sizeHint().height() : 0;
}

// The publication's main menu in the menu bar; without one, no menu bar is made or shown.
void TWorkForm::installMenus() {
  if (QMenuBar* bar = madeMenuBar()) bar->clear();
  menuEntries_.clear();
  if (!pub().mainMenu || pub().mainMenu->items.empty()) {
    if (QMenuBar* bar = madeMenuBar()) bar->hide();
    return;
  }
  for (const auto& top : pub().mainMenu->items) {
    if (!top->items.empty() || top->isSeparator()) {
      QMenu* m = menuBar()->addMenu(menuCaption(*top));
      menuEntries_.push_back({top.get(), m->menuAction(), false});
      m->menuAction()->setVisible(top->state & 1);
      m->setEnabled(top->state & 2);
      fillMenu(m, *top, false);
      continue;
    }
    // A top-level item without a submenu is a command of the menu bar itself.
    QAction* a = menuBar()->addAction(menuCaption(*top));
    menuEntries_.push_back({top.get(), a, false});
    a->setVisible(top->state & 1);
    a->setEnabled(top->state & 2);
    a->setShortcut(keyFromVirtual(top->key));
    const MenuItem* it = top.get();
    connect(a, &QAction::triggered, this, [this, it](bool checked) { runMenuItem(*it, checked, false); });
  }
  menuBar()->show();
}

QString trayTip(const QString& title) { return title.section(u'|', 0, 0).left(63); }

void TWorkForm::createTrayIcon() {
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(trayTip(appTitle_));
  if (pub().trayMenu) {
    trayMenu_ = std::make_unique<QMenu>();
    fillMenu(trayMenu_.get(), *pub().trayMenu, true);
    tray_->setContextMenu(trayMenu_.get());
  }
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) {
      showNormal();
      raise();
      activateWindow();
      if (pub().settings.windowOrder == 1) applyWindowOrder(1);
    } else if (r == QSystemTrayIcon::Context) {
      raise();
    }
  });
  tray_->show();
}

// Captions that name the variable are expanded again; items whose MenuVar it is take the tick
// from its value.
void TWorkForm::refreshMenus(std::string_view reference, std::string_view value) {
  if (menuEntries_.empty()) return;
  for (const MenuEntry& e : menuEntries_) {
    const MenuItem& item = *e.item;
    if (item.isSeparator()) continue;
    if (item.caption.find('[') != std::string::npos &&
        platform::findNoCase(item.caption, reference) != std::string_view::npos)
      e.action->setText(menuCaption(item));
    if (!item.var.empty() && e.action->isCheckable() && menuVarReference(item.var) == reference)
      e.action->setChecked(script::isTrueWord(value));
  }
}

QAction* TWorkForm::menuAction(std::string_view name) const {
  for (bool tray : {false, true})
    for (const MenuEntry& e : menuEntries_)
      if (e.tray == tray && platform::equalsNoCase(e.item->name, name)) return e.action;
  return nullptr;
}

bool TWorkForm::changeMenuItem(std::string_view name, script::MenuItemOp op) {
  const MenuEntry* found = nullptr;
  for (bool tray : {false, true}) {
    for (const MenuEntry& e : menuEntries_)
      if (!found && e.tray == tray && platform::equalsNoCase(e.item->name, name)) found = &e;
  }
  if (!found) return false;
  if (found->item->isSeparator()) return true;
  QAction* a = found->action;
  switch (op) {
    case script::MenuItemOp::Show: a->setVisible(true); break;
    case script::MenuItemOp::Hide: a->setVisible(false); break;
    case script::MenuItemOp::Enable: a->setEnabled(true); break;
    case script::MenuItemOp::Disable: a->setEnabled(false); break;
  }
  return true;
}

}  // namespace rivaze::shell
