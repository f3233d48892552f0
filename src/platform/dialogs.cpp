// Message boxes and the headless dialog notices.
#include "platform/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

namespace rivaze::platform {

namespace {
// Per process: read once from the environment the process was started with.
bool g_headless = false;

// A function-local static, so it exists before the first call. An empty function means no query
// dialog has been set.
QueryDialogFn& queryDialog() {
  static QueryDialogFn fn;
  return fn;
}
}  // namespace

void setQueryDialog(QueryDialogFn fn) { queryDialog() = std::move(fn); }

// Any non-empty value other than "0" turns headless mode on. QT_QPA_PLATFORM is written only when
// it is unset or empty.
void initHeadless() {
  const char* h = std::getenv("FOLVANE_HEADLESS");
  g_headless = h && *h && std::string_view(h) != "0";
  if (g_headless) {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (!qpa || !*qpa) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

bool isHeadless() { return g_headless; }

// CRLF is replaced first so that each such break becomes one blank, not two. The flush puts the
// notice on stderr at once.
void printDialogNotice(const QString& title, const QString& text) {
  QString flat = text;
  flat.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  flat.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
  QByteArray line = QStringLiteral("dialog: %1: %2\n").arg(title, flat).toUtf8();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
  std::fflush(stderr);
}

int messageBox(const QString& title, const QString& text, const QStringList& buttons,
               int defaultButton, QWidget* parent, const QPixmap* image, BoxPicture picture) {
  // Without a QApplication (none at all, or only a core application) no widget can be shown, so
  // the box is answered as if headless.
  if (g_headless || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    printDialogNotice(title, text);
    return defaultButton;
  }
  if (queryDialog()) {
    const QStringList captions = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
    // Subtracting 1 turns the 1-based answer into an index, so a dismissal (0) gives -1 and
    // defaultButton is not consulted.
    return queryDialog()(title, text, captions, parent, image, picture) - 1;
  }
  QMessageBox box(parent);
  box.setWindowTitle(title);
  box.setText(text);
  if (image && !image->isNull()) box.setIconPixmap(*image);
  QList<QPushButton*> made;
  const QStringList captions = buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
  // Every button gets AcceptRole, so any click closes the box, and the choice is read back from
  // clickedButton.
  for (const QString& c : captions) made << box.addButton(c, QMessageBox::AcceptRole);
  // An out-of-range default sets neither the default nor the escape button, which leaves them to
  // Qt.
  if (defaultButton >= 0 && defaultButton < made.size()) {
    box.setDefaultButton(made[defaultButton]);
    box.setEscapeButton(made[defaultButton]);
  }
  box.exec();
  int idx = static_cast<int>(made.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
  // Closing the box without a button gives an index of -1, and the default is answered instead.
  return idx < 0 ? defaultButton : idx;
}

}  // namespace rivaze::platform
