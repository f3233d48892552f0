// Browser objects on Qt WebEngine.
#include "web/browser.h"

#include "objects/background.h"
#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/painting.h"
#include "objects/strip_button.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "publication/files.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "web/flash_scheme.h"
#include "web/links.h"
#include "windows/custom_windows.h"

#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QLoggingCategory>
#include <QEvent>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QAction>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

#include <cctype>
#include <cstdio>

#include <unistd.h>

namespace rivaze::web {

using objects::TFolvaneWebBrowser;

namespace {

// The installed engine; per process, kept to the end of it (the web engine's own shutdown
// takes its profile, shared by every publication played, down with the application).
WebEngine* gEngine = nullptr;

QString qs(std::string_view bytes) { return platform::fromCodePage(bytes); }
std::string cp(const QString& text) { return platform::toCodePage(text); }

// Writes a variable reference of the object (nothing when it names none).
void writeVar(const TFolvaneWebBrowser& b, const std::string& reference, std::string_view value) {
  if (!reference.empty()) b.runtime().vars().set(reference, value);
}

constexpr const char* kBlank = "about:blank";

// Whether the object may raise events now: the page's own events come whether or not the
// object is enabled (only the mouse's enter and exit depend on that).
bool mayRaise(const TFolvaneWebBrowser&) { return !objects::eventsSuppressed(); }

// Flags of the scripts a page starts: the browser-link restriction under enhanced security.
int pageFlags(const TFolvaneWebBrowser& b) { return b.EnhancedSecurity ? script::kFlagFromWebPage : 0; }

// Whether the address names a scheme (a letter, then letters, digits, "+", "-", "." up to a
// ":" that is not a drive letter's).
bool hasScheme(std::string_view a) {
  const std::size_t colon = a.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = a[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  return std::isalpha(static_cast<unsigned char>(a[0]));
}

}  // namespace

// Embedded-file addresses as the publication wrote them (the engine escapes "\\" and blanks);
// other addresses as the engine shows them.
std::string displayAddress(const QUrl& url) {
  if (url.scheme().compare(QLatin1String(kEmbeddedScheme.data(), qsizetype(kEmbeddedScheme.size())),
                           Qt::CaseInsensitive) == 0)
    return cp(QUrl::fromPercentEncoding(url.toEncoded()));
  return cp(url.toString());
}

const char* const kBridgeMarker = "\x01rivaze-bridge\x01";

// window.external answers synchronously through prompt() calls carrying the marker; clicks on
// links are offered to the runtime first, so script links with any prefix are caught.
QString bridgeScript() {
  static const char* const text = R"JS((function () {
  var M = '\u0001rivaze-bridge\u0001';
  function call(kind, a, b) {
    var r = window.prompt(M + JSON.stringify([kind, String(a), String(b)]), '');
    if (r === null || r === undefined) throw new Error('The publication is not available to this page.');
    if (r.charAt(0) === '!') throw new Error(r.substring(1));
    return r.substring(1);
  }
  var bridge = {
    fvExecAction: function (action) {
      call('exec', action, '');
      setTimeout(function () { window.prompt(M + JSON.stringify(['flush', '', '']), ''); }, 0);
    },
    fvGetVar: function (name) { return call('get', name, ''); },
    fvSetVar: function (name, value) { call('set', name, value); }
  };
  try { Object.defineProperty(window, 'external', { value: bridge, configurable: true, writable: true }); }
  catch (e) { window.external = bridge; }
  document.addEventListener('click', function (ev) {
    var t = ev.target;
    var a = t && t.closest ? t.closest('a[href], area[href]') : null;
    if (!a) return;
    if (window.prompt(M + JSON.stringify(['link', a.getAttribute('href'), '']), '') === '+1') {
      ev.preventDefault();
      ev.stopPropagation();
    }
  }, true);
})();)JS";
  return QString::fromUtf8(text);
}

bool isTrustedOrigin(const QUrl& origin) {
  const QString s = origin.scheme().toLower();
  return s == QLatin1String(kEmbeddedScheme.data(), qsizetype(kEmbeddedScheme.size())) || s == QLatin1String("file");
}

