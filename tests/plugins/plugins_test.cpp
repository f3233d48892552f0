// Plug-ins: the load results and their order, the binding forms, the callbacks, command slots,
// refusals, exceptions, runtime messages in load order, effects and the guarded allocator.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "../script/run/run_fixture.h"
#include "platform/winpath.h"
#include "plugins/globalmem.h"
#include "plugins/pluginhost.h"
#include "publication/memory_files.h"
#include "script/host.h"
#include "script/registry.h"

namespace rivaze::plugins {
namespace {

using script::test::cp;
using script::test::script;

struct PluginTestHost : script::ScriptHost {
  std::vector<std::string> errors;
  std::vector<std::string> titles;
  bool testRunMode = false;
  bool testRun() const override { return testRunMode; }
  void showError(std::string_view text) override { errors.emplace_back(text); }
  std::vector<std::string> pageTitles() const override { return titles; }
};

// A runtime attached to the plug-in host; every plug-in is closed at the end.
struct PluginEnv : script::test::RunEnv {
  PluginTestHost host;
  PluginHost plugins{rt};
  std::shared_ptr<shell::MemoryFiles> files = std::make_shared<shell::MemoryFiles>();
  PluginEnv() {
    script::test::app();
    rt.setHost(&host);
    rt.setFiles(files);
  }
  ~PluginEnv() {
    plugins.unloadAll();
    rt.setHost(nullptr);
    rt.setFiles(nullptr);
  }
  script::CommandGroup* group(std::string_view title) { return rt.registry().findGroupByName(title); }
};

TEST(PluginLoad, ResultsInTheirOrder) {
  PluginEnv env;
  QTemporaryDir dir;
  QString copy = dir.filePath("copy_of_native.so");
  ASSERT_TRUE(QFile::copy(FV_SAMPLE_NATIVE, copy));
  QString mz = dir.filePath("windows.dll");
  {
    QFile f(mz);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(200, '\0'));
  }
  QString junk = dir.filePath("junk.so");
  {
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library at all");
  }
  struct Case { const char* name; QString path; int result; const char* errorPart; };
  const Case cases[] = {
    {"missing file", dir.filePath("missing.so"), kMissingFile, ""},
    {"native sample", FV_SAMPLE_NATIVE, kLoaded, ""},
    {"the same path again", FV_SAMPLE_NATIVE, kAlreadyLoaded, ""},
    {"another path with the same title", copy, kNameConflict, ""},
    {"a Windows library", mz, kCannotLoad, "(a Windows library)"},
    {"not a library", junk, kCannotLoad, "junk.so"},
    {"a library without entries", FV_FIXTURE_NONE, kNotAPlugin, ""},
    {"standard sample", FV_SAMPLE_STANDARD, kLoaded, ""},
    {"both forms", FV_FIXTURE_BOTH, kLoaded, ""},
    {"texts that are not global memory", FV_FIXTURE_LITERAL, kLoaded, ""},
  };
  const QString before = QDir::currentPath();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(env.plugins.load(c.path, &why), c.result);
    EXPECT_NE(why.find(c.errorPart), std::string::npos) << why;
    EXPECT_EQ(QDir::currentPath(), before);
  }
  ASSERT_TRUE(env.group("Sample Native"));
  ASSERT_TRUE(env.group("Sample Standard"));
  ASSERT_TRUE(env.group("Both Forms"));
  EXPECT_FALSE(env.group("Both Forms (standard)"));
  EXPECT_TRUE(env.group("Literal Title"));
  PluginHost& h = env.plugins;
  EXPECT_EQ(h.formOf(*env.group("Sample Native")), PluginForm::Native);
  EXPECT_EQ(h.formOf(*env.group("Sample Standard")), PluginForm::StandardPlain);
  EXPECT_EQ(h.formOf(*env.group("Both Forms")), PluginForm::Native);
  EXPECT_EQ(env.group("Sample Native")->kind, 1);
}

