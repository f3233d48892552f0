// ScriptHost: the runtime state the language reads and changes outside itself (pages, the
// main window, notifications, the error box, close requests). The shell implements it; the
// base class answers harmlessly so that the language runs in unit tests without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivaze::script {

// Geometry values of the main window, read and written through one pair of calls.
enum class WindowMetric {
  WindowLeft, WindowTop, WindowWidth, WindowHeight,   // outer frame, screen coordinates
  ClientWidth, ClientHeight,                          // client area size
  PubWidth, PubHeight,                                // publication area size
  PubLeft, PubTop,                                    // screen position of the client area's top-left corner
};

// Publication settings and run facts the special variables report.
enum class PubInfo {
  Author, Colors, Version,   // header settings of the publication text
  Title,                     // main window caption
  AppTitle,                  // application (task bar) title
  WindowState,               // "Minimized", "Maximized" or "Normal"
  FocusedObject,             // name of the object with the keyboard focus
  ProgramPath,               // the program's own path (Windows form)
  CommandTail,               // the command line after the program's path
  PublicationPath,           // path of the running publication file (Windows form)
};

// What the menu item commands do to an item.
enum class MenuItemOp { Show, Hide, Enable, Disable };

// Index the deferred page change uses to mean "the last page of the history" (ReturnToPage).
inline constexpr int kReturnToPageIndex = -1;

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // Pages: current 1-based page number (0 when none), count without the master page, and
  // the title of the current page (the page being entered during a page change).
  virtual int currentPage() const { return 0; }
  virtual int pageCount() const { return 0; }
  virtual std::string pageTitle() const { return {}; }

  // Main window geometry; setWindowMetric carries out the write side of the special variables
  // (moving, sizing, relayout of the publication area, position lock).
  virtual int windowMetric(WindowMetric) const { return 0; }
  virtual void setWindowMetric(WindowMetric, int) {}

  // Texts of the publication and the window; setPubInfo handles the writable ones
  // (Title, AppTitle, WindowState) and ignores the rest.
  virtual std::string pubInfo(PubInfo) const { return {}; }
  virtual void setPubInfo(PubInfo, std::string_view) {}

  // Window order: 0 normal, 1 on top, 2 on bottom. applyWindowOrder is only called when
  // the order changes.
  virtual int windowOrder() const { return 0; }
  virtual void applyWindowOrder(int) {}

  // Mail server used by SendMail; an empty name means the publication has not chosen one.
  virtual std::string mailServer() const { return {}; }
  virtual void setMailServer(std::string_view) {}
  // Whether a non-empty server was chosen (written by the publication or answered by the user);
  // a host that keeps no record counts the name it holds now.
  virtual bool mailServerChosen() const { return !mailServer().empty(); }
  virtual void setMailServerChosen(bool) {}

  // Run facts: test run from the authoring tool, application mode letter ('A', 'S', 'T', 'W'),
  // main window handle.
  virtual bool testRun() const { return false; }
  virtual char appMode() const { return 'A'; }
  virtual long long windowHandle() const { return 0; }

  // A variable changed: reference is "[" + the name in capitals + "]", value the text now
  // held (empty when deleted). Objects, menus and windows that show it refresh themselves;
  // in a test run the debugger is told.
  virtual void variableChanged(std::string_view reference, std::string_view value) {}
  // Shows the error box with a [LastError] text (only called when error display is on).
  virtual void showError(std::string_view text) {}
  // Asks the main window to close (Exit and the like).
  virtual void requestClose() {}
  // Titles of the publication's pages, master page excluded.
  virtual std::vector<std::string> pageTitles() const { return {}; }

  // ---- Navigation and menus (the main window carries them out) ----
  // 1-based index of the page with this name (any case); 0 when none.
  virtual int pageIndexOf(std::string_view name) const { return 0; }
  // Changes to a page with its page actions (change action, exit action, enter action).
  virtual void gotoPage(int index) {}
  // Posts the change, so that it happens once the running script has ended; the index
  // kReturnToPageIndex stands for ReturnToPage.
  virtual void postGotoPage(int index) {}
  // Goes back to the last page of the page history.
  virtual void returnToPage() {}
  // The slide show: pages ("All" or names separated by "|"), interval in ms, "Loop", the
  // label called at its end.
  virtual void startSlideShow(std::string_view pages, std::string_view interval, std::string_view loop,
                              std::string_view endLabel) {}
  virtual void pauseSlideShow() {}
  virtual void stopSlideShow() {}
  // Shows, hides, enables or disables the menu item of that name; false when there is none.
  virtual bool changeMenuItem(std::string_view name, MenuItemOp op) { return false; }
  // Replaces the running publication by the one in that file (RunFolvane): [LastError] is set
  // when the file is not found; the running scripts stop once the new publication starts.
  virtual void replacePublication(std::string_view fileName, bool clearVars, bool closeWindows) {}
};

// The harmless host used when the shell has not installed one.
ScriptHost& defaultHost();

}  // namespace rivaze::script
