// The player as a process: start-up failures, the stand-alone copy, the demo, the "/K"
// switch, the single-instance hand-over and the termination signals.
#include "publication/container_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace rivaze::shell;

namespace {

// Paths come from build-time macros, so the tests run the freshly built player and packer.
const QString kPlayer = QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5");
const QString kPack = QStringLiteral(RIVAZE_BINARY_DIR "/bin/folvane-pack");
const QString kDemo = QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo");

// The defaults stay when the process never starts: finished is false and exitCode is -1.
struct PlayResult {
  int exitCode = -1;
  bool finished = false;
  QString err;
};

// Every file the player may write (trace, registry, home) is redirected into the temporary folder,
// and the offscreen Qt platform lets it run without a display; tests later read trace.txt from
// there.
QProcessEnvironment headlessEnv(const QTemporaryDir& tmp) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("FOLVANE_HEADLESS", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("FOLVANE_TRACE", tmp.filePath("trace.txt"));
  env.insert("FOLVANE_REGISTRY_DIR", tmp.filePath("registry"));
  env.insert("HOME", tmp.path());
  return env;
}

// Runs the player to completion within ms; a run that outlives it is killed, its exit code is
// still read, and finished stays false so the caller's check fails.
PlayResult play(const QTemporaryDir& tmp, const QString& program, const QStringList& args, int ms = 20000) {
  QProcess p;
  p.setProcessEnvironment(headlessEnv(tmp));
  p.setWorkingDirectory(tmp.path());
  p.start(program, args);
  PlayResult r;
  if (!p.waitForStarted(10000)) return r;
  r.finished = p.waitForFinished(ms);
  // Killing the timed-out process keeps it from outliving the test and holding the temporary
  // folder.
  if (!r.finished) {
    p.kill();
    p.waitForFinished(5000);
  }
  r.exitCode = p.exitCode();
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// A package (kAppPackage) or, with package false, a window-mode container (kAppWindow), holding
// one publication entry with the given text.
QByteArray packageWith(const std::string& pubText, bool package = true, bool singleInstance = false) {
  ContainerHeader h;
  h.isPackage = package;
  h.applicationMode = package ? kAppPackage : kAppWindow;
  h.singleInstance = singleInstance;
  PackEntry e;
  e.name = std::string(kPublicationName);
  e.kind = kKindPublication;
  e.data = QByteArray::fromStdString(pubText);
  return buildContainer(h, {e});
}

void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

// Returns an empty string when the file is missing, which the callers' comparisons treat as a
// failure.
QString readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// A package around a hand-made directory: the data, U, the zlib directory, the trailer.
QByteArray framed(const QByteArray& data, const QByteArray& directory) {
  // dirStart is the offset where the directory's size field begins; with 20 bytes of data it is
  // 20, and the trailer stores 20 minus kTrailerBias.
  QByteArray out = data;
  const auto dirStart = static_cast<std::int32_t>(out.size());
  appendInt32(out, static_cast<std::int32_t>(directory.size()));
  out += deflateBytes(directory);
  appendInt32(out, dirStart - static_cast<std::int32_t>(kTrailerBias));
  return out;
}

// A package whose entry records fit neither layout: the publication's record has no picture
// facts and one stray byte follows it.
QByteArray entriesFitNoLayout() {
  // The record below holds a zero int32, a zero byte, the publication's name, its kind byte, two
  // zero int32 fields and the text's size, then the stray zero byte that fits neither layout.
  const QByteArray pub = "Title=T\r\nNewPage=A\r\n";
  QByteArray dir;
  appendInt32(dir, 0);
  dir.append('\0');
  appendShortString(dir, kPublicationName);
  dir.append(char(kKindPublication));
  appendInt32(dir, 0);
  appendInt32(dir, 0);
  appendInt32(dir, static_cast<std::int32_t>(pub.size()));
  dir.append('\0');
  return framed(pub, dir);
}

// The start-up failure text the player prints on standard error after "dialog: ".
const QString kStartupFailure = QString::fromUtf8("Imposible acceder a la información del recurso.");

}  // namespace

// Every broken container must end the player with exit code 100 and the start-up failure message
// rather than hang or crash.
TEST(Player, BrokenContainersEndWithTheStartupMessage) {
  QTemporaryDir tmp;
  QByteArray good = packageWith("Title=T\r\nNewPage=A\r\n");
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"tiny", QByteArray("abc")},
      {"trailer beyond the end", QByteArray(100, 'x') + QByteArray("\xff\xff\x00\x00", 4)},
      {"trailer negative", QByteArray(100, 'x') + QByteArray("\x00\x00\x00\x80", 4)},
      {"truncated", good.left(good.size() - 10)},
      {"damaged directory", [&] {
         QByteArray b = good;
         // XOR with 0x5A changes the byte 12 from the end, which the case name takes as part of
         // the directory.
         b[b.size() - 12] = static_cast<char>(b[b.size() - 12] ^ 0x5A);
         return b;
       }()},
      {"plain text file", QByteArray("Title=not a container\r\n")},
      {"entries fit neither layout", entriesFitNoLayout()},
  };
  for (const Case& c : cases) {
    // Spaces become underscores, so "plain text file" is written as broken-plain_text_file.pkg.
    QString path = tmp.filePath(QString("broken-%1.pkg").arg(QString(c.name).replace(' ', '_')));
    writeFile(path, c.bytes);
    PlayResult r = play(tmp, kPlayer, {"/R", path});
    ASSERT_TRUE(r.finished) << c.name;
    EXPECT_EQ(r.exitCode, 100) << c.name;
    EXPECT_TRUE(r.err.contains("dialog: ") && r.err.contains(kStartupFailure)) << c.name << "\n"
                                                                                << r.err.toStdString();
  }
}

