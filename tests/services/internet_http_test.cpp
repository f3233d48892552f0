// The HTTP commands against servers this test starts on 127.0.0.1: status codes, lengths,
// redirects, the auth challenge, time-out, short bodies, cancel, the destination file kept
// intact on failure, one action at a time, and the progress window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>

#include "loopback_servers.h"
#include "platform/codepage.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "services/http_transfer.h"
#include "services/internet_commands.h"
#include "services/internet_ui.h"
#include "services/trust_store.h"

#include <QSslConfiguration>

namespace rivaze::services {
namespace {

using testing::httpReply;
using testing::HttpRequest;
using testing::HttpResponse;
using testing::HttpServer;

// Reuses an application another test in the same program may have built, and creates a core
// application only when none exists.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test_internet";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                            : new QCoreApplication(argc, argv);
  return *a;
}

// A progress window that records what it was asked to do.
struct FakeProgress : TransferProgress {
  // The log lives in the fixture and outlives each progress object the factory makes, so tests can
  // read it after the window is closed.
  struct Log {
    int shows = 0, closes = 0;
    QString title, message, cancel;
    std::vector<std::pair<long long, bool>> updates;
    bool cancelAfterFirst = false;
  };
  explicit FakeProgress(Log& l) : log(l) {}
  // Keeps the texts of the last show call. The flag and the number are not recorded.
  void show(const QString& t, const QString& m, const QString& c, bool, int) override {
    ++log.shows;
    log.title = t;
    log.message = m;
    log.cancel = c;
  }
  // Each value is logged together with whether it is a byte count rather than a percent. The
  // result is false once cancelled.
  bool update(long long v, bool bytes) override {
    log.updates.emplace_back(v, bytes);
    return !cancelled();
  }
  // A cancel is reported only after the first update, so the transfer has begun before the button
  // takes effect.
  bool cancelled() const override { return log.cancelAfterFirst && !log.updates.empty(); }
  void close() override { ++log.closes; }
  Log& log;
};

class HttpCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    script::bindAllFamilies(rt);
    bindInternetCommands(rt, state);
    // Every transfer that shows progress gets a new FakeProgress writing into the same window log.
    state.ui = InternetUi{[this] { return std::make_unique<FakeProgress>(window); }, {}};
  }
  void run(const std::string& line) { script::runScript(rt, line, {}, 0, script::kEventExternal); }
  std::string var(const char* n) { return rt.vars().valueOf(n); }
  // "<missing>" tells an absent file apart from an empty one.
  std::string file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
  }
  void writeFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  script::ScriptRuntime rt;
  InternetState state;
  FakeProgress::Log window;
};

// Error texts are held in the code page, so the expected not-found text is converted the same way.
const std::string kNotFound = platform::toCodePage(QStringLiteral("\u00a1Archivo no encontrado!"));