// ---------------------------------------------------------------------------------------
// The engine.

EmbeddedReader pageFileReader(std::shared_ptr<shell::Files> files) {
  return [files = std::move(files)](const std::string& name, QByteArray& data) {
    if (!files) return false;
    const std::string stored = files->shortName(name);
    return !stored.empty() && files->readEmbedded(stored, data);
  };
}

// The title's script links are declared while the engine has not started yet (a publication
// is attached before its first page shows).
WebEngine::WebEngine(WebSources sources) : sources_(std::move(sources)) { registerTitleLinkScheme(titlePrefix()); }
// A replaced engine's profile goes once the events in flight are handled.
WebEngine::~WebEngine() {
  if (profile_) profile_->deleteLater();
}

// One private profile for every browser: nothing is kept on disk, and the embedded files
// are served from memory.
QWebEngineProfile* WebEngine::profile() {
  if (!profile_) {
    profile_ = new QWebEngineProfile(QCoreApplication::instance());
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto* handler = new EmbeddedSchemeHandler(pageFileReader(sources_.files), profile_);
    profile_->installUrlSchemeHandler(QByteArray(kEmbeddedScheme.data(), qsizetype(kEmbeddedScheme.size())), handler);
    // Script links of every declared scheme reach the pages' navigation check; none loads.
    auto* links = new ScriptLinkSchemeHandler(profile_);
    for (const QByteArray& scheme : scriptLinkSchemes()) profile_->installUrlSchemeHandler(scheme, links);
    noteWebEngineStarted();
  }
  return profile_;
}

std::string WebEngine::titlePrefix() const { return titleLinkPrefix(sources_.title ? sources_.title() : std::string()); }

std::optional<std::string> WebEngine::scriptOfAddress(std::string_view address) const {
  const std::string prefix = titlePrefix();
  if (std::optional<std::string> script = scriptOfLink(address, prefix)) return script;
  // A title the engine does not know as a scheme reaches us resolved against the page.
  if (prefix.empty()) return std::nullopt;
  const QByteArray scheme = QByteArray(prefix.data(), qsizetype(prefix.size() - 1)).toLower();
  if (scriptLinkSchemes().contains(scheme)) return std::nullopt;
  return scriptOfResolvedLink(address, prefix);
}

// Page shown: view and load; page left: the view goes; a variable of the default address
// changed: load it again.
void WebEngine::notify(TFolvaneWebBrowser& b, const objects::Notice& n) {
  switch (n.message) {
    case objects::FVM_REFRESH:
      if (n.param == 0) controlOf(b).show();
      break;
    case objects::FVM_PAGEEXIT:
      controlOf(b).destroyView();
      break;
    case objects::FVM_VARCHANGED:
      if (b.DefaultURL.find('[') != std::string::npos && !n.text1.empty() &&
          platform::toUpper(b.DefaultURL).find(n.text1) != std::string::npos)
        controlOf(b).resetToDefault();
      break;
    case objects::FVM_INITIALIZE:
      writeVar(b, b.TitleVarName, std::string());
      break;
    default: break;
  }
}

bool WebEngine::paintView(TFolvaneWebBrowser& b, QPainter& p, int x, int y) {
  auto* c = b.findChild<BrowserControl*>(QString(), Qt::FindDirectChildrenOnly);
  if (!c || !c->view() || !c->view()->isVisible()) return false;
  const QPixmap shot = c->view()->grab();
  p.drawPixmap(x + c->view()->x(), y + c->view()->y(), shot);
  return true;
}

QWidget* WebEngine::view(TFolvaneWebBrowser& b) { return controlOf(b).view(); }

void WebEngine::reload(TFolvaneWebBrowser& b) {
  if (QWebEngineView* v = controlOf(b).view()) v->reload();
}

std::string WebEngine::currentUrl(TFolvaneWebBrowser& b) { return withoutEmbeddedScheme(controlOf(b).url()); }

void WebEngine::setUrl(TFolvaneWebBrowser& b, std::string_view address) { controlOf(b).setUrl(address); }

WebEngine* webEngine() { return gEngine; }

