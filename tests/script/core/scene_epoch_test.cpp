// The scene epoch: commands that leave objects alone keep it, every other command moves it
// before and after it runs, and binding a handler again takes the mark away.
#include "script/command.h"
#include "script/registry.h"
#include "script/runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace rivaze::script {
namespace {

// Dispatches the built-in command of that name with no parameters.
void dispatchNamed(ScriptRuntime& rt, const char* name) {
  const FoundCommand found = rt.registry().findCommand(name);
  ASSERT_TRUE(found) << name;
  CommandCall call{rt, nullptr};
  call.id = found.record->id;
  rt.dispatch(call);
}

TEST(SceneEpoch, ObjectFreeFamiliesKeepItOthersMoveIt) {
  ScriptRuntime rt;
  bindAllFamilies(rt);
  struct Case {
    const char* command;
    bool keeps;
  };
  const Case cases[] = {
      {"SetVar", true},   {"Math", true},     {"If", true},         {"FileRead", true},
      {"StrLen", true},   {"FileWrite", true}, {"GotoPage", false}, {"SystemInfo", false},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = rt.sceneEpoch();
    dispatchNamed(rt, c.command);
    EXPECT_EQ(rt.sceneEpoch() == before, c.keeps) << c.command;
  }
}

// A family that binds a handler over an object-free one (as the player's families do) loses
// the mark for that command; an unbound command changes nothing.
TEST(SceneEpoch, RebindingTakesTheMarkAway) {
  ScriptRuntime rt;
  bindAllFamilies(rt);
  const int id = rt.registry().findCommand("StrLen").record->id;
  ASSERT_TRUE(rt.objectFree(id));
  const HandlerBinding over[] = {{id, [](CommandCall&) {}}};
  rt.bindHandlers(over);
  EXPECT_FALSE(rt.objectFree(id));
  std::uint64_t before = rt.sceneEpoch();
  dispatchNamed(rt, "StrLen");
  EXPECT_GE(rt.sceneEpoch(), before + 2);

  ScriptRuntime bare;
  before = bare.sceneEpoch();
  dispatchNamed(bare, "SetVar");
  EXPECT_EQ(bare.sceneEpoch(), before);
  EXPECT_FALSE(bare.lastError().empty());
}

}  // namespace
}  // namespace rivaze::script
