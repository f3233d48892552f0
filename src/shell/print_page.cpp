// PrintPage: which pages, the dialog once, then one job per page with the page's picture
// fitted into the printable area.
#include "shell/print_page.h"

#include "shell/print_final.h"

#include "objects/background.h"
#include "objects/pagelist.h"
#include "platform/codepage.h"
#include "script/cmd_common.h"
#include "script/evaluator.h"
#include "script/host.h"
#include "script/runtime.h"
#include "windows/printing.h"

#include <QPainter>
#include <QPrinter>

#include <vector>

namespace rivaze::shell {

using script::CommandCall;

namespace {

// The pages a PrintPage text names: empty or "Current", "All" (without the master page), or
// titles separated by "|". An unknown title is returned through missing.
std::vector<int> pagesToPrint(CommandCall& c, const std::string& which, int current, int count, std::string& missing) {
  std::vector<int> out;
  if (which.empty() || platform::equalsNoCase(which, "Current")) return {current};
  if (platform::equalsNoCase(which, "All")) {
    for (int i = 1; i <= count; ++i) out.push_back(i);
    return out;
  }
  std::size_t from = 0;
  while (from <= which.size()) {
    const std::size_t bar = which.find('|', from);
    const std::string title = which.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    const int index = c.rt.host().pageIndexOf(title);
    if (index <= 0) {
      missing = title;
      return {};
    }
    out.push_back(index);
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return out;
}

// PrintPage pages [mode]: one job per page, each titled with its page's title; "Final"
// composes each page on the printer object by object, else it prints the page's picture.
void cmdPrintPage(CommandCall& c) {
  if (!c.context<objects::TFVPageList>()) return;
  objects::TFVPageList& pages = *c.context<objects::TFVPageList>();
  std::string missing;
  const std::vector<int> list = pagesToPrint(c, c.param(1), pages.currentIndex(), pages.count(), missing);
  if (!missing.empty()) {
    if (c.ev) {
      c.ev->reportError(script::kErrNoSuchPage, missing);
      c.ev->stop();
    } else {
      c.rt.setLastError(script::scriptErrorText(script::kErrNoSuchPage, missing));
    }
    return;
  }
  const bool finalMode = platform::equalsNoCase(c.param(2), "Final");
  bool asked = false;
  for (int index : list) {
    const objects::TFVPage* page = pages.page(index);
    const QString title = platform::fromCodePage(page ? page->name : std::string());
    std::string error;
    std::unique_ptr<QPrinter> printer = windows::newPrinter(title, error);
    if (!printer) {
      c.rt.setLastError(error);
      return;
    }
    // The dialog is asked once, before the first page; its copies hold for the others.
    if (!asked) {
      if (!windows::printDialogStep(*printer)) return;
      asked = true;
    } else {
      printer->setCopyCount(windows::printState().copies);
    }
    if (finalMode) {
      if (!printPageFinal(pages, index, *printer, error)) c.rt.setLastError(error);
      continue;
    }
    const QImage picture = renderPageForPrint(pages, index);
    if (picture.isNull()) continue;
    const QSize printable = printer->pageLayout().paintRectPixels(printer->resolution()).size();
    if (!windows::printPicture(*printer, picture, windows::fitIntoPrintable(picture.size(), printable), error))
      c.rt.setLastError(error);
  }
}

constexpr script::cmd::NamedHandler kHandlers[] = {
    {"PrintPage", script::cmd::guarded<cmdPrintPage>},
};

}  // namespace

QImage renderPageForPrint(objects::TFVPageList& pages, int index) {
  objects::TFolvaneBackground* s = pages.surface(index);
  if (!s) return {};
  PageVisit visit(pages, index);
  QRect area = pages.publicationArea();
  if (area.isEmpty()) area = s->rect();
  QImage img(area.size(), QImage::Format_RGB32);
  if (!img.isNull()) {
    img.fill(Qt::white);
    QPainter p(&img);
    s->render(&p, QPoint(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  return img;
}

void bindPrintPageCommand(script::ScriptRuntime& rt, objects::TFVPageList* pages) {
  script::cmd::bindNamed(rt, kHandlers, pages);
}

}  // namespace rivaze::shell
