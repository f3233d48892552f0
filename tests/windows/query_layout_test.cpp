// Layout of the query and input dialogs, computed from the font's metrics.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "app.h"
#include "windows/input_form.h"
#include "windows/query_form.h"

namespace rivaze::windows {
namespace {

// The application must exist before its font is read, and every layout is computed from these
// metrics.
QFontMetrics metrics() {
  testing::app();
  return QFontMetrics(QApplication::font());
}

// A common screen and window frame.
const QSize kScreen(1920, 1040), kFrame(8, 30);

// The height of "M" sets the button height: at least 25, or that height plus 4.
int mHeight(const QFontMetrics& fm) { return fm.boundingRect(QStringLiteral("M")).height(); }

// Captions are split at every '|', empty pieces are kept and quotes mean nothing. An empty string
// gives no captions, and only the first 50 pieces count: "x|" 60 times plus "y" is 61 pieces, of
// which the first 50 are all "x".
TEST(QueryLayout, CaptionsSplitAtBarsUpToFifty) {
  struct Case {
    QString list;
    int count;
    QString first, last;
  } cases[] = {
      {"", 0, "", ""},
      {"OK", 1, "OK", "OK"},
      {"Sí|No|Cancelar", 3, "Sí", "Cancelar"},
      {"\"a|b\"", 2, "\"a", "b\""},  // quotes mean nothing here
      {"a||b", 3, "a", "b"},
      {QStringLiteral("x|").repeated(60) + "y", 50, "x", "x"},
      {QStringLiteral("|").repeated(5000), 50, "", ""},
  };
  for (const Case& c : cases) {
    const QStringList got = splitCaptions(c.list);
    ASSERT_EQ(got.size(), c.count) << c.list.left(40).toStdString();
    if (c.count) {
      EXPECT_EQ(got.front(), c.first);
      EXPECT_EQ(got.back(), c.last);
    }
  }
}

// Every button takes the widest caption plus 16, with a minimum of 45, and the buttons are placed
// 8 pixels apart. With one button "OK", the width is 45 whenever "OK" is narrower than 29 pixels.
TEST(QueryLayout, ButtonsShareOneWidthOfAtLeast45AndTheWidestCaptionPlus16) {
  const QFontMetrics fm = metrics();
  const QString longCaption = QStringLiteral("Guardar todos los cambios ahora");
  struct Case {
    QStringList captions;
    int width;
  } cases[] = {
      {{"OK"}, std::max(45, fm.horizontalAdvance("OK") + 16)},
      {{"a", "b"}, 45},
      {{"OK", longCaption, "No"}, fm.horizontalAdvance(longCaption) + 16},
  };
  for (const Case& c : cases) {
    const QueryLayout l = layoutQuery(fm, "Hola", c.captions, {}, kScreen, kFrame);
    EXPECT_EQ(l.buttonWidth, c.width) << c.captions.join('|').toStdString();
    ASSERT_EQ(l.buttons.size(), c.captions.size());
    for (int i = 0; i < l.buttons.size(); ++i) {
      EXPECT_EQ(l.buttons[i].width(), c.width);
      EXPECT_EQ(l.buttons[i].height(), std::max(25, mHeight(fm) + 4));
      if (i) EXPECT_EQ(l.buttons[i].x() - l.buttons[i - 1].x(), c.width + 8);
    }
  }
}

TEST(QueryLayout, MessageLinesPictureAndVerticalCentring) {
  const QFontMetrics fm = metrics();
  // messageLines() turns each '|' into a line break.
  const QString two = messageLines("primera|segunda");
  EXPECT_EQ(two, "primera\nsegunda");
  const QueryLayout one = layoutQuery(fm, "primera", {"OK"}, {}, kScreen, kFrame);
  const QueryLayout l = layoutQuery(fm, two, {"OK"}, {}, kScreen, kFrame);
  EXPECT_GT(l.prompt.height(), one.prompt.height());
  // The message is measured with tabs expanded, so its size is exactly what the font metrics
  // report.
  EXPECT_EQ(l.prompt.size(), fm.size(Qt::TextExpandTabs, two));
  // No picture: the 32×32 panel, the message 8 pixels to its right.
  EXPECT_EQ(l.panel.size(), QSize(32, 32));
  EXPECT_EQ(l.prompt.x(), l.panel.x() + 32 + 8);
  // A short message is centred on the panel; a tall one moves the panel down to its middle.
  if (one.prompt.height() < 32) EXPECT_EQ(one.prompt.y(), 16 + 16 - one.prompt.height() / 2);
  const QString tall = messageLines(QStringLiteral("línea|").repeated(8));
  const QueryLayout t = layoutQuery(fm, tall, {"OK"}, {}, kScreen, kFrame);
  // A tall message starts at y 14, and the panel moves down to half the message's height: a
  // 128-pixel message puts the panel at 64.
  EXPECT_EQ(t.prompt.y(), 14);
  EXPECT_EQ(t.panel.y(), t.prompt.height() / 2 - 16 + 16);
  // A picture gives the panel its size.
  const QueryLayout p = layoutQuery(fm, "x", {"OK"}, QSize(100, 60), kScreen, kFrame);
  EXPECT_EQ(p.panel.size(), QSize(100, 60));
  EXPECT_EQ(p.prompt.x(), p.panel.x() + 100 + 8);
  // Buttons sit 24 below the lower of picture and message; the client ends 16 below them.
  const int bottom = std::max(p.panel.bottom() + 1, p.prompt.bottom() + 1);
  EXPECT_EQ(p.buttons[0].y(), bottom + 24);
  // The client height is bottom, plus 24 above the buttons, plus their height, plus 16 below them.
  EXPECT_EQ(p.client.height(), bottom + p.buttonHeight + 40);
}

TEST(QueryLayout, WithoutButtonsTheClientEndsBelowTheContent) {
  const QFontMetrics fm = metrics();
  const QueryLayout l = layoutQuery(fm, "Sin botones", {}, {}, kScreen, kFrame);
  EXPECT_TRUE(l.buttons.isEmpty());
  // With no buttons, 16 pixels follow the lower of panel and message, and the width ends 12 past
  // the message.
  EXPECT_EQ(l.client.height(), std::max(l.panel.bottom(), l.prompt.bottom()) + 1 + 16);
  EXPECT_EQ(l.client.width(), l.prompt.x() + l.prompt.width() + 12);
}

TEST(QueryLayout, TheNarrowerPartIsCentredUnderOrAboveTheWiderOne) {
  const QFontMetrics fm = metrics();
  // Long button row: picture and message move right by half the difference.
  QStringList many;
  for (int i = 0; i < 12; ++i) many << QStringLiteral("Botón %1").arg(i);
  // A 4000-pixel screen keeps the twelve-button row from being limited by the screen.
  const QueryLayout wide = layoutQuery(fm, "x", many, {}, QSize(4000, 3000), kFrame);
  // The row is a 12-pixel margin, then each button with its 8-pixel gap, then a 12-pixel margin.
  const int row = 12 + 12 * (wide.buttonWidth + 8) + 12;
  EXPECT_EQ(wide.client.width(), row);
  // The content is 52 pixels (a 12 margin, the 32 panel and an 8 gap), then the message, then a 12
  // margin. With a 1000-pixel row and 200-pixel content, the panel starts at 12 + 400 = 412.
  const int content = 52 + fm.size(Qt::TextExpandTabs, "x").width() + 12;
  EXPECT_EQ(wide.panel.x(), 12 + (row - content) / 2);
  EXPECT_EQ(wide.buttons[0].x(), 12);
  // Long message: the button row moves right to the middle.
  const QString msg = QStringLiteral("Un mensaje bastante largo para que sea más ancho que un botón");
  const QueryLayout tall = layoutQuery(fm, msg, {"OK"}, {}, QSize(4000, 3000), kFrame);
  EXPECT_EQ(tall.client.width(), 52 + fm.size(Qt::TextExpandTabs, msg).width() + 12);
  const int row1 = 12 + (tall.buttonWidth + 8) + 12;
  // With one button the row is moved so its middle meets the middle of the client width.
  EXPECT_EQ(tall.buttons[0].x(), 12 + tall.client.width() / 2 - row1 / 2);
  EXPECT_EQ(tall.panel.x(), 12);
}

TEST(QueryLayout, AMessageWiderThanTheScreenWrapsAndGrowsInHeight) {
  const QFontMetrics fm = metrics();
  const QString msg = QStringLiteral("palabra ").repeated(400).trimmed();
  const int screen = 800, frame = 8;
  // The screen is 800 wide and the frame 8, so the client can be at most 792 pixels wide.
  const QueryLayout l = layoutQuery(fm, msg, {"OK"}, {}, QSize(screen, 3000), QSize(frame, 30));
  EXPECT_TRUE(l.wrapped);
  // The wrapped message fills the width up to a 12-pixel right margin.
  EXPECT_EQ(l.prompt.width(), screen - frame - l.prompt.x() - 12);
  EXPECT_EQ(l.client.width(), screen - frame);
  EXPECT_GT(l.prompt.height(), 4 * fm.height());
  const QueryLayout fits = layoutQuery(fm, "corto", {"OK"}, {}, QSize(screen, 3000), QSize(frame, 30));
  EXPECT_FALSE(fits.wrapped);
}

TEST(QueryLayout, AMessageTallerThanTheScreenScrollsAndKeepsTheButtonsOnIt) {
  const QFontMetrics fm = metrics();
  const QString lines = messageLines(QStringLiteral("línea|").repeated(2000));
  for (const QStringList& captions : {QStringList{"Sí", "No"}, QStringList{}}) {
    // 2000 lines cannot fit in 700 pixels, with or without buttons.
    const QueryLayout l = layoutQuery(fm, lines, captions, {}, QSize(1024, 700), kFrame);
    EXPECT_TRUE(l.scrolled);
    // The client takes the screen height less the frame's 30, and the buttons stay inside it.
    EXPECT_EQ(l.client.height(), 700 - kFrame.height()) << captions.size();
    for (const QRect& b : l.buttons) EXPECT_LE(b.bottom() + 1, 700 - kFrame.height());
    EXPECT_EQ(l.panel.y(), l.prompt.height() / 2 - 16 + 16);
  }
  EXPECT_FALSE(layoutQuery(fm, "corto", {"OK"}, {}, QSize(1024, 700), kFrame).scrolled);
}

TEST(InputLayout, EditAndButtonsFollowThePrompt) {
  const QFontMetrics fm = metrics();
  // The dialog is 269 plus 24 margin pixels wide; the edit is 269 by 23 and sits 8 below the
  // prompt.
  const InputLayout l = layoutInput(fm, "Nombre:", "Aceptar", "Cancelar");
  EXPECT_EQ(l.prompt.topLeft(), QPoint(12, 12));
  EXPECT_EQ(l.client.width(), 269 + 24);
  EXPECT_EQ(l.edit, QRect(12, l.prompt.bottom() + 1 + 8, 269, 23));
  const int bw = std::max(fm.horizontalAdvance("Aceptar"), fm.horizontalAdvance("Cancelar")) + 16;
  // Both buttons share the wider caption plus 16. OK ends 4 pixels left of the middle and Cancel
  // starts 4 pixels right of it, both 12 below the edit, and the client ends 12 below them.
  EXPECT_EQ(l.ok, QRect(l.client.width() / 2 - bw - 4, l.edit.bottom() + 1 + 12, bw, std::max(25, mHeight(fm) + 4)));
  EXPECT_EQ(l.cancel.x(), l.client.width() / 2 + 4);
  EXPECT_EQ(l.client.height(), l.ok.bottom() + 1 + 12);
  // A wide prompt widens the dialog and the edit with it.
  const QString wide = QStringLiteral("Escriba aquí el nombre completo del archivo que desea abrir ahora");
  const InputLayout w = layoutInput(fm, wide, "OK", "Cancel");
  // A prompt wider than 269 sets the width, and the edit keeps 12-pixel margins on both sides.
  EXPECT_EQ(w.client.width(), fm.size(Qt::TextExpandTabs, wide).width() + 24);
  EXPECT_EQ(w.edit.width(), w.client.width() - 24);
}

}  // namespace
}  // namespace rivaze::windows
