// Drag and drop with mouse events: a jiggle is a click, the drag starts at 3 pixels, the drag
// image stays inside the parent, targets by largest overlap with the snap inside the winner,
// the drop script's variables (read back, then emptied), hiding with bit 8 and raising with
// bit 4, for text and polygon objects.
#include "pages_fixture.h"

#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QMouseEvent>
#include <QTest>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

std::string var(const char* name) { return shownRuntime().vars().valueOf(name); }

// Page 300 x 200 with targets A (100, 20, 80 x 80), B (150, 20, 100 x 100) and the small C
// (20, 150, 20 x 20), and the piece
// (type 8 text or 23 polygon) at (10, 10), 40 x 30, with these keys.
struct DragFixture {
  ShownPublication s;
  TFolvaneDragObj* piece = nullptr;
  DragFixture(int type, std::initializer_list<std::string> keys)
      : s(page(type, keys), 1, 300, 200) {
    piece = qobject_cast<TFolvaneDragObj*>(s.find("Pieza"));
    EXPECT_NE(piece, nullptr);
    shownRuntime().vars().set("[seen]", "");
    shownRuntime().vars().set("[clicked]", "");
  }
  static std::string page(int type, std::initializer_list<std::string> keys) {
    std::string text = crlf({"NewPage=Uno", "PageColor=16777215",
                             "ObjectType=5", "Name=A", "X=100", "Y=20", "W=80", "H=80", "LineWidth=0", "FillColor=65280",
                             "ObjectType=5", "Name=B", "X=150", "Y=20", "W=100", "H=100", "LineWidth=0", "FillColor=16711680",
                             "ObjectType=5", "Name=C", "X=20", "Y=150", "W=20", "H=20", "LineWidth=0", "FillColor=65535",
                             "ObjectType=" + std::to_string(type), "Name=Pieza", "X=10", "Y=10", "W=40", "H=30",
                             "LineWidth=0", "FillColor=255",
                             "DropAction=SetVar \"[seen]\" \"[DropAccept],[DropX],[DropY],[DropTarget]\""});
    for (const std::string& k : keys) text += k + "\r\n";
    return text;
  }
  // Presses at (5, 5) inside the piece, starts the drag 3 pixels to the right (the hot spot is
  // then (8, 5)), moves on to (5, 5) + by and releases there: the piece lands at (7, 10) + by.
  void drag(QPoint by) {
    const QPoint start(5, 5);
    send(piece, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (const QPoint step : {start + QPoint(3, 0), start + by}) {
      QWidget* to = piece->isHidden() && piece->dragImage() ? piece->dragImage() : piece;
      const QPoint at = piece->mapTo(piece->parentWidget(), step);
      send(to, QEvent::MouseMove, to->mapFrom(piece->parentWidget(), at), Qt::LeftButton);
    }
    QWidget* to = piece->isHidden() && piece->dragImage() ? piece->dragImage() : piece;
    const QPoint at = piece->mapTo(piece->parentWidget(), start + by);
    send(to, QEvent::MouseButtonRelease, to->mapFrom(piece->parentWidget(), at), Qt::NoButton);
    QApplication::processEvents();
  }
};

}  // namespace