// The container is otherwise valid but holds only an embedded text file and no kKindPublication
// entry.
TEST(Player, PublicationTextMissingFromTheContainer) {
  QTemporaryDir tmp;
  ContainerHeader h;
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  PackEntry e;
  e.name = "embedded:\\\\\\other.txt";
  e.data = "hello";
  writeFile(tmp.filePath("nopub.pkg"), buildContainer(h, {e}));
  PlayResult r = play(tmp, kPlayer, {"/R", tmp.filePath("nopub.pkg")});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_TRUE(r.err.contains(kStartupFailure)) << r.err.toStdString();
}

// Four command lines: "/R" with and without a path, and a bare path or nothing at all.
TEST(Player, StandalonePlayerWithoutAFileShowsMessage256) {
  QTemporaryDir tmp;
  const QString msg256 = QString::fromUtf8("¡Éste no es un archivo ejecutable! Inténtelo con otro archivo EXE.");
  // Besides the dialog, standard error names the file that was not found (or says none was given).
  const QString noFile = QStringLiteral("RIVaze: falta el archivo que se debe reproducir");
  const QString missing = tmp.filePath("missing.exe");
  const QString notFound = missing + QString::fromUtf8(": ¡Archivo no encontrado!");
  struct Case {
    QStringList args;
    QString said;
  };
  const Case cases[] = {
      {{"/R"}, noFile},
      {{"/R", missing}, notFound},
      {{}, noFile},
      {{missing}, notFound},
  };
  for (const Case& c : cases) {
    PlayResult r = play(tmp, kPlayer, c.args);
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("dialog: Folvane 5 Player: " + msg256)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.said)) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
  }
}

// buildContainer with the player's bytes as its third argument writes the executable with the
// container attached; the copy's default header describes it.
TEST(Player, ACopyWithAContainerPlaysItsOwnAndSkipsNothingOfItsCommandLine) {
  QTemporaryDir tmp;
  QFile player(kPlayer);
  ASSERT_TRUE(player.open(QIODevice::ReadOnly));
  QByteArray exe = player.readAll();
  std::string pub =
      "Title=Copy\r\nStartupAction=SaveVariables \"[PubDir]result.vars\"\xb6SetVar \"[a]\" \"[CommandLine]\"\xb6"
      "SaveVariables \"[PubDir]result.vars\"\xb6" "Exit \"\" \"\"\r\nNewPage=A\r\n";
  ContainerHeader h;
  PackEntry e;
  e.name = std::string(kPublicationName);
  e.kind = kKindPublication;
  e.data = QByteArray::fromStdString(pub);
  QString copy = tmp.filePath("MyPub");
  writeFile(copy, buildContainer(h, {e}, exe));
  // The written copy needs the owner's execute bit before QProcess can start it.
  QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
  PlayResult r = play(tmp, copy, {"one", "two"});
  ASSERT_TRUE(r.finished) << r.err.toStdString();
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // [CommandLine]: the program's path, then the parameters, each after a carriage return.
  QString vars = readText(tmp.filePath("result.vars"));
  // Only the end is compared, since the program's path begins with the temporary folder, which
  // changes on each run.
  EXPECT_TRUE(vars.startsWith("a=") && vars.endsWith("MyPub[#13]one[#13]two\r\n")) << vars.toStdString();
}

