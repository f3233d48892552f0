// The internet commands played by the real player (build/bin/RIVaze5, headless): an HTTP and
// an SMTP server started here on 127.0.0.1 serve it while this test waits, and the
// publication's results, the progress windows' notice lines and the servers' records are
// checked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "../services/loopback_servers.h"
#include "played_fixture.h"
#include "shell/engines.h"
#include "services/internet_commands.h"
#include "windows/mail_progress_form.h"

#include <QElapsedTimer>
#include <QPushButton>
#include "publication/container.h"
#include "publication/container_writer.h"

namespace rivaze::shell {
namespace {

using services::testing::httpReply;
using services::testing::HttpRequest;
using services::testing::HttpResponse;
using services::testing::HttpServer;
using services::testing::SmtpServer;

// The player binary is found under the build's binary folder, so these tests need it built before
// they run.
const QString kPlayer = QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5");

// Packs a publication text (script lines joined with 0xB6) into a package.
bool packPublication(const std::string& text, const QString& out) {
  // The text goes in byte for byte, so each 0xB6 separator reaches the package as one byte rather
  // than as a UTF-8 pair.
  return writePublicationPackage(out, QByteArray::fromStdString(text));
}

// Plays a package headless while this process keeps serving; false when it did not end in 30 s.
bool play(const QString& pkg, const QString& dir, QByteArray& err) {
  QProcess player;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Headless and offscreen let the player run without a display, and the registry folder and HOME
  // are pointed into this test's temporary folder.
  env.insert("FOLVANE_HEADLESS", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("FOLVANE_REGISTRY_DIR", dir + "/registry");
  env.insert("HOME", dir);
  player.setProcessEnvironment(env);
  player.setWorkingDirectory(dir);
  QEventLoop loop;
  // The loop quits on whichever comes first, the player finishing or the 30 s timer, and this
  // process serves the loopback servers while it waits.
  QObject::connect(&player, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  player.start(kPlayer, {"/R", pkg});
  // A player that never starts returns false here with `err` left as it was.
  if (!player.waitForStarted(10000)) return false;
  loop.exec();
  // Still running after the loop means the timer fired rather than `finished`.
  const bool ended = player.state() == QProcess::NotRunning;
  if (!ended) {
    // A player that outlived the limit is killed and awaited, so the QProcess is not destroyed
    // while its process runs.
    player.kill();
    player.waitForFinished(5000);
  }
  // Standard error is kept in both cases, because the later checks read the progress windows'
  // notice lines from it.
  err = player.readAllStandardError();
  return ended;
}

// An action ended by [HTTPTimeOut] lets the next one run: a table of actions, each timed out
// by a server that never answers, each followed by one that the server answers.
TEST(InternetPlayed, AnActionEndedByTheTimeOutLetsTheNextOneRun) {
  ensureApp();
  // "/page" answers at once; "/stall" sends its headers and a first block of 2000 of its 100000
  // bytes, then waits a minute before each next block; any other path, "/slow" among them, gets no
  // answer at all.
  HttpServer http([&](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/page") return httpReply(200, "OK", "pagina");
    if (r.path == "/stall") {  // the headers and a first block, then nothing for a minute
      HttpResponse stalled = httpReply(200, "OK", std::string(100000, 'x'));
      stalled.chunk = 2000;
      stalled.intervalMs = 60000;
      return stalled;
    }
    HttpResponse silent;
    silent.silent = true;
    return silent;
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(http.port());
  // Four actions ask the silent "/slow" and two the stalled "/stall", so both a request with no
  // answer and one cut off mid-body are covered.
  const std::vector<std::string> timedOut = {
      "InternetGet \"" + base + "/slow\" \"[g]\" \"HideProgress\"",
      "DownloadFile \"" + base + "/slow\" \"[PubDir]lento.txt\" \"HideProgress\"",
      "InternetFileSize \"" + base + "/slow\" \"[s]\" \"\"",
      "InternetPost \"" + base + "/slow\" \"a=1\" \"[p]\" \"Async\"",
      "InternetGet \"" + base + "/stall\" \"[g]\" \"HideProgress\"",
      "DownloadFile \"" + base + "/stall\" \"[PubDir]parado.txt\" \"\"",
  };
  // The low [HTTPTimeOut] makes each silent or stalled action end well inside the 30 s that `play`
  // allows.
  std::vector<std::string> script = {"ShowErrors \"False\"", "SetVar \"[HTTPTimeOut]\" \"300\""};
  // For action N, [falloN] is set only if [LastError] is non-empty afterwards, then a "/page" get
  // fills [despuesN], and [errorN] wraps [LastError] in angle brackets so an empty one reads back
  // as "<>".
  for (std::size_t i = 0; i < timedOut.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    script.push_back(timedOut[i]);
    script.push_back("If \"[LastError]\" \"<>\" \"\"");
    script.push_back("SetVar \"[fallo" + n + "]\" \"True\"");
    script.push_back("ENDIF");
    script.push_back("InternetGet \"" + base + "/page\" \"[despues" + n + "]\" \"HideProgress\"");
    script.push_back("SetVar \"[error" + n + "]\" \"<[LastError]>\"");
  }
  script.push_back("SaveVariables \"[PubDir]result.vars\"");
  script.push_back("Exit \"\" \"\"");
  std::string joined;
  // No separator goes before the first line, so {"A", "B"} joins to "A\xB6B".
  for (const std::string& l : script) joined += (joined.empty() ? "" : "\xb6") + l;
  // The publication text is CRLF-separated key=value lines, with the whole joined script as one
  // StartupAction value.
  const std::string text = "Title=Espera\r\nStartupAction=" + joined + "\r\nNewPage=Uno\r\n";
  QTemporaryDir dir;
  const QString pkg = dir.filePath("timeout.pkg");
  ASSERT_TRUE(packPublication(text, pkg));
  QByteArray err;
  ASSERT_TRUE(play(pkg, dir.path(), err)) << err.toStdString();
  QFile vars(dir.filePath("result.vars"));
  ASSERT_TRUE(vars.open(QIODevice::ReadOnly)) << err.toStdString();
  const std::string got = vars.readAll().toStdString();
  for (std::size_t i = 1; i <= timedOut.size(); ++i) {
    const std::string n = std::to_string(i);
    // All three lines must hold for every N: the time-out set the flag, the next get still got
    // "pagina", and its success left [LastError] empty.
    for (const std::string& line : {"fallo" + n + "=True\r\n", "despues" + n + "=pagina\r\n", "error" + n + "=<>\r\n"})
      EXPECT_NE(got.find(line), std::string::npos) << line << "in:\n" << got << err.toStdString();
  }
  EXPECT_FALSE(err.contains("Internal problem")) << err.toStdString();
}

TEST(InternetPlayed, DownloadsPostsAndMailThroughThePlayer) {
  ensureApp();  // the widget application the other window tests share
  // The 30000 bytes go out in three 10000-byte blocks 60 apart, so the download passes through
  // several progress steps before it reaches 100.
  const std::string file(30000, 'f');
  HttpServer http([&](const HttpRequest& r) -> HttpResponse {
    if (r.path == "/file.txt") {
      HttpResponse resp = httpReply(200, "OK", file);
      resp.chunk = 10000;
      resp.intervalMs = 60;
      return resp;
    }
    if (r.path == "/page") return httpReply(200, "OK", "pagina");
    if (r.path == "/echo") return httpReply(200, "OK", "recibido " + r.body);
    return httpReply(404, "Not Found", "");
  });
  SmtpServer smtp;
  const std::string base = "http://127.0.0.1:" + std::to_string(http.port());
  const std::vector<std::string> script = {
      "DownloadFile \"" + base + "/file.txt\" \"[PubDir]bajado.txt\" \"\"",
      "SetVar \"[downloadError]\" \"[LastError]\"",
      "SetVar \"[progress]\" \"[DownloadProgress]\"",
      "InternetGet \"" + base + "/page\" \"[page]\" \"HideProgress\"",
      "InternetPost \"" + base + "/echo\" \"a=1&b=2\" \"[posted]\" \"\"",
      "InternetFileSize \"" + base + "/file.txt\" \"[size]\" \"\"",
      "InternetFileExists \"" + base + "/missing\" \"[exists]\" \"\"",
      "SetVar \"[MailServer]\" \"127.0.0.1\"",
      "SetVar \"[MailPort]\" \"" + std::to_string(smtp.port()) + "\"",
      "SendMail \"a@x.org|Bea <b@y.org>\" \"Ana <ana@x.org>\" \"Hola\" \"uno|.dos\" \"\" \"\"",
      "SetVar \"[mailError]\" \"[LastError]\"",
      "SaveVariables \"[PubDir]result.vars\"",
      "Exit \"\" \"\"",
  };
  std::string joined;
  for (const std::string& l : script) joined += (joined.empty() ? "" : "\xb6") + l;
  // L_DONWLOADFILE's %s takes the file's URL, as the "Descargando <url>" notice checked below
  // shows.
  const std::string text = "Title=Agenda\r\nL_DONWLOADFILE=Descargando %s\r\nL_SENDEMAIL=Enviando correo\r\n"
                           "L_CANCEL=Cancelar\r\nStartupAction=" + joined + "\r\nNewPage=Uno\r\n";
  QTemporaryDir dir;
  const QString pkg = dir.filePath("internet.pkg");
  ASSERT_TRUE(packPublication(text, pkg));
  QByteArray err;
  ASSERT_TRUE(play(pkg, dir.path(), err)) << err.toStdString();

  QFile vars(dir.filePath("result.vars"));
  ASSERT_TRUE(vars.open(QIODevice::ReadOnly)) << err.toStdString();
  const std::string got = vars.readAll().toStdString();
  // size=30000 is the length of `file` served above, and exists=False comes from the 404 that
  // "/missing" gets.
  for (const std::string& line : {std::string("progress=100\r\n"), std::string("page=pagina\r\n"),
                                  std::string("posted=recibido a=1&b=2\r\n"), std::string("size=30000\r\n"),
                                  std::string("exists=False\r\n")})
    EXPECT_NE(got.find(line), std::string::npos) << line << "in:\n" << got << err.toStdString();
  // Neither error variable may appear among the saved lines after a clean download and send.
  EXPECT_EQ(got.find("downloadError="), std::string::npos) << got;
  EXPECT_EQ(got.find("mailError="), std::string::npos) << got;
  QFile down(dir.filePath("bajado.txt"));
  ASSERT_TRUE(down.open(QIODevice::ReadOnly));
  EXPECT_EQ(down.readAll().toStdString(), file);
  // The progress windows: the download's (not for HideProgress) and the send's.
  const QString errText = QString::fromUtf8(err);
  // A progress window shows up on standard error as "dialog: <Title>: <text>".
  EXPECT_TRUE(errText.contains(QString::fromStdString("dialog: Agenda: Descargando " + base + "/file.txt")))
      << err.toStdString();
  // The "/page" get asked for HideProgress, so no notice may name it.
  EXPECT_FALSE(errText.contains(QString::fromStdString("Descargando " + base + "/page")));
  EXPECT_TRUE(errText.contains(QStringLiteral("dialog: Agenda: Enviando correo"))) << err.toStdString();
  ASSERT_EQ(smtp.messages.size(), 1u);
  // The "|" in the body "uno|.dos" became a line break, and the dot that then starts a line is
  // doubled, as SMTP requires.
  EXPECT_NE(smtp.messages[0].find("\r\nuno\r\n..dos\r\n"), std::string::npos);
  const std::vector<std::string> rcpt = {"RCPT TO:<a@x.org>", "RCPT TO:<b@y.org>"};
  EXPECT_EQ(std::vector<std::string>(smtp.commands.begin() + 2, smtp.commands.begin() + 4), rcpt);
  EXPECT_EQ(smtp.commands.back(), "QUIT");
  ASSERT_GE(http.requests.size(), 5u);
  // The first request carries the publication's Title as its User-Agent; header names are looked
  // up in lower case.
  EXPECT_EQ(http.requests[0].headers.at("user-agent"), "Agenda");
}

// While a transfer runs the runtime's windows take no input, unless "Async" is given.
TEST(InternetPlayed, WindowsDisabledWhileWaitingUnlessAsync) {
  Played p({"Title=Ventanas", "NewPage=Uno"});
  p.settle();
  // Three 100-byte blocks 100 apart keep each get waiting long enough for the 10 ms watch to see
  // the form's state.
  HttpServer slow([](const HttpRequest&) {
    HttpResponse r = httpReply(200, "OK", std::string(300, 's'));
    r.chunk = 100;
    r.intervalMs = 100;
    return r;
  });
  struct Case { const char* options; bool disabledSeen; };
  for (const Case& c : {Case{"HideProgress", true}, Case{"Async HideProgress", false}}) {
    bool disabledSeen = false;
    QTimer watch;
    // The flag latches: one poll that finds the form disabled is enough.
    QObject::connect(&watch, &QTimer::timeout, [&] { disabledSeen = disabledSeen || !p.form().isEnabled(); });
    watch.start(10);
    p.run("InternetGet \"" + slow.url("/s") + "\" \"[g]\" \"" + c.options + "\"");
    watch.stop();
    EXPECT_EQ(p.var("[g]"), std::string(300, 's')) << c.options;
    EXPECT_EQ(disabledSeen, c.disabledSeen) << c.options;
    // Whichever option was given, the form takes input again once the get is done.
    EXPECT_TRUE(p.form().isEnabled()) << c.options;
  }
}

// With user input suspended, input is dropped while a download waits, except the progress
// window's Cancel button, which still stops it.
TEST(InternetPlayed, CancelButtonAnswersWhileInputIsSuspended) {
  Played p({"Title=Suspendido", "L_DONWLOADFILE=Descargando %s", "NewPage=Uno"});
  p.settle();
  HttpServer slow([](const HttpRequest&) {
    HttpResponse r = httpReply(200, "OK", std::string(4000, 'c'));
    r.chunk = 100;
    r.intervalMs = 50;  // two seconds in all
    return r;
  });
  const QString dest = p.folder() + "/cancelado.txt";
  bool clicked = false;
  QTimer clicker;
  // Only the first progress window seen is clicked, and only once, since `clicked` also stops
  // later ticks.
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    windows::TMailProgressForm* f = windows::shownProgressForm();
    if (!f || clicked) return;
    clicked = true;
    QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
  });
  clicker.start(20);
  // `run` takes several commands joined by "~"; input is suspended before the download and
  // restored after it.
  p.run("Suspend \"True\"~DownloadFile \"" + slow.url("/c") + "\" \"" + dest.toStdString() +
        "\" \"\"~SetVar \"[err]\" \"[LastError]\"~Suspend \"False\"");
  clicker.stop();
  EXPECT_TRUE(clicked);
  // A download stopped by Cancel leaves [LastError] empty.
  EXPECT_EQ(p.var("[err]"), "");
  EXPECT_FALSE(QFile::exists(dest));  // a finished download would have written it
}

// Closing the publication while a mail goes out asks first; the headless answer (the first
// button) keeps it open.
TEST(InternetPlayed, ClosingDuringASendAsksAndStaysOpen) {
  Played p({"Title=Correo", "NewPage=Uno"});
  p.settle();
  SmtpServer smtp;
  // With no reply to the message data, the send stays in progress until the reply time-out ends
  // it.
  smtp.dataReply = "";  // the server never confirms the message
  services::InternetState& internet = p.form().engines()->internet;
  // 1500 ms keeps the send running past the close attempt at 300 ms, yet ends it well within the
  // test.
  internet.replyTimeoutMs = 1500;
  // Starting at true makes the test fail if the close attempt never runs.
  bool closedDuringSend = true;
  // The close attempt runs from the event loop while `run` waits on the send.
  QTimer::singleShot(300, [&] {
    EXPECT_TRUE(internet.sending);
    closedDuringSend = p.form().close();
  });
  p.run("SetVar \"[MailServer]\" \"127.0.0.1\"~SetVar \"[MailPort]\" \"" + std::to_string(smtp.port()) +
        "\"~SendMail \"a@x.org\" \"ana@x.org\" \"S\" \"m\" \"\" \"HideProgress\"~SetVar \"[err]\" \"[LastError]\"");
  EXPECT_FALSE(closedDuringSend);
  EXPECT_TRUE(p.form().isVisible());
  EXPECT_FALSE(internet.sending);
  EXPECT_FALSE(p.var("[err]").empty());  // the silent server met the reply time-out
}

}  // namespace
}  // namespace rivaze::shell