// /nolength sends no Content-Length, /empty sends a length of 0, and /bare sends a 404 with an
// empty reason phrase.
TEST_F(HttpCommands, StatusCodesAndLengths) {
  HttpServer server([](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/ok") return httpReply(200, "OK", "hello world");
    if (r.path == "/nolength") return httpReply(200, "OK", "streamed body", {}, false);
    if (r.path == "/empty") return httpReply(200, "OK", "");
    if (r.path == "/gone") return httpReply(404, "Not Found", "no such page");
    if (r.path == "/bare") return httpReply(404, "", "x");
    if (r.path == "/teapot") return httpReply(500, "Internal Server Error", "");
    return httpReply(404, "Not Found", "");
  });
  struct Case { const char* path; const char* get; const char* getError; const char* size; const char* sizeError;
                const char* exists; };
  const std::string ok = "", nf = "404 Not Found";
  const Case cases[] = {
      {"/ok", "hello world", "", "11", "", "True"},
      {"/nolength", "streamed body", "", "-1", "*", "False"},     // success without a length: no error text
      {"/empty", "", "", "-1", "", "False"},                       // a length of 0 is given: nothing to report
      {"/gone", "", "404 Not Found", "-1", "404 Not Found", "False"},
      {"/bare", "", "*404", "-1", "*404", "False"},               // no reason: the not-found text
      {"/teapot", "", "500 Internal Server Error", "-1", "500 Internal Server Error", "False"},
  };
  for (const Case& c : cases) {
    const std::string url = server.url(c.path);
    // "*" accepts any non-empty error, "*404" expects "404 " plus the not-found text, and anything
    // else must match exactly.
    auto expectError = [&](const char* want, const char* what) {
      const std::string got = rt.lastError();
      if (std::string(want) == "*") EXPECT_FALSE(got.empty()) << c.path << " " << what;
      else if (std::string(want) == "*404") EXPECT_EQ(got, "404 " + kNotFound) << c.path << " " << what;
      else EXPECT_EQ(got, want) << c.path << " " << what;
    };
    // [g] is preset so that a failed get is shown to store an empty value rather than leave the
    // old one.
    rt.vars().set("[g]", "old");
    run("InternetGet \"" + url + "\" \"[g]\" \"HideProgress\"");
    EXPECT_EQ(var("[g]"), c.get) << c.path;
    expectError(c.getError, "get");
    run("InternetFileSize \"" + url + "\" \"[s]\" \"\"");
    EXPECT_EQ(var("[s]"), c.size) << c.path;
    expectError(c.sizeError, "size");
    // [LastError] is set just before, so an empty error afterwards proves that InternetFileExists
    // clears it even when the answer is False.
    run("SetVar \"[LastError]\" \"before\"\r\nInternetFileExists \"" + url + "\" \"[e]\" \"\"");
    EXPECT_EQ(var("[e]"), c.exists) << c.path;
    EXPECT_EQ(rt.lastError(), "") << c.path << ": the existence test reports no error";
  }
}

// Credentials are set in advance, yet the first request must carry no authorization header.
TEST_F(HttpCommands, RequestCarriesAgentAcceptAndNoCacheButNoCredentials) {
  HttpServer server([](const HttpRequest&) { return httpReply(200, "OK", "x"); });
  rt.vars().set("[HTTPUserID]", "ana");
  rt.vars().set("[HTTPUserPassword]", "secret");
  run("InternetGet \"" + server.url("/h?q=1") + "\" \"[g]\" \"\"");
  ASSERT_EQ(server.requests.size(), 1u);
  const HttpRequest& r = server.requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/h?q=1");
  EXPECT_EQ(r.headers.at("accept"), "*/*");
  EXPECT_EQ(r.headers.at("cache-control"), "no-cache");
  EXPECT_EQ(r.headers.at("accept-encoding"), "identity");  // a compressed answer carries no length
  EXPECT_FALSE(r.headers.at("user-agent").empty());
  EXPECT_EQ(r.headers.count("authorization"), 0u);  // only sent when the server asks
}

// Like a web server with compression on: whoever accepts a compressed answer gets one without
// a length; the length comes only with the body as it is.
TEST_F(HttpCommands, SizeExistenceAndProgressFromAServerThatCompresses) {
  const std::string body(5000, 'z');
  // A request without accept-encoding, or asking only for identity, gets a Content-Length. Any
  // other request gets a Content-Encoding header and no length. The expected 5000, True and 100
  // therefore show that all three commands ask for the body as it is.
  HttpServer server([&](const HttpRequest& r) {
    const auto e = r.headers.find("accept-encoding");
    const bool plain = e == r.headers.end() || e->second == "identity";
    return httpReply(200, "OK", body, plain ? "" : "Content-Encoding: identity\r\n", plain);
  });
  QTemporaryDir d;
  struct Case { const char* line; const char* var; const char* want; };
  const Case cases[] = {
      {"InternetFileSize \"%1\" \"[s]\" \"\"", "[s]", "5000"},
      {"InternetFileExists \"%1\" \"[e]\" \"\"", "[e]", "True"},
      {"DownloadFile \"%1\" \"%2\" \"HideProgress\"", "[DownloadProgress]", "100"},
  };
  for (const Case& c : cases) {
    // %1 becomes the URL and %2 the destination path. The line for size and existence has no %2,
    // so the path is simply unused there.
    run(QString::fromLatin1(c.line).arg(QString::fromStdString(server.url("/f")), d.filePath("f.bin")).toStdString());
    EXPECT_EQ(var(c.var), c.want) << c.line;
    EXPECT_EQ(rt.lastError(), "") << c.line;
  }
  EXPECT_EQ(file(d.filePath("f.bin")), body);
}

