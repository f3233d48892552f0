// Floating windows of a publication: custom windows that lift a container off its page and
// show it in a window of its own, until the window closes and the container goes home. The
// manager keeps them in opening order, finds objects in them and closes them by name.
#pragma once

#include "objects/object.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QEventLoop;

namespace rivaze::script {
class ScriptRuntime;
}
namespace rivaze::objects {
class TFolvaneBackground;
class TFVPageList;
}

namespace rivaze::windows {

enum WindowKind : int { wkImage = 0, wkText = 1, wkBrowser = 2, wkCustom = 3 };
enum WindowFlag : int { wfWordWrap = 1, wfExclusive = 2, wfNoIcons = 4, wfFixedPos = 8, wfPersistent = 16 };
enum class BorderStyle { Dialog, None, Tool, Sizeable };

struct WindowStyle {
  BorderStyle border = BorderStyle::Dialog;
  int flags = 0;
  bool operator==(const WindowStyle&) const = default;
};

// The border and flags of a CustomWindow options text: "FIXEDPOS" alone decides (no border,
// flag 8); else the first of "NoBorder", "ToolWindow", "Sizeable" (dialog border without),
// with "Exclusive" 2, "NoCloseBtn" 4 and "@" 16.
WindowStyle customWindowStyle(std::string_view options);

// Where a floating window of `size` goes for a request (x, y; -1 centres) on a desktop: it
// shrinks to the desktop, centres on a monitor of `monitor` size measured from the desktop's
// corner (on the desktop when the monitor is narrower), and keeps off the right and bottom
// edges.
QRect placeWindow(QSize size, int x, int y, const QRect& desktop, QSize monitor);

// A file name shown by a viewer: "[" and "]" written as "[#91]" and "[#93]", so that the name
// is not taken for variable references.
std::string escapeBrackets(std::string_view file);

// The window's Qt flags for a border style and flags.
Qt::WindowFlags windowFlagsFor(const WindowStyle& style);

class TFloatingWindowForm;

class WindowManager {
 public:
  // The windows of one publication, whose objects reach what the context holds.
  explicit WindowManager(objects::ObjectContext& context);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  objects::ObjectContext& context() const { return ctx_; }

  // The pages containers come from (their host places the windows); null closes nothing.
  void setPages(objects::TFVPageList* pages);
  objects::TFVPageList* pages() const { return pages_; }

  // CustomWindow: opens (or brings to the front) the window of a container. An error text
  // comes back when nothing opened.
  std::string openCustom(std::string_view title, int x, int y, std::string_view container, std::string_view options);

  // ImageWindow / TextWindow: opens (or brings to the front) a viewer of a picture (kind 0) or
  // a text file (kind 1) named by the file as given; width and height (text: < 1 fits the
  // text) and the options ("WORDWRAP") are the text viewer's.
  void openViewer(int kind, std::string_view title, int x, int y, std::string_view file, int width = 0,
                  int height = 0, std::string_view options = {});

  // The open window of that name (any case), the first in opening order.
  TFloatingWindowForm* find(std::string_view name) const;
  // Closes the window of that name unless it is persistent; false when none closed.
  bool closeByName(std::string_view name);
  // Posts a close request to every window of the kinds (custom only, or the others), persistent
  // ones only when asked.
  void closeAll(bool customKind, bool persistentToo);
  // Closes every window now; the containers go home unless `discard` (the publication ends).
  void closeAllNow(bool discard);
  // The publication ends: every window closes now, its container discarded, and every window
  // made here is freed at once (a closed window is otherwise freed later, when what its
  // objects reach may be gone).
  void discardAll();
  // A publication that replaces another takes over the windows it left open (their objects
  // then reach this manager's context); those closed and not yet freed are freed now.
  void adoptOpenWindows(WindowManager& from);

  // An object in a container shown in a custom window.
  objects::TFolvaneObj* findObject(std::string_view name) const;
  // A variable changed: every custom window's objects hear of it.
  void broadcastVarChanged(std::string_view reference, std::string_view value);
  // FVM_SUSPEND ("1" resume) to the objects of every custom window.
  void broadcastSuspend(bool suspend);

