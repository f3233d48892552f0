// RunInRectangle in the real window: the refusals anywhere, and on an X server of its own a
// program's window embedded in a rectangle, following page changes and gone when it ends.
#include "objects/hosted.h"
#include "objects/pagelist.h"
#include "objects/shapes.h"
#include "platform/codepage.h"
#include "script/messages.h"
#include "shell/workform.h"
#include "played_fixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QStyle>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

const std::vector<std::string> kPub = {"ShowErrors=No", "NewPage=Uno", "ObjectType=5", "Name=Marco", "X=10", "Y=10",
                                       "W=300", "H=200", "LineWidth=2", "FillColor=16777215", "NewPage=Dos"};

TEST(RunInRectangle, RefusesAMissingObjectAndAScreenWithoutX11) {
  Played p(pubText(kPub), {});
  ASSERT_EQ(p.code(), 0);
  p.run("RunInRectangle \"Nada\" \"/bin/true\" \"\" \"\" \"\" \"[r]\"");
  EXPECT_EQ(p.var("[LastError]"), "\"Nada\"||" + script::message(251));
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    p.run("RunInRectangle \"Marco\" \"/bin/true\" \"\" \"\" \"\" \"[r]\"");
    EXPECT_EQ(p.var("[LastError]"), script::message(331));
    EXPECT_EQ(p.var("[r]"), "");
  }
}

#ifdef RIVAZE_WINDOW_FIXTURE
TEST(RunInRectangleOnX11, TheWindowLivesInTheRectangle) {
  if (!std::getenv("RIVAZE_X11_TESTS")) GTEST_SKIP() << "runs on its own X server (embedding_on_x11)";
  Played p(pubText(kPub), {});
  ASSERT_EQ(p.code(), 0);
  auto* rect = qobject_cast<objects::TFolvaneRect*>(p.form().publication().pages.findObject("Marco").object);
  ASSERT_NE(rect, nullptr);
  const QString report = QStringLiteral("/tmp/rivaze-embed-%1").arg(QCoreApplication::applicationPid());
  p.run(std::string("RunInRectangle \"Marco\" \"") + RIVAZE_WINDOW_FIXTURE + "\" \"dentro " + report.toStdString() +
        "\" \"HideSizeBox\" \"\" \"[e]\"");
  EXPECT_EQ(p.var("[LastError]"), "");
  ASSERT_NE(p.var("[e]"), "");
  ASSERT_EQ(rect->hostedWindows().size(), 1);
  QWidget* frame = rect->hostedWindows().front();
  EXPECT_EQ(frame->geometry(), QRect(2, 2, 296, 196));  // inset by the line width
  // "HideSizeBox": a cover in the frame's bottom-right corner, above the program's window.
  const int side = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QWidget* cover = frame->childAt(295 - side / 2, 195 - side / 2);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->geometry(), QRect(296 - side, 196 - side, side, side));
  // A second program cannot go into the same object.
  p.run(std::string("RunInRectangle \"Marco\" \"") + RIVAZE_WINDOW_FIXTURE + "\" \"otro x\" \"\" \"\" \"[f]\"");
  EXPECT_EQ(platform::fromCodePage(p.var("[LastError]")).toStdString(), "Una aplicaci\u00f3n ya ha sido adjunta a Marco.");
  // The frame follows page changes and the object's size.
  p.run("GotoPage \"Dos\"");
  p.settle();
  EXPECT_EQ(frame->parentWidget(), nullptr);
  p.run("GotoPage \"Uno\"~SizeObject \"Marco\" \"200\" \"100\"");
  p.settle();
  EXPECT_EQ(frame->parentWidget(), rect);
  EXPECT_EQ(frame->geometry(), QRect(2, 2, 196, 96));
  // The program ends: the frame goes.
  QPointer<QWidget> gone = frame;
  p.run("CloseApp \"[e]\" \"\"");
  EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 10000));
  EXPECT_EQ(p.var("[e.ExitCode]").empty(), false);
  QFile::remove(report);
}
#endif

}  // namespace
