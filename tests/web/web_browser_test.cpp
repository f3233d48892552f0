// Browser objects offscreen on Qt WebEngine: embedded pages through "folvane-ie:", script
// links, the before- and after-navigation scripts, the page bridge and its confinement
// (a remote page on a loopback server), form elements, export, printing and the object
// commands of browsers.
#include "../objects/pages_fixture.h"

#include "objects/browser_engine.h"
#include "objects/object_commands.h"
#include "platform/codepage.h"
#include "publication/memory_files.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "web/browser.h"
#include "web/browser_commands.h"
#include "windows/custom_windows.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

using namespace rivaze;
using namespace rivaze::testing;

namespace {

// The embedded files the fixture's engine serves.
std::map<std::string, std::string>& files() {
  static std::map<std::string, std::string> f;
  return f;
}

std::string gTitle = "My Pub";

void installEngine() {
  web::WebSources s;
  auto embedded = std::make_shared<shell::MemoryFiles>();
  for (const auto& [k, v] : files()) embedded->addEntry(k, QByteArray(v.data(), qsizetype(v.size())));
  s.files = std::move(embedded);
  s.title = [] { return gTitle; };
  web::installWebEngine(std::move(s));
}

const char* const kMenu =
    "<html><head><title>Menu</title></head><body>"
    "<a id=set href='FOLVANE:SetVar%20%22[Hit]%22%20%22yes%22'>set</a>"
    "<a id=titled href='MyPub:SetVar%20%22[Titled]%22%20%22%E9%22'>titled</a>"
    "<a id=refused href='FOLVANE:SetVar%20%22[A]%22%20%221%22%B6DownloadFile%20%22http://127.0.0.1:9/x%22%20%22x%22%B6SetVar%20%22[B]%22%20%221%22'>refused</a>"
    "<a id=next href='second.html'>next</a>"
    "<a id=pop href='second.html' target='_blank'>pop</a>"
    "<img id=pic src='sub/pixel.gif'>"
    "<form><input name=Who value='Ann'><input type=checkbox name=Ok checked>"
    "<input type=radio name=Size value=S><input type=radio name=Size value=L>"
    "<select name=Pick multiple><option>a</option><option selected>b</option><option>c</option></select>"
    "<textarea name=Note>n1</textarea></form>"
    "</body></html>";

// Calls of the bridge in a row, as a page makes them while it loads.
const char* const kBridgePage =
    "<html><head><title>wait</title></head><body><script>"
    "var e = window.external;"
    "e.fvSetVar('[A]', 'one');"
    "e.fvSetVar('[Back]', e.fvGetVar('[A]'));"
    "e.fvExecAction('SetVar \"[Ran]\" \"yes\"');"
    "e.fvSetVar('[Early]', e.fvGetVar('[Ran]') + '-');"
    "e.fvSetVar('[Got]', e.fvGetVar('[MailUserPassword]'));"
    "document.title = 'done';"
    "</script></body></html>";

// A 1 x 1 GIF.
const std::string kPixel("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                         "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         43);

void fillFiles() {
  files() = {
      {"menu.html", kMenu},
      {"second.html", "<html><head><title>Second</title></head><body>2</body></html>"},
      {"third.html", "<html><head><title>Third</title></head><body>3</body></html>"},
      {"side.html", "<html><body><form><input name=Who value='Side'></form></body></html>"},
      {"frames.html", "<html><head><title>Frames</title></head><body><input name=Who value='Top'>"
                      "<iframe name=Other src='second.html'></iframe><iframe name=Side src='side.html'></iframe></body></html>"},
      {"bridge.html", kBridgePage},
      {"pixel.gif", kPixel},
      {"blocked.html", "<html><head><title>Blocked</title></head><body>b</body></html>"},
      {"old.html", "<html><head><title>Old</title></head><body>o</body></html>"},
  };
}

std::string browserPub(const std::string& extraKeys) {
  std::string text = "NewPage=P\r\nObjectType=14\r\nName=Web\r\nX=0\r\nY=0\r\nW=320\r\nH=200\r\n"
                     "FILENAME=menu.html\r\nURLVARNAME=[Addr]\r\nTITLEVARNAME=[Title]\r\n";
  text += extraKeys;
  text += "NewPage=Q\r\nObjectType=5\r\nName=R\r\nW=10\r\nH=10\r\n";
  return text;
}

// The application, the files and the engine every fixture needs.
void prepare() {
  ensureApp();
  fillFiles();
  installEngine();
}

struct Fixture {
  std::unique_ptr<ShownPublication> s;
  script::ScriptRuntime& rt;
  explicit Fixture(const std::string& extraKeys = {}, bool show = true)
      : s((prepare(), std::make_unique<ShownPublication>(browserPub(extraKeys), show ? 1 : 2, 320, 200))), rt(s->rt) {
    objects::bindObjectCommands(rt, &s->pub.pages);
    web::bindBrowserCommands(rt, &s->pub.pages);
    s->pub.pages.initialize();
    s->pub.pages.sendRefresh();  // the page is displayed: browsers are made and load
  }
  ~Fixture() {
    web::bindBrowserCommands(rt, nullptr);
    objects::bindObjectCommands(rt, nullptr);
    s.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void run(const std::string& line) { script::runScript(rt, line, "P", script::kFlagSynchronous, 0); }
  std::string var(const std::string& name) { return rt.vars().valueOf("[" + name + "]"); }
  // Handles events until the condition holds (false after the time is up).
  bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }
  bool waitVar(const std::string& name, const std::string& value) {
    return waitFor([&] { return var(name) == value; });
  }
  web::BrowserControl& control() { return web::controlOf(*static_cast<objects::TFolvaneWebBrowser*>(s->find("Web"))); }
};

TEST(WebBrowser, EmbeddedPageLoadsThroughTheScheme) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  ASSERT_TRUE(f.waitFor([&] { return !f.control().loading(); }));
  EXPECT_EQ(f.var("Addr"), "menu.html");
  EXPECT_EQ(f.control().url(), "folvane-ie:menu.html");
  // A relative address inside a folder resolves to the embedded file by its name.
  f.run("BrowserExecScript \"Web\" \"window.external.fvSetVar('W', document.getElementById('pic').naturalWidth)\" \"\"");
  EXPECT_EQ(f.var("LastError"), "");
  EXPECT_EQ(f.var("W"), "1");
  f.run("GetObjectInfo \"Web\" \"FileName\" \"[FN]\"");
  EXPECT_EQ(f.var("FN"), "menu.html");
  f.run("GetObjectHandle \"Web\" \"[H]\"");
  EXPECT_NE(f.var("H"), "0");
}