TEST(Player, TheDemoStartsAndRunsItsStartupScript) {
  QTemporaryDir tmp;
  QString pkg = tmp.filePath("demo.pkg");
  QProcess packer;
  // The packer builds the demo folder into a package around its RUNTIME.PUB before the player is
  // started on it.
  packer.start(kPack, {"build", "--package", "--dir", kDemo, "-o", pkg, kDemo + "/RUNTIME.PUB"});
  ASSERT_TRUE(packer.waitForFinished(30000));
  ASSERT_EQ(packer.exitCode(), 0) << packer.readAllStandardError().toStdString();

  QProcess p;
  p.setProcessEnvironment(headlessEnv(tmp));
  p.start(kPlayer, {"/R", pkg});
  ASSERT_TRUE(p.waitForStarted(10000));
  QElapsedTimer t;
  t.start();
  QString trace;
  // The trace file is polled every 100 ms, up to 20 s, until it shows the start of the page named
  // Inicio.
  while (t.elapsed() < 20000 && !trace.contains("start 1 25 50 Inicio")) {
    QThread::msleep(100);
    trace = readText(tmp.filePath("trace.txt"));
  }
  // The state is read before the kill, which would otherwise always leave the process stopped.
  bool stillRunning = p.state() == QProcess::Running;
  p.kill();
  p.waitForFinished(5000);
  EXPECT_TRUE(stillRunning) << "the demo should keep running until closed";
  EXPECT_TRUE(trace.contains("start 1 26 52")) << trace.toStdString();  // the start-up action
  EXPECT_TRUE(trace.contains("exec 1 StrUpper \"hola, mundo\" \"[Greeting]\"")) << trace.toStdString();
  // The start-up action's trace line must come before the page's start line.
  EXPECT_LT(trace.indexOf("start 1 26 52"), trace.indexOf("start 1 25 50 Inicio"));
}

TEST(Player, StartPageFromTheKSwitch) {
  QTemporaryDir tmp;
  std::string pub = "StartupAction=SetVar \"[start]\" \"[PageTitle]\"\xb6SaveVariables \"[PubDir]result.vars\"\xb6"
                    "Exit \"\" \"\"\r\nNewPage=One\r\nNewPage=Two\r\n";
  writeFile(tmp.filePath("k.pkg"), packageWith(pub));
  // The switch matches the page name regardless of case and takes "-" as well as "/"; an unknown
  // or empty name falls back to the first page, One.
  struct Case { QString arg; QString page; } cases[] = {
      {"/Ktwo", "Two"}, {"-KTWO", "Two"}, {"/KNoSuchPage", "One"}, {"/K", "One"}};
  for (const Case& c : cases) {
    // Removing the last case's result keeps a stale file from passing this case.
    QFile::remove(tmp.filePath("result.vars"));
    PlayResult r = play(tmp, kPlayer, {"/R", tmp.filePath("k.pkg"), c.arg});
    ASSERT_TRUE(r.finished) << r.err.toStdString();
    EXPECT_EQ(readText(tmp.filePath("result.vars")), "start=" + c.page + "\r\n") << c.arg.toStdString();
  }
}

TEST(Player, SecondStartHandsItsCommandLineToTheRunningInstance) {
  QTemporaryDir tmp;
  std::string pub =
      "SubroutineAction=:CommandLine_OnChange\xb6SetVar \"[got]\" \"[CommandLine]\"\xb6"
      "SaveVariables \"[PubDir]result.vars\"\xb6" "Exit \"\" \"\"\r\nNewPage=A\r\n";
  // Packages carry no single-instance flag: this is a container of the executable kind.
  QString pkg = tmp.filePath("single.bin");
  // package false with singleInstance true gives a window-mode container carrying the
  // single-instance flag.
  writeFile(pkg, packageWith(pub, false, true));
  QProcess first;
  first.setProcessEnvironment(headlessEnv(tmp));
  first.start(kPlayer, {"/R", pkg});
  ASSERT_TRUE(first.waitForStarted(10000));
  // Wait until the first instance's page is on screen.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000 && !readText(tmp.filePath("trace.txt")).contains("begin")) QThread::msleep(100);
  QThread::msleep(500);
  // The second start passes hello and world; it must exit 0 while the first instance runs
  // CommandLine_OnChange with them and exits.
  PlayResult second = play(tmp, kPlayer, {"/R", pkg, "hello", "world"}, 20000);
  EXPECT_TRUE(second.finished);
  EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
  bool firstEnded = first.waitForFinished(20000);
  if (!firstEnded) first.kill();
  EXPECT_TRUE(firstEnded) << "the first instance should run CommandLine_OnChange and exit";
  QString vars = readText(tmp.filePath("result.vars"));
  EXPECT_TRUE(vars.startsWith("got=") && vars.endsWith("[#13]hello[#13]world\r\n")) << vars.toStdString();
}