// A private authority (its key thrown away) for the trust store checks.
const char* const kPrivateAuthority =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBoTCCAUegAwIBAgIUWxGD4Oizu/XH+xdXy74jgGtw6fkwCgYIKoZIzj0EAwIw\n"
    "JTEjMCEGA1UEAwwaUklWYXplIFVuaXQgVGVzdCBBdXRob3JpdHkwIBcNMjYxMjEz\n"
    "MjEwMTA4WhgPMjEyNjExMTkyMTAxMDhaMCUxIzAhBgNVBAMMGlJJVmF6ZSBVbml0\n"
    "IFRlc3QgQXV0aG9yaXR5MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEOSG4yt58\n"
    "+c8YHv36cv7KLyRmhbtGwqX6RBlo0PdJn4NrYQYQDe81koopF6yUSBlHD4/Gkjuo\n"
    "mf0oikjgWOrBLKNTMFEwHQYDVR0OBBYEFBvt5HDBRZuPswncBBUstyQ//5+lMB8G\n"
    "A1UdIwQYMBaAFBvt5HDBRZuPswncBBUstyQ//5+lMA8GA1UdEwEB/wQFMAMBAf8w\n"
    "CgYIKoZIzj0EAwIDSAAwRQIhAKWwXNCUsxacucM2x84gIvCvDa1f07/7DRwd3lyG\n"
    "nmDMAiB4adfedkDxaaRuStV74jTfOVLOmbc/5SEzuxPTCoxjDA==\n"
    "-----END CERTIFICATE-----\n";

// SSL_CERT_FILE and SSL_CERT_DIR add their authorities to the system's; names that hold none,
// or only what the system trusts already, change nothing.
TEST(TrustStore, EnvironmentAuthoritiesAddToTheSystemStore) {
  QTemporaryDir d;
  const QString pem = d.filePath("company.pem"), junk = d.filePath("notes.txt"), dir = d.filePath("certs");
  ASSERT_TRUE(QDir().mkpath(dir));
  for (const QString& f : {pem, dir + "/a1b2c3d4.0"}) {
    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kPrivateAuthority);
  }
  QFile notes(junk);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("not a certificate");
  notes.close();
  // The authority is parsed and must be absent from the system store, so that adding it is visible
  // in the result.
  const QSslCertificate company = QSslCertificate::fromData(kPrivateAuthority).value(0);
  ASSERT_FALSE(company.isNull());
  const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
  ASSERT_FALSE(system.contains(company));
  // When neither bundle exists, systemFile stays empty and its case becomes the same as the first
  // case.
  QString systemFile;  // a file holding only what the system trusts, when there is one
  for (const char* f : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"})
    if (QFile::exists(QString::fromLatin1(f))) systemFile = QString::fromLatin1(f);
  struct Case { QString file, dirs; bool adds; };
  // One case per row: nothing set, the PEM file, a colon-separated directory list whose first
  // entry does not exist, a file holding no certificate, names that do not exist, and a bundle the
  // system already trusts.
  const Case cases[] = {
      {"", "", false},
      {pem, "", true},
      {"", "/nonexistent:" + dir, true},
      {junk, "", false},
      {d.filePath("missing.pem"), d.filePath("missing"), false},
      {systemFile, "", false},
  };
  // The earlier values are saved, keeping unset apart from empty, and restored after the loop.
  const QByteArray oldFile = qgetenv("SSL_CERT_FILE"), oldDir = qgetenv("SSL_CERT_DIR");
  const bool hadFile = qEnvironmentVariableIsSet("SSL_CERT_FILE"), hadDir = qEnvironmentVariableIsSet("SSL_CERT_DIR");
  for (const Case& c : cases) {
    qputenv("SSL_CERT_FILE", c.file.toLocal8Bit());
    qputenv("SSL_CERT_DIR", c.dirs.toLocal8Bit());
    // A value is returned only when something was added. It then holds the system's authorities
    // plus this one, so its size is exactly one more.
    const auto got = authoritiesWithEnvironment();
    EXPECT_EQ(got.has_value(), c.adds) << c.file.toStdString() << " " << c.dirs.toStdString();
    if (got) {
      EXPECT_TRUE(got->contains(company));
      EXPECT_EQ(got->size(), system.size() + 1);  // the system's authorities all kept
    }
  }
  if (hadFile) qputenv("SSL_CERT_FILE", oldFile); else qunsetenv("SSL_CERT_FILE");
  if (hadDir) qputenv("SSL_CERT_DIR", oldDir); else qunsetenv("SSL_CERT_DIR");
}