void installWebEngine(WebSources sources) {
  objects::setBrowserEngine(nullptr);
  delete gEngine;
  gEngine = new WebEngine(std::move(sources));
  objects::setBrowserEngine(gEngine);
}

BrowserControl& controlOf(TFolvaneWebBrowser& b) {
  if (auto* c = b.findChild<BrowserControl*>(QString(), Qt::FindDirectChildrenOnly)) return *c;
  return *new BrowserControl(b);
}

// ---------------------------------------------------------------------------------------
// The page.

BrowserPage::BrowserPage(QWebEngineProfile* profile, BrowserControl& control, QObject* parent)
    : QWebEnginePage(profile, parent), control_(control) {}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  return control_.allowNavigation(url, isMainFrame);
}

// Prompts carrying the marker are bridge calls and never shown; the page's own prompts are
// refused in silent mode.
bool BrowserPage::javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                                   QString* result) {
  const QString marker = QString::fromLatin1(kBridgeMarker);
  if (msg.startsWith(marker)) {
    const QJsonArray call = QJsonDocument::fromJson(msg.mid(marker.size()).toUtf8()).array();
    const std::string kind = cp(call.at(0).toString());
    const std::string a = cp(call.at(1).toString()), b = cp(call.at(2).toString());
    if (kind == "link") {
      *result = control_.takeScriptLink(a) ? QStringLiteral("+1") : QStringLiteral("+0");
      return true;
    }
    const BridgeReply r = control_.bridgeCall(origin, kind, a, b);
    *result = (r.ok ? QStringLiteral("+") : QStringLiteral("!")) + qs(r.value);
    return true;
  }
  if (control_.owner().SilentMode) return false;
  if (platform::isHeadless()) {
    platform::printDialogNotice(QStringLiteral("Prompt"), msg);
    return false;
  }
  return QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
}

// A page's console is its author's: RIVAZE_WEB_CONSOLE=1 shows it on standard error.
void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                          const QString& source) {
  static const bool echo = qEnvironmentVariableIntValue("RIVAZE_WEB_CONSOLE") == 1;
  if (echo) std::fprintf(stderr, "web console: %s (%s:%d)\n", qPrintable(message), qPrintable(source), line);
}

void BrowserPage::javaScriptAlert(const QUrl& origin, const QString& msg) {
  if (control_.owner().SilentMode) return;
  if (platform::isHeadless()) {
    platform::printDialogNotice(QStringLiteral("Alert"), msg);
    return;
  }
  QWebEnginePage::javaScriptAlert(origin, msg);
}

bool BrowserPage::javaScriptConfirm(const QUrl& origin, const QString& msg) {
  if (control_.owner().SilentMode) return false;
  if (platform::isHeadless()) {
    platform::printDialogNotice(QStringLiteral("Confirm"), msg);
    return true;
  }
  return QWebEnginePage::javaScriptConfirm(origin, msg);
}

// New windows: trapped into a floating browser window of the runtime; otherwise the engine
// hands the request with its address to the control (BrowserControl::newWindowRequested).
QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
  if (control_.owner().TrapPopupWindows) return control_.openTrappedWindow();
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// The control.

BrowserControl::BrowserControl(TFolvaneWebBrowser& owner) : QObject(&owner), owner_(owner) {
  setObjectName(QStringLiteral("rivaze_browser_control"));
  url_ = owner.DefaultURL;
  owner.installEventFilter(this);
}

BrowserControl::~BrowserControl() = default;

BrowserPage* BrowserControl::page() const { return view_ ? static_cast<BrowserPage*>(view_->page()) : nullptr; }

