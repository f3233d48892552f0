// Message boxes of the runtime, with the headless mode used by tests and benchmarks:
// with FOLVANE_HEADLESS=1 every dialog prints "dialog: <title>: <text>" to standard error
// and answers as its default button would, without blocking.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class QPixmap;

namespace rivaze::platform {

// Reads FOLVANE_HEADLESS and, when set, selects Qt's offscreen platform unless
// QT_QPA_PLATFORM already names one. Call before the QApplication is created.
void initHeadless();
bool isHeadless();

// Prints the one-line headless notice of a dialog (line breaks become blanks).
void printDialogNotice(const QString& title, const QString& text);

// Which of the publication's dialog pictures a message box shows when it is given none.
enum class BoxPicture { Alert, Exit };

// A dialog that stands in for the standard message box (the runtime's own query dialog): it
// answers the 1-based number of the button pressed, 0 when dismissed without one.
using QueryDialogFn = std::function<int(const QString& title, const QString& text, const QStringList& buttons,
                                        QWidget* parent, const QPixmap* image, BoxPicture picture)>;
void setQueryDialog(QueryDialogFn fn);

// Shows a modal message box with the given button captions; returns the index of the button
// chosen. Esc or closing the box answers -1 when a query dialog is set, the default otherwise.
// Headless: prints and returns the default.
int messageBox(const QString& title, const QString& text, const QStringList& buttons,
               int defaultButton = 0, QWidget* parent = nullptr, const QPixmap* image = nullptr,
               BoxPicture picture = BoxPicture::Alert);

}  // namespace rivaze::platform