// The data is sent as a form body. An empty answer must replace "stale" with an empty value and
// set no error.
TEST_F(HttpCommands, PostSendsFormDataAndStoresEvenAnEmptyAnswer) {
  HttpServer server([](const HttpRequest& r) {
    return httpReply(200, "OK", r.path == "/echo" ? "got:" + r.body : "");
  });
  run("InternetPost \"" + server.url("/echo") + "\" \"a=1&b=two\" \"[post]\" \"\"");
  EXPECT_EQ(var("[post]"), "got:a=1&b=two");
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_EQ(server.requests[0].method, "POST");
  EXPECT_EQ(server.requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  rt.vars().set("[post]", "stale");
  run("InternetPost \"" + server.url("/blank") + "\" \"x\" \"[post]\" \"\"");
  EXPECT_EQ(var("[post]"), "");
  EXPECT_EQ(rt.lastError(), "");
}

TEST_F(HttpCommands, RedirectsAreFollowed) {
  HttpServer server([&](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/old") return httpReply(302, "Found", "", "Location: /new\r\n");
    return httpReply(200, "OK", "moved here");
  });
  run("InternetGet \"" + server.url("/old") + "\" \"[g]\" \"\"");
  EXPECT_EQ(var("[g]"), "moved here");
  EXPECT_EQ(rt.lastError(), "");
  // Two requests show that the 302 was followed to /new and not answered from elsewhere.
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_EQ(server.requests[1].path, "/new");
}

TEST_F(HttpCommands, AuthChallengeAnsweredWithTheUserVariables) {
  // The server accepts only a Basic header built from the base64 of the user and the password
  // joined by a colon. Anything else gets a 401 challenge.
  HttpServer server([](const HttpRequest& r) {
    auto it = r.headers.find("authorization");
    if (it != r.headers.end() && it->second == "Basic " + QByteArray("ana:secret").toBase64().toStdString())
      return httpReply(200, "OK", "welcome");
    return httpReply(401, "Unauthorized", "", "WWW-Authenticate: Basic realm=\"test\"\r\n");
  });
  // With no user variables, the challenge cannot be answered, and the status becomes the error.
  run("InternetGet \"" + server.url("/private") + "\" \"[g]\" \"\"");
  EXPECT_EQ(var("[g]"), "");
  EXPECT_EQ(rt.lastError(), "401 Unauthorized");
  rt.vars().set("[HTTPUserID]", "ana");
  rt.vars().set("[HTTPUserPassword]", "wrong");
  run("InternetGet \"" + server.url("/private") + "\" \"[g]\" \"\"");
  EXPECT_EQ(rt.lastError(), "401 Unauthorized");  // refused once: not asked again
  rt.vars().set("[HTTPUserPassword]", "secret");
  run("InternetGet \"" + server.url("/private") + "\" \"[g]\" \"\"");
  EXPECT_EQ(var("[g]"), "welcome");
  EXPECT_EQ(rt.lastError(), "");
}

TEST_F(HttpCommands, PortVariableOverridesTheAddress) {
  HttpServer server([](const HttpRequest&) { return httpReply(200, "OK", "via port"); });
  // [HTTPPort] replaces the port written in the address, so the request to port 1 reaches the
  // server.
  rt.vars().set("[HTTPPort]", std::to_string(server.port()));
  run("InternetGet \"http://127.0.0.1:1/x\" \"[g]\" \"\"");
  EXPECT_EQ(var("[g]"), "via port");
  rt.vars().set("[HTTPPort]", "not a number");  // non-numeric: from the address
  run("InternetGet \"" + server.url("/x") + "\" \"[g]\" \"\"");
  EXPECT_EQ(var("[g]"), "via port");
}

TEST_F(HttpCommands, SilentServerMeetsTheTimeOut) {
  HttpResponse silent;
  silent.silent = true;
  // silent makes the server accept the request and never answer.
  HttpServer server([&](const HttpRequest&) { return silent; });
  // The time-out is given in milliseconds.
  rt.vars().set("[HTTPTimeOut]", "300");
  QElapsedTimer t;
  t.start();
  run("InternetGet \"" + server.url("/slow") + "\" \"[g]\" \"\"");
  // The server never answers: only the time-out ends the call (the bound is far beyond 300 ms
  // so that a loaded machine never fails it).
  EXPECT_LT(t.elapsed(), 60000);
  EXPECT_EQ(var("[g]"), "");
  EXPECT_FALSE(rt.lastError().empty());
}

TEST_F(HttpCommands, DownloadWritesOnlyOnSuccessAndKeepsTheOldFileOtherwise) {
  QTemporaryDir d;
  const QString dest = d.filePath("out.bin");
  std::string big(100000, 'a');
  // The letters a to z repeat through the body, so a shortened or shifted copy cannot compare
  // equal.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  HttpServer server([&](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/big") return httpReply(200, "OK", big);
    HttpResponse cut = httpReply(200, "OK", big);
    cut.closeAfter = static_cast<long>(cut.bytes.size() - 5000);  // cut short
    if (r.path == "/cut") return cut;
    return httpReply(404, "Not Found", "");
  });
  // The destination already holds text, to show that a failed download leaves it as it was.
  writeFile(dest, "previous contents");
  run("DownloadFile \"" + server.url("/cut") + "\" \"" + dest.toStdString() + "\" \"HideProgress\"");
  EXPECT_FALSE(rt.lastError().empty());
  EXPECT_EQ(file(dest), "previous contents");
  run("DownloadFile \"" + server.url("/missing") + "\" \"" + dest.toStdString() + "\" \"HideProgress\"");
  EXPECT_EQ(rt.lastError(), "404 Not Found");
  EXPECT_EQ(file(dest), "previous contents");
  // Only the destination may remain in the folder, so the failed downloads left no partial or
  // temporary file beside it.
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files), QStringList{"out.bin"});  // no temporary left behind
  run("DownloadFile \"" + server.url("/big") + "\" \"" + dest.toStdString() + "\" \"HideProgress\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(file(dest), big);
  EXPECT_EQ(var("[DownloadProgress]"), "100");
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files), QStringList{"out.bin"});
  // HideProgress keeps the window from ever being shown.
  EXPECT_EQ(window.shows, 0);  // HideProgress
}