// The view fills the object inside its border, with the page's hooks and settings.
void BrowserControl::createView() {
  WebEngine* engine = webEngine();
  if (!engine || view_) return;
  view_ = new QWebEngineView(&owner_);
  auto* p = new BrowserPage(engine->profile(), *this, view_);
  view_->setPage(p);
  QWebEngineScript bridge;
  bridge.setName(QStringLiteral("rivaze-bridge"));
  bridge.setSourceCode(bridgeScript());
  bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
  bridge.setWorldId(QWebEngineScript::MainWorld);
  bridge.setRunsOnSubFrames(true);
  p->scripts().insert(bridge);
  connect(p, &QWebEnginePage::loadingChanged, this, &BrowserControl::loadingChanged);
  connect(p, &QWebEnginePage::newWindowRequested, this, &BrowserControl::newWindowRequested);
  connect(p, &QWebEnginePage::titleChanged, this, &BrowserControl::titleChanged);
  connect(p, &QWebEnginePage::linkHovered, this, &BrowserControl::linkHovered);
  connect(p, &QWebEnginePage::loadProgress, this, &BrowserControl::progressChanged);
  for (auto action : {QWebEnginePage::Back, QWebEnginePage::Forward})
    connect(p->action(action), &QAction::changed, this, &BrowserControl::updateNavigationButtons);
  buildBars();
  applySettings();
  layoutView();
  view_->show();
}

namespace {

// The status bar: the status text in the object's font and colour, one line, elided.
class StatusLine : public QWidget {
 public:
  StatusLine(BrowserControl& control, QWidget* parent) : QWidget(parent), control_(control) {}

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  BrowserControl& control_;
};

// A bar filled like the object.
void fillLikeOwner(QWidget& bar, const TFolvaneWebBrowser& owner) {
  QPalette pal = bar.palette();
  pal.setColor(QPalette::Window, objects::pubColor(owner.FillColor()));
  bar.setPalette(pal);
  bar.setAutoFillBackground(true);
}

constexpr int kStatusHeight = 23;
constexpr int kButtonSize = 24;

}  // namespace

void StatusLine::paintEvent(QPaintEvent*) { control_.paintStatus(*this); }

void BrowserControl::paintStatus(QWidget& bar) {
  QPainter p(&bar);
  QFont font = owner_.objectFont();
  p.setFont(font);
  p.setPen(objects::pubColor(owner_.FontColor()));
  int right = bar.width() - 4;
  if (progress_ && progress_->isVisible()) right = progress_->x() - 4;
  const QRect area(4, 0, std::max(0, right - 4), bar.height());
  const QString text = p.fontMetrics().elidedText(qs(status_), Qt::ElideRight, area.width());
  p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void BrowserControl::buildBars() {
  if (owner_.ShowToolBar && !navBar_) {
    navBar_ = new QWidget(&owner_);
    fillLikeOwner(*navBar_, owner_);
    static const QStyle::StandardPixmap kIcons[] = {QStyle::SP_ArrowBack, QStyle::SP_ArrowForward,
                                                    QStyle::SP_BrowserStop, QStyle::SP_BrowserReload};
    static const QWebEnginePage::WebAction kActions[] = {QWebEnginePage::Back, QWebEnginePage::Forward,
                                                         QWebEnginePage::Stop, QWebEnginePage::Reload};
    // The publication's library pictures for the buttons when it carries them, else the style's icons.
    static const char* const kPictures[] = {"NavegadorAtras.bmp", "NavegadorSiguiente.bmp", "NavegadorParar.bmp",
                                            "NavegadorRefrescar.bmp"};
    int x = 0;
    for (int tag = 1; tag <= 4; ++tag) {
      auto* b = new objects::StripButton(owner_, objects::resolveFileName(*owner_.context(), kPictures[tag - 1]), kIcons[tag - 1], navBar_);
      b->setObjectName(QStringLiteral("tag%1").arg(tag));
      b->setAutoRaise(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setEnabled(false);
      const QSize size = b->hasPicture() ? b->frameSize() : QSize(kButtonSize, kButtonSize);
      b->setGeometry(x, 0, size.width(), size.height());
      x += size.width();
      navHeight_ = std::max(navHeight_, size.height());
      const QWebEnginePage::WebAction action = kActions[tag - 1];
      connect(b, &QToolButton::clicked, this, [this, action] {
        if (view_) view_->triggerPageAction(action);
      });
    }
    // The buttons are centred on the bar's height.
    for (auto* b : navBar_->findChildren<objects::StripButton*>()) b->move(b->x(), (navHeight_ - b->height()) / 2);
    navBar_->show();
  }
  if (owner_.ShowStatusBar && !statusBar_) {
    statusBar_ = new StatusLine(*this, &owner_);
    fillLikeOwner(*statusBar_, owner_);
    auto* bar = new QProgressBar(statusBar_);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->hide();
    progress_ = bar;
    statusBar_->show();
  }
}

// Back and forward follow the page's history.
void BrowserControl::updateNavigationButtons() {
  if (!navBar_ || !view_) return;
  for (int tag : {1, 2}) {
    auto* b = navBar_->findChild<QToolButton*>(QStringLiteral("tag%1").arg(tag));
    const auto action = tag == 1 ? QWebEnginePage::Back : QWebEnginePage::Forward;
    if (b) b->setEnabled(view_->page()->action(action)->isEnabled());
  }
}

// Progress shows while a document loads; at the end the bar is filled and goes a moment later.
void BrowserControl::progressChanged(int percent) {
  auto* bar = qobject_cast<QProgressBar*>(progress_.data());
  if (!bar || !statusBar_) return;
  if (percent < 100) {
    bar->setGeometry(statusBar_->width() - 104, 4, 100, 15);
    bar->setValue(percent);
    bar->show();
  } else {
    bar->setValue(100);
    QTimer::singleShot(50, bar, &QWidget::hide);
  }
  statusBar_->update();
}

// Context menu, scroll bars and the place inside the border.
void BrowserControl::applySettings() {
  if (!view_) return;
  view_->setContextMenuPolicy(owner_.AllowContextMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  view_->page()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !owner_.HideScrollBars);
  view_->page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !owner_.SilentMode);
}

// The bars along the top and the bottom inside the border, the view between them.
void BrowserControl::layoutView() {
  if (!view_) return;
  const int lw = owner_.LineStyle() == objects::fvpsClear ? 0 : std::max(0, owner_.LineWidth());
  QRect area = owner_.rect().adjusted(lw, lw, -lw, -lw);
  if (navBar_) {
    const int h = navHeight_ + (lw > 0 ? 1 : 0);
    navBar_->setGeometry(area.left(), area.top(), area.width(), h);
    area.setTop(area.top() + h);
  }
  if (statusBar_) {
    statusBar_->setGeometry(area.left(), area.bottom() - kStatusHeight + 1, area.width(), kStatusHeight);
    area.setBottom(area.bottom() - kStatusHeight);
  }
  view_->setGeometry(area);
}

bool BrowserControl::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &owner_ && e->type() == QEvent::Resize) layoutView();
  return QObject::eventFilter(watched, e);
}

