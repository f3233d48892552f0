// The browser commands over the browser object's control.
#include "web/browser_commands.h"

#include "objects/command_target.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/variables.h"
#include "web/browser.h"
#include "windows/printing.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineView>

#include <memory>

namespace rivaze::web {

namespace {

using objects::TFolvaneWebBrowser;

QString qs(std::string_view bytes) { return platform::fromCodePage(bytes); }
std::string cp(const QString& text) { return platform::toCodePage(text); }

// A text as a JavaScript string literal.
QString jsString(std::string_view bytes) {
  const QByteArray json = QJsonDocument(QJsonArray{qs(bytes)}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Every "|" of a script's text turned into a carriage return.
std::string barsToReturns(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch == '|') ch = '\r';
  return out;
}

// The browser named by parameter 1 with its control; null for other types (message 251 when
// no object has the name).
BrowserControl* controlFor(script::CommandCall& c) {
  objects::TFolvaneObj* o = objects::commandObject(c);
  auto* b = qobject_cast<TFolvaneWebBrowser*>(o);
  return b ? &controlOf(*b) : nullptr;
}

// The control when its view exists; otherwise message 348 in [LastError] and null.
BrowserControl* shownControl(script::CommandCall& c) {
  BrowserControl* ctl = controlFor(c);
  if (ctl && !ctl->hasView()) {
    c.rt.setLastError(script::message(348));
    return nullptr;
  }
  return ctl;
}

// Waits (handling events) for an asynchronous answer of the page; nullopt when the view goes,
// the publication closes, or the page starts loading another document first (the engine then
// drops the question).
template <class T, class Start>
std::optional<T> awaitAnswer(BrowserControl& ctl, Start start) {
  struct State {
    bool done = false, dropped = false;
    T value{};
  };
  auto state = std::make_shared<State>();
  QPointer<QWebEngineView> view(ctl.view());
  QMetaObject::Connection reload;
  if (view)
    reload = QObject::connect(view->page(), &QWebEnginePage::loadStarted, view, [state] { state->dropped = true; });
  start([state](const T& v) {
    state->value = v;
    state->done = true;
  });
  while (!state->done && !state->dropped && view && !ctl.scriptsAborted()) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  QObject::disconnect(reload);
  if (!state->done) return std::nullopt;
  return state->value;
}

// Runs JavaScript in the page once it is ready: the value the script gives, or nullopt.
std::optional<QVariant> runScript(BrowserControl& ctl, const QString& code) {
  if (!ctl.waitUntilReady() || !ctl.page()) return std::nullopt;
  QWebEnginePage* page = ctl.page();
  return awaitAnswer<QVariant>(ctl, [&](auto done) { page->runJavaScript(code, done); });
}

void cmdBrowserGoTo(script::CommandCall& c) {
  if (BrowserControl* ctl = controlFor(c)) ctl->setUrl(c.param(2));
}

// Back, forward, stop: the view's own operation (nothing before the page is shown).
template <QWebEnginePage::WebAction Action>
void cmdViewAction(script::CommandCall& c) {
  BrowserControl* ctl = controlFor(c);
  if (ctl && ctl->view()) ctl->view()->triggerPageAction(Action);
}

// Home: the object's own address.
void cmdBrowserHome(script::CommandCall& c) {
  if (BrowserControl* ctl = controlFor(c)) ctl->resetToDefault();
}

// Search: the engine has no search page of its own; nothing happens and nothing failed.
void cmdBrowserSearch(script::CommandCall& c) {
  if (controlFor(c)) c.rt.setLastError("");
}

// Prints the view on a printer of the printing back end; false with error on failure.
bool printView(BrowserControl& ctl, QPrinter& printer, std::string& error) {
  QWebEngineView* view = ctl.view();
  auto ok = awaitAnswer<bool>(ctl, [&](auto done) {
    QObject::connect(view, &QWebEngineView::printFinished, view, [done](bool success) { done(success); },
                     Qt::SingleShotConnection);
    view->print(&printer);
  });
  if (!ok || !*ok) {
    error = "The page could not be printed.";
    return false;
  }
  return true;
}

// Print: "PrintPreview" shows the preview; silent mode or "NoPrompt" prints without the
// dialog; otherwise the print dialog comes first.
void cmdBrowserPrint(script::CommandCall& c) {
  BrowserControl* ctl = shownControl(c);
  if (!ctl || !ctl->waitUntilReady()) return;
  const std::string& mode = c.param(2);
  std::string error;
  std::unique_ptr<QPrinter> printer = windows::newPrinter(ctl->page()->title(), error);
  if (!printer) {
    c.rt.setLastError(error);
    return;
  }
  const bool preview = platform::equalsNoCase(mode, "PrintPreview");
  if (preview && !platform::isHeadless()) {
    QPrintPreviewDialog dlg(printer.get());
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [ctl, &error](QPrinter* p) { printView(*ctl, *p, error); });
    dlg.exec();
    return;
  }
  const bool prompt = !preview && !ctl->owner().SilentMode && !platform::equalsNoCase(mode, "NoPrompt");
  if (prompt && !windows::printDialogStep(*printer, true)) return;
  if (!printView(*ctl, *printer, error)) c.rt.setLastError(error);
}

// Export: the document's text (its HTML) into the variable.
void cmdBrowserExport(script::CommandCall& c) {
  BrowserControl* ctl = shownControl(c);
  if (!ctl) return;
  if (!ctl->waitUntilReady()) {
    c.rt.setLastError("The page is not ready.");
    return;
  }
  QWebEnginePage* page = ctl->page();
  std::optional<QString> html = awaitAnswer<QString>(*ctl, [&](auto done) { page->toHtml(done); });
  if (!html) {
    c.rt.setLastError("The page is not ready.");
    return;
  }
  c.rt.vars().set(c.param(2), cp(*html));
}

// Find: the text to find is asked for, then looked for in the page.
void cmdBrowserFind(script::CommandCall& c) {
  BrowserControl* ctl = controlFor(c);
  if (!ctl || !ctl->view()) return;
  const QString title = qs(script::uiString(script::UiString::FindTitle));
  const QString prompt = qs(script::uiString(script::UiString::FindPrompt));
  QString text;
  if (platform::isHeadless()) {
    // Headless the dialog is shown as its line and answers as cancelled.
    platform::printDialogNotice(title.isEmpty() ? QStringLiteral("Find") : title, prompt);
    return;
  } else {
    bool ok = false;
    text = QInputDialog::getText(ctl->view(), title, prompt, QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
  }
  if (text.isEmpty()) return;
  QWebEnginePage* page = ctl->page();
  std::optional<bool> found = awaitAnswer<bool>(*ctl, [&](auto done) {
    page->findText(text, {}, [done](const QWebEngineFindTextResult& r) { done(r.numberOfMatches() > 0); });
  });
  if (found && !*found) c.rt.setLastError(script::uiString(script::UiString::FindError));
}

// LoadFromStr: the text (with "|" as line breaks) becomes the document; returns when ready.
void cmdBrowserLoadFromStr(script::CommandCall& c) {
  if (BrowserControl* ctl = controlFor(c)) ctl->loadHtml(barsToReturns(c.param(2)));
}

// ExecScript: JavaScript runs in the page once it is ready; its exception goes to [LastError].
void cmdBrowserExecScript(script::CommandCall& c) {
  BrowserControl* ctl = shownControl(c);
  if (!ctl) return;
  const std::string& language = c.param(3);
  if (!language.empty() && !platform::equalsNoCase(language, "JavaScript") &&
      !platform::equalsNoCase(language, "JScript") && !platform::equalsNoCase(language, "ECMAScript")) {
    c.rt.setLastError("Page scripts run in JavaScript only; \"" + language + "\" is not available.");
    return;
  }
  const QString code = QStringLiteral(
                           "(function(){try{(0,eval)(%1);return '';}catch(e){return '!'+String(e&&e.message||e);}})()")
                           .arg(jsString(barsToReturns(c.param(2))));
  std::optional<QVariant> r = runScript(*ctl, code);
  if (!r) {
    c.rt.setLastError("The page is not ready.");
    return;
  }
  const QString answer = r->toString();
  c.rt.setLastError(answer.startsWith(QLatin1Char('!')) ? cp(answer.mid(1)) : std::string());
}

// Get and set of form elements through elementScript.
void elementCommand(script::CommandCall& c, bool set) {
  BrowserControl* ctl = shownControl(c);
  if (!ctl) return;
  const std::string& element = c.param(2);
  std::optional<QVariant> r = runScript(*ctl, QString::fromUtf8(elementScript(element, set, c.param(3))));
  if (!r) {
    c.rt.setLastError("The page is not ready.");
    return;
  }
  const QJsonObject answer = QJsonDocument::fromJson(r->toString().toUtf8()).object();
  if (!answer.value(QStringLiteral("error")).toString().isEmpty()) {
    c.rt.setLastError(cp(answer.value(QStringLiteral("error")).toString()));
    return;
  }
  if (!answer.value(QStringLiteral("found")).toBool()) {
    c.rt.setLastError("\"" + element + "\"||" + script::message(347));
    return;
  }
  if (!set) c.rt.vars().set(c.param(3), cp(answer.value(QStringLiteral("value")).toString()));
}

void cmdBrowserGetElement(script::CommandCall& c) { elementCommand(c, false); }
void cmdBrowserSetElement(script::CommandCall& c) { elementCommand(c, true); }

const script::cmd::NamedHandler kHandlers[] = {
    {"BrowserGoTo", script::cmd::guarded<cmdBrowserGoTo>},
    {"BrowserBack", script::cmd::guarded<cmdViewAction<QWebEnginePage::Back>>},
    {"BrowserForward", script::cmd::guarded<cmdViewAction<QWebEnginePage::Forward>>},
    {"BrowserHome", script::cmd::guarded<cmdBrowserHome>},
    {"BrowserSearch", script::cmd::guarded<cmdBrowserSearch>},
    {"BrowserStop", script::cmd::guarded<cmdViewAction<QWebEnginePage::Stop>>},
    {"BrowserPrint", script::cmd::guarded<cmdBrowserPrint>},
    {"BrowserExport", script::cmd::guarded<cmdBrowserExport>},
    {"BrowserFind", script::cmd::guarded<cmdBrowserFind>},
    {"BrowserLoadFromStr", script::cmd::guarded<cmdBrowserLoadFromStr>},
    {"BrowserExecScript", script::cmd::guarded<cmdBrowserExecScript>},
    {"BrowserGetElement", script::cmd::guarded<cmdBrowserGetElement>},
    {"BrowserSetElement", script::cmd::guarded<cmdBrowserSetElement>},
};

// The element search of the page: frames first (same-origin ones; only the named frame at the
// top when a frame is named), else the form elements in document order, names ignoring case.
constexpr const char* kElementScript = R"JS((function (spec, setting, value) {
  var TRUE = ['true', 't', 'yes', 'checked', 'ok', '1'];
  function isTrue(v) { v = String(v); var i = v.indexOf('+'); if (i >= 0) v = v.substring(0, i); return TRUE.indexOf(v.trim().toLowerCase()) >= 0; }
  var frameName = null, name = spec, dot = spec.indexOf('.');
  if (dot >= 0) { frameName = spec.substring(0, dot).trim().toLowerCase(); name = spec.substring(dot + 1).trim(); }
  name = name.toLowerCase();
  function frames(doc) {
    var out = [], list = doc.querySelectorAll('frame, iframe');
    for (var i = 0; i < list.length; i++) {
      try { if (list[i].contentDocument) out.push({ name: (list[i].name || list[i].id || '').toLowerCase(), doc: list[i].contentDocument }); } catch (e) {}
    }
    return out;
  }
  function named(el) { return (el.name || el.id || '').toLowerCase() === name; }
  function fire(el) { el.dispatchEvent(new Event('input', { bubbles: true })); el.dispatchEvent(new Event('change', { bubbles: true })); }
  function inDocument(doc) {
    var list = doc.querySelectorAll('input, textarea, select, button'), first = null;
    for (var i = 0; i < list.length; i++) { if (named(list[i])) { first = list[i]; break; } }
    if (!first) return null;
    var type = (first.type || '').toLowerCase();
    if (type === 'radio') {
      var group = [];
      for (var j = 0; j < list.length; j++) if (named(list[j]) && (list[j].type || '').toLowerCase() === 'radio') group.push(list[j]);
      for (var k = 0; k < group.length; k++) {
        if (!setting && group[k].checked) return { found: true, value: group[k].value };
        if (setting && group[k].value.toLowerCase() === String(value).toLowerCase()) { group[k].checked = true; fire(group[k]); return { found: true }; }
      }
      return { found: true, value: '' };
    }
    if (type === 'checkbox') {
      if (!setting) return { found: true, value: first.checked ? 'Checked' : '' };
      first.checked = isTrue(value); fire(first); return { found: true };
    }
    if (type === 'file') {
      if (!setting) return { found: true, value: first.value };
      return { found: true, error: 'File fields take no value from scripts.' };
    }
    if (first.tagName.toLowerCase() === 'select') {
      if (!setting) {
        var sel = [];
        for (var m = 0; m < first.options.length; m++) if (first.options[m].selected) sel.push(first.options[m].text);
        return { found: true, value: sel.join('\r') };
      }
      var wanted = String(value).replace(/\|/g, '\r').split(/\r\n?|\n/).map(function (t) { return t.toLowerCase(); });
      for (var n = 0; n < first.options.length; n++) first.options[n].selected = wanted.indexOf(first.options[n].text.toLowerCase()) >= 0;
      fire(first); return { found: true };
    }
    if (!setting) return { found: true, value: first.value };
    first.value = value; fire(first); return { found: true };
  }
  function search(doc, top) {
    var list = frames(doc);
    if (list.length) {
      for (var i = 0; i < list.length; i++) {
        if (top && frameName !== null && list[i].name !== frameName) continue;
        var r = search(list[i].doc, false);
        if (r) return r;
      }
      return null;
    }
    return inDocument(doc);
  }
  try { return JSON.stringify(search(document, true) || { found: false }); }
  catch (e) { return JSON.stringify({ found: true, error: String(e && e.message || e) }); }
}))JS";

}  // namespace

std::string elementScript(std::string_view element, bool set, std::string_view value) {
  const QString call = QString::fromUtf8(kElementScript) +
                       QStringLiteral("(%1, %2, %3)").arg(jsString(element), set ? "true" : "false", jsString(value));
  return call.toStdString();
}

void bindBrowserCommands(script::ScriptRuntime& rt, objects::TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::web