namespace {

// A short silent sound (8-bit mono, 8000 Hz): something a publication extracts when it plays it.
QByteArray silentWave() {
  // 800 unsigned 8-bit samples of 0x80, the PCM midpoint, give 100 ms of silence at 8000 Hz.
  QByteArray samples(800, char(0x80));
  QByteArray w = "RIFF";
  const auto put32 = [&w](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w.append(char((v >> (8 * i)) & 0xff));
  };
  // Appends v as two little-endian bytes.
  const auto put16 = [&w](std::uint16_t v) {
    w.append(char(v & 0xff));
    w.append(char(v >> 8));
  };
  // 36 header bytes after the RIFF size field plus 800 data bytes make 836.
  put32(36 + static_cast<std::uint32_t>(samples.size()));
  w += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(8000);
  // The byte rate is 8000 because one channel of one byte per sample at 8000 Hz needs 8000 bytes a
  // second; block align 1 and 8 bits follow.
  put32(8000);
  put16(1);
  put16(8);
  w += "data";
  put32(static_cast<std::uint32_t>(samples.size()));
  return w + samples;
}

// A package of a publication text and a sound stored as tono.wav.
QByteArray packageWithSound(const std::string& pubText) {
  ContainerHeader h;
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  PackEntry pub;
  pub.name = std::string(kPublicationName);
  pub.kind = kKindPublication;
  pub.data = QByteArray::fromStdString(pubText);
  PackEntry sound;
  // The start-up script plays this entry as "[Embedded]tono.wav", which makes the player extract
  // it.
  sound.name = std::string(kEmbeddedPrefix) + "tono.wav";
  sound.data = silentWave();
  return buildContainer(h, {pub, sound});
}

// Waits up to ms for a file to exist.
bool waitForFile(const QString& path, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && !QFile::exists(path)) QThread::msleep(50);
  return QFile::exists(path);
}