// A floating browser window of the object's size whose browser takes over this object's
// scripts and settings; the new page goes into it.
BrowserPage* BrowserControl::openTrappedWindow() {
  auto* w = new windows::TFloatingWindowForm(nullptr, windows::wkBrowser, owner_.Name(), windows::WindowStyle{}, nullptr);
  w->background()->setContext(owner_.context());
  auto* b = new TFolvaneWebBrowser(w);
  b->setContext(owner_.context());
  b->setName(owner_.Name());
  b->BeforeAction = owner_.BeforeAction;
  b->AfterAction = owner_.AfterAction;
  b->DownloadBeginAction = owner_.DownloadBeginAction;
  b->DownloadCompleteAction = owner_.DownloadCompleteAction;
  b->SilentMode = owner_.SilentMode;
  b->AllowContextMenu = owner_.AllowContextMenu;
  b->URLVarName = owner_.URLVarName;
  b->EnhancedSecurity = owner_.EnhancedSecurity;
  b->SetLineWidth(0);
  b->resize(owner_.size());
  w->setViewerContent(b);
  w->resize(owner_.size());
  BrowserControl& c = controlOf(*b);
  c.opener_ = this;
  c.createView();
  // The page may place and size its window.
  connect(c.page(), &QWebEnginePage::geometryChangeRequested, w, [w](const QRect& r) { w->setGeometry(r); });
  connect(c.page(), &QWebEnginePage::windowCloseRequested, w, &QWidget::close);
  w->showWindow();
  return c.page();
}

void BrowserControl::show() {
  if (!view_) createView();
  skipBefore_ = true;
  navigate();
}

void BrowserControl::destroyView() {
  if (!view_) return;
  delete view_.data();
  delete navBar_.data();
  delete statusBar_.data();
  loading_ = false;
}