TEST(WebBrowser, NameNotEmbeddedGivesAnEmptyDocument) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserGoTo \"Web\" \"folvane-ie:missing.html\"");
  ASSERT_TRUE(f.waitVar("Addr", "missing.html"));
  f.run("BrowserExecScript \"Web\" \"window.external.fvSetVar('Len', document.body ? document.body.innerHTML.length : 0)\" \"\"");
  EXPECT_EQ(f.var("Len"), "0");
}

TEST(WebBrowser, ScriptLinksRunAndTheBrowserStays) {
  Fixture f("ENHSECURITY=No\r\n");
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserExecScript \"Web\" \"document.getElementById('set').click()\" \"\"");
  ASSERT_TRUE(f.waitVar("Hit", "yes"));
  // The title's prefix ("My Pub" without blanks) makes script links too; %E9 is that byte.
  f.run("BrowserExecScript \"Web\" \"document.getElementById('titled').click()\" \"\"");
  ASSERT_TRUE(f.waitVar("Titled", "\xE9"));
  EXPECT_EQ(f.control().pageScript(), "SetVar \"[Titled]\" \"\xE9\"");
  QTest::qWait(200);
  EXPECT_EQ(f.var("Addr"), "menu.html");
  EXPECT_EQ(f.var("Title"), "Menu");
}

TEST(WebBrowser, EnhancedSecurityRefusesCommandsToLinks) {
  Fixture f;  // enhanced security is on by default
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserExecScript \"Web\" \"document.getElementById('refused').click()\" \"\"");
  ASSERT_TRUE(f.waitVar("A", "1"));
  QTest::qWait(200);
  EXPECT_EQ(f.var("B"), "");  // DownloadFile was refused and the script stopped
}

