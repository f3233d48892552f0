// The web engine of browser objects on Qt WebEngine: a view made when the page is shown and
// freed when it is left, script links and the before- and after-navigation scripts, the
// page bridge (window.external.fvExecAction, fvGetVar, fvSetVar) and the operations the
// browser commands use.
#pragma once

#include "objects/browser_engine.h"
#include "web/embedded_scheme.h"

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace rivaze::objects {
class TFolvaneWebBrowser;
}

namespace rivaze::shell {
class Files;
}

namespace rivaze::web {

class BrowserControl;

// What the engine needs from the publication: its files and its title.
struct WebSources {
  std::shared_ptr<shell::Files> files;   // none: pages find no embedded file
  std::function<std::string()> title;          // the publication's title
};

// What a page's request for a file name reads: the newest embedded file stored as ":" + name
// or with that file-name part.
EmbeddedReader pageFileReader(std::shared_ptr<shell::Files> files);

// The installed engine.
class WebEngine : public objects::BrowserEngine {
 public:
  explicit WebEngine(WebSources sources);
  ~WebEngine() override;
  void notify(objects::TFolvaneWebBrowser& browser, const objects::Notice& n) override;
  bool paintView(objects::TFolvaneWebBrowser& browser, QPainter& p, int x, int y) override;
  QWidget* view(objects::TFolvaneWebBrowser& browser) override;
  void reload(objects::TFolvaneWebBrowser& browser) override;
  std::string currentUrl(objects::TFolvaneWebBrowser& browser) override;
  void setUrl(objects::TFolvaneWebBrowser& browser, std::string_view address) override;

  QWebEngineProfile* profile();
  const WebSources& sources() const { return sources_; }
  // The prefix the publication's title gives script links ("" when none).
  std::string titlePrefix() const;
  // The script of an address that is a script link, by either prefix, also when the page wrote
  // it with a title prefix the engine could not take as a scheme; nullopt for other addresses.
  std::optional<std::string> scriptOfAddress(std::string_view address) const;

 private:
  WebSources sources_;
  QPointer<QWebEngineProfile> profile_;
};

// Before the application object exists: the embedded-file scheme declared, the settings the
// engine needs (no sandbox for the superuser, shared OpenGL contexts).
void prepareWebEngine();
// The web engine's command-line flags: those given (QTWEBENGINE_CHROMIUM_FLAGS) with the
// player's own added where the given ones do not already choose.
QByteArray webEngineFlags(QByteArray given);

// The engine installed by installWebEngine (null before).
WebEngine* webEngine();
// Installs the engine for browser objects (replacing an earlier one).
void installWebEngine(WebSources sources);
// The control of a browser object, made on first use.
BrowserControl& controlOf(objects::TFolvaneWebBrowser& browser);

// The page of a browser object: navigation checks, the bridge and silent mode.
class BrowserPage : public QWebEnginePage {
  Q_OBJECT
 public:
  BrowserPage(QWebEngineProfile* profile, BrowserControl& control, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue, QString* result) override;
  void javaScriptAlert(const QUrl& origin, const QString& msg) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  BrowserControl& control_;
};

// Result of a call through the bridge: the value, or the error the page's script throws.
struct BridgeReply {
  bool ok = true;
  std::string value;
};

// One browser object's state and its view.
class BrowserControl : public QObject {
  Q_OBJECT
 public:
  explicit BrowserControl(objects::TFolvaneWebBrowser& owner);
  ~BrowserControl() override;

  objects::TFolvaneWebBrowser& owner() { return owner_; }
  bool hasView() const { return view_ != nullptr; }
  QWebEngineView* view() const { return view_; }
  BrowserPage* page() const;
  // The address shown or to show ("about:blank" when set empty).
  const std::string& url() const { return url_; }
  const std::string& pageScript() const { return pageScript_; }
  bool loading() const { return loading_; }

