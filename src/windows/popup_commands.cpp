// Balloon, StickyNote, PopUpImage, Menu and MenuEx: parameters in, one pop-up of each kind at a
// time, the chosen menu item out. Coordinates are publication-area pixels.
#include "windows/popup_commands.h"

#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/image_view.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "script/cmd_common.h"
#include "script/evaluator.h"
#include "script/events.h"
#include "script/host.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/popups.h"
#include "windows/query_form.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace rivaze::windows {

using script::CommandCall;
using script::WindowMetric;

namespace {

// The pop-ups of the publication the family was bound for.
PublicationPopups& popupsOf(CommandCall& c) { return *c.context<PublicationPopups>(); }

// Parameter i as text.
QString text(const CommandCall& c, int i) { return platform::fromCodePage(c.param(i)); }

// A coordinate: non-numbers count as 0, huge values are held well inside the int range.
int coordinate(const CommandCall& c, int i) {
  return int(std::clamp<long long>(script::cmd::wholeNumber(c.param(i)), INT_MIN / 4, INT_MAX / 4));
}

// A display time in milliseconds: -1 shown once, 0 until dismissed, else at most INT_MAX.
int displayTime(const CommandCall& c, int i) {
  const long long t = script::cmd::wholeNumber(c.param(i));
  if (t == -1) return -1;
  return t > 0 ? int(std::min<long long>(t, INT_MAX)) : 0;
}

// The main window the pop-ups of the command's runtime belong to.
QWidget* mainWindow(CommandCall& c) {
  return qobject_cast<QWidget*>(c.rt.runState().hooks().actionReceiver);
}

// The publication area on the screen.
QRect publicationArea(const CommandCall& c) {
  const script::ScriptHost& h = c.rt.host();
  return {h.windowMetric(WindowMetric::PubLeft), h.windowMetric(WindowMetric::PubTop),
          h.windowMetric(WindowMetric::PubWidth), h.windowMetric(WindowMetric::PubHeight)};
}

// The screen the publication shows on.
QRect screenOf(const QRect& area) {
  QScreen* s = QGuiApplication::screenAt(area.center());
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

// True when no pop-up can be shown: headless, or no widgets at all. The headless line is printed
// and a positive display time waited out, as a shown pop-up would take it.
bool headlessPopup(const char* command, const QString& what, int time) {
  if (!platform::isHeadless() && qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  platform::printDialogNotice(QString::fromLatin1(command), messageLines(what));
  if (time > 0 && QCoreApplication::instance()) {
    QEventLoop wait;
    QTimer::singleShot(time, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return true;
}

// Balloon text [x y [time]]: -1 or no position points at the mouse.
void cmdBalloon(CommandCall& c) {
  const QString body = messageLines(text(c, 1));
  const int time = c.count >= 4 ? displayTime(c, 4) : 0;
  if (headlessPopup("Balloon", text(c, 1), time) || popupsOf(c).balloon) return;
  const QRect area = publicationArea(c);
  int x = c.count >= 2 ? coordinate(c, 2) : -1;
  int y = c.count >= 3 ? coordinate(c, 3) : -1;
  const QPoint mouse = QCursor::pos();
  const QPoint target(x == -1 ? mouse.x() : area.left() + x, y == -1 ? mouse.y() : area.top() + y);
  auto* form = new TPopUpBalloonForm(body, target, mainWindow(c), screenOf(area));
  popupsOf(c).balloon = form;
  form->popUp(form->placement().frame.topLeft(), time);
  delete form;
}

// StickyNote x y text time
void cmdStickyNote(CommandCall& c) {
  const int time = displayTime(c, 4);
  if (headlessPopup("StickyNote", text(c, 3), time) || popupsOf(c).note) return;
  const QRect area = publicationArea(c);
  const QRect screen = screenOf(area);
  auto* form = new TPopUpStickyNoteForm(messageLines(text(c, 3)), mainWindow(c), screen.width());
  popupsOf(c).note = form;
  QRect r(placeInArea(coordinate(c, 1), coordinate(c, 2), form->size(), area), form->size());
  r = keepInside(r, screen);
  form->popUp(r.topLeft(), time);
  delete form;
}

// The picture of a file, with the bottom-left colour transparent when asked; null when missing.
QImage pictureOf(const std::string& name, bool transparent) {
  const std::string file = objects::resolveFileName(name);
  objects::ImageCache& cache = objects::ImageCache::instance();
  int width = 0, height = 0;
  bool alpha = false;
  if (file.empty() || !cache.imageSize(file, width, height, alpha)) return {};
  objects::CacheFetch got = cache.fetch(file, transparent ? objects::kKeyBottomLeft : objects::kKeyNone);
  if (!got) return {};
  QImage img = got.image->BadImage() ? QImage() : got.image->image(true);
  cache.release(got.image);
  return img;
}

// PopUpImage x y file time effect speed
void cmdPopUpImage(CommandCall& c) {
  const int time = displayTime(c, 4);
  const bool transparent = platform::equalsNoCase(c.param(5), "Transparent");
  if (popupsOf(c).picture) return;  // one at a time; the second request succeeds without showing
  const QImage img = pictureOf(c.param(3), transparent);
  if (img.isNull()) {
    if (c.ev) c.ev->reportError(script::kErrNoSuchFile, c.param(3));
    else c.rt.setLastError(script::scriptErrorText(script::kErrNoSuchFile, c.param(3)));
    return;
  }
  // The headless line names the file as written, without the folder or embedded-file prefix.
  const QString shown = text(c, 3);
  if (headlessPopup("PopUpImage", shown.mid(std::max(shown.lastIndexOf(u'\\'), shown.lastIndexOf(u'/')) + 1), time))
    return;
  const QRect area = publicationArea(c);
  auto* form = new TPopUpImageForm(img, mainWindow(c));
  form->setEffect(c.param(5), c.param(6));
  popupsOf(c).picture = form;
  form->popUp(placeInArea(coordinate(c, 1), coordinate(c, 2), form->size(), area), time);
  delete form;
}

// Opens a menu; the number of the item chosen, 0 for none. A menu already open is closed and
// nothing is chosen from either.
int runMenu(CommandCall& c, const QStringList& items) {
  if (auto* open = static_cast<TPopUpMenuForm*>(popupsOf(c).menu.data())) {
    open->finish(kPopupCancelled);
    return 0;
  }
  if (headlessPopup(c.id == script::cmd::builtinId("Menu") ? "Menu" : "MenuEx", items.join(u'|'), 0)) return 0;
  const QRect area = publicationArea(c);
  const QRect screen = screenOf(area);
  auto* form = new TPopUpMenuForm(items, mainWindow(c), screen.height());
  popupsOf(c).menu = form;
  // -1 centres over the main window's client area placed at the publication area's corner.
  const script::ScriptHost& h = c.rt.host();
  const QRect client(area.topLeft(), QSize(h.windowMetric(WindowMetric::ClientWidth),
                                           h.windowMetric(WindowMetric::ClientHeight)));
  form->popUp(placeInArea(coordinate(c, 1), coordinate(c, 2), form->size(), client), 0);
  const int chosen = form->chosen();
  delete form;
  return chosen;
}

// Menu x y items: the k-th of the n lines after it runs for item k; none runs without a choice.
void cmdMenu(CommandCall& c) {
  const QStringList items = menuItems(text(c, 3));
  if (items.isEmpty()) return;
  const int n = static_cast<int>(items.size());
  const int k = runMenu(c, items);
  if (!c.ev) return;
  if (k >= 1 && k <= n) {
    c.ev->setCurrentLine(c.ev->currentLine() + k - 1);
    c.ev->setPendingSkip(n - k);
  } else {
    c.ev->setCurrentLine(c.ev->currentLine() + n);
  }
}

// MenuEx x y items variable: the number of the item chosen, 0 for none.
void cmdMenuEx(CommandCall& c) {
  const QStringList items = menuItems(text(c, 3));
  if (items.isEmpty()) return;
  c.rt.vars().set(c.param(4), std::to_string(runMenu(c, items)));
}

constexpr script::cmd::NamedHandler kHandlers[] = {
    {"Balloon", script::cmd::guarded<cmdBalloon>},       {"StickyNote", script::cmd::guarded<cmdStickyNote>},
    {"PopUpImage", script::cmd::guarded<cmdPopUpImage>}, {"Menu", script::cmd::guarded<cmdMenu>},
    {"MenuEx", script::cmd::guarded<cmdMenuEx>},
};

}  // namespace

void bindPopupCommands(script::ScriptRuntime& rt, PublicationPopups& popups) {
  script::cmd::bindNamed(rt, kHandlers, &popups);
}

}  // namespace rivaze::windows