TEST(WebBrowser, BeforeScriptRedirectsOrCancelsAndAfterScriptFollows) {
  const struct {
    const char* before;
    const char* title;  // the page shown in the end
    const char* addr;   // the address variable in the end
    const char* done;   // the address the after-script saw last
  } cases[] = {
      {"", "Second", "second.html", "second.html"},
      {"SetVar \"[Addr]\" \"third.html\"", "Third", "third.html", "third.html"},
      {"SetVar \"[Addr]\" \"\"", "Menu", "", "menu.html"},  // cancelled
  };
  for (const auto& c : cases) {
    Fixture f(std::string("OBJACTION=SetVar \"[Seen]\" \"[Seen]+\"\xB6") + c.before +
              "\r\nNAVCOMPACTION=SetVar \"[Done]\" \"[Addr]\"\r\n");
    ASSERT_TRUE(f.waitVar("Done", "menu.html")) << c.before;
    EXPECT_EQ(f.var("Seen"), "") << "no before-script for the object's own load";
    f.run("BrowserGoTo \"Web\" \"second.html\"");
    ASSERT_TRUE(f.waitVar("Seen", "+")) << c.before;
    ASSERT_TRUE(f.waitVar("Title", c.title)) << c.before;
    QTest::qWait(300);
    EXPECT_EQ(f.var("Seen"), "+") << "a redirect is not asked again";
    EXPECT_EQ(f.var("Addr"), c.addr) << c.before;
    EXPECT_EQ(f.var("Done"), c.done) << c.before;
  }
}

// The floating windows open now (top-level windows of the runtime's kind for browsers).
std::vector<windows::TFloatingWindowForm*> browserWindows() {
  std::vector<windows::TFloatingWindowForm*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<windows::TFloatingWindowForm*>(w); f && f->kind() == windows::wkBrowser && f->isVisible())
      out.push_back(f);
  return out;
}

// Navigations a page's own script starts take the path of clicked links: script links (either
// prefix) run and the page stays, without download reports; other addresses go through the
// before-script, which may cancel or redirect them, and the after-script sees the ones that load.
TEST(WebBrowser, NavigationsByThePagesScriptTakeTheClickedLinksPath) {
  const char* const kLink = "SetVar%20%22%5BHit%5D%22%20%22yes%22";  // brackets escaped: the command would expand them
  const struct {
    std::string js;    // run in the page
    const char* hit;   // [Hit] in the end
    const char* title; // the page shown in the end
    const char* seen;  // what the before-script saw
    const char* done;  // the addresses the after-script saw after the first page
  } cases[] = {
      {std::string("location.href = 'FOLVANE:") + kLink + "'", "yes", "Menu", "", ""},
      {std::string("location.assign('MyPub:") + kLink + "')", "yes", "Menu", "", ""},
      {std::string("location.replace('folvane:") + kLink + "')", "yes", "Menu", "", ""},
      {std::string("window.open('FOLVANE:") + kLink + "')", "yes", "Menu", "", ""},
      {std::string("window.open('MyPub:") + kLink + "', 'other')", "yes", "Menu", "", ""},
      {std::string("var f = document.createElement('form'); f.method = 'post'; f.action = 'FOLVANE:") + kLink +
           "'; document.body.appendChild(f); f.submit()",
       "yes", "Menu", "", ""},
      {"location.href = 'second.html'", "", "Second", "/second.html", "/second.html"},
      {"location.href = 'blocked.html'", "", "Menu", "/blocked.html", ""},
      {"location.href = 'old.html'", "", "Third", "/old.html", "/third.html"},
      {"var f = document.createElement('form'); f.action = 'second.html'; f.innerHTML = '<input name=q value=x>';"
       " document.body.appendChild(f); f.submit()",
       "", "Second", "/second.html?q=x", "/second.html?q=x"},
  };
  for (const auto& c : cases) {
    Fixture f("ENHSECURITY=No\r\n"
              "OBJACTION=SetVar \"[Seen]\" \"[Seen]/[Addr]\"\xB6If \"[Addr]\" \"=\" \"blocked.html\"\xB6SetVar \"[Addr]\" \"\""
              "\xB6" "ENDIF\xB6If \"[Addr]\" \"=\" \"old.html\"\xB6SetVar \"[Addr]\" \"third.html\"\xB6" "ENDIF\r\n"
              "OBJENTERACTION=SetVar \"[Begun]\" \"[Begun]+\"\r\n"
              "NAVCOMPACTION=SetVar \"[Done]\" \"[Done]/[Addr]\"\r\n");
    ASSERT_TRUE(f.waitVar("Done", "/menu.html")) << c.js;
    f.rt.vars().set("[Done]", "");
    f.rt.vars().set("[Begun]", "");
    f.run("BrowserExecScript \"Web\" \"" + c.js + "\" \"\"");
    EXPECT_EQ(f.var("LastError"), "") << c.js;
    if (*c.hit) ASSERT_TRUE(f.waitVar("Hit", c.hit)) << c.js;
    ASSERT_TRUE(f.waitVar("Title", c.title)) << c.js;
    if (*c.done) ASSERT_TRUE(f.waitVar("Done", c.done)) << c.js;
    QTest::qWait(400);
    EXPECT_EQ(f.var("Hit"), c.hit) << c.js;
    EXPECT_EQ(f.var("Title"), c.title) << c.js;
    EXPECT_EQ(f.var("Seen"), c.seen) << c.js;
    EXPECT_EQ(f.var("Done"), c.done) << c.js;
    // Only a document that loads reports its download.
    EXPECT_EQ(f.var("Begun"), *c.done ? "+" : "") << c.js;
    EXPECT_TRUE(browserWindows().empty()) << c.js;
  }
}

