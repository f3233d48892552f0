// PrintSetup, SetPrinterOrientation, PrintImageFile, PrintImageFileWH, PrintTextFile and
// PrintDataFile. Failures go to [LastError] (and so to the error box) without stopping the script.
#include "windows/print_commands.h"

#include "objects/file_names.h"
#include "objects/files.h"
#include "objects/image_cache.h"
#include "objects/image_view.h"
#include "platform/codepage.h"
#include "richtext/document.h"
#include "script/cmd_common.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/printing.h"

#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

namespace rivaze::windows {

using script::CommandCall;

namespace {

// The name part of a file name, for job titles.
QString fileNamePart(const std::string& name) {
  const QString s = platform::fromCodePage(name);
  return s.mid(std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/')) + 1);
}

// Sets [LastError] when there is an error text.
void fail(CommandCall& c, const std::string& error) {
  if (!error.empty()) c.rt.setLastError(error);
}

// PrintSetup result: "True" when the print dialog is confirmed, "False" when cancelled.
void cmdPrintSetup(CommandCall& c) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(printState().orientation);
  // The dialog opens on the printer chosen before.
  const QString chosen = chosenPrinter(printState().printerName, QPrinterInfo::availablePrinterNames());
  if (!chosen.isEmpty()) printer.setPrinterName(chosen);
  const bool ok = printDialogStep(printer, true);
  if (ok) printState().orientation = printer.pageLayout().orientation();
  c.rt.vars().set(c.param(1), ok ? "True" : "False");
}

// SetPrinterOrientation orientation: "Landscape" in any case, anything else portrait.
void cmdSetPrinterOrientation(CommandCall& c) {
  printState().orientation =
      platform::equalsNoCase(c.param(1), "Landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// Prints an image file as one job onto the rectangle place() gives for its size, the printer's
// resolution and its printable area. Load failures print nothing.
template <class Place>
void printImageFile(CommandCall& c, const std::string& name, Place place) {
  const std::string file = objects::resolveFileName(name);
  objects::ImageCache& cache = objects::ImageCache::instance();
  int width = 0, height = 0;
  bool alpha = false;
  if (file.empty() || !cache.imageSize(file, width, height, alpha)) return;
  objects::CacheFetch got = cache.fetch(file, objects::kKeyNone);
  if (!got) return;
  struct Release {
    objects::ImageCache& cache;
    const objects::TFVImageView* image;
    ~Release() { cache.release(image); }
  } release{cache, got.image};
  if (got.image->BadImage()) return;
  std::string error;
  std::unique_ptr<QPrinter> printer = newPrinter(fileNamePart(name), error);
  if (!printer) return fail(c, error);
  if (!printDialogStep(*printer)) return;
  const QSize printable = printer->pageLayout().paintRectPixels(printer->resolution()).size();
  const QRect target = place(QSize(got.image->ImageWidth(), got.image->ImageHeight()),
                             QSize(printer->logicalDpiX(), printer->logicalDpiY()), printable);
  QPainter p;
  if (!p.begin(printer.get())) return fail(c, "No se pudo imprimir.");
  p.fillRect(target, Qt::white);
  got.image->drawStretched(p, target, 256, false);  // metafiles are played into the rectangle
  if (!p.end()) fail(c, "No se pudo imprimir.");
}

// PrintImageFile file scale: scale percent of the pixel size, 0 fitted into the page.
void cmdPrintImageFile(CommandCall& c) {
  const int scale = printScale(c.param(2));
  printImageFile(c, c.param(1), [scale](QSize picture, QSize, QSize printable) {
    return pictureRect(picture, scale, printable);
  });
}

// PrintImageFileWH file width height: inches; one side 0 keeps the proportions, both 0 fit.
void cmdPrintImageFileWH(CommandCall& c) {
  const double w = printInches(c.param(2)), h = printInches(c.param(3));
  printImageFile(c, c.param(1), [w, h](QSize picture, QSize dpi, QSize printable) {
    return inchesRect(picture, w, h, dpi, printable);
  });
}

// PrintTextFile / PrintDataFile header footer file: plain or rich text, paginated, with the
// header and footer on every page.
void cmdPrintTextFile(CommandCall& c) {
  c.rt.setLastError("");
  const std::string name = c.param(3);
  QByteArray data;
  if (!objects::readObjectFile(objects::resolveFileName(name), data))
    return fail(c, "\"" + name + "\"\r\r" + "No se pudo leer el archivo.");
  QTextDocument doc;
  richtext::Defaults defaults;
  defaults.font = QFont(QStringLiteral("Arial"));
  defaults.font.setPointSize(10);
  richtext::prepareDocument(doc, defaults);
  richtext::loadText(doc, std::string_view(data.constData(), std::size_t(data.size())), defaults);
  const QString title = fileNamePart(name);
  std::string error;
  std::unique_ptr<QPrinter> printer = newPrinter(title, error);
  if (!printer) return fail(c, error);
  if (!printDialogStep(*printer)) return;
  if (!printDocument(*printer, doc, platform::fromCodePage(c.param(1)), platform::fromCodePage(c.param(2)), title,
                     error))
    fail(c, error);
}

constexpr script::cmd::NamedHandler kHandlers[] = {
    {"PrintSetup", script::cmd::guarded<cmdPrintSetup>},
    {"SetPrinterOrientation", script::cmd::guarded<cmdSetPrinterOrientation>},
    {"PrintImageFile", script::cmd::guarded<cmdPrintImageFile>},
    {"PrintImageFileWH", script::cmd::guarded<cmdPrintImageFileWH>},
    {"PrintTextFile", script::cmd::guarded<cmdPrintTextFile>},
    {"PrintDataFile", script::cmd::guarded<cmdPrintTextFile>},
};

}  // namespace

void bindPrintCommands(script::ScriptRuntime& rt) { script::cmd::bindNamed(rt, kHandlers); }

}  // namespace rivaze::windows