// An address the publication gives: embedded names are served by the embedded-file scheme.
std::string BrowserControl::rewritten(std::string_view address) const {
  if (address.empty() || isInternetAddress(address) || platform::startsWithNoCase(address, "folvane-ie:"))
    return std::string(address);
  WebEngine* engine = webEngine();
  if (engine && engine->sources().files && engine->sources().files->isEmbedded(address))
    return "folvane-ie:" + std::string(address);
  return std::string(address);
}

void BrowserControl::setUrl(std::string_view address) {
  htmlMode_ = false;
  html_.clear();
  const std::string target = address.empty() ? std::string("about:blank") : rewritten(address);
  if (target == url_ && view_ && !loading_ && currentMatches()) return;
  url_ = target;
  navigate();
}

// Whether the view shows the stored address already.
bool BrowserControl::currentMatches() const {
  return view_ && displayAddress(view_->page()->url()) == url_;
}

void BrowserControl::resetToDefault() {
  htmlMode_ = false;
  url_ = owner_.DefaultURL;
  navigate();
}

void BrowserControl::loadHtml(std::string_view html) {
  // A load still in flight ends first, so that its end is not taken for this document's.
  waitUntilReady();
  html_.assign(html);
  htmlMode_ = true;
  url_.clear();
  navigate();
  waitUntilReady();
}

// The address to load: the default address resolved when it carries variables, embedded
// names through the scheme, plain paths as local files.
QUrl BrowserControl::targetUrl() const {
  std::string a = url_;
  if (a == owner_.DefaultURL && a.find('[') != std::string::npos) a = rewritten(objects::resolveFileName(*owner_.context(), a));
  else if (a == owner_.DefaultURL) a = rewritten(a);
  if (a.empty()) return QUrl(QStringLiteral("about:blank"));
  if (hasScheme(a) || isInternetAddress(a)) return QUrl::fromUserInput(qs(a));
  return QUrl::fromLocalFile(owner_.images().files().hostPath(a));
}

void BrowserControl::navigate() {
  if (!view_ || !owner_.VisibleState()) return;
  loading_ = true;
  if (htmlMode_) {
    // The text replaces a blank document, which is a navigation of its own: the address
    // variable and the before-script see "about:blank" (unless the object loads its own
    // content on page display); the text loads whatever the script answers.
    if (!skipBefore_) {
      QPointer<BrowserControl> self(this);
      beforeNavigate(kBlank);
      if (!self || !view_) return;
    }
    skipBefore_ = true;
    view_->page()->setHtml(qs(html_), QUrl(QStringLiteral("folvane-ie:")));
    return;
  }
  view_->page()->setUrl(targetUrl());
}

bool BrowserControl::scriptsAborted() const { return owner_.runtime().runState().aborted(); }

bool BrowserControl::waitUntilReady() {
  QPointer<BrowserControl> self(this);
  QPointer<QWebEngineView> view(view_);
  while (self && view && loading_ && !scriptsAborted()) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return self && view && !loading_;
}

// Script links run; other addresses go to the address variable and, unless the object loads
// its own address, through the before-script, which may redirect or cancel them.
bool BrowserControl::allowNavigation(const QUrl& url, bool isMainFrame) {
  const bool allowed = checkNavigation(url, isMainFrame);
  if (isMainFrame) refusedUrl_ = allowed ? QUrl() : url;
  return allowed;
}

bool BrowserControl::checkNavigation(const QUrl& url, bool isMainFrame) {
  const QByteArray encoded = url.toEncoded();
  const std::string address(encoded.constData(), std::size_t(encoded.size()));
  // A window a page opened on a script link: the link runs for the object that opened it and
  // the window, still empty, goes.
  if (opener_ && isMainFrame && !hadDocument_) {
    if (opener_->takeScriptLink(address)) {
      if (auto* w = qobject_cast<windows::TFloatingWindowForm*>(owner_.window())) w->deleteLater();
      return false;
    }
  }
  if (takeScriptLink(address)) return false;
  const std::string shown = withoutEmbeddedScheme(displayAddress(url));
  if (isMainFrame) hadDocument_ = true;
  if (isMainFrame && skipBefore_) {
    skipBefore_ = false;
    return true;
  }
  QPointer<BrowserControl> self(this);
  const std::optional<std::string> wanted = beforeNavigate(shown);
  if (!self) return true;
  if (!wanted) return false;
  if (*wanted == shown) return true;
  // Redirected: this navigation stops and the new address loads without asking again.
  QTimer::singleShot(0, this, [this, target = *wanted] {
    htmlMode_ = false;
    url_ = rewritten(target);
    skipBefore_ = true;
    navigate();
  });
  return false;
}

