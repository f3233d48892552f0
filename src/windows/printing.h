// Printing: the printer of a job (the system's default printer, or one PDF file per job when
// FOLVANE_PRINT_PDF_DIR names a folder), the print dialog step, fitting a size into the
// printable area, and printing a picture or a paginated text with a header and a footer.
#pragma once

#include <QImage>
#include <QPageLayout>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QPrinter;
class QTextDocument;

namespace rivaze::windows {

// What printing remembers during a run.
struct PrintState {
  bool bypassDialog = false;  // the publication asks for no print dialog
  int copies = 1;             // chosen in the last print dialog
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  int jobs = 0;               // jobs started, for the PDF files' numbers
  QString printerName;        // the printer the last print dialog chose (empty: the default)
};
PrintState& printState();

// Nearest whole number, halves to the even neighbour.
int roundHalfEven(double x);

// A size w × h fitted into a printable area: grown or shrunk a pixel of width at a time keeping
// the ratio, then centred.
QRect fitIntoPrintable(QSize size, QSize printable);

// A scale text as PrintImageFile reads it: everything but digits and "-" dropped; 0 when empty
// or not a number.
int printScale(std::string_view text);

// An inch text: a decimal number, negative or unreadable counting as 0.
double printInches(std::string_view text);

// Size on paper of a picture pictureSize printed with scale percent (0: fitted) into printable.
QRect pictureRect(QSize pictureSize, int scale, QSize printable);

// Size on paper of a picture printed widthIn × heightIn inches at the printer's resolution: a
// side of 0 follows the other by the proportions, both 0 fitted.
QRect inchesRect(QSize pictureSize, double widthIn, double heightIn, QSize dpi, QSize printable);

// The printer a job goes to: the one the last dialog chose while it is still installed, else
// empty (the system's default printer).
QString chosenPrinter(const QString& remembered, const QStringList& installed);

// A printer for a job with this title: in the PDF folder when the seam is set, else the default
// printer (or the one the last dialog chose), high resolution, in the remembered orientation. With no printer installed the job
// goes to a PDF file in the user's documents folder (a warning names it on standard error);
// null with error set when not even that file can be made.
std::unique_ptr<QPrinter> newPrinter(const QString& title, std::string& error);

// The print dialog step: unless the publication bypasses it (and always for PrintSetup), the
// print dialog with one copy and collation off; false when cancelled. The copies and the
// printer chosen are remembered: a job printed without the dialog takes the copies, and every
// later job goes to that printer. Headless the dialog prints its
// line and answers Print.
bool printDialogStep(QPrinter& printer, bool always = false);

// Prints a picture as one job onto rectangle target of the printable area, stretched with a
// plain copy (24-bit). False with error set when the job fails.
bool printPicture(QPrinter& printer, const QImage& picture, const QRect& target, std::string& error);

// Replaces the header and footer codes: "&p" page, "&n" pages, "&t" time, "&d" date, "&f" file.
QString expandPageCodes(const QString& text, int page, int pages, const QString& fileName);

// Prints a laid-out document page by page inside the printer's physical margins, with a header
// and a footer (when not empty) 270 twips from the paper's edges. False with error set on failure.
bool printDocument(QPrinter& printer, QTextDocument& doc, const QString& header, const QString& footer,
                   const QString& fileName, std::string& error);

}  // namespace rivaze::windows
