// The main window tells the embedded plug-ins what happens to it: loaded and started, page
// changes with the new page's index, minimising and restoring, moving, and the close.
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "effects/player.h"
#include "played_fixture.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/workform.h"

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// The native sample plug-in as a publication embeds it.
PackEntry nativeSample() {
  QFile lib(QStringLiteral(RIVAZE_BINARY_DIR "/plugins/fvsample_native.so"));
  PackEntry plugin;
  plugin.name = "fvsample_native.so";
  plugin.kind = kKindPlugin;
  if (lib.open(QIODevice::ReadOnly)) plugin.data = lib.readAll();
  return plugin;
}

TEST(PluginMessages, TheWindowTellsThePlugInsWhatHappens) {
  const PackEntry plugin = nativeSample();
  ASSERT_FALSE(plugin.data.isEmpty());
  Played p({"StartupAction=SetVar \"[atStart]\" \"[PluginMessages]\"", "NewPage=Uno", "NewPage=Dos"}, {plugin});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  EXPECT_EQ(p.var("[atStart]").substr(0, 6), "N9,N1,");   // loaded, then started, before the start-up script
  TWorkForm& f = p.form();
  f.gotoPage(2);
  p.settle();
  EXPECT_NE(p.var("[PluginMessages]").find("N6:2,"), std::string::npos) << p.var("[PluginMessages]");
  f.move(f.pos() + QPoint(7, 5));
  p.settle();
  EXPECT_NE(p.var("[PluginMessages]").find("N5,"), std::string::npos) << p.var("[PluginMessages]");
  f.setWindowState(Qt::WindowMinimized);
  p.settle();
  f.setWindowState(Qt::WindowNoState);
  p.settle();
  const std::string log = p.var("[PluginMessages]");
  const std::size_t min = log.find("N7,");
  ASSERT_NE(min, std::string::npos) << log;
  EXPECT_NE(log.find("N8,", min), std::string::npos) << log;
  EXPECT_TRUE(f.closeRequest(ssFolvane));
  EXPECT_EQ(p.var("[PluginMessages]").substr(p.var("[PluginMessages]").size() - 3), "N2,");
}

// An effect name the engine does not know goes to the plug-in that registered it, whose routine
// draws the change; an unknown name anywhere shows the new picture in one step.
TEST(PluginEffects, RegisteredNamesReachThePlugIn) {
  const PackEntry plugin = nativeSample();
  ASSERT_FALSE(plugin.data.isEmpty());
  Played p(std::vector<std::string>{"NewPage=Uno"}, {plugin});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  int frames = 0;
  effects::setFrameObserver([&](const QImage&) { ++frames; });
  QImage before(40, 30, QImage::Format_RGB32), after(40, 30, QImage::Format_RGB32);
  before.fill(Qt::white);
  after.fill(Qt::blue);
  const QRect area(0, 0, 40, 30);
  EXPECT_EQ(effects::playTransition(&p.form(), area, before, after, "Sample Wipe", 5), 1);
  EXPECT_EQ(frames, 0) << "the plug-in drew it, not the engine";
  EXPECT_EQ(effects::playTransition(&p.form(), area, before, after, "Nadie Conoce", 5), 1);
  EXPECT_EQ(frames, 1) << "copied once by the engine";
  effects::setFrameObserver({});
}

}  // namespace