// A title the engine cannot take as a URL scheme ("_", accented letters, a leading digit) still
// makes script links of what a page's script sets, clicks or opens: the engine hands them over
// resolved against the page's address. Other addresses stay ordinary navigations.
TEST(WebBrowser, TitlesThatCannotBeSchemesStillMakeScriptLinks) {
  const std::string link = "SetVar%20%22%5BHit%5D%22%20%22yes%5C%E9%22";  // "yes\<e9>": a backslash and a byte
  const struct {
    const char* title;
    std::string js;
    const char* hit;    // [Hit] in the end
    const char* shown;  // the page shown in the end ("": not checked)
  } cases[] = {
      {"Mi_Agenda 2", "location.href = 'Mi_Agenda2:" + link + "'", "yes\\\xE9", "Menu"},
      {"Mi_Agenda 2", "location.assign('MI_AGENDA2:" + link + "')", "yes\\\xE9", "Menu"},
      {"Mi_Agenda 2", "window.open('mi_agenda2:" + link + "')", "yes\\\xE9", "Menu"},
      {"Mi_Agenda 2", "var a = document.createElement('a'); a.href = 'Mi_Agenda2:" + link +
                          "'; document.body.appendChild(a); a.click()", "yes\\\xE9", "Menu"},
      {"D\xED" "a 1", "location.href = 'D\\u00eda1:" + link + "'", "yes\\\xE9", "Menu"},
      {"D\xED" "a 1", "location.href = 'D\\u00cdA1:" + link + "'", "yes\\\xE9", "Menu"},
      {"2 Agenda", "location.replace('2Agenda:" + link + "')", "yes\\\xE9", "Menu"},
      {"Mi_Agenda 2", "location.href = 'second.html'", "", "Second"},
      {"Mi_Agenda 2", "location.href = 'Otra_Agenda:" + link + "'", "", ""},  // another prefix: no script
  };
  const std::string kept = gTitle;
  for (const auto& c : cases) {
    gTitle = c.title;
    Fixture f("ENHSECURITY=No\r\n");
    ASSERT_TRUE(f.waitVar("Title", "Menu")) << c.js;
    ASSERT_TRUE(f.waitFor([&] { return !f.control().loading(); })) << c.js;
    f.run("BrowserExecScript \"Web\" \"" + c.js + "\" \"\"");
    EXPECT_EQ(f.var("LastError"), "") << c.js;
    if (*c.hit) EXPECT_TRUE(f.waitVar("Hit", c.hit)) << c.js;
    if (*c.shown && std::string(c.shown) != "Menu") EXPECT_TRUE(f.waitVar("Title", c.shown)) << c.js;
    QTest::qWait(300);
    EXPECT_EQ(f.var("Hit"), c.hit) << c.js;
    if (*c.shown) EXPECT_EQ(f.var("Title"), c.shown) << c.js;
    EXPECT_TRUE(browserWindows().empty()) << c.js;
  }
  gTitle = kept;
}