// The folders of extracted media left in a temporary folder.
QStringList mediaFolders(const QString& tempDir) {
  // Only directories matching rivaze-media-* count; other files in the folder are ignored.
  return QDir(tempDir).entryList({"rivaze-media-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A player started on a package, with its own temporary folder for extracted files.
struct SignalledPlayer {
  QTemporaryDir tmp;
  QProcess process;
  QString tempDir() const { return tmp.filePath("temp"); }

  bool start(const std::string& pubText) {
    writeFile(tmp.filePath("pub.pkg"), packageWithSound(pubText));
    QDir().mkpath(tempDir());
    QProcessEnvironment env = headlessEnv(tmp);
    // TMPDIR points into the test's own folder, so the extraction folder can be counted and
    // checked for removal.
    env.insert("TMPDIR", tempDir());
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(tmp.path());
    process.start(kPlayer, {"/R", tmp.filePath("pub.pkg")});
    return process.waitForStarted(10000);
  }
  // Sends the raw POSIX signal to the player's process id.
  void send(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }
  // Kills a player still running when a failed assertion ends the test early, so none outlives its
  // temporary folder.
  ~SignalledPlayer() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

// Start-up: the sound is played (so extracted), then "ready" is written; the shutdown action
// writes its source. Further shutdown lines are added by the caller.
std::string signalledPublication(const std::string& moreShutdown = {}) {
  // The shutdown action writes [ShutdownSource] to shutdown.txt; the caller's extra lines are
  // appended after it.
  return "ShowErrors=No\r\n"
         "StartupAction=PlaySoundFile \"[Embedded]tono.wav\" \"\"\xb6"
         "FileWrite \"[PubDir]ready.txt\" \"ALL\" \"yes\"\r\n"
         "ShutdownAction=FileWrite \"[PubDir]shutdown.txt\" \"ALL\" \"[ShutdownSource]\"" +
         moreShutdown + "\r\nNewPage=A\r\n";
}

}  // namespace

// Each termination signal closes the publication the way a close by the system does: the
// shutdown action runs with the source "Windows", the process ends normally and the folder of
// files extracted for the run is gone.
TEST(Player, TerminationSignalsCloseThroughTheShutdownAction) {
  // A fresh player for each of SIGTERM, SIGINT and SIGHUP, so every signal is checked from a
  // running start.
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    SignalledPlayer p;
    ASSERT_TRUE(p.start(signalledPublication()));
    ASSERT_TRUE(waitForFile(p.tmp.filePath("ready.txt"), 20000)) << "the start-up action did not run";
    // Exactly one extraction folder shows that playing the sound extracted it.
    EXPECT_EQ(mediaFolders(p.tempDir()).size(), 1) << "the sound should have been extracted";
    p.send(number);
    ASSERT_TRUE(p.process.waitForFinished(15000)) << "the player did not end after the signal";
    EXPECT_EQ(p.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.process.exitCode(), 0);
    EXPECT_EQ(readText(p.tmp.filePath("shutdown.txt")), "Windows");
    // The folder list is printed on failure to show which extraction folders were left behind.
    EXPECT_TRUE(mediaFolders(p.tempDir()).isEmpty()) << mediaFolders(p.tempDir()).join(' ').toStdString();
  }
}

// A close the shutdown action refuses keeps the publication running; the next signal asks again.
TEST(Player, ARefusedSignalCloseLetsTheNextSignalAskAgain) {
  SignalledPlayer p;
  // Each shutdown adds one to [asked] and writes it to asked.txt; while the count is below 2 it
  // sets [ShutdownStatus] to "no", so the first signal is refused and the second goes through.
  const std::string refuseFirst =
      "\xb6Math \"[asked]+1\" \"0\" \"[asked]\"\xb6"
      "FileWrite \"[PubDir]asked.txt\" \"ALL\" \"[asked]\"\xb6"
      "If \"[asked]\" \"<\" \"2\"\xb6SetVar \"[ShutdownStatus]\" \"no\"\xb6ENDIF";
  ASSERT_TRUE(p.start(signalledPublication(refuseFirst)));
  ASSERT_TRUE(waitForFile(p.tmp.filePath("ready.txt"), 20000));
  p.send(SIGTERM);
  ASSERT_TRUE(waitForFile(p.tmp.filePath("asked.txt"), 10000));
  // A one-second wait that ends without the process finishing shows the refused close kept the
  // publication running.
  EXPECT_FALSE(p.process.waitForFinished(1000)) << "a refused close must keep the publication running";
  p.send(SIGTERM);
  ASSERT_TRUE(p.process.waitForFinished(15000));
  EXPECT_EQ(p.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(readText(p.tmp.filePath("asked.txt")), "2");
  EXPECT_TRUE(mediaFolders(p.tempDir()).isEmpty());
}

// A signal that arrives while the close asked for by an earlier one is still under way (here a
// shutdown action that never ends) ends the process.
TEST(Player, ASecondSignalWhileClosingEndsTheProcess) {
  SignalledPlayer p;
  // The shutdown lines loop forever, waiting 50 ms each pass, so the first close never completes.
  const std::string endless = "\xb6While \"1\" \"=\" \"1\"\xb6" "Delay \"50\"\xb6" "ENDWHILE";
  ASSERT_TRUE(p.start(signalledPublication(endless)));
  ASSERT_TRUE(waitForFile(p.tmp.filePath("ready.txt"), 20000));
  p.send(SIGTERM);
  ASSERT_TRUE(waitForFile(p.tmp.filePath("shutdown.txt"), 10000));
  // The looping shutdown action keeps the process alive after the first signal.
  EXPECT_FALSE(p.process.waitForFinished(500));
  p.send(SIGTERM);
  ASSERT_TRUE(p.process.waitForFinished(10000)) << "the second signal should end the process";
  // A process ended by the second signal, not by returning from the close, is reported by QProcess
  // as a crash exit.
  EXPECT_EQ(p.process.exitStatus(), QProcess::CrashExit);
}