TEST_F(HttpCommands, ProgressWindowShowsPercentOrByteCount) {
  const std::string body(50000, 'z');
  HttpServer server([&](const HttpRequest& r) {
    // 50000 bytes in pieces of 10000 every 60 ms take about 300 ms, long enough for the window to
    // be updated. Only /sized carries a length.
    HttpResponse resp = httpReply(200, "OK", body, {}, r.path == "/sized");
    resp.chunk = 10000;
    resp.intervalMs = 60;
    return resp;
  });
  // The download text with %s filled by the URL, and the cancel caption. Both are set back to
  // empty after the run.
  script::setUiString("L_DONWLOADFILE", "Descargando %s ...");
  script::setUiString("L_CANCEL", "Cancelar");
  run("InternetGet \"" + server.url("/sized") + "\" \"[g]\" \"\"");
  script::setUiString("L_DONWLOADFILE", "");
  script::setUiString("L_CANCEL", "");
  EXPECT_EQ(var("[g]"), body);
  EXPECT_EQ(window.shows, 1);
  EXPECT_EQ(window.message.toStdString(), "Descargando " + server.url("/sized") + " ...");
  EXPECT_EQ(window.cancel, QStringLiteral("Cancelar"));
  EXPECT_EQ(window.closes, 1);
  EXPECT_NE(window.message.indexOf(QString::fromStdString(server.url("/sized"))), -1);
  ASSERT_FALSE(window.updates.empty());
  // With a length, the last update is the percent 100.
  EXPECT_EQ(window.updates.back(), std::make_pair(100LL, false));
  // Resets the shared log between runs, since each FakeProgress holds a reference to it.
  window = {};
  run("InternetGet \"" + server.url("/unsized") + "\" \"[g]\" \"\"");
  EXPECT_EQ(var("[g]"), body);
  ASSERT_FALSE(window.updates.empty());
  // Without a length, the window gets the byte count, and [DownloadProgress] holds it negated as
  // "-50000".
  EXPECT_EQ(window.updates.back(), std::make_pair(50000LL, true));  // a byte count
  EXPECT_EQ(var("[DownloadProgress]"), "-50000");
  EXPECT_EQ(rt.lastError(), "");
}