std::optional<std::string> BrowserControl::beforeNavigate(const std::string& shown) {
  writeVar(owner_, owner_.URLVarName, shown);
  if (owner_.BeforeAction.empty() || !mayRaise(owner_)) return shown;
  QPointer<BrowserControl> self(this);
  owner_.runAction(owner_.BeforeAction, objects::evBeforeNavigate,
                   script::kFlagNoPageChange | script::kFlagSynchronous);
  if (!self || owner_.URLVarName.empty()) return shown;
  const std::string wanted = owner_.runtime().vars().valueOf(owner_.URLVarName);
  if (wanted.empty()) return std::nullopt;
  return wanted;
}

// A page asks for a new window that createWindow did not make: a script link runs for this
// object (opened by a click or by the page's script alike); in silent mode the browser follows
// the last link shown instead; otherwise no window opens outside the publication.
void BrowserControl::newWindowRequested(QWebEngineNewWindowRequest& request) {
  const QByteArray encoded = request.requestedUrl().toEncoded();
  if (takeScriptLink(std::string_view(encoded.constData(), std::size_t(encoded.size())))) return;
  if (owner_.SilentMode && !lastLink_.empty())
    QTimer::singleShot(0, this, [this, link = lastLink_] { setUrl(link); });
}

bool BrowserControl::takeScriptLink(std::string_view address) {
  WebEngine* engine = webEngine();
  const std::optional<std::string> script = engine ? engine->scriptOfAddress(address) : scriptOfLink(address, {});
  if (!script) return false;
  pageScript_ = *script;
  if (!objects::eventsSuppressed()) owner_.runAction(pageScript_, objects::evPageScript, pageFlags(owner_));
  return true;
}

BridgeReply BrowserControl::bridgeCall(const QUrl& origin, std::string_view kind, std::string_view a,
                                       std::string_view b) {
  const bool trusted = isTrustedOrigin(origin);
  if (!trusted && owner_.EnhancedSecurity) return {false, "The publication is not available to this page."};
  if (kind == "exec") {
    // Held until the page's script has finished (its next task asks for them), as a queued
    // action runs after the caller returns; a page that never asks has them after a moment.
    pendingActions_.emplace_back(a);
    QTimer::singleShot(500, this, &BrowserControl::runPendingActions);
    return {};
  }
  if (kind == "flush") {
    runPendingActions();
    return {};
  }
  if ((kind == "get" || kind == "set") && !trusted &&
      (isCredentialVariable(a) || isCredentialVariable(owner_.runtime().vars().resolve(a))))
    return {false, "Access to this variable is denied."};
  if (kind == "get") return {true, owner_.runtime().vars().valueOf(a)};
  if (kind == "set") {
    owner_.runtime().vars().set(a, b);
    return {};
  }
  return {false, "Unknown call."};
}

void BrowserControl::runPendingActions() {
  std::vector<std::string> actions;
  actions.swap(pendingActions_);
  if (objects::eventsSuppressed()) return;
  for (const std::string& a : actions) owner_.runAction(a, objects::evPageScript, pageFlags(owner_));
}

// Stop is enabled and refresh disabled while a document loads, and the reverse after.
static void setLoadingButtons(QWidget* navBar, bool loading) {
  if (!navBar) return;
  if (auto* stop = navBar->findChild<QToolButton*>(QStringLiteral("tag3"))) stop->setEnabled(loading);
  if (auto* refresh = navBar->findChild<QToolButton*>(QStringLiteral("tag4"))) refresh->setEnabled(!loading);
}