TEST(PluginLoad, ResultTextsNameThePath) {
  const char* path = "/p/x.so";
  EXPECT_EQ(loadResultText(path, kMissingFile), cp("/p/x.so\r\xc2\xa1" "Este archivo no existe!"));
  EXPECT_EQ(loadResultText(path, kNotAPlugin), cp("/p/x.so\r\xc2\xa1\xc3\x89ste no es un Plug-in de Folvane!"));
  EXPECT_EQ(loadResultText(path, kCannotLoad), cp("/p/x.so\r\xc2\xa1Imposible cargar este Plug-in!"));
  EXPECT_EQ(loadResultText(path, 999), loadResultText(path, kCannotLoad));
  EXPECT_NE(loadResultText(path, kNameConflict).find("|Contacte con el vendedor."), std::string::npos);
  EXPECT_NE(loadResultText(path, kAlreadyLoaded).find("ya est"), std::string::npos);
}

TEST(PluginLoad, RegistrationRefusesBadCountsAndRemovesBlanks) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  script::Registry& reg = env.rt.registry();
  auto concat = reg.findCommand("SampleConcat");
  ASSERT_TRUE(concat);
  EXPECT_EQ(concat.record->min, 3);
  EXPECT_EQ(concat.record->max, 3);
  EXPECT_EQ(concat.record->kind(3), script::kKindVariable);
  EXPECT_FALSE(reg.findCommand("SampleTooMany"));
  EXPECT_FALSE(reg.findCommand("SampleShortKinds"));
  auto effect = reg.findEffect("Sample Wipe");
  ASSERT_TRUE(effect);
  EXPECT_EQ(effect.effect->id, 7);
}

TEST(PluginCommands, CallbacksThroughScripts) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_STANDARD), kLoaded);
  env.host.titles = {"Uno", "Dos"};
  env.files->addEntry("datos.txt", "Hello world");
  env.rt.runState().setSubroutineScript(":zeta\r\nReturn\r\n :Alfa\r\nReturn\r\n:beta");
  env.set("[g]", "value");
  env.set("[cmd]", "SetVar \"[ran]\" \"yes\"");
  env.run(script({
    "SampleConcat \"ab\" \"[g]\" \"[r]\"",
    "SampleGetSet \"[g]\"",
    "SampleRun \"[cmd]\"",
    "StdUpper \"mixed Case\" \"[up]\"",
    "SampleQuery \"6\" \"\" \"[version]\"",
    "SampleQuery \"3\" \"\" \"[pages]\"",
    "SampleQuery \"5\" \"\" \"[labels]\"",
    "SampleQuery \"7\" \"Button1\" \"[window]\"",
    "SampleQuery \"99\" \"arg\" \"[unknown]\"",
    "SampleStream \"datos.txt\" \"[stream]\"",
    "SampleStream \"nada.txt\" \"[nostream]\"",
  }));
  EXPECT_EQ(env.lastError(), "");
  EXPECT_EQ(env.get("[r]"), "abvalue");
  EXPECT_EQ(env.get("[g]"), "value!");
  EXPECT_EQ(env.get("[ran]"), "yes");
  EXPECT_EQ(env.get("[up]"), "MIXED CASE");
  EXPECT_EQ(env.get("[version]"), "T:564.1");
  EXPECT_EQ(env.get("[pages]"), "T:Uno\r\nDos");
  EXPECT_EQ(env.get("[labels]"), "T:Alfa\r\nbeta\r\nzeta");
  EXPECT_EQ(env.get("[window]"), "T:0");
  EXPECT_EQ(env.get("[unknown]"), "F");
  EXPECT_EQ(env.get("[stream]"), "11:Hello:ld");
  EXPECT_EQ(env.get("[nostream]"), "no stream");
}

// Query 11: a page rendered by the runtime, answered as the handle of a bitmap the runtime
// keeps; an unknown page answers nothing.
TEST(PluginCommands, PagePictureQueryAnswersABitmap) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  env.plugins.pageRenderer = [](const std::string& title) {
    if (title != "Uno") return QImage();
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 0));
    return img;
  };
  env.run(script({"SampleQuery \"11\" \"Uno\" \"[pic]\"", "SampleQuery \"11\" \"Nada\" \"[none]\""}));
  env.plugins.pageRenderer = nullptr;
  const std::string pic = env.get("[pic]");
  ASSERT_EQ(pic.rfind("T:", 0), 0u) << pic;
  const auto* bmp = reinterpret_cast<const fvBitmap*>(std::uintptr_t(std::stoull(pic.substr(2))));
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->width, 4);
  EXPECT_EQ(bmp->height, 3);
  EXPECT_EQ(bmp->pixels[0] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(env.get("[none]"), "F");
}

