// Input controls against bare Qt widgets doing the same work, in one run: ListBoxAddItem "ALL"
// of a 100,000-line text into a bound list box and a selection from its variable, against
// QListWidget::addItems of the same strings and setCurrentRow; 1,000 keystrokes into a bound
// edit field whose change script is empty, against a bare QLineEdit.
#include "objects/lists.h"
#include "objects/edits.h"
#include "objects/pagelist.h"
#include "script/events.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "objects/image_cache.h"
#include "shell/publication.h"
#include "shell/pageview.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using namespace rivaze;
using Clock = std::chrono::steady_clock;

namespace {

// Measures one call of step in milliseconds on the steady clock, so changes to the system clock
// during the run cannot skew it.
double timeMs(const std::function<void()>& step) {
  auto t0 = Clock::now();
  step();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The ratio is our time over the peer's, so lower is better and a ratio above goal misses it; for
// example 30 ms against 20 ms prints ratio 1.50.
void report(const char* what, double own, const char* peerName, double peer, double goal) {
  std::printf("%-34s %9.2f ms, %-22s %9.2f ms, ratio %5.2f (goal <= %.1f)\n", what, own, peerName, peer, own / peer, goal);
}

}  // namespace

int main(int argc, char** argv) {
  // Keeps a platform already given in the environment and otherwise runs offscreen, so the bench
  // needs no display; this has to happen before QApplication is built.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // One page P holding object L bound to variable pick and object E bound to typed, whose
  // ObjAction is a lone space.
  const std::string text =
      "NewPage=P\r\nObjectType=10\r\nName=L\r\nX=0\r\nY=0\r\nW=200\r\nH=300\r\nVarName=pick\r\n"
      "ObjectType=9\r\nName=E\r\nX=0\r\nY=310\r\nW=200\r\nH=24\r\nVarName=typed\r\nObjAction= \r\n";
  objects::ImageCache images;
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  objects::ObjectContext objects{rt, images};
  shell::Publication pub;
  pub.pages.setContext(&objects);
  if (!shell::loadPublicationText(pub, text).ok) return 1;
  QWidget window;
  auto* view = new shell::PageView(pub.pages, &window);
  view->setGeometry(0, 0, 400, 400);
  window.resize(400, 400);
  pub.pages.setCurrentIndex(1);
  window.show();
  // Lets the window show and paint once before anything is timed, so the first measured step does
  // not pay for it.
  QApplication::processEvents();
  // Bound with the page list so the script command can find object "L" by name among the loaded
  // pages.
  objects::bindListCommands(rt, &pub.pages);

  std::string lines;
  QStringList strings;
  // The same 100,000 strings go two ways: joined by "|" into one variable value for the script,
  // and as a QStringList for the bare widget.
  for (int i = 0; i < 100000; ++i) {
    const std::string item = "item " + std::to_string(i);
    lines += item + "|";
    strings << QString::fromStdString(item);
  }
  // Drops the "|" after the last item, so the value ends with "item 99999" and not with an empty
  // entry.
  lines.pop_back();
  rt.vars().set("[all]", lines);
  // Without a main window the change notice is sent here, as the main window sends it.
  const double own = timeMs([&] {
    script::runScript(rt, "ListBoxAddItem \"L\" \"ALL\" \"[all]\"", {}, 0, script::kEventExternal);
    // Selecting "item 99999" picks the last row, so the selection has to search the whole list.
    pub.pages.broadcastVarChanged("[PICK]", "item 99999", true);
  });
  auto* list = qobject_cast<objects::TFolvaneListBox*>(pub.pages.findObject("L").object);
  // A fast but wrong run is not reported: the list must hold all 100,000 rows with only row 99999
  // selected.
  if (!list || list->count() != 100000 || list->selectedRows() != std::vector<int>{99999}) {
    std::printf("list box: unexpected result\n");
    return 1;
  }
  // Sized like object L and shown, so both sides fill a visible widget.
  QListWidget bare;
  bare.resize(200, 300);
  bare.show();
  const double peer = timeMs([&] {
    bare.addItems(strings);
    bare.setCurrentRow(99999);
  });
  report("ListBoxAddItem ALL 100,000 + select", own, "QListWidget::addItems", peer, 2.0);

  auto* field = qobject_cast<objects::TFolvaneEditField*>(pub.pages.findObject("E").object);
  auto* line = field ? qobject_cast<QLineEdit*>(field->inner()) : nullptr;
  if (!line) return 1;
  // Raised well above 1,000, so no keystroke is dropped for length.
  line->setMaxLength(100000);
  const QString keys = QString(1000, QLatin1Char('a'));
  const double typed = timeMs([&] {
    // The events are pumped inside the timing, so change notices queued by the keystrokes count
    // toward the time.
    QTest::keyClicks(line, keys);
    QApplication::processEvents();
  });
  // The bound variable must hold all 1,000 characters, which shows every keystroke reached it.
  if (rt.vars().valueOf("[typed]").size() != 1000) {
    std::printf("edit field: unexpected result\n");
    return 1;
  }
  QLineEdit plain;
  plain.show();
  const double plainMs = timeMs([&] {
    QTest::keyClicks(&plain, keys);
    QApplication::processEvents();
  });
  report("1,000 keystrokes, bound field", typed, "bare QLineEdit", plainMs, 3.0);
  return 0;
}