TEST(Drag, AJiggleIsAClickAndThreePixelsStartTheDrag) {
  DragFixture f(23, {"DragMode=1", "ObjAction=SetVar \"[clicked]\" \"yes\""});
  send(f.piece, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  send(f.piece, QEvent::MouseMove, {7, 7}, Qt::LeftButton);
  EXPECT_FALSE(f.piece->dragging());
  send(f.piece, QEvent::MouseButtonRelease, {7, 7}, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_EQ(var("[clicked]"), "yes");
  EXPECT_EQ(f.piece->pos(), QPoint(10, 10));
  EXPECT_EQ(var("[seen]"), "");
  send(f.piece, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  send(f.piece, QEvent::MouseMove, {8, 5}, Qt::LeftButton);
  EXPECT_TRUE(f.piece->dragging());
  send(f.piece, QEvent::MouseMove, {25, 15}, Qt::LeftButton);
  EXPECT_EQ(f.piece->pos(), QPoint(10, 10));  // only the drag image moves
  EXPECT_EQ(f.piece->dragImage()->pos(), QPoint(10 + 25 - 8, 10 + 15 - 5));
  shownRuntime().vars().set("[clicked]", "");
  send(f.piece, QEvent::MouseButtonRelease, {25, 15}, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_FALSE(f.piece->dragging());
  EXPECT_EQ(f.piece->pos(), QPoint(27, 20));
  EXPECT_EQ(var("[clicked]"), "");  // the drag's release is no click
}

TEST(Drag, TheDragImageStaysInsideTheParent) {
  DragFixture f(8, {"DragMode=1"});
  send(f.piece, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  send(f.piece, QEvent::MouseMove, {9, 9}, Qt::LeftButton);
  ASSERT_TRUE(f.piece->dragging());
  send(f.piece, QEvent::MouseMove, {1000, 1000}, Qt::LeftButton);
  EXPECT_EQ(f.piece->dragImage()->geometry(), QRect(260, 170, 40, 30));
  send(f.piece, QEvent::MouseMove, {-1000, -1000}, Qt::LeftButton);
  EXPECT_EQ(f.piece->dragImage()->pos(), QPoint(0, 0));
  // The drag image shows the red piece where the pointer took it.
  const QImage shown = f.s.grab();
  EXPECT_EQ(shown.pixel(20, 15), qRgb(255, 0, 0));
  send(f.piece, QEvent::MouseButtonRelease, {1000, 1000}, Qt::NoButton);
  EXPECT_EQ(f.piece->pos(), QPoint(260, 170));
  EXPECT_EQ(var("[seen]"), "True,260,170,");
  for (const char* v : {"[DropAccept]", "[DropX]", "[DropY]", "[DropTarget]"}) EXPECT_EQ(var(v), "") << v;
}

TEST(Drag, TargetsByLargestOverlapSnapInsideTheWinner) {
  struct Case { const char* targets; QPoint by; const char* seen; QPoint at; };
  const Case cases[] = {
      // dropped at (140, 60): A overlaps 40 x 30, B 30 x 30 -> A; already inside A
      {"A|B", {133, 50}, "True,140,60,A", {140, 60}},
      // dropped at (230, 100): only B, past its right and bottom edges -> snapped to (210, 90)
      {"A|B", {223, 90}, "True,210,90,B", {210, 90}},
      // dropped at (260, 170) out of both: rejected, the piece stays
      {"A|B", {253, 160}, "False,260,170,", {10, 10}},
      // unknown names are skipped; B alone, half over its right edge: snapped in
      {"Nada|B", {223, 30}, "True,210,40,B", {210, 40}},
      // dropped at (10, 140) over C, which is smaller than the piece: moved right to C's left
      // (20, 150), then back so that the right and bottom edges meet C's -> (0, 140)
      {"C", {3, 130}, "True,0,140,C", {0, 140}},
  };
  for (const Case& c : cases) {
    DragFixture f(8, {"DragMode=2", std::string("DropTarget=") + c.targets});
    f.drag(c.by);
    EXPECT_EQ(var("[seen]"), c.seen) << c.targets << " " << c.by.x();
    EXPECT_EQ(f.piece->pos(), c.at) << c.targets << " " << c.by.x();
    EXPECT_EQ(var("[DropTarget]"), "");
  }
}

TEST(Drag, TheDropScriptDecidesAndPlaces) {
  DragFixture f(8, {"DragMode=2", "DropTarget=A",
                    "DropAction=SetVar \"[DropAccept]\" \"true\"\xb6SetVar \"[DropX]\" \"10\"\xb6SetVar \"[DropY]\" \"x\""});
  f.drag({253, 160});  // no target there: rejected, then accepted by the script at x 10
  EXPECT_EQ(f.piece->pos(), QPoint(10, 170));
}

TEST(Drag, BitEightHidesWhileDraggingAndBitFourRaises) {
  {
    DragFixture f(8, {"DragMode=9"});
    send(f.piece, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    send(f.piece, QEvent::MouseMove, {15, 5}, Qt::LeftButton);
    EXPECT_TRUE(f.piece->isHidden());
    EXPECT_TRUE(f.piece->VisibleState());
    QWidget* image = f.piece->dragImage();
    send(image, QEvent::MouseButtonRelease, image->mapFromParent(QPoint(100, 100)), Qt::NoButton);
    EXPECT_FALSE(f.piece->isHidden());
    EXPECT_EQ(f.piece->pos(), QPoint(100 - 15, 100 - 5));
  }
  {  // rejected with bit 8: shown again at its old place
    DragFixture f(8, {"DragMode=10", "DropTarget=A"});
    f.drag({253, 160});
    EXPECT_FALSE(f.piece->isHidden());
    EXPECT_EQ(f.piece->pos(), QPoint(10, 10));
  }
  {  // bit 4: on top of its siblings after the drop
    DragFixture f(8, {"DragMode=5"});
    QWidget* a = f.s.find("A");
    a->raise();
    f.drag({100, 20});
    EXPECT_EQ(f.piece->parentWidget()->children().last(), f.piece);
    EXPECT_EQ(f.s.grab().pixel(115, 40), qRgb(255, 0, 0));  // the piece is painted over A
  }
}
