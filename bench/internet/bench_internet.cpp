// Internet transfers over loopback, each next to curl doing the same in the same run:
// DownloadFile of a 512 MiB file and InternetGet of 64 MiB from `python3 -m http.server`, and
// SendMail with a 20 MiB attachment to an SMTP sink on its own thread. Best of 3 each.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "script/host.h"
#include "services/internet_commands.h"
#include "services/internet_ui.h"

using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds from a to b, as a double.
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// A port nobody listens on now.
int freePort() {
  // Listening on port 0 lets the system pick a free port; the probe closes when it returns,
  // leaving that port for the HTTP server.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Writes a file of `bytes` bytes of a repeating pattern.
bool writeFile(const QString& path, qint64 bytes) {
  // Returns false only when the file cannot be opened.
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // One 1 MiB block of the letters a to z repeating, written over and over: 512 MiB takes 512
  // whole blocks, while 1.5 MiB would take one block and then half of one.
  QByteArray block(1 << 20, 'x');
  for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  for (qint64 left = bytes; left > 0; left -= block.size()) f.write(block.constData(), std::min<qint64>(left, block.size()));
  return true;
}

// Runs curl with arguments; its wall time in ms, or -1 when it fails.
double curl(const QStringList& args) {
  // The clock starts before the launch, so curl's process start-up counts, as a script command's
  // set-up counts on our side.
  QProcess p;
  const auto t0 = Clock::now();
  p.start(QStringLiteral("curl"), args);
  // Allows up to 600 s; a time-out or a non-zero exit code gives -1.
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  return ms(t0, Clock::now());
}

// A minimal SMTP sink: 250 to everything, 354 to DATA, reads the data to the lone ".".
class SmtpSink : public QThread {
 public:
  // Set by the sink's thread once it listens; main reads it only after ready() turns true.
  int port = 0;
  // The server lives on the sink's thread and waits at most 100 ms for each connection, so an
  // interruption request stops the loop within about that long; clients are served one at a time.
  void run() override {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port = server.serverPort();
    // Set after port, so a thread that sees ready() true also finds a valid port.
    ready_ = true;
    while (!isInterruptionRequested()) {
      if (!server.waitForNewConnection(100)) continue;
      QTcpSocket* s = server.nextPendingConnection();
      serve(*s);
      delete s;
    }
  }
  bool ready() const { return ready_; }

 private:
  // Answers one client until it quits.
  void serve(QTcpSocket& s) {
    // An SMTP server speaks first, so the greeting goes out before anything is read.
    s.write("220 sink ready\r\n");
    QByteArray buf;
    bool data = false;
    while (s.state() == QAbstractSocket::ConnectedState) {
      // Ten seconds without data ends the session.
      if (!s.waitForReadyRead(10000)) return;
      buf += s.readAll();
      while (true) {
        if (data) {
          const qsizetype end = buf.indexOf("\r\n.\r\n");
          if (end < 0) {
            // With a 20 MiB attachment the buffer stays small: a read without the mark leaves at
            // most 8 bytes, enough to match an end mark split across two reads.
            if (buf.size() > 8) buf.remove(0, buf.size() - 8);  // keep only what may start the end mark
            break;
          }
          // Removes the data and its 5-byte end mark; commands already read after it are handled
          // when the loop continues.
          buf.remove(0, end + 5);
          data = false;
          s.write("250 ok\r\n");
          continue;
        }
        const qsizetype eol = buf.indexOf("\r\n");
        if (eol < 0) break;
        // The whole line is compared in upper case, so only a bare DATA or QUIT matches, and
        // commands such as MAIL FROM get 250.
        const QByteArray line = buf.left(eol).toUpper();
        buf.remove(0, eol + 2);
        if (line == "DATA") {
          data = true;
          s.write("354 go\r\n");
        } else if (line == "QUIT") {
          s.write("221 bye\r\n");
          // Flushes the 221 reply before the socket is deleted.
          s.waitForBytesWritten(1000);
          return;
        } else {
          s.write("250 ok\r\n");
        }
      }
      // Sends the replies to each read before waiting for the next one.
      s.waitForBytesWritten(1000);
    }
  }
  // Atomic because main polls it from another thread.
  std::atomic<bool> ready_{false};
};

// A host that keeps the mail server.
struct BenchHost : rivaze::script::ScriptHost {
  std::string server;
  std::string mailServer() const override { return server; }
  void setMailServer(std::string_view s) override { server = std::string(s); }
};

void run(rivaze::script::ScriptRuntime& rt, const std::string& line) {
  // Runs one script line as an external event; callers check rt.lastError() or variables
  // afterwards.
  rivaze::script::runScript(rt, line, {}, 0, rivaze::script::kEventExternal);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  BenchHost host;
  rivaze::script::ScriptRuntime rt(&host);
  rivaze::script::bindAllFamilies(rt);
  rivaze::services::InternetState internet;
  rivaze::services::bindInternetCommands(rt, internet);
  // The temporary directory and every file in it are removed when main returns.
  QTemporaryDir dir;
  const QString served = dir.filePath("served");
  QDir().mkpath(served);
  // Shifting by 20 gives MiB, so these are 512 MiB, 64 MiB and 20 MiB.
  if (!writeFile(served + "/big.bin", qint64(512) << 20) || !writeFile(served + "/mid.bin", qint64(64) << 20) ||
      !writeFile(dir.filePath("attach.bin"), qint64(20) << 20)) {
    std::printf("cannot write the test files\n");
    return 1;
  }
  const int port = freePort();
  QProcess http;
  http.setWorkingDirectory(served);
  // The working directory set above is the folder the server serves, so big.bin and mid.bin are at
  // the root URL.
  http.start(QStringLiteral("python3"), {"-m", "http.server", "--bind", "127.0.0.1", QString::number(port)});
  if (!http.waitForStarted(10000)) {
    std::printf("cannot start python3 -m http.server\n");
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  bool serving = false;
  // Up to 100 tries 100 ms apart, about 10 s, for the server to come up; a failure here may also
  // mean curl is missing.
  for (int i = 0; i < 100 && !serving; ++i) {
    serving = curl({"-s", "-o", "/dev/null", QString::fromStdString(base + "/")}) >= 0;
    if (!serving) QThread::msleep(100);
  }
  if (!serving) {
    std::printf("curl cannot reach python3 -m http.server (is curl installed?)\n");
    return 1;
  }
  SmtpSink sink;
  sink.start();
  while (!sink.ready()) QThread::msleep(10);

  // Starting at 1e12, so the first round's time always becomes the best.
  double bestCurlDown = 1e12, bestDown = 1e12, bestCurlGet = 1e12, bestGet = 1e12, bestCurlMail = 1e12, bestMail = 1e12;
  const QString dest = dir.filePath("down.bin");
  host.server = "127.0.0.1";
  // The mail commands get the sink's port from this variable and the server name from the host.
  rt.vars().set("[MailPort]", std::to_string(sink.port));
  for (int round = 0; round < 3; ++round) {
    // The file curl writes is removed before ours runs, so the size check below sees only our
    // download.
    bestCurlDown = std::min(bestCurlDown, curl({"-s", "-o", dest, QString::fromStdString(base + "/big.bin")}));
    QFile::remove(dest);
    auto t0 = Clock::now();
    run(rt, "DownloadFile \"" + base + "/big.bin\" \"" + dest.toStdString() + "\" \"HideProgress\"");
    bestDown = std::min(bestDown, ms(t0, Clock::now()));
    // The round fails unless there is no error and the file is exactly 512 MiB.
    if (!rt.lastError().empty() || QFileInfo(dest).size() != (qint64(512) << 20)) {
      std::printf("DownloadFile failed: %s\n", rt.lastError().c_str());
      return 1;
    }
    QFile::remove(dest);
    bestCurlGet = std::min(bestCurlGet, curl({"-s", "-o", "/dev/null", QString::fromStdString(base + "/mid.bin")}));
    t0 = Clock::now();
    run(rt, "InternetGet \"" + base + "/mid.bin\" \"[g]\" \"HideProgress\"");
    bestGet = std::min(bestGet, ms(t0, Clock::now()));
    if (rt.vars().valueOf("[g]").size() != (std::size_t(64) << 20)) {
      std::printf("InternetGet failed: %s\n", rt.lastError().c_str());
      return 1;
    }
    // Empties [g] so its 64 MiB are not held between rounds.
    run(rt, "SetVar \"[g]\" \"\"");
    // curl sends the file as the message body (no MIME wrapping, so about 3/4 of our bytes).
    bestCurlMail = std::min(bestCurlMail, curl({"-s", QString("smtp://127.0.0.1:%1").arg(sink.port), "--mail-from",
                                                "a@x.org", "--mail-rcpt", "b@y.org", "-T", dir.filePath("attach.bin")}));
    t0 = Clock::now();
    run(rt, "SendMail \"b@y.org\" \"a@x.org\" \"S\" \"m\" \"" + dir.filePath("attach.bin").toStdString() +
                "\" \"HideProgress\"");
    bestMail = std::min(bestMail, ms(t0, Clock::now()));
    if (!rt.lastError().empty()) {
      std::printf("SendMail failed: %s\n", rt.lastError().c_str());
      return 1;
    }
  }
  // The sink sees the request at its next 100 ms poll; wait() joins the thread.
  sink.requestInterruption();
  sink.wait();
  http.terminate();
  http.waitForFinished(5000);
  // Each ratio is our best over curl's best of the three rounds.
  std::printf("DownloadFile 512 MiB:        %8.1f ms   curl -o file:     %8.1f ms   ratio %.2f (goal <= 1.3)\n",
              bestDown, bestCurlDown, bestDown / bestCurlDown);
  std::printf("InternetGet 64 MiB:          %8.1f ms   curl -o /dev/null: %8.1f ms   ratio %.2f (goal <= 1.5)\n", bestGet,
              bestCurlGet, bestGet / bestCurlGet);
  std::printf("SendMail 20 MiB attachment:  %8.1f ms   curl smtp:// -T:  %8.1f ms   ratio %.2f (goal <= 1.5)\n", bestMail,
              bestCurlMail, bestMail / bestCurlMail);
  // The line bench/run.sh reads: figure, value, goal.
  std::printf("RESULT internet.download_vs_curl %.3f <=1.3\n", bestDown / bestCurlDown);
  std::printf("RESULT internet.get_vs_curl %.3f <=1.5\n", bestGet / bestCurlGet);
  std::printf("RESULT internet.sendmail_vs_curl %.3f <=1.5\n", bestMail / bestCurlMail);
  return 0;
}
