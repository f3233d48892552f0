// SendMail on the interface thread: refused while another internet action runs, the server
// taken from [MailServer], the mail account settings or the user, the message checked and
// built before any connection, the dialogue run with progress and cancelling.
#include "services/mail_commands.h"

#include "platform/codepage.h"
#include "platform/registry_store.h"
#include "platform/winpath.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "services/internet_commands.h"
#include "services/internet_ui.h"
#include "services/mail_message.h"
#include "services/smtp_client.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <stdexcept>

namespace rivaze::services {

using script::CommandCall;

namespace {

constexpr const char* kAccountKey = "Software\\Microsoft\\Internet Account Manager";

// Whether the application draws (the pointer can change).
bool guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The SMTP server of the default mail account in the runtime's registry store, or empty.
std::string detectMailServer(script::ScriptRuntime& rt) {
  platform::RegistryStore& reg = rt.registryStore();
  const auto account = reg.value(platform::RegRoot::CurrentUser, kAccountKey, "Default Mail Account");
  if (!account || account->data.empty()) return {};
  const auto server = reg.value(platform::RegRoot::CurrentUser, std::string(kAccountKey) + "\\Accounts\\" + account->data,
                                "SMTP Server");
  return server ? std::string(script::trimBlanks(server->data)) : std::string();
}

// The server to send through: [MailServer], else detected, else asked for; empty when none.
std::string chooseServer(CommandCall& c) {
  script::ScriptHost& host = c.rt.host();
  std::string server = host.mailServer();
  // A server once chosen stays chosen after a failed connection empties the name: the next
  // send detects, and asks only when nothing is found.
  const bool chosen = host.mailServerChosen();
  if (server.empty() || platform::equalsNoCase(server, "DETECT")) {
    server = detectMailServer(c.rt);
    host.setMailServer(server);
    host.setMailServerChosen(chosen);  // a detected name is nobody's choice
  }
  if (!chosen || server.empty()) {
    QString answer = platform::fromCodePage(server);
    const auto& ask = c.context<InternetState>()->ui.askText;
    if (ask && ask(platform::fromCodePage(script::uiString(script::UiString::SendEmail)),
                   platform::fromCodePage(script::uiString(script::UiString::MailServer)), answer)) {
      server = std::string(script::trimBlanks(platform::toCodePage(answer)));
      host.setMailServer(server);
    }
  }
  return server;
}

// The attached files, read into memory, with their content types.
std::vector<TAttachedFile> readAttachments(std::string_view list) {
  std::vector<TAttachedFile> out;
  QMimeDatabase types;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t bar = list.find('|', start);
    if (bar == std::string_view::npos) bar = list.size();
    const std::string_view name = script::trimBlanks(list.substr(start, bar - start));
    start = bar + 1;
    if (name.empty()) continue;
    if (hasLineBreak(name)) throw std::runtime_error("\"Attachment\" field holds a line break.");
    QFile f(platform::toHostPath(name));
    if (!f.open(QIODevice::ReadOnly))
      throw std::runtime_error(platform::toCodePage(f.fileName() + QStringLiteral(": ") + f.errorString()));
    TAttachedFile a;
    a.fileName = platform::toCodePage(QFileInfo(f.fileName()).fileName());
    const QMimeType type = types.mimeTypeForFile(f.fileName(), QMimeDatabase::MatchExtension);
    a.contentType = type.isValid() && !type.isDefault() ? type.name().toStdString() : "application/octet-stream";
    const QByteArray bytes = f.readAll();
    a.data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    out.push_back(std::move(a));
  }
  return out;
}

// The message of the command's parameters; throws for a text that would break a header.
MailMessage buildMessage(CommandCall& c, const std::string& server) {
  MailMessage m;
  const std::string& sender = c.param(2);
  if (hasLineBreak(sender)) throw std::runtime_error("\"From\" field holds a line break.");
  if (!script::trimBlanks(sender).empty()) {
    const MailAddress a = parseMailAddress(sender);
    m.from = a.address;
    m.userName = a.name;
    const std::size_t at = m.from.find('@');
    m.localHost = at == std::string::npos ? std::string() : m.from.substr(at + 1);
    if (at != std::string::npos && !isCompleteAddress(m.from)) throw std::runtime_error("\"From\" address not complete.");
  } else {
    m.userName = c.rt.vars().valueOf("[UserName]");
    const std::size_t dot = server.find('.');
    m.localHost = dot == std::string::npos ? std::string() : server.substr(dot + 1);
  }
  const AddressList to = parseAddressList(c.param(1));
  if (!to.error.empty()) throw std::runtime_error(to.error);
  if (to.list.empty() && !script::trimBlanks(c.param(1)).empty())
    throw std::runtime_error("No e-mail addresses in the SendTo field.");
  m.sendTo = to.list;
  m.subject = c.param(3);
  if (hasLineBreak(m.subject)) throw std::runtime_error("\"Subject\" field holds a line break.");
  m.html = isHtmlText(c.param(4));
  (m.html ? m.htmlLines : m.textLines) = messageLines(c.param(4));
  m.attachments = readAttachments(c.param(5));
  return m;
}

// The send time, the local offset and a random source for a build.
MailStamp stampNow() {
  MailStamp s;
  s.local = QDateTime::currentDateTime();
  s.utcOffsetSeconds = s.local.offsetFromUtc();
  s.random = [] { return QRandomGenerator::global()->generate(); };
  return s;
}

// Runs the dialogue of a send with a built message; texts go to [LastError]. The wait cursor
// (when `waitCursor` says it is set) is taken down once the server has accepted the login.
void runSend(CommandCall& c, const std::string& server, MailMessage& m, bool showWindow, bool& waitCursor) {
  SmtpClient client(server, c.rt.vars().valueOf("[MailPort]"));
  const InternetState& state = *c.context<InternetState>();
  client.replyTimeoutMs = state.replyTimeoutMs;
  std::unique_ptr<TransferProgress> window;
  client.error = [&](const std::string& text) {
    if (!client.cancelled()) c.rt.setLastError(text);
  };
  client.progress = [&](int p) {
    if (client.cancelled()) return false;
    if (platform::equalsNoCase(c.rt.vars().valueOf("[MailProgress]"), "Cancel") || (window && window->cancelled()) ||
        c.rt.runState().aborted()) {
      client.cancel();
      c.rt.setLastError(script::message(250));
      return false;
    }
    c.rt.vars().set("[MailProgress]", std::to_string(p));
    if (window) window->update(p, false);
    return true;
  };
  try {
    const std::string user = c.rt.vars().valueOf("[MailUserID]");
    const std::string password = c.rt.vars().valueOf("[MailUserPassword]");
    const bool login = !user.empty() && !password.empty();
    // A login greets with EHLO: servers offer AUTH only to a client that asks for extensions.
    if (!client.connectToServer(login)) {
      c.rt.setLastError(script::message(248) + " " + server);
      c.rt.host().setMailServer("");
      return;
    }
    if (login && client.authenticate(user, password) == SmtpClient::Auth::Refused) {
      c.rt.setLastError(platform::toCodePage(QStringLiteral("\u00a1Acceso denegado!")));
    } else {
      if (waitCursor) QGuiApplication::restoreOverrideCursor();
      waitCursor = false;
      if (showWindow && state.ui.makeProgress) {
        window = state.ui.makeProgress();
        window->show(platform::fromCodePage(c.rt.host().pubInfo(script::PubInfo::Title)),
                     platform::fromCodePage(script::uiString(script::UiString::SendEmail)),
                     platform::fromCodePage(script::uiString(script::UiString::Cancel)), true, 100);
      }
      client.send(m, stampNow());
      if (window) window->close();
    }
    client.quit();
  } catch (const std::exception& e) {
    if (window) window->close();
    if (!client.cancelled()) c.rt.setLastError(script::failureText(e));
    client.quit();
  }
}

// SendMail recipients sender subject message attachments [options]
void cmdSendMail(CommandCall& c) {
  InternetState& state = *c.context<InternetState>();
  if (state.busy) return c.rt.setLastError(script::message(349));
  state.busy = true;
  const bool gui = guiApp();
  if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  state.sending = true;
  // Only our own wait cursor is taken down: a cursor set before (the hidden pointer of a
  // running screen saver) stays.
  struct Done {
    bool waitCursor;
    CommandCall& c;
    InternetState& state;
    ~Done() {
      c.rt.vars().set("[MailProgress]", "");
      state.sending = false;
      state.busy = false;
      if (waitCursor) QGuiApplication::restoreOverrideCursor();
    }
  } done{gui, c, state};
  const bool showWindow = !platform::equalsNoCase(script::trimBlanks(c.param(6)), "HideProgress");
  c.rt.clearLastError();
  const std::string server = chooseServer(c);
  if (server.empty()) return c.rt.setLastError(script::message(249));
  if (!internetReachable(server)) return c.rt.setLastError(script::message(344));
  c.rt.vars().set("[MailProgress]", "0");
  MailMessage m;
  try {
    m = buildMessage(c, server);
  } catch (const std::exception& e) {
    return c.rt.setLastError(script::failureText(e));
  }
  runSend(c, server, m, showWindow, done.waitCursor);
}

}  // namespace

void bindMailCommand(script::ScriptRuntime& rt, InternetState& state) {
  static const script::cmd::NamedHandler handlers[] = {{"SendMail", script::cmd::guarded<cmdSendMail>}};
  script::cmd::bindNamed(rt, handlers, &state);
}

}  // namespace rivaze::services