// A page that opens a script link in a trapped window: the link runs for the object that
// opened it and the window goes again.
TEST(WebBrowser, ScriptLinksOpenedAsWindowsRunForTheOpener) {
  Fixture f("ENHSECURITY=No\r\nTRAPPOPUPS=Yes\r\n");
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserExecScript \"Web\" \"window.open('FOLVANE:SetVar%20%22%5BHit%5D%22%20%22yes%22')\" \"\"");
  ASSERT_TRUE(f.waitVar("Hit", "yes"));
  ASSERT_TRUE(f.waitFor([] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return browserWindows().empty();
  }));
  EXPECT_EQ(f.var("Title"), "Menu");
}

TEST(WebBrowser, BridgeCallsRunInOrderAndActionsArePosted) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.rt.vars().set("[MailUserPassword]", "secret");  // embedded pages reach the credentials
  f.run("BrowserGoTo \"Web\" \"bridge.html\"");
  ASSERT_TRUE(f.waitVar("Title", "done"));
  EXPECT_EQ(f.var("Back"), "one");
  EXPECT_EQ(f.var("Early"), "-");  // fvExecAction returned before its action ran
  EXPECT_EQ(f.var("Got"), "secret");
  ASSERT_TRUE(f.waitVar("Ran", "yes"));
}

// A loopback server answering every request with one page.
struct PageServer {
  QTcpServer server;
  std::string page;
  explicit PageServer(std::string html) : page(std::move(html)) {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->readAll();
          const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                    std::to_string(page.size()) + "\r\n\r\n" + page;
          s->write(reply.data(), qint64(reply.size()));
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/remote.html"; }
};

// The remote page tries the credentials and a plain variable and reports in its title.
const char* const kRemote =
    "<html><head><title>wait</title></head><body><script>"
    "function tryIt(f) { try { return 'ok:' + f(); } catch (e) { return 'err'; } }"
    "var r = [tryIt(function () { return window.external.fvGetVar('[MailUserPassword]'); }),"
    "         tryIt(function () { window.external.fvSetVar('[HTTPUserID]', 'evil'); return ''; }),"
    "         tryIt(function () { window.external.fvSetVar('[Plain]', 'p'); return window.external.fvGetVar('[Plain]'); })];"
    "document.title = r.join(' ');"
    "</script></body></html>";

TEST(WebBrowser, RemotePagesNeverReachTheCredentials) {
  const struct {
    const char* keys;
    const char* title;
  } cases[] = {
      {"ENHSECURITY=No\r\n", "err err ok:p"},
      {"", "err err err"},  // enhanced security: no bridge at all
  };
  ensureApp();  // the servers need the application's event loop
  for (const auto& c : cases) {
    PageServer server(kRemote);
    Fixture f(c.keys);
    ASSERT_TRUE(f.waitVar("Title", "Menu"));
    f.rt.vars().set("[MailUserPassword]", "secret");
    f.rt.vars().set("[HTTPUserID]", "me");
    f.run("BrowserGoTo \"Web\" \"" + server.url() + "\"");
    ASSERT_TRUE(f.waitFor([&] { return f.var("Title").find("err") != std::string::npos; }));
    EXPECT_EQ(f.var("Title"), c.title) << c.keys;
    EXPECT_EQ(f.var("HTTPUserID"), "me");
    EXPECT_EQ(f.var("Addr"), server.url());
  }
}

// A server that takes connections and never answers.
struct SilentServer {
  QTcpServer server;
  std::vector<QTcpSocket*> held;
  SilentServer() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) held.push_back(s);
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/never.html"; }
};

