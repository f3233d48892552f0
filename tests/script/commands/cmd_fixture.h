// Runs command handlers directly with prepared parameters, over a test host whose
// publication lives in a scratch folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "platform/codepage.h"
#include "platform/winpath.h"
#include "publication/memory_files.h"
#include "script/cmd_common.h"
#include "script/cmd_files.h"
#include "script/cmd_strings.h"
#include "script/cmd_system.h"
#include "script/host.h"
#include "script/runtime.h"
#include "script/variables.h"

namespace rivaze::script::testing {

// A host with a publication file in a folder and a close counter.
class TestHost : public ScriptHost {
 public:
  std::string publicationPath;
  bool testRunMode = false;
  int closeRequests = 0;
  std::string pubInfo(PubInfo which) const override {
    return which == PubInfo::PublicationPath ? publicationPath : std::string();
  }
  bool testRun() const override { return testRunMode; }
  void requestClose() override { ++closeRequests; }
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    pubDir = tmp.path() + "/Pub";
    ASSERT_TRUE(QDir().mkpath(pubDir));
    host.publicationPath = QFile::encodeName(pubDir + "/demo.exe").toStdString();
    platform::setPublicationDir(pubDir);
    rt.setFiles(files);
    bindStringCommands(rt);
    bindFileCommands(rt);
    bindSystemCommands(rt);
    resetLineCache();
  }
  void TearDown() override {
    resetLineCache();
    platform::setPublicationDir({});
  }

  // Runs a command; a parameter written "!x" arrives as "x" with its literal mark.
  void run(std::string_view name, std::initializer_list<std::string> params) { runOn(rt, name, params); }
  // The same in another runtime.
  void runOn(ScriptRuntime& target, std::string_view name, std::initializer_list<std::string> params) {
    CommandCall c{target, nullptr};
    c.id = cmd::builtinId(name);
    ASSERT_GT(c.id, 0) << name;
    for (const std::string& p : params) {
      const std::size_t i = std::size_t(c.count++);
      c.literal[i] = !p.empty() && p[0] == '!';
      c.p[i] = c.literal[i] ? p.substr(1) : p;
    }
    CommandHandler fn = target.handler(c.id);
    ASSERT_NE(fn, nullptr) << name;
    fn(c);
  }
  std::string var(std::string_view name) { return rt.vars().get(name); }
  std::string lastError() { return rt.lastError(); }

  // Windows name of a file in the publication folder.
  std::string win(const QString& rel) { return publicationFolder(rt) + platform::toCodePage(rel); }
  QString pubFile(const QString& rel) { return pubDir + "/" + rel; }
  void writeFile(const QString& rel, const std::string& bytes) {
    QFile f(pubFile(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
  }
  std::string readFile(const QString& rel) {
    QFile f(pubFile(rel));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }

  QTemporaryDir tmp;
  QString pubDir;
  TestHost host;
  // Embedded files in memory (the disk side is the real scratch folder).
  std::shared_ptr<shell::MemoryFiles> files = std::make_shared<shell::MemoryFiles>();
  ScriptRuntime rt{&host};
};

}  // namespace rivaze::script::testing
