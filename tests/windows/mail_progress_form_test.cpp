// The progress window: layout from the font's metrics, byte counts, bar and label switching,
// Cancel, Esc and the close command as cancel requests, one window at a time, and the
// internet commands' side of it (notice line, show once, close).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app.h"
#include "platform/dialogs.h"
#include "script/events.h"
#include "script/runtime.h"
#include "services/internet_ui.h"
#include "windows/mail_progress_form.h"

namespace rivaze::windows {
namespace {

TEST(ProgressLayout, BarButtonAndClientFollowTheMessage) {
  testing::app();
  const QFontMetrics fm(QApplication::font());
  const ProgressLayout shortText = layoutProgress(fm, QStringLiteral("Sending"), QStringLiteral("Cancel"));
  EXPECT_EQ(shortText.prompt.topLeft(), QPoint(12, 12));
  EXPECT_EQ(shortText.client.width(), 324);  // the designed bar (300) + 24
  EXPECT_EQ(shortText.bar.width(), shortText.client.width() - 24);
  EXPECT_EQ(shortText.bar.top(), shortText.prompt.bottom() + 1 + 8);
  EXPECT_EQ(shortText.cancel.width(), fm.horizontalAdvance(QStringLiteral("Cancel")) + 16);
  EXPECT_EQ(shortText.cancel.height(), std::max(25, fm.boundingRect(QStringLiteral("M")).height() + 4));
  EXPECT_EQ(shortText.cancel.top(), shortText.bar.bottom() + 1 + 12);
  EXPECT_LE(std::abs(shortText.cancel.center().x() - shortText.client.width() / 2), 1);  // centred
  EXPECT_EQ(shortText.client.height(), shortText.cancel.bottom() + 1 + 12);
  const QString wide = QStringLiteral("x").repeated(400);
  const ProgressLayout longText = layoutProgress(fm, wide, QStringLiteral("Cancel"));
  EXPECT_EQ(longText.client.width(), fm.horizontalAdvance(wide) + 24);
  EXPECT_EQ(longText.bar.width(), longText.client.width() - 24);
  const ProgressLayout twoLines = layoutProgress(fm, QStringLiteral("a\nb"), QStringLiteral("Cancel"));
  EXPECT_GT(twoLines.bar.top(), shortText.bar.top());
}

TEST(ProgressLayout, ByteCounts) {
  struct Case { long long n; const char* text; };
  const Case cases[] = {{0, "0 bytes"}, {999, "999 bytes"}, {1000, "1,000 bytes"}, {1234567, "1,234,567 bytes"},
                        {100000, "100,000 bytes"}, {-1234, "-1,234 bytes"}};
  for (const Case& c : cases) EXPECT_EQ(byteCountText(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST(MailProgressForm, BarOrByteCountAndCancelRequests) {
  testing::app();
  TMailProgressForm form(QStringLiteral("Agenda"), QStringLiteral("Line one|&Line two"), QStringLiteral("Cancelar"),
                         false, 100);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form.prompt()->text(), QStringLiteral("Line one\n&Line two"));  // "&" shown as it is
  EXPECT_EQ(form.prompt()->textFormat(), Qt::PlainText);
  EXPECT_EQ(form.cancelButton()->text(), QStringLiteral("Cancelar"));
  EXPECT_EQ(shownProgressForm(), nullptr);
  form.show();
  EXPECT_EQ(shownProgressForm(), &form);
  EXPECT_FALSE(form.progressBar()->isVisible());  // hidden until used
  EXPECT_TRUE(form.update(40, false));
  EXPECT_TRUE(form.progressBar()->isVisible());
  EXPECT_FALSE(form.byteCount()->isVisible());
  EXPECT_EQ(form.progressBar()->value(), 40);
  EXPECT_TRUE(form.update(1234567, true));
  EXPECT_FALSE(form.progressBar()->isVisible());
  EXPECT_TRUE(form.byteCount()->isVisible());
  EXPECT_EQ(form.byteCount()->text(), QStringLiteral("1,234,567 bytes"));
  // The close command only asks to cancel; the window stays.
  QCloseEvent close;
  QApplication::sendEvent(&form, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(form.cancelled());
  EXPECT_FALSE(form.update(50, false));
  TMailProgressForm other(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("c"), true, 100);
  other.cancelButton()->click();
  EXPECT_TRUE(other.cancelled());
}

// The progress forms on show.
std::vector<TMailProgressForm*> shownForms() {
  std::vector<TMailProgressForm*> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<TMailProgressForm*>(w); f && f->isVisible()) out.push_back(f);
  return out;
}

TEST(MailProgressForm, InternetCommandsSideShowsOnceAndCloses) {
  testing::app();
  script::ScriptRuntime rt;
  services::InternetState state;
  useInternetWindows(state, rt);
  ASSERT_TRUE(state.ui.makeProgress);
  auto first = state.ui.makeProgress();
  first->show(QStringLiteral("Agenda"), QStringLiteral("Descargando x"), QStringLiteral("Cancelar"), false, 100);
  ASSERT_EQ(shownForms().size(), 1u);
  TMailProgressForm* shown = shownForms().front();
  auto second = state.ui.makeProgress();
  second->show(QStringLiteral("Other"), QStringLiteral("m"), QStringLiteral("c"), true, 100);
  EXPECT_EQ(shownForms(), std::vector<TMailProgressForm*>{shown});  // showing while one is shown does nothing
  EXPECT_TRUE(first->update(5000, true));
  EXPECT_EQ(shown->byteCount()->text(), QStringLiteral("5,000 bytes"));
  EXPECT_FALSE(first->cancelled());
  shown->cancelButton()->click();
  EXPECT_TRUE(first->cancelled());
  EXPECT_FALSE(first->update(10, false));
  first->close();
  EXPECT_TRUE(shownForms().empty());
  // Once the first is closed the next one shows.
  second->show(QStringLiteral("Other"), QStringLiteral("m"), QStringLiteral("c"), true, 100);
  EXPECT_EQ(shownForms().size(), 1u);
  second->close();
}

// Each publication's commands have their own window; a window of one publication does not
// keep another's from showing, and stopping one publication's scripts stops only its window.
TEST(MailProgressForm, EachPublicationShowsItsOwnWindow) {
  testing::app();
  script::ScriptRuntime rtA, rtB;
  services::InternetState a, b;
  useInternetWindows(a, rtA);
  useInternetWindows(b, rtB);
  auto fromA = a.ui.makeProgress();
  auto fromB = b.ui.makeProgress();
  fromA->show(QStringLiteral("A"), QStringLiteral("m"), QStringLiteral("c"), true, 100);
  fromB->show(QStringLiteral("B"), QStringLiteral("m"), QStringLiteral("c"), true, 100);
  EXPECT_EQ(shownForms().size(), 2u);
  rtA.runState().setAborted(true);
  EXPECT_FALSE(fromA->update(10, false));
  EXPECT_TRUE(fromB->update(10, false));
  fromA->close();
  fromB->close();
  EXPECT_TRUE(shownForms().empty());
}

}  // namespace
}  // namespace rivaze::windows