TEST(WebBrowser, WaitsForAPageThatNeverGetsReadyEnd) {
  const struct {
    const char* how;
    std::function<void(Fixture&)> end;
  } cases[] = {
      {"the page is left", [](Fixture& f) { f.s->find("Web")->receive(objects::Notice{objects::FVM_PAGEEXIT}); }},
      {"the publication closes", [](Fixture& f) { f.rt.runState().setAborted(true); }},
  };
  ensureApp();
  for (const auto& c : cases) {
    SilentServer server;
    Fixture f;
    ASSERT_TRUE(f.waitVar("Title", "Menu"));
    f.run("BrowserGoTo \"Web\" \"" + server.url() + "\"");
    ASSERT_TRUE(f.waitVar("Addr", server.url())) << c.how;
    QTest::qWait(200);
    ASSERT_TRUE(f.control().loading()) << c.how;
    QTimer::singleShot(300, [&] { c.end(f); });
    QElapsedTimer t;
    t.start();
    f.run("BrowserExecScript \"Web\" \"1\" \"\"");
    f.rt.runState().setAborted(false);
    EXPECT_LT(t.elapsed(), 5000) << c.how;
    EXPECT_EQ(f.var("LastError"), "The page is not ready.") << c.how;
  }
}

TEST(WebBrowser, FormElementsAreReadAndWritten) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  const struct {
    const char* set;  // value to set first (null: none)
    const char* element;
    const char* value;
  } cases[] = {
      {nullptr, "Who", "Ann"},
      {"Bob", "who", "Bob"},
      {nullptr, "Ok", "Checked"},
      {nullptr, "Size", ""},  // no radio button checked: empty, no error
      {"l", "Size", "L"},
      {"No", "Ok", ""},
      {"Yes+x", "Ok", "Checked"},
      {nullptr, "pick", "b"},
      {"a|c", "Pick", "a\rc"},
      {"n2", "Note", "n2"},
  };
  for (const auto& c : cases) {
    if (c.set) {
      f.run(std::string("BrowserSetElement \"Web\" \"") + c.element + "\" \"" + c.set + "\"");
      EXPECT_EQ(f.var("LastError"), "") << c.element;
    }
    f.run(std::string("BrowserGetElement \"Web\" \"") + c.element + "\" \"[V]\"");
    EXPECT_EQ(f.var("LastError"), "") << c.element;
    EXPECT_EQ(f.var("V"), c.value) << c.element;
  }
  f.run("BrowserGetElement \"Web\" \"Nothing\" \"[V]\"");
  EXPECT_EQ(f.var("LastError"), "\"Nothing\"||" + script::message(347));
}

TEST(WebBrowser, FormElementsInFrames) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserGoTo \"Web\" \"frames.html\"");
  ASSERT_TRUE(f.waitVar("Title", "Frames"));
  ASSERT_TRUE(f.waitFor([&] {  // the frames have loaded too
    f.run("BrowserGetElement \"Web\" \"Side.Who\" \"[V]\"");
    return f.var("V") == "Side";
  }));
  // A document with frames is searched through its frames only, in order.
  f.run("BrowserGetElement \"Web\" \"Who\" \"[V]\"");
  EXPECT_EQ(f.var("V"), "Side");
  f.run("BrowserSetElement \"Web\" \" side . who \" \"Bob\"");
  f.run("BrowserGetElement \"Web\" \"SIDE.Who\" \"[V]\"");
  EXPECT_EQ(f.var("V"), "Bob");
  f.run("BrowserGetElement \"Web\" \"Other.Who\" \"[V]\"");
  EXPECT_EQ(f.var("LastError"), "\"Other.Who\"||" + script::message(347));
}

TEST(WebBrowser, CommandsBeforeThePageIsShownReport348) {
  Fixture f({}, false);
  for (const char* line : {"BrowserPrint \"Web\" \"NoPrompt\"", "BrowserExport \"Web\" \"[X]\"",
                           "BrowserExecScript \"Web\" \"1\" \"\"", "BrowserGetElement \"Web\" \"a\" \"[X]\""}) {
    f.run("SetVar \"[LastError]\" \"\"");
    f.run(line);
    EXPECT_EQ(f.var("LastError"), script::message(348)) << line;
  }
  f.run("GetObjectHandle \"Web\" \"[H]\"");
  EXPECT_EQ(f.var("H"), "0");
}

