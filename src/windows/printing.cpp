// Printing through Qt's print support: printers, the dialog step, fitting, pictures and
// paginated documents with headers and footers.
#include "windows/printing.h"

#include "platform/confined.h"
#include "platform/dialogs.h"
#include "windows/query_form.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTime>

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <climits>

namespace rivaze::windows {

namespace {

constexpr double kHeaderTwips = 270.0;

const char* const kNoPrinter = "No hay ninguna impresora instalada.";
const char* const kPrintFailed = "No se pudo imprimir.";

// The folder of the PDF seam, empty when jobs go to a printer.
QString pdfFolder() { return qEnvironmentVariable("FOLVANE_PRINT_PDF_DIR"); }

// A job title usable in a file name.
QString fileSafe(const QString& title) {
  QString s = title.left(80);
  for (QChar& c : s)
    if (c.unicode() < 32 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"') c = u'_';
  return s.isEmpty() ? QStringLiteral("job") : s;
}

// The PDF file a job goes to when no printer is installed: in the user's documents folder (the
// home folder without one), named by the title and the time; empty when it cannot be made.
QString noPrinterFile(const QString& title) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  // A confined publication's jobs stay in its data folder.
  if (const platform::ConfinedRun* confined = platform::confinedRun()) dir = confined->dataFolder + QStringLiteral("/print");
  if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  return QDir(dir).filePath(QStringLiteral("RIVaze-%1-%2-%3.pdf").arg(fileSafe(title), stamp).arg(printState().jobs + 1));
}

// The printable area in the printer's pixels.
QSize printableOf(QPrinter& p) { return p.pageLayout().paintRectPixels(p.resolution()).size(); }

}  // namespace

PrintState& printState() {
  static PrintState state;
  return state;
}

int roundHalfEven(double x) {
  if (!std::isfinite(x)) return 0;
  x = std::clamp(x, double(INT_MIN), double(INT_MAX));
  return static_cast<int>(std::nearbyint(x));  // the default rounding mode rounds halves to even
}

QRect fitIntoPrintable(QSize size, QSize printable) {
  const long long W = std::max(1, printable.width()), H = std::max(1, printable.height());
  long long w = std::max(1, size.width());
  const double r = double(w) / double(std::max(1, size.height()));
  auto tall = [&](long long v) { return roundHalfEven(double(v) / r); };
  if (w > W || tall(w) > H) {
    // Shrink; no width above min(W, H·r + r) can fit, so start there.
    w = std::min({w, W, static_cast<long long>(double(H) * r + r) + 1});
    while (w > 1 && (w > W || tall(w) > H)) --w;
  } else {
    // Grow; every width below min(W, (H − 1)·r) still grows, so jump there.
    w = std::max(w, std::min(W, static_cast<long long>(double(H - 1) * r)) - 1);
    while (w < W && tall(w) < H) ++w;
  }
  const int h = tall(w);
  return QRect(int(W / 2 - w / 2), int(H / 2 - h / 2), int(w), h);
}

int printScale(std::string_view text) {
  std::string kept;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '-') kept += c;
  if (kept.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(kept.c_str(), &end, 10);
  if (errno || *end) return 0;
  return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double printInches(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v) || v < 0) return 0;
  return std::min(v, 10000.0);
}

QRect pictureRect(QSize pictureSize, int scale, QSize printable) {
  if (scale <= 0) return fitIntoPrintable(pictureSize, printable);
  const int w = roundHalfEven(pictureSize.width() * (scale / 100.0));
  const int h = roundHalfEven(pictureSize.height() * (scale / 100.0));
  return QRect(printable.width() / 2 - w / 2, printable.height() / 2 - h / 2, w, h);
}

QRect inchesRect(QSize pictureSize, double widthIn, double heightIn, QSize dpi, QSize printable) {
  int w = roundHalfEven(widthIn * dpi.width());
  int h = roundHalfEven(heightIn * dpi.height());
  if (w == 0 && h == 0) return fitIntoPrintable(pictureSize, printable);
  const double pw = std::max(1, pictureSize.width()), ph = std::max(1, pictureSize.height());
  if (w == 0) w = roundHalfEven(h * pw / ph);
  if (h == 0) h = roundHalfEven(w * ph / pw);
  return QRect(printable.width() / 2 - w / 2, printable.height() / 2 - h / 2, w, h);
}

QString chosenPrinter(const QString& remembered, const QStringList& installed) {
  return !remembered.isEmpty() && installed.contains(remembered) ? remembered : QString();
}

