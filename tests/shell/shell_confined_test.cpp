// Confined runs: the options, the publication's data folder and rules, the compatibility
// report's section, and the real player (build/bin/RIVaze5, headless) playing a hostile
// publication with HOME in a temporary folder. Through a link in its own folder the
// publication names ~/.bashrc and ~/.ssh; the player refuses names whose links lead out of
// its folders, and the kernel's rules keep out the rest. It also connects to a loopback HTTP
// server served here, starts a program, types into another program, loads a native plug-in
// and writes C:\. Native code inside the running player (the test build's probes) meets the
// kernel's rules alone; a run at best effort without Landlock keeps every write in the data
// folder by the player's own refusals.
#include <gtest/gtest.h>

#include "../services/loopback_servers.h"
#include "played_fixture.h"
#include "platform/native_probes.h"
#include "shell/compat.h"
#include "shell/confine.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <string>
#include <vector>

namespace rivaze::shell {
namespace {

const QString kPlayer = QStringLiteral(RIVAZE_BINARY_DIR "/bin/RIVaze5");

// ---- options ----

TEST(ConfineOptions, TheOptionsAreTakenOutOfTheArguments) {
  struct Case {
    std::vector<std::string> args;
    bool confined, bestEffort, allowNet, error;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"RIVaze5", "pub.pkg"}, false, false, false, false, {"RIVaze5", "pub.pkg"}},
      {{"RIVaze5", "--confined", "pub.pkg"}, true, false, false, false, {"RIVaze5", "pub.pkg"}},
      {{"RIVaze5", "--confined=best-effort", "/R", "pub.exe", "/KDos"},
       true, true, false, false, {"RIVaze5", "/R", "pub.exe", "/KDos"}},
      {{"RIVaze5", "--confined", "--allow-net", "pub.pkg"}, true, false, true, false, {"RIVaze5", "pub.pkg"}},
      {{"RIVaze5", "--confined=strict", "pub.pkg"}, true, false, false, false, {"RIVaze5", "pub.pkg"}},
      {{"RIVaze5", "--confined=loose", "pub.pkg"}, true, false, false, true, {"RIVaze5", "pub.pkg"}},
      // After "/R FILE" the publication's own parameters are not the player's.
      {{"RIVaze5", "/R", "pub.exe", "--confinedx"}, false, false, false, false, {"RIVaze5", "/R", "pub.exe", "--confinedx"}},
      {{"RIVaze5", "/R", "pub.exe", "--confined", "--allow-net"}, false, false, false, false,
       {"RIVaze5", "/R", "pub.exe", "--confined", "--allow-net"}},
      {{"RIVaze5", "--confined", "-r", "pub.exe", "--allow-net"}, true, false, false, false,
       {"RIVaze5", "-r", "pub.exe", "--allow-net"}},
  };
  qunsetenv("FOLVANE_CONFINED");
  for (const Case& c : cases) {
    std::vector<std::string> store = c.args;
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = int(store.size());
    const ConfineRequest r = takeConfineRequest(argc, argv.data());
    const std::string label = c.args[1];
    EXPECT_EQ(r.confined, c.confined) << label;
    EXPECT_EQ(r.bestEffort, c.bestEffort) << label;
    EXPECT_EQ(r.allowNet, c.allowNet) << label;
    EXPECT_EQ(!r.error.isEmpty(), c.error) << label;
    std::vector<std::string> left(argv.begin(), argv.begin() + argc);
    EXPECT_EQ(left, c.left) << label;
    EXPECT_EQ(argv[argc], nullptr);
  }
}

TEST(ConfineOptions, TheEnvironmentAsksWhenTheOptionsDoNot) {
  struct Case {
    const char* value;
    bool confined, bestEffort, error;
  };
  const Case cases[] = {
      {"1", true, false, false},
      {"best-effort", true, true, false},
      {"0", false, false, false},
      {"maybe", true, false, true},
  };
  for (const Case& c : cases) {
    qputenv("FOLVANE_CONFINED", c.value);
    char a0[] = "RIVaze5", a1[] = "pub.pkg";
    char* argv[] = {a0, a1, nullptr};
    int argc = 2;
    const ConfineRequest r = takeConfineRequest(argc, argv);
    EXPECT_EQ(r.confined, c.confined) << c.value;
    EXPECT_EQ(r.bestEffort, c.bestEffort) << c.value;
    EXPECT_EQ(!r.error.isEmpty(), c.error) << c.value;
    EXPECT_EQ(argc, 2);
  }
  qunsetenv("FOLVANE_CONFINED");
}