// A main-frame load this object refused (a script link, a navigation the before-script
// cancelled or redirected) raises nothing, as a clicked script link does not.
void BrowserControl::loadingChanged(const QWebEngineLoadingInfo& info) {
  if (!refusedUrl_.isEmpty() && info.url() == refusedUrl_) {
    if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) refusedUrl_.clear();
    return;
  }
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    loadStarted();
    return;
  }
  // A navigation that replaced a refused one while it was starting (a redirect) has no start
  // report of its own.
  if (!startRaised_) loadStarted();
  loadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
}

void BrowserControl::loadStarted() {
  loading_ = true;
  startRaised_ = true;
  setLoadingButtons(navBar_, true);
  if (mayRaise(owner_)) owner_.runAction(owner_.DownloadBeginAction, objects::evDownloadBegin, 0);
}

// The top-level document arrived: its address is shown and the after-script posted.
void BrowserControl::loadFinished(bool ok) {
  loading_ = false;
  startRaised_ = false;
  setLoadingButtons(navBar_, false);
  updateNavigationButtons();
  if (mayRaise(owner_)) owner_.runAction(owner_.DownloadCompleteAction, objects::evDownloadComplete, 0);
  if (!ok || !view_ || objects::eventsSuppressed()) return;
  if (!htmlMode_) {
    url_ = displayAddress(view_->page()->url());
    writeVar(owner_, owner_.URLVarName, withoutEmbeddedScheme(url_));
  } else {
    writeVar(owner_, owner_.URLVarName, kBlank);  // a text shown is a blank document's
  }
  owner_.runAction(owner_.AfterAction, objects::evPageLoaded, 0);
}

void BrowserControl::titleChanged(const QString& title) {
  title_ = cp(title);
  writeVar(owner_, owner_.TitleVarName, title_);
  // In a floating window the caption follows the page.
  if (auto* w = qobject_cast<windows::TFloatingWindowForm*>(owner_.window())) w->setWindowTitle(title);
}

// The status line: script links show nothing, embedded addresses without their scheme.
void BrowserControl::linkHovered(const QString& link) {
  const std::string raw = cp(link);
  WebEngine* engine = webEngine();
  setStatus(engine && engine->scriptOfAddress(raw) ? std::string() : statusTextOf(raw, {}));
  if (isRememberedLink(raw)) lastLink_ = raw;
}

void BrowserControl::setStatus(const std::string& text) {
  status_ = text;
  writeVar(owner_, owner_.StatusVarName, status_);
  if (statusBar_) statusBar_->update();
}

// ---------------------------------------------------------------------------------------

QByteArray webEngineFlags(QByteArray flags) {
  const auto add = [&flags](const char* flag) { flags += flags.isEmpty() ? QByteArray(flag) : " " + QByteArray(flag); };
  // The engine's own diagnostics (GPU probes, WebGL refused on software rendering) are for its
  // developers: only fatal ones reach standard error unless the flags ask for more.
  if (!flags.contains("--log-level") && !flags.contains("--enable-logging")) add("--log-level=3");
  // WebAssembly functions compile as they first run: Ruffle's module (some 14 MB) does not hold
  // up every Flash player's start while all of it compiles. (Its functions are still checked
  // when the module compiles: checking them as they first run too would start the first player
  // sooner, but a page's module with a faulty function would then compile without an error.)
  if (!flags.contains("--js-flags")) add("--js-flags=--wasm-lazy-compilation");
  // Pages of one site share a renderer process: the Flash players' pages compile Ruffle's module
  // once there instead of once each, in as many processes competing for the processors.
  if (!flags.contains("--process-per-") && !flags.contains("--single-process")) add("--process-per-site");
  return flags;
}

void prepareWebEngine() {
  // The engine's sandbox cannot run for the superuser.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The engine shares its GL contexts with the application's, and keeps its start-up report
  // on the graphics set-up to itself unless logging rules ask for it. Without a display there
  // is no OpenGL to share: the views are drawn by Qt Quick's software renderer, chosen before
  // the engine looks for a GL context.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if ((platform == "offscreen" || platform == "minimal") && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  else
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", webEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
  registerEmbeddedScheme();
  registerFlashScheme();
}

}  // namespace rivaze::web