std::unique_ptr<QPrinter> newPrinter(const QString& title, std::string& error) {
  QString folder = pdfFolder();
  QString fallbackFile;
  if (folder.isEmpty() && QPrinterInfo::availablePrinters().isEmpty()) {
    // No printer installed: the job becomes a PDF file in the user's documents, and says so.
    fallbackFile = noPrinterFile(title);
    if (fallbackFile.isEmpty()) {
      error = kNoPrinter;
      return nullptr;
    }
    std::fprintf(stderr, "RIVaze: %s El trabajo se guarda en %s\n", kNoPrinter, qPrintable(fallbackFile));
  }
  auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
  p->setDocName(title);
  p->setPageOrientation(printState().orientation);
  p->setCopyCount(1);
  p->setCollateCopies(false);
  ++printState().jobs;
  if (!fallbackFile.isEmpty()) {
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(fallbackFile);
  } else if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(
        QDir(folder).filePath(QStringLiteral("%1-%2.pdf").arg(printState().jobs, 3, 10, QLatin1Char('0')).arg(fileSafe(title))));
  } else if (!printState().printerName.isEmpty()) {
    // The printer a dialog chose stays the one jobs go to, as long as it is installed.
    const QString name = chosenPrinter(printState().printerName, QPrinterInfo::availablePrinterNames());
    if (!name.isEmpty()) p->setPrinterName(name);
  }
  return p;
}

bool printDialogStep(QPrinter& printer, bool always) {
  PrintState& st = printState();
  if (!always && st.bypassDialog) {
    // Without the dialog a job prints as many copies as the last dialog chose.
    printer.setCopyCount(st.copies);
    return true;
  }
  printer.setCopyCount(1);
  printer.setCollateCopies(false);
  if (platform::isHeadless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    platform::printDialogNotice(QStringLiteral("Print"), printer.docName());
    st.copies = 1;
    return true;
  }
  QPrintDialog dialog(&printer, dialogOwner());
  if (dialog.exec() != QDialog::Accepted) return false;
  st.copies = std::max(1, printer.copyCount());
  if (printer.outputFormat() == QPrinter::NativeFormat) st.printerName = printer.printerName();
  return true;
}

bool printPicture(QPrinter& printer, const QImage& picture, const QRect& target, std::string& error) {
  QPainter p;
  if (!p.begin(&printer)) {
    error = kPrintFailed;
    return false;
  }
  const QImage rgb = picture.hasAlphaChannel() ? picture : picture.convertToFormat(QImage::Format_RGB888);
  p.drawImage(target, rgb);  // a plain copy: no smoothing
  if (!p.end()) {
    error = kPrintFailed;
    return false;
  }
  return true;
}

QString expandPageCodes(const QString& text, int page, int pages, const QString& fileName) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) {
      const QChar c = text[i + 1].toLower();
      QString with;
      if (c == u'p') with = QString::number(page);
      else if (c == u'n') with = QString::number(pages);
      else if (c == u't') with = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
      else if (c == u'd') with = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
      else if (c == u'f') with = fileName;
      if (!with.isNull()) {
        out += with;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool printDocument(QPrinter& printer, QTextDocument& doc, const QString& header, const QString& footer,
                   const QString& fileName, std::string& error) {
  QPainter p;
  if (!p.begin(&printer)) {
    error = kPrintFailed;
    return false;
  }
  const int dpi = printer.resolution();
  const QRect paint = printer.pageLayout().paintRectPixels(dpi);   // on the paper
  const QRect paper = printer.pageLayout().fullRectPixels(dpi);
  const QSize printable = paint.size();
  // Header and footer lines 270 twips from the paper's edges, never outside the printable area.
  const QFontMetrics fm(doc.defaultFont(), &printer);
  const int edge = roundHalfEven(kHeaderTwips / 1440.0 * dpi);
  const int headerTop = std::max(0, edge - paint.top());
  const int footerBottom = std::min(printable.height(), paper.height() - edge - paint.top());
  const int gap = fm.height() / 2;
  const int bodyTop = header.isEmpty() ? 0 : headerTop + fm.height() + gap;
  const int bodyBottom = footer.isEmpty() ? printable.height() : footerBottom - fm.height() - gap;
  if (bodyBottom - bodyTop < fm.height()) {
    p.end();
    error = kPrintFailed;
    return false;
  }
  // The document is laid out at 96 dpi; the painter scales it to the printer's pixels.
  const double scale = dpi / 96.0;
  const QSizeF body(printable.width() / scale, (bodyBottom - bodyTop) / scale);
  doc.setPageSize(body);
  const int pages = std::max(1, doc.pageCount());
  for (int page = 1; page <= pages; ++page) {
    if (page > 1 && !printer.newPage()) {
      error = kPrintFailed;
      return false;
    }
    p.setFont(doc.defaultFont());
    if (!header.isEmpty())
      p.drawText(QRect(0, headerTop, printable.width(), fm.height()), Qt::AlignHCenter | Qt::TextSingleLine,
                 expandPageCodes(header, page, pages, fileName));
    if (!footer.isEmpty())
      p.drawText(QRect(0, footerBottom - fm.height(), printable.width(), fm.height()),
                 Qt::AlignHCenter | Qt::TextSingleLine, expandPageCodes(footer, page, pages, fileName));
    p.save();
    p.translate(0, bodyTop);
    p.scale(scale, scale);
    const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
    p.translate(0, -view.top());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = view;
    p.setClipRect(view);
    doc.documentLayout()->draw(&p, ctx);
    p.restore();
  }
  if (!p.end()) {
    error = kPrintFailed;
    return false;
  }
  return true;
}

}  // namespace rivaze::windows