// In a test run streams come from the disk: an embedded name through its source file.
TEST(PluginCommands, TestRunStreamsReadTheSourceFiles) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  QTemporaryDir dir;
  QFile f(dir.filePath("fuente.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("from the disk");
  f.close();
  env.host.testRunMode = true;
  env.files->setTestRun(true);
  env.files->addEntry("embedded:\\\\\\datos.txt", "from the container");
  env.files->addStandIn("embedded:\\\\\\datos.txt", dir.filePath("fuente.txt"));
  env.set("[name]", "embedded:\\\\\\datos.txt");
  env.run(script({"SampleStream \"[name]\" \"[s]\""}));
  EXPECT_EQ(env.get("[s]"), "13:from :sk");
  env.host.testRunMode = false;
  env.files->setTestRun(false);
  env.run(script({"SampleStream \"[name]\" \"[s]\""}));
  EXPECT_EQ(env.get("[s]"), "18:from :er");
}

TEST(PluginCommands, SlotsAreFreshCopiesFreedAfterTheCall) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  env.files->setDataFolder("/datos");
  env.files->addEntry("foto.png", "picture bytes");
  env.set("[x]", "keep");
  std::size_t before = liveBlocks();
  env.run(script({"SampleSlots \"[x]\" \"foto.png\" \"1+2\" \"[out]\"", "SampleSlots \"[x]\" \"otra.png\" \"7\" \"[out2]\""}));
  EXPECT_EQ(env.get("[out]"), "4/9:keep|C:\\datos\\foto.png|3|out");
  EXPECT_EQ(env.get("[out2]"), "4/9:keep|otra.png|7|out2");
  EXPECT_EQ(env.get("[x]"), "keep");   // the plug-in's scribbling reaches nothing
  // Only the blocks the plug-in put into the slots are left: the player freed its own copies.
  EXPECT_EQ(liveBlocks() - before, 8u);
}

TEST(PluginCommands, RefusedFromWebPagesAndUnknownWhenSkipped) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  env.run(script({"SampleConcat \"a\" \"b\" \"[r]\"", "SetVar \"[next]\" \"on\""}), script::kFlagFromWebPage);
  EXPECT_EQ(env.get("[r]"), "");
  EXPECT_EQ(env.get("[next]"), "");
  EXPECT_EQ(env.lastError(),
            cp("SampleConcat\r\rLa acci\xc3\xb3n SampleConcat no se puede originar desde un V\xc3\xadnculo del Navegador Web."));
  env.plugins.unloadAll();
  env.run(script({"SampleConcat \"a\" \"b\" \"[r]\"", "SetVar \"[next]\" \"on\""}));
  EXPECT_EQ(env.lastError(), cp("SampleConcat\r\r\xc2\xa1No comprendo este comando!"));
  EXPECT_EQ(env.get("[next]"), "");
}

TEST(PluginCommands, NullPointersReadAsEmpty) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_FIXTURE_LITERAL), kLoaded);
  script::Registry& reg = env.rt.registry();
  EXPECT_FALSE(reg.findCommand("NullKinds"));
  std::size_t before = liveBlocks();
  env.set("[nullValue]", "old");
  env.run(script({"NullCalls", "SetVar \"[next]\" \"on\""}));
  EXPECT_EQ(env.get("[nullCalls]"), "done");
  EXPECT_EQ(env.get("[nullValue]"), "");
  EXPECT_EQ(env.get("[next]"), "on");
  EXPECT_EQ(liveBlocks(), before);
}

TEST(PluginCommands, AnExceptionIsShownAndTheScriptGoesOn) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  env.run(script({"SampleThrow", "SetVar \"[next]\" \"on\""}));
  ASSERT_EQ(env.host.errors.size(), 1u);
  EXPECT_EQ(env.host.errors[0], "SampleThrow: sample failure");
  EXPECT_EQ(env.get("[next]"), "on");
}