  // The main window's on-top mode changed: every floating window follows (mode 1 topmost),
  // without moving or activating it.
  void setTopmost(bool on);
  // The main window that stays on top was minimised (its on-top floating windows hide) or
  // restored (they show again).
  void mainMinimised(bool minimised);

  // F1 in a custom window: the publication's help (false when it has none; the key goes on).
  std::function<bool()> onHelpKey;

  int count() const;
  int exclusiveCount() const { return exclusive_; }

 private:
  friend class TFloatingWindowForm;
  void closing(TFloatingWindowForm* w);
  // Keeps a window made here among those freed by discardAll.
  void remember(TFloatingWindowForm* w);

  objects::ObjectContext& ctx_;
  objects::TFVPageList* pages_ = nullptr;
  std::vector<QPointer<TFloatingWindowForm>> windows_;
  std::vector<QPointer<TFloatingWindowForm>> hiddenWithMain_;
  std::vector<QPointer<TFloatingWindowForm>> made_;  // every window made, until it is freed
  int exclusive_ = 0;
};

// A floating window; kind 3 hosts a container on a background of its own.
class TFloatingWindowForm : public QWidget {
  Q_OBJECT
 public:
  // manager: the windows it is one of (none for a browser's own window).
  TFloatingWindowForm(WindowManager* manager, int kind, std::string name, const WindowStyle& style, QWidget* parent);
  ~TFloatingWindowForm() override;

  int kind() const { return kind_; }
  const std::string& name() const { return name_; }
  int flags() const { return flags_; }
  BorderStyle border() const { return border_; }
  objects::TFolvaneBackground* background() const { return background_; }
  objects::TFolvaneObj* content() const { return content_; }
  bool closedByCommand() const { return closedByCommand_; }
  // A borderless window is dragged by its container: a left press starts it, a move hands it
  // to the system's window move.
  bool draggedByContent() const { return dragByContent_; }
  bool dragging() const { return dragging_; }

  // Moves the container onto the window's background (steps of the lift: home kept, page
  // exit, placed at 0,0, variable set, page enter, refresh, layout).
  void liftContainer(objects::TFolvaneObj* container);
  // Shows a viewer's content (a picture or an article made for the window) filling it.
  void setViewerContent(objects::TFolvaneObj* content);
  // Puts the container back where it was (or frees it when `discard` or its home is gone).
  void returnContainer(bool discard);
  // Shows the window: to the front, the open event, the size limits.
  void showWindow();
  // Exclusive windows: shows modally and waits until the window closes.
  void runModal();

  void setDiscardContent(bool on) { discard_ = on; }
  // The window (and every object on it) belongs to another manager from now on.
  void setManager(WindowManager& manager);
  void markClosedByCommand() { closedByCommand_ = true; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void readSizeLimits();

  WindowManager* manager_;
  int kind_;
  std::string name_;
  int flags_;
  BorderStyle border_;
  objects::TFolvaneBackground* background_ = nullptr;
  QPointer<objects::TFolvaneObj> content_;
  // The container's home: owner, page, siblings above it, bounds, visibility.
  QPointer<QWidget> home_;
  int homePage_ = -1;
  std::vector<QPointer<QWidget>> above_;
  QRect homeBounds_;
  bool homeVisible_ = true;
  bool discard_ = false, closedByCommand_ = false, closed_ = false;
  bool dragByContent_ = false, dragging_ = false;
  QEventLoop* modalLoop_ = nullptr;
};

// The shown floating window of that name (any case) among the application's top-level windows.
TFloatingWindowForm* shownFloatingWindow(std::string_view name);

// Binds ImageWindow, TextWindow, CustomWindow, CloseCustomWindow and CloseWindow; objects in custom windows are found
// first by the pages' look-up.
void bindWindowCommands(script::ScriptRuntime& rt, WindowManager* windows, objects::TFVPageList* pages);

}  // namespace rivaze::windows
