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

}  // namespace
