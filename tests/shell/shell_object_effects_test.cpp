// ShowObject and HideObject with an effect in the real window: the effect engine plays its
// steps over the object's area and the page ends as the command leaves it.
#include "effects/player.h"
#include "objects/pagelist.h"
#include "shell/workform.h"
#include "played_fixture.h"

#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

TEST(ObjectEffects, ShowAndHideWithAnEffectPlayItsSteps) {
  Played p(pubText({"ShowErrors=No", "NewPage=Uno", "ObjectType=5", "Name=Caja", "X=20", "Y=20", "W=80", "H=60",
                    "FillColor=255", "Visible=No"}),
           {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  int frames = 0;
  effects::setFrameObserver([&](const QImage&) { ++frames; });
  objects::TFolvaneObj* box = p.form().publication().pages.findObject("Caja").object;
  ASSERT_NE(box, nullptr);
  struct Case {
    const char* script;
    bool visible, steps;
  } cases[] = {
      {"ShowObject \"Caja\" \"Wipe Right\" \"0\"", true, true},
      {"HideObject \"Caja\" \"Fade\" \"rapido\"", false, true},  // speed 5 when not a number
      {"ShowObject \"Caja\" \"\" \"\"", true, false},
  };
  for (const Case& c : cases) {
    frames = 0;
    p.run(c.script);
    p.settle();
    EXPECT_EQ(box->isVisible(), c.visible) << c.script;
    EXPECT_EQ(frames > 1, c.steps) << c.script << " frames " << frames;
  }
  effects::setFrameObserver({});
}

// Names outside the list go to the plug-ins' effects with the speed text as written (not the
// parsed speed) and the direction: the page change's distance, 0 for objects.
TEST(ObjectEffects, PluginEffectsGetTheSpeedTextAndTheDirection) {
  Played p(pubText({"ShowErrors=No", "NewPage=Uno", "ObjectType=5", "Name=Caja", "X=20", "Y=20", "W=80", "H=60",
                    "FillColor=255", "Visible=No", "NewPage=Dos", "NewPage=Tres", "PageEffect=Chispas",
                    "EffectSpeed=Lento", "NewPage=Cuatro", "PageEffect=Chispas", "EffectSpeed=12x"}),
           {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  struct Asked {
    std::string name, speed;
    int direction;
    QSize size;
  };
  std::vector<Asked> asked;
  effects::setForeignEffectHandler([&](std::string_view name, const QImage& before, const QImage&,
                                       std::string_view speed, int direction, QRect area, QWidget*) {
    asked.push_back({std::string(name), std::string(speed), direction, area.size()});
    EXPECT_EQ(before.size(), area.size());
    return false;  // declined: the change is drawn without the effect
  });
  struct Case {
    const char* script;
    Asked expected;
  } cases[] = {
      {"ShowObject \"Caja\" \"Chispas\" \"Despacio\"", {"Chispas", "Despacio", 0, QSize(80, 60)}},
      {"HideObject \"Caja\" \"Chispas\" \"3\"", {"Chispas", "3", 0, QSize(80, 60)}},
      {"GotoPage \"Cuatro\"", {"Chispas", "12x", 3, QSize()}},
      {"GotoPage \"Tres\"", {"Chispas", "Lento", -1, QSize()}},
  };
  for (const Case& c : cases) {
    asked.clear();
    p.run(c.script);
    p.settle();
    ASSERT_EQ(asked.size(), 1u) << c.script;
    EXPECT_EQ(asked[0].name, c.expected.name) << c.script;
    EXPECT_EQ(asked[0].speed, c.expected.speed) << c.script;
    EXPECT_EQ(asked[0].direction, c.expected.direction) << c.script;
    if (c.expected.size.isValid()) EXPECT_EQ(asked[0].size, c.expected.size) << c.script;
  }
  EXPECT_FALSE(p.form().publication().pages.findObject("Caja").object->isVisible());
  EXPECT_EQ(p.form().currentPage(), 3);
  effects::setForeignEffectHandler(nullptr);
}

}  // namespace