  // Page shown: the view is made (when needed) and the object's address loaded without the
  // before-script.
  void show();
  // Makes the view (and the bars) when there is none.
  void createView();
  // Page left: the view goes; the address stays for the next display.
  void destroyView();
  // The address to show: embedded names go through the embedded-file scheme.
  void setUrl(std::string_view address);
  // The default address changed or one of its variables did.
  void resetToDefault();
  // A document given as text (shown until an address is set); waits until it is ready.
  void loadHtml(std::string_view html);
  // Waits (handling events) until the document is ready; false when the view went away or
  // the publication closes first.
  bool waitUntilReady();
  // Whether the scripts of the control's runtime were told to stop (a close was allowed): waits
  // for the page end then.
  bool scriptsAborted() const;

  // Navigation check of the page, for every navigation (clicked, set by the page's script, a
  // form sent, the object's own): true lets the navigation go on.
  bool allowNavigation(const QUrl& url, bool isMainFrame);
  // A page asked for a new window that createWindow did not make.
  void newWindowRequested(QWebEngineNewWindowRequest& request);
  // A script link clicked in a page (false: not a script link).
  bool takeScriptLink(std::string_view address);
  // A bridge call from a page of this origin.
  BridgeReply bridgeCall(const QUrl& origin, std::string_view kind, std::string_view a, std::string_view b);
  // The last link shown in the status line.
  const std::string& lastLink() const { return lastLink_; }
  // Paints the status bar.
  void paintStatus(QWidget& bar);
  // The status line as shown.
  const std::string& status() const { return status_; }
  // The bars while the view exists (null without).
  QWidget* navigationBar() const { return navBar_; }
  QWidget* statusBar() const { return statusBar_; }
  QWidget* progressBar() const { return progress_; }
  // Opens a floating browser window for a page's new window; its page.
  BrowserPage* openTrappedWindow();
  // The address the publication gives, as loaded (embedded names through the scheme).
  std::string rewritten(std::string_view address) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void layoutView();
  // Posts the actions pages handed over with fvExecAction.
  void runPendingActions();
  void setStatus(const std::string& text);
  // The navigation bar (back, forward, stop, refresh: tags 1-4) and the status bar.
  void buildBars();
  void updateNavigationButtons();
  void progressChanged(int percent);
  bool currentMatches() const;
  void navigate();
  bool checkNavigation(const QUrl& url, bool isMainFrame);
  // The address variable and the before-script for an address about to load: the address to
  // load (another one when the script redirected it), nullopt when the script cancelled it.
  std::optional<std::string> beforeNavigate(const std::string& shown);
  void loadingChanged(const QWebEngineLoadingInfo& info);
  void loadStarted();
  void loadFinished(bool ok);
  void titleChanged(const QString& title);
  void linkHovered(const QString& link);
  void applySettings();
  QUrl targetUrl() const;

  objects::TFolvaneWebBrowser& owner_;
  QPointer<QWebEngineView> view_;
  QPointer<QWidget> navBar_, statusBar_, progress_;
  int navHeight_ = 0;  // the tallest button of the navigation bar
  std::string url_, html_, title_, status_, lastLink_, pageScript_;
  bool htmlMode_ = false;
  bool loading_ = false;
  // The address the object loads itself (no before-script for it), and a redirect's target.
  bool skipBefore_ = false;
  // The last main-frame navigation refused (its load reports raise nothing).
  QUrl refusedUrl_;
  bool startRaised_ = false;  // the download-begin of the load under way was raised
  // A floating window's browser opened for a page of another: its first script link runs there.
  QPointer<BrowserControl> opener_;
  bool hadDocument_ = false;
  std::vector<std::string> pendingActions_;
};

// An address as the publication sees it in its variables.
std::string displayAddress(const QUrl& url);

// Trusted pages reach every variable through the bridge: pages of the embedded-file scheme,
// local files and documents given as text.
bool isTrustedOrigin(const QUrl& origin);

// The script every page gets: window.external with the bridge and the capture of script
// links; the reserved marker tells its prompts from the page's own.
extern const char* const kBridgeMarker;
QString bridgeScript();

}  // namespace rivaze::web
