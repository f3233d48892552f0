// Hosted windows on a rectangle in the real window: the codes a hosted widget hears across
// page changes, resizing, enabling, painting and the close, and where it is meanwhile.
#include "objects/hosted.h"
#include "objects/pagelist.h"
#include "objects/shapes.h"
#include "shell/workform.h"
#include "played_fixture.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// A hosted test window: records the codes it hears, paints itself on code 5, declines the focus.
class Recorder : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<int> codes;
  bool event(QEvent* e) override {
    if (e->type() != objects::HostedWindowEvent::eventType()) return QWidget::event(e);
    auto* h = static_cast<objects::HostedWindowEvent*>(e);
    codes.push_back(h->code());
    if (h->code() == objects::kHostedPaint) {
      h->painter()->fillRect(geometry(), Qt::green);
      h->accept();
    }
    if (h->code() == objects::kHostedTabStop) h->answer = 1;
    return true;
  }
};

TEST(HostedWindows, FollowPageChangesAndHearEveryCode) {
  auto p = std::make_unique<Played>(pubText({"ShowErrors=No", "NewPage=Uno", "ObjectType=5", "Name=Marco", "X=10",
                                             "Y=10", "W=100", "H=80", "FillColor=255", "NewPage=Dos"}),
                                    std::vector<PackEntry>{});
  ASSERT_EQ(p->code(), 0);
  p->settle();
  auto* rect = qobject_cast<objects::TFolvaneRect*>(p->form().publication().pages.findObject("Marco").object);
  ASSERT_NE(rect, nullptr);
  QPointer<Recorder> hosted = new Recorder(rect);
  hosted->setGeometry(5, 5, 40, 30);
  hosted->show();
  using C = std::vector<int>;
  p->run("GotoPage \"Dos\"");
  p->settle();
  EXPECT_EQ(hosted->codes, C{objects::kHostedDetached});
  EXPECT_EQ(hosted->parentWidget(), nullptr);
  EXPECT_FALSE(hosted->isVisible());
  EXPECT_TRUE(rect->detached());
  p->run("GotoPage \"Uno\"");
  p->settle();
  EXPECT_EQ(hosted->parentWidget(), rect);
  EXPECT_TRUE(hosted->isVisible());
  EXPECT_EQ(hosted->geometry(), QRect(5, 5, 40, 30));  // its place kept
  EXPECT_EQ(hosted->codes, (C{objects::kHostedDetached, objects::kHostedAttached, objects::kHostedTabStop}));
  EXPECT_EQ(rect->focusPolicy(), Qt::NoFocus);  // the window declined the focus
  hosted->codes.clear();
  p->run("SizeObject \"Marco\" \"120\" \"90\"~DisableObject \"Marco\"~EnableObject \"Marco\"");
  p->settle();
  ASSERT_GE(hosted->codes.size(), 3u);
  EXPECT_EQ(hosted->codes.front(), objects::kHostedResized);
  EXPECT_EQ(hosted->codes[hosted->codes.size() - 2], objects::kHostedDisabled);
  EXPECT_EQ(hosted->codes.back(), objects::kHostedEnabled);
  // Painting into another surface: the window paints itself through code 5.
  hosted->codes.clear();
  QImage img(120, 90, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    QPainter painter(&img);
    rect->PaintTo(painter, 0, 0);
  }
  EXPECT_EQ(hosted->codes, C{objects::kHostedPaint});
  EXPECT_EQ(QColor(img.pixel(20, 20)), QColor(Qt::green));
  EXPECT_EQ(QColor(img.pixel(80, 70)), QColor(255, 0, 0));  // the rectangle's own fill
  // The close tells it the publication ends.
  hosted->codes.clear();
  p->run("Exit \"\" \"\"");
  p->settle();
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->codes, C{objects::kHostedClosing});
  p.reset();
}

}  // namespace
