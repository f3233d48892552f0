// A publication packed into a container and played in this process in the real main window,
// on the offscreen platform with headless dialogs.
#pragma once

#include "objects/pagelist.h"
#include "objects/types.h"
#include "platform/dialogs.h"
#include "platform/registry_store.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/workform.h"

#include "shell/web_glue.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace rivaze::shell {

inline void ensureApp() {
  if (QCoreApplication::instance()) return;
  // Offscreen, unless a test runs on an X server of its own on purpose.
  if (!qEnvironmentVariableIsSet("RIVAZE_X11_TESTS")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("FOLVANE_HEADLESS", "1");
  platform::initHeadless();  // dialogs print and answer at once instead of waiting
  prepareWebBrowsers();      // browser objects' scheme is declared before the application
  static int argc = 1;
  static char name[] = "shell_window_test";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
}

// Joins publication lines with CR LF and script lines (given with "~") with 0xB6.
inline QByteArray pubText(const std::vector<std::string>& lines) {
  QByteArray out;
  for (const std::string& l : lines) {
    QByteArray b = QByteArray::fromStdString(l);
    b.replace('~', '\xb6');
    out += b + "\r\n";
  }
  return out;
}

// Writes a package of the publication text followed by the extra entries, to be played by the
// real player or read by the tools.
inline bool writePublicationPackage(const QString& path, const QByteArray& text, std::vector<PackEntry> extra = {}) {
  ContainerHeader h;
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  PackEntry pub;
  pub.name = std::string(kPublicationName);
  pub.kind = kKindPublication;
  pub.data = text;
  extra.insert(extra.begin(), pub);
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && writeContainer(f, h, extra, nullptr);
}

// A publication played in this process; the registry lives in the temporary folder.
class Played {
 public:
  explicit Played(const std::vector<std::string>& lines, std::vector<PackEntry> extra = {},
                  QString folder = {})
      : Played(pubText(lines), std::move(extra), std::move(folder)) {}
  Played(const QByteArray& text, std::vector<PackEntry> extra, QString folder = {}, int runMode = 0,
         int appMode = kAppPackage) {
    ensureApp();
    folder_ = folder.isEmpty() ? tmp_.path() : folder;
    registry_ = std::make_unique<platform::RegistryStore>(folder_ + "/registry");
    // Package files are told by their extension; other containers follow a program.
    const QString pkg = folder_ + (appMode == kAppPackage ? "/test.pkg" : "/test.exe");
    ContainerHeader h;
    h.isPackage = appMode == kAppPackage;
    h.applicationMode = appMode;
    PackEntry pub;
    pub.name = std::string(kPublicationName);
    pub.kind = kKindPublication;
    pub.data = text;
    extra.insert(extra.begin(), pub);
    QFile f(pkg);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QString err;
    EXPECT_TRUE(writeContainer(f, h, extra, &err)) << err.toStdString();
    f.close();
    StartInfo info;
    info.containerPath = pkg;
    info.runMode = runMode;
    info.registry = registry_.get();
    form_ = std::make_unique<TWorkForm>(info);
    bool handedOver = false;
    code_ = form_->create(handedOver);
    if (code_ == 0) {
      form_->showWindow();
      EXPECT_TRUE(QTest::qWaitFor([this] { return form_->firstPaintDone(); }, 5000));
      QCoreApplication::processEvents();
    }
  }
  ~Played() { form_.reset(); }
  TWorkForm& form() { return *form_; }
  int code() const { return code_; }
  platform::RegistryStore& registry() { return *registry_; }
  QString folder() const { return folder_; }
  std::string var(const char* name) { return script::ScriptRuntime::global().vars().valueOf(name); }
  void run(const std::string& script) {
    std::string s = script;
    for (char& c : s)
      if (c == '~') c = '\n';
    script::runScript(script::ScriptRuntime::global(), s, {}, 0, script::kEventExternal);
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Clicks the object of that name with the left button, then lets what it started run.
  void click(const char* name) {
    objects::FoundObject b = form().publication().pages.findObject(name);
    if (!b) {
      ADD_FAILURE() << "no object " << name;
      return;
    }
    QTest::mouseClick(b.object, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
  }
  // The plain text a text object of that name shows ("" when there is none).
  std::string shownText(const char* name) {
    auto* text = qobject_cast<objects::TFolvaneText*>(form().publication().pages.findObject(name).object);
    return text ? text->plainText() : std::string();
  }

 private:
  QTemporaryDir tmp_;
  QString folder_;
  std::unique_ptr<platform::RegistryStore> registry_;
  std::unique_ptr<TWorkForm> form_;
  int code_ = -1;
};

// The demo's whole publication text.
inline QByteArray demoText() {
  QFile demo(QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/RUNTIME.PUB"));
  EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
  return demo.readAll();
}

// A file of the demo's folder as the demo embeds it.
inline PackEntry demoFile(const char* name, int kind) {
  QFile f(QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/") + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  PackEntry e;
  e.name = std::string(kEmbeddedPrefix) + name;
  e.kind = kind;
  e.data = f.readAll();
  return e;
}

// The demo's page of that name as the demo holds it, without the demo's visit counter (its
// subroutine is not part of a page played alone).
inline QByteArray demoPage(const char* name) {
  const QByteArray all = demoText();
  const qsizetype start = all.indexOf(QByteArray("NewPage=") + name + "\r\n");
  EXPECT_GE(start, 0) << name;
  if (start < 0) return {};
  const qsizetype end = all.indexOf("NewPage=", start + 1);
  QByteArray page = all.mid(start, end < 0 ? -1 : end - start);
  page.replace("PgEnterAction=GoSub \"Visit\"\r\n", "");
  page.replace("GoSub \"Visit\"\xb6", "");
  return page;
}

}  // namespace rivaze::shell