TEST(WebBrowser, ExportLoadFromStrAndScriptErrors) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserExport \"Web\" \"[Doc]\"");
  EXPECT_NE(f.var("Doc").find("<title>Menu</title>"), std::string::npos);
  f.run("BrowserLoadFromStr \"Web\" \"<title>Given</title>|<p id=p>x</p>\"");
  EXPECT_EQ(f.var("Title"), "Given");  // the command returns once the document is ready
  f.run("BrowserExecScript \"Web\" \"window.external.fvSetVar('Para', document.getElementById('p').textContent)\" \"\"");
  EXPECT_EQ(f.var("Para"), "x");
  f.run("BrowserExecScript \"Web\" \"throw new Error('broken')\" \"JavaScript\"");
  EXPECT_EQ(f.var("LastError"), "broken");
  f.run("BrowserExecScript \"Web\" \"MsgBox 1\" \"VBScript\"");
  EXPECT_NE(f.var("LastError").find("VBScript"), std::string::npos);
  f.run("BrowserSearch \"Web\"");
  EXPECT_EQ(f.var("LastError"), "");
}

TEST(WebBrowser, PrintsToThePdfSeam) {
  QTemporaryDir dir;
  qputenv("FOLVANE_PRINT_PDF_DIR", dir.path().toLocal8Bit());
  {
    Fixture f;
    ASSERT_TRUE(f.waitVar("Title", "Menu"));
    f.run("BrowserPrint \"Web\" \"NoPrompt\"");
    EXPECT_EQ(f.var("LastError"), "");
  }
  qunsetenv("FOLVANE_PRINT_PDF_DIR");
  const QStringList pdfs = QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
  ASSERT_EQ(pdfs.size(), 1);
  QFile pdf(QDir(dir.path()).filePath(pdfs[0]));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

TEST(WebBrowser, LeavingThePageFreesTheViewAndReturningLoadsTheLastAddress) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserGoTo \"Web\" \"second.html\"");
  ASSERT_TRUE(f.waitVar("Title", "Second"));
  f.s->find("Web")->receive(objects::Notice{objects::FVM_PAGEEXIT});
  EXPECT_FALSE(f.control().hasView());
  f.s->pub.pages.sendRefresh();
  ASSERT_TRUE(f.waitFor([&] { return f.control().hasView() && !f.control().loading(); }));
  ASSERT_TRUE(f.waitVar("Addr", "second.html"));
}

TEST(WebBrowser, NavigationAndStatusBarsFollowThePage) {
  Fixture f("SHOWTOOLBAR=Yes\r\nSHOWSTATUSBAR=Yes\r\n");
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  web::BrowserControl& c = f.control();
  ASSERT_TRUE(f.waitFor([&] { return !c.loading(); }));
  ASSERT_NE(c.navigationBar(), nullptr);
  ASSERT_NE(c.statusBar(), nullptr);
  // Inside the 1-pixel border: the bar (24 + 1), the view, the 23-pixel status bar.
  EXPECT_EQ(c.navigationBar()->geometry(), QRect(1, 1, 318, 25));
  EXPECT_EQ(c.view()->geometry(), QRect(1, 26, 318, 150));
  EXPECT_EQ(c.statusBar()->geometry(), QRect(1, 176, 318, 23));
  auto button = [&](int tag) { return c.navigationBar()->findChild<QAbstractButton*>(QStringLiteral("tag%1").arg(tag)); };
  auto states = [&] {
    std::string out;
    for (int tag = 1; tag <= 4; ++tag) out += button(tag)->isEnabled() ? '1' : '0';
    return out;
  };
  ASSERT_TRUE(f.waitFor([&] { return states() == "0001"; })) << states();
  f.run("BrowserGoTo \"Web\" \"second.html\"");
  ASSERT_TRUE(f.waitVar("Title", "Second"));
  ASSERT_TRUE(f.waitFor([&] { return states() == "1001"; })) << states();
  button(1)->click();  // back
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  ASSERT_TRUE(f.waitFor([&] { return states() == "0101"; })) << states();
  f.s->find("Web")->receive(objects::Notice{objects::FVM_PAGEEXIT});
  EXPECT_EQ(c.navigationBar(), nullptr);
  EXPECT_EQ(c.statusBar(), nullptr);
}