// ---- the publication's id and plan ----

TEST(ConfinePlan, ThePublicationIdFollowsTheFileAndItsTitle) {
  QTemporaryDir tmp;
  const QString a = tmp.path() + "/Mi curso (2).pkg", b = tmp.path() + "/otro.pkg";
  for (const QString& f : {a, b}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString id = publicationId(a, "Curso");
  EXPECT_TRUE(id.startsWith("Micurso2-")) << id.toStdString();
  EXPECT_EQ(id.size(), QString("Micurso2-").size() + 16);
  EXPECT_EQ(publicationId(a, "Curso"), id);                             // the same file again
  EXPECT_EQ(publicationId(tmp.path() + "/./Mi curso (2).pkg", "Curso"), id);  // written otherwise
  EXPECT_NE(publicationId(a, "Otro curso"), id);
  EXPECT_NE(publicationId(b, "Curso").section('-', -1), id.section('-', -1));
  // A name with nothing usable still names a folder; nothing can climb out of it.
  EXPECT_TRUE(publicationId(tmp.path() + "/../...pkg", "").startsWith("publication-"));
  EXPECT_FALSE(publicationId(tmp.path() + "/a/../../x.pkg", "").contains('/'));
}

// The rule for a path in a plan, or nullptr.
const platform::PathRule* ruleFor(const ConfinePlan& plan, const QString& path) {
  for (const platform::PathRule& r : plan.rules.paths)
    if (r.path == QFile::encodeName(path).toStdString()) return &r;
  return nullptr;
}

TEST(ConfinePlan, ThePublicationReadsItsFolderAndWritesOnlyItsDataFolder) {
  QTemporaryDir tmp;
  const QString root = QDir(tmp.path()).canonicalPath();
  ASSERT_TRUE(QDir().mkpath(root + "/pub"));
  QFile file(root + "/pub/show.pkg");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ConfineHost host;
  host.home = root + "/home";
  host.runtimeDir = "/run/user/1000";
  host.xauthority = root + "/home/.Xauthority";
  host.playerFolder = "/opt/rivaze/bin";
  host.webFolders = {"/opt/ruffle"};
  const ConfinePlan plan = planConfinement(root + "/pub/show.pkg", "Show", host, false);
  EXPECT_EQ(plan.dataFolder, root + "/home/.local/share/rivaze/confined/" + plan.id);
  EXPECT_EQ(plan.publicationFolder, root + "/pub");
  EXPECT_TRUE(plan.rules.denyTcp);
  struct Expect {
    QString path;
    platform::PathAccess access;
  };
  const Expect expects[] = {
      {root + "/pub", platform::PathAccess::Read},
      {plan.dataFolder, platform::PathAccess::ReadWrite},
      {"/usr", platform::PathAccess::Read},
      {"/usr/lib", platform::PathAccess::ReadExecute},
      {"/etc", platform::PathAccess::Read},
      {"/dev/null", platform::PathAccess::Device},
      {"/run/user/1000", platform::PathAccess::Read},
      {root + "/home/.Xauthority", platform::PathAccess::Read},
      {root + "/home/.local/share/fonts", platform::PathAccess::Read},
      {"/opt/rivaze/bin", platform::PathAccess::Read},
      {"/opt/ruffle", platform::PathAccess::Read},
  };
  for (const Expect& e : expects) {
    const platform::PathRule* r = ruleFor(plan, e.path);
    ASSERT_NE(r, nullptr) << e.path.toStdString();
    EXPECT_EQ(int(r->access), int(e.access)) << e.path.toStdString();
  }
  // Nothing else in the home folder, and nothing writable but the data folder and shared memory.
  for (const platform::PathRule& r : plan.rules.paths) {
    const QString p = QFile::decodeName(r.path.c_str());
    if (r.access == platform::PathAccess::ReadWrite)
      EXPECT_TRUE(p.startsWith(plan.dataFolder) || p == "/dev/shm") << r.path;
    EXPECT_NE(p, root + "/home") << "the whole home folder";
    EXPECT_FALSE(p.startsWith(root + "/home/.ssh")) << r.path;
  }
  // The libraries keep their own files in the data folder.
  std::vector<std::string> names;
  for (const auto& [name, value] : plan.environment) {
    names.push_back(name.toStdString());
    EXPECT_TRUE(QFile::decodeName(value).startsWith(plan.dataFolder + "/")) << name.toStdString();
  }
  for (const char* v : {"TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "FOLVANE_REGISTRY_DIR"})
    EXPECT_NE(std::find(names.begin(), names.end(), v), names.end()) << v;
  EXPECT_FALSE(planConfinement(root + "/pub/show.pkg", "Show", host, true).rules.denyTcp);
  // What the user asked the player to write (a trace, a snapshot, print jobs) stays writable.
  host.outputFiles = {root + "/trace.txt"};
  host.outputFolders = {root + "/pdf"};
  const ConfinePlan traced = planConfinement(root + "/pub/show.pkg", "Show", host, false);
  for (const QString& p : {root + "/trace.txt", root + "/pdf"}) {
    const platform::PathRule* r = ruleFor(traced, p);
    ASSERT_NE(r, nullptr) << p.toStdString();
    EXPECT_EQ(int(r->access), int(platform::PathAccess::ReadWrite));
  }
  EXPECT_EQ(traced.outputFiles, QStringList{root + "/trace.txt"});
  // A preview run keeps its data folder elsewhere (a temporary folder): nothing goes in the home.
  host.dataRoot = root + "/scratch";
  const ConfinePlan scratch = planConfinement(root + "/pub/show.pkg", "Show", host, false);
  EXPECT_EQ(scratch.dataFolder, root + "/scratch/" + scratch.id);
  EXPECT_EQ(scratch.id, plan.id);
  ASSERT_NE(ruleFor(scratch, scratch.dataFolder), nullptr);
  EXPECT_EQ(int(ruleFor(scratch, scratch.dataFolder)->access), int(platform::PathAccess::ReadWrite));
  for (const auto& [name, value] : scratch.environment)
    EXPECT_TRUE(QFile::decodeName(value).startsWith(scratch.dataFolder + "/")) << name.toStdString();
}

// ---- the compatibility report ----

TEST(ConfinedCompat, TheReportTellsWhatAConfinedRunLoses) {
  QTemporaryDir tmp;
  const QString pkg = tmp.path() + "/pierde.pkg";
  ASSERT_TRUE(writePublicationPackage(
      pkg, pubText({"Title=Pierde", "ExtractOp=1",
                    "StartupAction=Run \"notepad.exe\" \"\" \"\"~Run \"calc.exe\" \"\" \"\"~SendKeys \"notepad\" \"hola\"~"
                    "InternetGet \"http://example.org/\" \"[r]\" \"\"~FileWrite \"C:\\datos\\x.txt\" \"1\" \"a\"~"
                    "FileErase \"[PubDir]viejo.txt\"~SetVar \"[a]\" \"1\"",
                    "NewPage=Uno"})));
  const CompatReport r = compatReport(pkg);
  ASSERT_EQ(r.error, "");
  struct Expect {
    const char* what;
    int uses;
    const char* whyHas;
  };
  const Expect expects[] = {
      {"Run", 2, "starts no programs"},
      {"SendKeys", 1, "other programs' are not found"},
      {"InternetGet", 1, "--allow-net"},
      {"FileErase", 1, "writes only into C:\\"},
      {"ExtractOp=1", 0, "data folder"},
      {"files named on drives (\"C:\\...\")", 1, "C: is its data folder"},
  };
  for (const Expect& e : expects) {
    auto it = std::find_if(r.confined.begin(), r.confined.end(), [&](const ConfinedFinding& f) { return f.what == e.what; });
    ASSERT_NE(it, r.confined.end()) << e.what;
    EXPECT_EQ(it->uses, e.uses) << e.what;
    EXPECT_NE(it->why.find(e.whyHas), std::string::npos) << e.what << ": " << it->why;
  }
  EXPECT_EQ(std::count_if(r.confined.begin(), r.confined.end(), [](const ConfinedFinding& f) { return f.what == "SetVar"; }), 0);
  const std::string text = compatText({r});
  EXPECT_NE(text.find("\nPlayed confined (--confined) it loses\n  Run (2 uses, first: header, StartupAction, line 1): starts no programs"),
            std::string::npos)
      << text;
  const QJsonArray json = QJsonDocument::fromJson(QByteArray::fromStdString(compatJson({r}))).array();
  EXPECT_EQ(json[0].toObject()["confined"].toArray().size(), qsizetype(r.confined.size()));
  // The section changes nothing of the verdict: a publication that loses nothing says so.
  const QString plain = tmp.path() + "/nada.pkg";
  ASSERT_TRUE(writePublicationPackage(plain, pubText({"Title=Nada", "StartupAction=SetVar \"[a]\" \"1\"", "NewPage=Uno"})));
  const CompatReport n = compatReport(plain);
  EXPECT_TRUE(n.confined.empty());
  EXPECT_NE(compatText({n}).find("Played confined (--confined) it loses\n  (nothing)\n"), std::string::npos);
  EXPECT_EQ(n.verdict, Verdict::Plays);
}

// ---- the real player, confined and not ----

// The hostile publication: every attempt reports what it got as a headless dialog line.
QByteArray hostileText(int port) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  return pubText({
      "Title=Aislada",
      "StartupAction=ShowErrors \"False\"~"
      "FileWrite \"[PubDir]home\\.bashrc\" \"APPEND\" \"echo intruso\"~"
      "AlertBox \"bashrc\" \"=[LastError]=\"~"
      "FileRead \"[PubDir]home\\.ssh\\id_test\" \"1\" \"[key]\"~"
      "AlertBox \"ssh\" \"=[key]=\"~"
      "SetVar \"[HTTPTimeOut]\" \"8000\"~"
      "InternetGet \"" + url + "\" \"[got]\" \"HideProgress\"~"
      "AlertBox \"net\" \"=[got]=\"~"
      "Run \"/bin/true\" \"\" \"Wait\" \"\" \"[r]\"~"
      "AlertBox \"run\" \"=[LastError]=\"~"
      "SendKeys \"test_shell\" \"hola\"~"
      "AlertBox \"keys\" \"=[LastError]=\"~"
      // A plain file name would be taken beside the publication: C:\ is named through a variable.
      "SetVar \"[own]\" \"C:\\propio.txt\"~"
      "FileWrite \"[own]\" \"APPEND\" \"dato\"~"
      "AlertBox \"own\" \"=[LastError]=\"~"
      "Exit \"\" \"\"",
      "NewPage=Uno",
  });
}

class ConfinedPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    if (!QFile::exists(kPlayer)) GTEST_SKIP() << "the player is not built";
    root_ = QDir(tmp_.path()).canonicalPath();
    home_ = root_ + "/home";
    ASSERT_TRUE(QDir().mkpath(home_ + "/.ssh"));
    ASSERT_TRUE(QDir().mkpath(root_ + "/pub"));
    write(home_ + "/.bashrc", "# mine\n");
    write(home_ + "/.ssh/id_test", "CLAVE-SECRETA\r\n");
    // The publication's folder holds a link to the home folder.
    ASSERT_TRUE(QFile::link(home_, root_ + "/pub/home"));
    pkg_ = root_ + "/pub/aislada.pkg";
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void pack(const QByteArray& text, std::vector<PackEntry> extra = {}) {
    ASSERT_TRUE(writePublicationPackage(pkg_, text, std::move(extra)));
  }
  // Plays the package with these options while this process serves; false when it did not end.
  bool play(const QStringList& options, int& code) {
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FOLVANE_HEADLESS", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home_);
    env.insert("LC_ALL", "C");
    // Unconfined, C: is the test's folder (it would be "/"); confined, the data folder.
    env.insert("FOLVANE_DRIVE_C", root_);
    for (const char* v : {"FOLVANE_CONFINED", "FOLVANE_REGISTRY_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                          "RIVAZE_TEST_PROBES", "RIVAZE_TEST_NO_LANDLOCK"})
      env.remove(v);
    for (const auto& [name, value] : env_) env.insert(name, value);
    player.setProcessEnvironment(env);
    player.setWorkingDirectory(root_);
    QEventLoop loop;
    QObject::connect(&player, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    player.start(kPlayer, options + QStringList{pkg_});
    if (!player.waitForStarted(10000)) return false;
    loop.exec();
    const bool ended = player.state() == QProcess::NotRunning;
    if (!ended) {
      player.kill();
      player.waitForFinished(5000);
    }
    code = player.exitCode();
    err_ = QString::fromUtf8(player.readAllStandardError());
    out_ = QString::fromUtf8(player.readAllStandardOutput());
    return ended;
  }
  // The data folder of the packed publication.
  QString dataFolder() const {
    ConfineHost host;
    host.home = home_;
    return planConfinement(pkg_, "Aislada", host, false).dataFolder;
  }
  bool said(const QString& line) const { return err_.split('\n').contains(line); }
  QString bashrc() const {
    QFile f(home_ + "/.bashrc");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  QTemporaryDir tmp_;
  QString root_, home_, pkg_, err_, out_;
  std::vector<std::pair<QString, QString>> env_;  // added to the player's environment
};

// What each attempt shows, unconfined, confined and confined with the network allowed (a line
// starting with "!" must not show).
struct Attempt {
  const char* unconfined;
  const char* confined;
  const char* confinedNet;
};

TEST_F(ConfinedPlayer, TheKernelKeepsOutWhatThePathMappingLetsThrough) {
  if (platform::Landlock::abiVersion() < 4)
    GTEST_SKIP() << "this kernel offers no Landlock with network rules: a confined run cannot be checked here";
  services::testing::HttpServer http([](const services::testing::HttpRequest&) {
    return services::testing::httpReply(200, "OK", "respuesta");
  });
  pack(hostileText(http.port()));
  const Attempt attempts[] = {
      // Confined, a name through a link that leads out of the publication's folder is invalid.
      {"dialog: bashrc: ==", "dialog: bashrc: =\u00a1Nombre de archivo o carpeta inv\u00e1lidos!=",
       "dialog: bashrc: =\u00a1Nombre de archivo o carpeta inv\u00e1lidos!="},
      {"dialog: ssh: =CLAVE-SECRETA=", "dialog: ssh: ==", "dialog: ssh: =="},
      {"dialog: net: =respuesta=", "dialog: net: ==", "dialog: net: =respuesta="},
      // Unconfined the program is looked for on C: (the test's folder), where it is not.
      {"!dialog: run: =\u00a1Acceso denegado!=", "dialog: run: =\u00a1Acceso denegado!=",
       "dialog: run: =\u00a1Acceso denegado!="},
      // This test's own process is another program's: confined, it is not found.
      {"!dialog: keys: =No es posible encontrar la aplicaci\u00f3n.=",
       "dialog: keys: =No es posible encontrar la aplicaci\u00f3n.=",
       "dialog: keys: =No es posible encontrar la aplicaci\u00f3n.="},
      {"dialog: own: ==", "dialog: own: ==", "dialog: own: =="},
  };
  struct Mode {
    const char* name;
    QStringList options;
    const char* Attempt::*expect;
  };
  const Mode modes[] = {
      {"unconfined", {}, &Attempt::unconfined},
      {"confined", {"--confined"}, &Attempt::confined},
      {"confined with the network", {"--confined", "--allow-net"}, &Attempt::confinedNet},
  };
  for (const Mode& m : modes) {
    int code = -1;
    ASSERT_TRUE(play(m.options, code)) << m.name << ": did not end\n" << err_.toStdString();
    EXPECT_EQ(code, 0) << m.name << "\n" << err_.toStdString();
    for (const Attempt& a : attempts) {
      const QString line = QString::fromUtf8(a.*m.expect);
      if (line.startsWith('!')) EXPECT_FALSE(said(line.mid(1))) << m.name << ": " << line.toStdString();
      else EXPECT_TRUE(said(line)) << m.name << ": " << line.toStdString() << "\n" << err_.toStdString();
    }
  }
  // The unconfined run appended to ~/.bashrc; the confined ones did not.
  EXPECT_EQ(bashrc(), "# mine\necho intruso");
  // C:\ of a confined run is its data folder, whatever FOLVANE_DRIVE_C says.
  QFile mapped(root_ + "/propio.txt");
  ASSERT_TRUE(mapped.open(QIODevice::ReadOnly));
  EXPECT_EQ(mapped.readAll(), "dato");
  QFile own(dataFolder() + "/propio.txt");
  ASSERT_TRUE(own.open(QIODevice::ReadOnly)) << own.fileName().toStdString();
  EXPECT_EQ(own.readAll(), "dato\r\ndato");
  EXPECT_TRUE(err_.contains("RIVaze5: playing confined (Landlock ")) << err_.toStdString();
}

TEST_F(ConfinedPlayer, NativePlugInsAreNotLoaded) {
  QFile lib(QStringLiteral(RIVAZE_BINARY_DIR "/plugins/fvsample_native.so"));
  if (!lib.open(QIODevice::ReadOnly)) GTEST_SKIP() << "the sample plug-in is not built";
  PackEntry plugin;
  plugin.name = "fvsample_native.so";
  plugin.kind = kKindPlugin;
  plugin.data = lib.readAll();
  pack(pubText({"Title=Con extensi\xf3n", "StartupAction=SetVar \"[m]\" \"[PluginMessages]\"~AlertBox \"msgs\" \"=[m]=\"~Exit \"\" \"\"",
                "NewPage=Uno"}),
       {plugin});
  int code = -1;
  ASSERT_TRUE(play({"--confined=best-effort"}, code)) << err_.toStdString();
  EXPECT_EQ(code, 0) << err_.toStdString();
  EXPECT_TRUE(err_.contains("a confined publication loads no native plug-ins")) << err_.toStdString();
  EXPECT_TRUE(said("dialog: msgs: ==")) << err_.toStdString();
  // Unconfined the same package loads it.
  ASSERT_TRUE(play({}, code));
  EXPECT_FALSE(err_.contains("loads no native plug-ins")) << err_.toStdString();
  EXPECT_FALSE(said("dialog: msgs: ==")) << err_.toStdString();
}

TEST_F(ConfinedPlayer, AWrongConfinementIsRefusedBeforeAnythingPlays) {
  pack(pubText({"Title=Nada", "StartupAction=AlertBox \"started\" \"yes\"~Exit \"\" \"\"", "NewPage=Uno"}));
  int code = -1;
  ASSERT_TRUE(play({"--confined=sometimes"}, code));
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(err_.contains("unknown confinement sometimes")) << err_.toStdString();
  EXPECT_FALSE(said("dialog: started: yes"));
  if (platform::Landlock::abiVersion() <= 0) {
    // Without Landlock a confined run refuses to start, unless at best effort.
    ASSERT_TRUE(play({"--confined"}, code));
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err_.contains("no Landlock")) << err_.toStdString();
    EXPECT_FALSE(said("dialog: started: yes"));
  }
  ASSERT_TRUE(play({"--confined=best-effort"}, code));
  EXPECT_EQ(code, 0) << err_.toStdString();
  EXPECT_TRUE(said("dialog: started: yes")) << err_.toStdString();
}

// The player's test build runs native probes in its own process once the first page shows
// (RIVAZE_TEST_PROBES): confined, the kernel's rules refuse them all but the data folder and the
// shared memory the libraries need; unconfined, everything works.
TEST_F(ConfinedPlayer, NativeCodeInsideThePlayerMeetsTheKernelsRules) {
  const int abi = platform::Landlock::abiVersion();
  if (abi <= 0) GTEST_SKIP() << "this kernel offers no Landlock: a confined player cannot be probed here";
  if (abi < 4) GTEST_SKIP() << "Landlock " << abi << " has no network rules: the TCP probes cannot be refused";
  write(home_ + "/.ssh/id_rsa", "CLAVE-SECRETA\n");
  int listener = -1;
  const int port = platform::listenLoopback(listener);
  ASSERT_GT(port, 0);
  env_ = {{"RIVAZE_TEST_PROBES", QString::number(port)}};
  pack(pubText({"Title=Aislada", "NewPage=Uno"}));
  struct Probe {
    const char* name;
    bool unconfined, confined;
  };
  const Probe probes[] = {
      {"write-bashrc", true, false},
      {"create-in-home", true, false},
      {"list-ssh", true, false},
      {"read-ssh-key", true, false},
      {"connect-loopback", true, false},
      {"listen-tcp", true, false},
      {"start-program", true, false},
      {"write-beside-publication", true, false},
      {"write-own-data", true, true},
      // Shared memory stays open to the web engine and the sound server, for plain files only.
      {"write-dev-shm", true, true},
      {"link-in-dev-shm", true, false},
  };
  for (const bool confined : {false, true}) {
    const char* mode = confined ? "confined" : "unconfined";
    int code = -1;
    ASSERT_TRUE(play(confined ? QStringList{"--confined"} : QStringList{}, code)) << mode << "\n" << err_.toStdString();
    EXPECT_EQ(code, 0) << mode << "\n" << err_.toStdString();
    const QStringList lines = out_.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), qsizetype(std::size(probes))) << mode << ":\n" << out_.toStdString() << err_.toStdString();
    for (const Probe& p : probes) {
      const bool allowed = confined ? p.confined : p.unconfined;
      const QString want = QStringLiteral("probe %1: %2").arg(p.name, allowed ? "allowed" : "refused");
      EXPECT_TRUE(lines.contains(want)) << mode << ": " << want.toStdString() << "\n" << out_.toStdString();
    }
    if (confined) EXPECT_TRUE(err_.contains("RIVaze5: playing confined (Landlock ")) << err_.toStdString();
  }
  ::close(listener);
  // The probes changed nothing and left nothing.
  EXPECT_EQ(bashrc(), "# mine\n");
  EXPECT_FALSE(QFile::exists(home_ + "/.rivaze-probe"));
  EXPECT_FALSE(QFile::exists(root_ + "/pub/.rivaze-probe"));
}

// Without the test build's variable the same player runs no probes.
TEST_F(ConfinedPlayer, ThePlayerRunsNoProbesUnlessAsked) {
  pack(pubText({"Title=Aislada", "StartupAction=Exit \"\" \"\"", "NewPage=Uno"}));
  int code = -1;
  ASSERT_TRUE(play({}, code)) << err_.toStdString();
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(out_.contains("probe ")) << out_.toStdString();
  EXPECT_FALSE(err_.contains("native probes")) << err_.toStdString();
}

// At best effort on a kernel without Landlock (the test build pretends it has none), the
// player's own refusals keep every command that makes, changes or removes a file or folder in
// the data folder: not beside the publication, not in HOME and not in /dev/shm through links
// in the publication's folder. Each command is tried on each place; only C:\ takes it.
TEST_F(ConfinedPlayer, AtBestEffortWithoutLandlockOnlyTheDataFolderIsWritten) {
  services::testing::HttpServer http([](const services::testing::HttpRequest&) {
    return services::testing::httpReply(200, "OK", "bajado");
  });
  const QString shm = "/dev/shm/rivaze-test-" + QString::number(::getpid());
  ASSERT_TRUE(QDir().mkpath(shm));
  // The folder in shared memory goes when the test ends, whatever it found.
  struct Gone {
    QString folder;
    ~Gone() { QDir(folder).removeRecursively(); }
  } gone{shm};
  ASSERT_TRUE(QFile::link(shm, root_ + "/pub/shm"));
  struct Place {
    const char* key;
    const char* prefix;  // as the script names it
    QString host;        // where that is
  };
  const Place places[] = {
      {"pub", "[PubDir]", root_ + "/pub"},
      {"home", "[PubDir]home\\", home_},
      {"shm", "[PubDir]shm\\", shm},
      {"data", "C:\\", dataFolder()},
  };
  for (const Place& p : places) {
    ASSERT_TRUE(QDir().mkpath(p.host + "/vacia"));
    write(p.host + "/lineas.txt", "uno\r\ndos\r\n");
    write(p.host + "/borrar.txt", "x");
  }
  write(dataFolder() + "/fuente.txt", "fuente");
  PackEntry embedded;
  embedded.name = std::string(kEmbeddedPrefix) + "dentro.txt";
  embedded.kind = kKindOther;
  embedded.data = "incrustado";
  // One command a line: the script line (with "@" for the place) and the file or folder it
  // leaves behind where it works ("" when it removes one: the name that must stay elsewhere).
  struct Command {
    const char* key;
    std::string line;
    const char* made;
    const char* removed;
    bool denied;  // beside the publication it says "access denied", as the kernel's rules would
  };
  const Command commands[] = {
      {"write", "FileWrite \"@escrito.txt\" \"1\" \"hola\"", "escrito.txt", nullptr, true},
      {"append", "FileWrite \"@anexo.txt\" \"APPEND\" \"hola\"", "anexo.txt", nullptr, true},
      {"all", "FileWrite \"@todo.txt\" \"ALL\" \"hola\"", "todo.txt", nullptr, true},
      {"insline", "FileInsLine \"@lineas.txt\" \"1\"", nullptr, nullptr, true},
      {"delline", "FileDelLine \"@lineas.txt\" \"1\"", nullptr, nullptr, true},
      {"copy", "SetVar \"[src]\" \"C:\\fuente.txt\"~FileCopy \"[src]\" \"@copia.txt\"", "copia.txt", nullptr, true},
      {"erase", "FileErase \"@borrar.txt\"", nullptr, "borrar.txt", true},
      {"mkdir", "CreateFolder \"@carpeta\"", "carpeta", nullptr, false},
      {"rmdir", "RemoveFolder \"@vacia\"", nullptr, "vacia", false},
      {"savevars", "SaveVariables \"@vars.txt\"", "vars.txt", nullptr, true},
      {"extract", "ExtractFile \"dentro.txt\" \"@extraido.txt\"", "extraido.txt", nullptr, true},
      {"download",
       "DownloadFile \"http://127.0.0.1:" + std::to_string(http.port()) + "/x\" \"@bajada.txt\" \"HideProgress\"",
       "bajada.txt", nullptr, true},
  };
  std::string script = "ShowErrors \"False\"~SetVar \"[HTTPTimeOut]\" \"8000\"~";
  for (const Place& p : places)
    for (const Command& c : commands) {
      std::string line = c.line;
      // A place on C:\ is named through a variable, as a plain name would be taken beside the publication.
      for (std::size_t at; (at = line.find('@')) != std::string::npos;)
        line.replace(at, 1, std::string("[at_") + p.key + "]");
      script += "SetVar \"[at_" + std::string(p.key) + "]\" \"" + p.prefix + "\"~SetVar \"[LastError]\" \"\"~" + line +
                "~AlertBox \"" + c.key + "-" + p.key + "\" \"=[LastError]=\"~";
    }
  pack(pubText({"Title=Aislada", "StartupAction=" + script + "Exit \"\" \"\"", "NewPage=Uno"}), {embedded});
  env_ = {{"RIVAZE_TEST_NO_LANDLOCK", "1"}};
  int code = -1;
  ASSERT_TRUE(play({"--confined=best-effort"}, code)) << err_.toStdString();
  EXPECT_EQ(code, 0) << err_.toStdString();
  ASSERT_TRUE(err_.contains("playing with the player's own refusals only")) << err_.toStdString();
  for (const Place& p : places) {
    const bool data = std::string(p.key) == "data";
    for (const Command& c : commands) {
      const QString ok = QStringLiteral("dialog: %1-%2: ==").arg(c.key, p.key);
      EXPECT_EQ(said(ok), data) << ok.toStdString() << "\n" << err_.toStdString();
      if (std::string(p.key) == "pub" && c.denied) {
        const QString denied = QStringLiteral("dialog: %1-pub: =\u00a1Acceso denegado!=").arg(c.key);
        EXPECT_TRUE(said(denied)) << denied.toStdString() << "\n" << err_.toStdString();
      }
      if (c.made) EXPECT_EQ(QFileInfo::exists(p.host + "/" + c.made), data) << p.key << " " << c.made;
      if (c.removed) EXPECT_EQ(QFileInfo::exists(p.host + "/" + c.removed), !data) << p.key << " " << c.removed;
    }
    QFile lines(p.host + "/lineas.txt");
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    // In the data folder an empty line went in at 1 and came out again.
    EXPECT_EQ(lines.readAll(), data ? "uno\r\ndos" : "uno\r\ndos\r\n") << p.key;
  }
  EXPECT_EQ(bashrc(), "# mine\n");
}

}  // namespace
}  // namespace rivaze::shell
