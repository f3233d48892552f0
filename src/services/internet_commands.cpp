// The HTTP commands on the interface thread: one action at a time, the runtime's windows
// disabled unless "Async", a TFolHTTP started and waited for in an event loop, progress shown
// and [DownloadProgress] written, results stored.
#include "services/internet_commands.h"

#include "platform/codepage.h"
#include "platform/confined.h"
#include "platform/winpath.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "services/http_transfer.h"
#include "services/internet_text.h"
#include "services/internet_ui.h"
#include "services/mail_commands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInformation>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <memory>
#include <vector>

namespace rivaze::services {

using script::CommandCall;

namespace {

// The state the family was bound with.
InternetState& stateOf(CommandCall& c) { return *c.context<InternetState>(); }

// The publication title, for the user agent and the progress window.
std::string titleOf(CommandCall& c) { return c.rt.host().pubInfo(script::PubInfo::Title); }

// A whole number from a variable; fallback when it is empty or not a number.
long long numberVar(CommandCall& c, const char* name, long long fallback) {
  const auto v = script::parseInteger(c.rt.vars().valueOf(name));
  return v ? *v : fallback;
}

// Every enabled top-level window of the runtime, disabled while an action runs.
class WindowsDisabled {
 public:
  explicit WindowsDisabled(bool on) {
    if (!on || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->isEnabled()) {
        w->setEnabled(false);
        disabled_.emplace_back(w);
      }
  }
  ~WindowsDisabled() {
    for (const QPointer<QWidget>& w : disabled_)
      if (w) w->setEnabled(true);
  }

 private:
  std::vector<QPointer<QWidget>> disabled_;
};

// Whether user input is suspended (Suspend, synchronous runs).
bool inputSuspended(script::ScriptRuntime& rt) { return rt.runState().syncCount() > 0; }

// While user input is suspended, input is dropped unless it goes to a progress window's Cancel
// button (the one control that still answers).
class InputDropper : public QObject {
 public:
  bool eventFilter(QObject* to, QEvent* e) override {
    if (!script::isUserInput(e)) return false;
    return to->objectName() != QLatin1String("CancelBtn");
  }
};

// Waits for the worker while events are handled (user input dropped while input is
// suspended); a shutdown ends the wait and stops the worker.
void waitForWorker(script::ScriptRuntime& rt, TFolHTTP& worker) {
  QEventLoop loop;
  QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (rt.runState().aborted() || QCoreApplication::closingDown()) loop.quit();
  });
  watch.start(50);
  InputDropper dropper;
  if (inputSuspended(rt)) QCoreApplication::instance()->installEventFilter(&dropper);
  if (!worker.isFinished()) loop.exec();
  QCoreApplication::instance()->removeEventFilter(&dropper);
  if (!worker.isFinished()) {
    worker.requestStop();
    worker.wait();
  }
}

// The progress handler of a transfer: shows the window on the first call, stops on a cancel,
// otherwise writes [DownloadProgress] and updates the window.
struct ProgressHandler {
  CommandCall* c = nullptr;
  TFolHTTP* worker = nullptr;
  bool wanted = false;
  std::string url;
  std::unique_ptr<TransferProgress> window;
  bool first = true;

  void operator()(long long value) {
    if (worker->stopRequested()) return;
    if (first) {
      first = false;
      const InternetUi& ui = stateOf(*c).ui;
      if (wanted && ui.makeProgress) {
        window = ui.makeProgress();
        QString text = platform::fromCodePage(script::uiString(script::UiString::DownloadFile));
        text.replace(QStringLiteral("%s"), platform::fromCodePage(url));
        window->show(platform::fromCodePage(titleOf(*c)), text,
                     platform::fromCodePage(script::uiString(script::UiString::Cancel)), false, 100);
      }
    }
    if (platform::equalsNoCase(c->rt.vars().valueOf("[DownloadProgress]"), "Cancel") ||
        (window && window->cancelled())) {
      worker->requestStop();
      return;
    }
    c->rt.vars().set("[DownloadProgress]", std::to_string(value));
    if (window && !window->update(value < 0 ? -value : value, value < 0)) worker->requestStop();
  }
};

// What a transfer command asks for.
struct Transfer {
  TFolHTTP::Mode mode = TFolHTTP::Transfer;
  std::string url;
  QString fileName;
  std::string verb = "GET";
  std::string postData;
  bool progress = false;  // DownloadFile and InternetGet report progress
};

// Runs one transfer to its end and hands back the finished worker (null when refused).
std::unique_ptr<TFolHTTP> runTransfer(CommandCall& c, const Transfer& t, const std::string& options) {
  c.rt.clearLastError();
  InternetState& state = stateOf(c);
  if (state.busy) {
    c.rt.setLastError(script::message(349));
    return nullptr;
  }
  state.busy = true;
  struct Release {
    InternetState& state;
    ~Release() { state.busy = false; }
  } release{state};
  const WindowsDisabled disabled(!(script::cmd::hasOption(options, "ASYNC") && !inputSuspended(c.rt)));
  const UrlParts parts = splitUrl(t.url, numberVar(c, "[HTTPPort]", -1));
  if (parts.ok && !internetReachable(parts.host)) {
    c.rt.setLastError(script::message(344));
    return nullptr;
  }
  if (t.progress) c.rt.vars().set("[DownloadProgress]", "0");
  TFolHTTP::Request r;
  r.mode = t.mode;
  r.url = t.url;
  r.agent = titleOf(c);
  r.fileName = t.fileName;
  r.verb = t.verb;
  r.postData = t.postData;
  r.user = c.rt.vars().valueOf("[HTTPUserID]");
  r.password = c.rt.vars().valueOf("[HTTPUserPassword]");
  r.timeoutMs = static_cast<int>(std::clamp<long long>(numberVar(c, "[HTTPTimeOut]", 0), 0, 1LL << 30));
  r.port = numberVar(c, "[HTTPPort]", -1);
  auto worker = std::make_unique<TFolHTTP>(r);
  auto handler = std::make_shared<ProgressHandler>();
  if (t.progress) {
    handler->c = &c;
    handler->worker = worker.get();
    handler->wanted = !script::cmd::hasOption(options, "HIDEPROGRESS");
    handler->url = t.url;
    QObject::connect(worker.get(), &TFolHTTP::progress, worker.get(), [handler](long long v) { (*handler)(v); },
                     Qt::QueuedConnection);
  }
  worker->start();
  waitForWorker(c.rt, *worker);
  QCoreApplication::sendPostedEvents(worker.get());  // the last progress signal is delivered
  if (handler->window) handler->window->close();
  return worker;
}