// Two publications' hosts each keep their own plug-ins: a command reaches the runtime that ran
// it, whichever host loaded last, and a host that goes leaves the other's plug-ins working.
TEST(PluginCommands, TwoHostsKeepTheirOwnPlugInsAndRuntimes) {
  PluginEnv first;
  ASSERT_EQ(first.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  {
    PluginEnv second;
    ASSERT_EQ(second.plugins.load(FV_SAMPLE_STANDARD), kLoaded);
    EXPECT_TRUE(first.group("Sample Native"));
    EXPECT_FALSE(first.group("Sample Standard"));
    EXPECT_TRUE(second.group("Sample Standard"));
    EXPECT_FALSE(second.group("Sample Native"));
    first.set("[g]", "uno");
    second.set("[g]", "dos");
    first.run(script({"SampleConcat \"a\" \"[g]\" \"[r]\"", "SampleGetSet \"[g]\""}));
    second.run(script({"StdUpper \"[g]\" \"[up]\""}));
    EXPECT_EQ(first.get("[r]"), "auno");
    EXPECT_EQ(first.get("[g]"), "uno!");
    EXPECT_EQ(second.get("[g]"), "dos");
    EXPECT_EQ(second.get("[up]"), "DOS");
    EXPECT_EQ(first.get("[up]"), "");
  }
  first.set("[cmd]", "SetVar \"[ran]\" \"yes\"");
  first.run(script({"SampleRun \"[cmd]\"", "SampleGetSet \"[g]\""}));
  EXPECT_EQ(first.lastError(), "");
  EXPECT_EQ(first.get("[ran]"), "yes");
  EXPECT_EQ(first.get("[g]"), "uno!!");
}

TEST(PluginMessages, SentToEveryPlugInInLoadOrder) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_STANDARD), kLoaded);
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  for (auto [code, param] : {std::pair{9, 0}, {1, 0}, {6, 3}, {2, 0}}) env.plugins.message(code, param);
  EXPECT_EQ(env.get("[PluginMessages]"), "S9,N9,S1,N1,S6,N6:3,S2,N2,");
}

TEST(PluginEffects, RenderTheWipe) {
  PluginEnv env;
  ASSERT_EQ(env.plugins.load(FV_SAMPLE_NATIVE), kLoaded);
  uint32_t oldPx[8], newPx[8], out[8] = {};
  std::fill(std::begin(oldPx), std::end(oldPx), 0xff0000ffu);
  std::fill(std::begin(newPx), std::end(newPx), 0xff00ff00u);
  fvBitmap before{4, 2, 16, oldPx}, after{4, 2, 16, newPx}, target{4, 2, 16, out};
  auto* group = env.group("Sample Native");
  ASSERT_TRUE(group);
  EXPECT_TRUE(env.plugins.renderEffect(*group, 7, &before, &after, &target, {0, 0, 4, 2}, 0, "Fast"));
  EXPECT_EQ(out[0], 0xff00ff00u);
  EXPECT_EQ(out[1], 0xff00ff00u);
  EXPECT_EQ(out[2], 0xff0000ffu);
  EXPECT_EQ(out[7], 0xff0000ffu);
  EXPECT_FALSE(env.plugins.renderEffect(*group, 8, &before, &after, &target, {0, 0, 4, 2}, 0, "Fast"));
}

TEST(GlobalMemory, FreeRefusesWhatItDidNotHandOut) {
  char local[4];
  void* p = fvGlobalAlloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<char*>(p)[15], 0);
  EXPECT_EQ(fvGlobalFree(local), -1);
  EXPECT_EQ(fvGlobalFree(static_cast<char*>(p) + 1), -1);
  EXPECT_EQ(fvGlobalFree(p), 0);
  EXPECT_EQ(fvGlobalFree(p), -1);   // twice
  EXPECT_EQ(fvGlobalFree(nullptr), 0);
  EXPECT_EQ(fvGlobalAlloc(0), nullptr);
  char* t = globalText("abc");
  EXPECT_STREQ(t, "abc");
  EXPECT_TRUE(freeGlobal(t));
  EXPECT_EQ(textOf(nullptr), "");
}

}  // namespace
}  // namespace rivaze::plugins