TEST(WebBrowser, NewWindowsAreTrappedIntoFloatingWindows) {
  for (bool trap : {true, false}) {
    Fixture f(trap ? "TRAPPOPUPS=Yes\r\nNAVCOMPACTION=SetVar \"[Done]\" \"[Done]+\"\r\n" : "");
    ASSERT_TRUE(f.waitVar("Title", "Menu"));
    f.run("BrowserExecScript \"Web\" \"document.getElementById('pop').click()\" \"\"");
    if (!trap) {
      QTest::qWait(500);
      EXPECT_TRUE(browserWindows().empty());
      EXPECT_EQ(f.var("Title"), "Menu");
      continue;
    }
    ASSERT_TRUE(f.waitFor([] {
      auto w = browserWindows();
      return w.size() == 1 && w[0]->windowTitle() == QStringLiteral("Second");
    }));
    windows::TFloatingWindowForm* w = browserWindows()[0];
    EXPECT_EQ(w->size(), QSize(320, 200));
    // The window's browser took over the object's after-script; the object still shows its page.
    ASSERT_TRUE(f.waitVar("Done", "++"));
    EXPECT_EQ(f.var("Title"), "Menu");
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(browserWindows().empty());
  }
}

TEST(WebBrowser, ObjectCommandsOnBrowsers) {
  Fixture f("ObjectType=15\r\nName=Reloj\r\nInterval=1000\r\n"
            "ObjectType=8\r\nName=Nota\r\nX=0\r\nY=0\r\nW=40\r\nH=20\r\nText=Hola\r\n");
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  // Focusing objects of other kinds beside a browser leaves them as they are.
  for (const char* other : {"Reloj", "Nota"}) {
    f.run(std::string("FocusObject \"") + other + "\"");
    objects::TFolvaneObj* o = f.s->find(other);
    ASSERT_TRUE(o) << other;
    EXPECT_EQ(o->findChild<web::BrowserControl*>(), nullptr) << other;
  }
  // RefreshObject loads the page again: what its scripts kept is gone.
  f.run("BrowserExecScript \"Web\" \"window.kept = 1\" \"\"");
  f.run("RefreshObject \"Web\"");
  ASSERT_TRUE(f.waitFor([&] { return f.control().loading(); }, 3000));
  ASSERT_TRUE(f.waitFor([&] { return !f.control().loading(); }));
  f.run("BrowserExecScript \"Web\" \"window.external.fvSetVar('Kept', typeof window.kept)\" \"\"");
  EXPECT_EQ(f.var("Kept"), "undefined");
  // SetObjectFileName goes to the address; GetObjectInfo names the address shown.
  f.run("SetObjectFileName \"Web\" \"second.html\"");
  ASSERT_TRUE(f.waitVar("Title", "Second"));
  ASSERT_TRUE(f.waitFor([&] { return !f.control().loading(); }));
  f.run("GetObjectInfo \"Web\" \"FileName\" \"[FN]\"");
  EXPECT_EQ(f.var("FN"), "second.html");
  f.run("BrowserHome \"Web\"");
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
}

TEST(WebBrowser, PaintToDrawsThePage) {
  Fixture f;
  ASSERT_TRUE(f.waitVar("Title", "Menu"));
  f.run("BrowserLoadFromStr \"Web\" \"<title>Red</title><body style='background:#ff0000'></body>\"");
  ASSERT_EQ(f.var("Title"), "Red");
  objects::TFolvaneObj* web = f.s->find("Web");
  const auto redAtCentre = [&] {
    QImage img(web->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    web->PaintTo(p, 0, 0);
    p.end();
    return img.pixel(160, 100) == qRgb(255, 0, 0);
  };
  EXPECT_TRUE(f.waitFor(redAtCentre, 5000));
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  web::prepareWebEngine();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The tests share one application that is never destroyed, so the web engine would be torn
  // down by exit handlers with its pages and threads still alive, which it does not support
  // (under load that teardown corrupted the heap after every test had passed). The process
  // ends here instead, its output written.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(result);
}