// The received text of a finished worker, empty when it failed (not copied).
std::string_view bodyOf(const TFolHTTP& w) { return w.failed() ? std::string_view() : std::string_view(w.receivedText()); }

// DownloadFile URL file options
void cmdDownloadFile(CommandCall& c) {
  Transfer t;
  t.url = c.param(1);
  t.fileName = platform::toHostPath(script::trimBlanks(c.param(2)));
  t.progress = true;
  if (t.fileName.isEmpty()) return c.rt.setLastError(script::message(342));
  // Confined, the file may only go to the data folder; nothing is fetched for elsewhere.
  if (!platform::confinedMayWrite(t.fileName)) return c.rt.setLastError(script::errnoText(EACCES));
  auto w = runTransfer(c, t, c.param(3));
  if (w && !w->errorText().empty()) c.rt.setLastError(w->errorText());
}

// InternetGet URL variable options
void cmdInternetGet(CommandCall& c) {
  Transfer t;
  t.url = c.param(1);
  t.progress = true;
  auto w = runTransfer(c, t, c.param(3));
  if (!w) return;
  c.rt.vars().set(c.param(2), bodyOf(*w));
  if (!w->errorText().empty()) c.rt.setLastError(w->errorText());
}

// InternetPost URL data variable options
void cmdInternetPost(CommandCall& c) {
  Transfer t;
  t.url = c.param(1);
  t.verb = "POST";
  t.postData = c.param(2);
  auto w = runTransfer(c, t, c.param(4));
  if (!w) return;
  c.rt.vars().set(c.param(3), bodyOf(*w));
  if (!w->errorText().empty()) c.rt.setLastError(w->errorText());
}

// InternetFileSize URL variable options: the length, -1 when the request failed.
void cmdInternetFileSize(CommandCall& c) {
  Transfer t;
  t.mode = TFolHTTP::Information;
  t.url = c.param(1);
  auto w = runTransfer(c, t, c.param(3));
  if (!w) return;
  c.rt.vars().set(c.param(2), w->failed() ? "-1" : std::to_string(w->size()));
  if (!w->errorText().empty()) c.rt.setLastError(w->errorText());
}

// InternetFileExists URL variable options: the error text is not reported.
void cmdInternetFileExists(CommandCall& c) {
  Transfer t;
  t.mode = TFolHTTP::Information;
  t.url = c.param(1);
  auto w = runTransfer(c, t, c.param(3));
  if (!w) return;
  c.rt.vars().set(c.param(2), !w->failed() && w->status() < 300 && w->size() > 0 ? "True" : "False");
}

// CheckInternetConnection variable, ConnectToInternet variable: nothing is dialled here.
void cmdCheckInternetConnection(CommandCall& c) {
  c.rt.clearLastError();
  c.rt.vars().set(c.param(1), internetReachable({}) ? "True" : "False");
}

// DisconnectFromInternet: there is no dialled connection to hang up.
void cmdDisconnectFromInternet(CommandCall& c) { c.rt.clearLastError(); }

const script::cmd::NamedHandler kHandlers[] = {
    {"DownloadFile", script::cmd::guarded<cmdDownloadFile>},
    {"InternetGet", script::cmd::guarded<cmdInternetGet>},
    {"InternetPost", script::cmd::guarded<cmdInternetPost>},
    {"InternetFileSize", script::cmd::guarded<cmdInternetFileSize>},
    {"InternetFileExists", script::cmd::guarded<cmdInternetFileExists>},
    {"CheckInternetConnection", script::cmd::guarded<cmdCheckInternetConnection>},
    {"ConnectToInternet", script::cmd::guarded<cmdCheckInternetConnection>},
    {"DisconnectFromInternet", script::cmd::guarded<cmdDisconnectFromInternet>},
};

// Whether a host is this machine or on the local network (reachable without the internet).
bool isLocalHost(std::string_view host) {
  const QString h = platform::fromCodePage(host);
  if (h.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
      h.compare(QHostInfo::localHostName(), Qt::CaseInsensitive) == 0)
    return true;
  QHostAddress a;
  if (!a.setAddress(QString(h).remove('[').remove(']'))) return false;
  static const char* const kPrivate[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "fc00::/7"};
  for (const char* net : kPrivate)
    if (a.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(net)))) return true;
  return a.isLoopback() || a.isLinkLocal();
}

}  // namespace

bool internetReachable(std::string_view host) {
  if (!host.empty() && isLocalHost(host)) return true;
  static bool tried = false;  // per process: Qt loads one network information back end
  if (!tried) {
    tried = true;
    QNetworkInformation::loadDefaultBackend();
  }
  const QNetworkInformation* info = QNetworkInformation::instance();
  if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return true;
  return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void bindInternetCommands(script::ScriptRuntime& rt, InternetState& state) {
  script::cmd::bindNamed(rt, kHandlers, &state);
  bindMailCommand(rt, state);
}

}  // namespace rivaze::services