TEST_F(HttpCommands, CancelByVariableOrButtonDeletesThePartialFile) {
  QTemporaryDir d;
  const QString dest = d.filePath("partial.bin");
  HttpServer server([](const HttpRequest&) {
    // 200000 bytes in pieces of 4000 every 30 ms take about 1.5 s, so the timer at 150 ms fires
    // while the download runs.
    HttpResponse resp = httpReply(200, "OK", std::string(200000, 'q'));
    resp.chunk = 4000;
    resp.intervalMs = 30;
    return resp;
  });
  writeFile(dest, "keep me");
  // Another action writes "cancel" while the download runs.
  QTimer::singleShot(150, [&] { rt.vars().set("[DownloadProgress]", "cancel"); });
  run("DownloadFile \"" + server.url("/f") + "\" \"" + dest.toStdString() + "\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(file(dest), "keep me");  // a finished download would have replaced it
  EXPECT_EQ(QDir(d.path()).entryList(QDir::Files), QStringList{"partial.bin"});
  window = {};
  // The second run is cancelled from the window itself, after its first update. The window must
  // still be closed once.
  window.cancelAfterFirst = true;
  run("DownloadFile \"" + server.url("/f") + "\" \"" + dest.toStdString() + "\" \"\"");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_EQ(file(dest), "keep me");
  EXPECT_EQ(window.closes, 1);
}

TEST_F(HttpCommands, OneInternetActionAtATime) {
  HttpServer server([](const HttpRequest&) {
    // Three pieces 100 ms apart keep the first get busy for about 300 ms.
    HttpResponse resp = httpReply(200, "OK", std::string(3000, 'w'));
    resp.chunk = 1000;
    resp.intervalMs = 100;
    return resp;
  });
  const std::string url = server.url("/slow");
  // Fires at 50 ms, while the outer get is still running. The inner get must be refused with
  // message 349, which the inner script copies into [innerError] for the check below.
  QTimer::singleShot(50, [&] { run("InternetGet \"" + url + "\" \"[inner]\" \"\"\r\nSetVar \"[innerError]\" \"[LastError]\""); });
  run("InternetGet \"" + url + "\" \"[outer]\" \"\"");
  EXPECT_EQ(var("[outer]"), std::string(3000, 'w'));
  EXPECT_EQ(var("[innerError]"), script::message(349));
  // The busy flag must be released once the outer action ends.
  EXPECT_FALSE(state.busy);
}

TEST_F(HttpCommands, RefusedAndBadAddressesFail) {
  QTcpServer probe;  // a port nobody listens on any more
  // Listening on port 0 gets a free port, and closing it at once leaves a port that refuses
  // connections.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const int port = probe.serverPort();
  probe.close();
  run("InternetGet \"http://127.0.0.1:" + std::to_string(port) + "/x\" \"[g]\" \"\"");
  EXPECT_FALSE(rt.lastError().empty());
  // An address carrying a user and password in it must fail.
  run("InternetGet \"http://user:pw@127.0.0.1/x\" \"[g]\" \"\"");
  EXPECT_FALSE(rt.lastError().empty());
  // An address with no host gives a size of -1.
  run("InternetFileSize \"http:///\" \"[s]\" \"\"");
  EXPECT_EQ(var("[s]"), "-1");
}

TEST_F(HttpCommands, ConnectionStateCommands) {
  // The error is set first, so an empty error afterwards shows that the three commands clear it.
  rt.setLastError("before");
  run("CheckInternetConnection \"[c]\"\r\nConnectToInternet \"[k]\"\r\nDisconnectFromInternet");
  EXPECT_EQ(rt.lastError(), "");
  EXPECT_TRUE(var("[c]") == "True" || var("[c]") == "False");
  EXPECT_EQ(var("[c]"), var("[k]"));
  // The loopback name and address and a private address all count as reachable.
  EXPECT_TRUE(internetReachable("127.0.0.1"));
  EXPECT_TRUE(internetReachable("localhost"));
  EXPECT_TRUE(internetReachable("192.168.1.20"));
}

// A body beyond the memory limit ends with a clear error and keeps nothing (the limit is
// 512 MiB; a small one stands in for it here).
TEST_F(HttpCommands, BodiesBeyondTheMemoryLimitFail) {
  HttpServer server([](const HttpRequest& r) {
    return httpReply(200, "OK", std::string(5000, 'b'), {}, r.path == "/sized");
  });
  // 512 << 20 = 536870912 bytes, which is 512 MiB. The error text names this limit even when a
  // request sets a smaller one.
  EXPECT_EQ(TFolHTTP::kMaxBody, qint64(512) << 20);
  for (const char* path : {"/sized", "/unsized"}) {
    TFolHTTP::Request r;
    r.url = server.url(path);
    r.maxBody = 1000;
    // The worker runs on its own thread. The loop is entered only if it has not finished yet,
    // because a finish before the connect would never quit the loop.
    TFolHTTP worker(r);
    worker.start();
    QEventLoop loop;
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
    if (!worker.isFinished()) loop.exec();
    EXPECT_TRUE(worker.failed()) << path;
    EXPECT_EQ(worker.errorText(), platform::toCodePage(QStringLiteral("La respuesta supera los 512 MiB."))) << path;
    // Whether the length is announced or not, no more than the limit may be kept.
    EXPECT_TRUE(worker.receivedText().size() <= 1000) << path;
  }
}

// Progress comes at most every 50 ms while blocks arrive, and the last value always comes.
TEST_F(HttpCommands, ProgressSignalsAreSpacedAndEndAtTheTotal) {
  HttpServer server([](const HttpRequest&) {
    // 40000 / 500 gives 80 pieces.
    HttpResponse r = httpReply(200, "OK", std::string(40000, 'p'));
    r.chunk = 500;
    r.intervalMs = 5;  // 80 pieces within about 400 ms
    return r;
  });
  TFolHTTP::Request req;
  req.url = server.url("/p");
  TFolHTTP worker(req);
  std::vector<std::pair<qint64, long long>> seen;  // (ms since start, value)
  QElapsedTimer clock;
  // The worker object belongs to the main thread, so a queued slot runs there and can read the
  // clock without a lock.
  QObject::connect(&worker, &TFolHTTP::progress, &worker, [&](long long v) { seen.emplace_back(clock.elapsed(), v); },
                   Qt::QueuedConnection);
  clock.start();
  worker.start();
  QEventLoop loop;
  QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit);
  if (!worker.isFinished()) loop.exec();
  // Delivers progress signals still queued when the thread finished, so that the final value is
  // counted.
  QCoreApplication::sendPostedEvents(&worker);
  ASSERT_FALSE(worker.failed());
  ASSERT_GE(seen.size(), 2u);
  EXPECT_LT(seen.size(), 40u);  // far fewer than the 80 pieces
  EXPECT_EQ(seen.back().second, 100);
  // Values before the last must never decrease; the last is checked above to be 100.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_GE(seen[i].second, seen[i - 1].second);
}

TEST(HttpBindings, AllCommandsAreBound) {
  // Emptied so that only names the internet binding fails to resolve can appear. Each listed
  // command must then have a handler.
  script::cmd::unknownHandlerNames().clear();
  script::ScriptRuntime rt;
  InternetState state;
  bindInternetCommands(rt, state);
  EXPECT_TRUE(script::cmd::unknownHandlerNames().empty());
  for (const char* name : {"DownloadFile", "InternetGet", "InternetPost", "InternetFileSize", "InternetFileExists",
                           "CheckInternetConnection", "ConnectToInternet", "DisconnectFromInternet", "SendMail"})
    EXPECT_NE(rt.handler(script::cmd::builtinId(name)), nullptr) << name;
}

}  // namespace
}  // namespace rivaze::services
