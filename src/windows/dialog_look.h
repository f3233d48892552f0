// The publication's look for the runtime's dialogs: their font and the pictures shown by
// alerts, messages and the exit question, held for the whole run.
#pragma once

#include "objects/context.h"

#include <QFont>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <string>

namespace rivaze::windows {

struct DialogLook {
  std::string alertPicture;    // alerts, notices and error reports; empty for the built-in icon
  std::string messagePicture;  // MessageBox
  std::string exitPicture;     // the question before closing
  QString fontName = QStringLiteral("MS Sans Serif");
  int fontSize = 8;            // points
  int fontStyle = 1;           // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
};

void setDialogLook(const DialogLook& look);
const DialogLook& dialogLook();

// Keeps the pointer an arrow while a dialog is up, and gives the previous one back after.
struct ArrowPointer {
  ArrowPointer() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~ArrowPointer() { QGuiApplication::restoreOverrideCursor(); }
  ArrowPointer(const ArrowPointer&) = delete;
  ArrowPointer& operator=(const ArrowPointer&) = delete;
};

// The dialog font of a look.
QFont dialogFont(const DialogLook& look);

// A picture by file name (an embedded file first, then the disk); null when there is none or it
// cannot be read, so that the built-in icon shows instead. Pictures are found where the
// objects of the publication find theirs (none without a context).
QPixmap dialogPicture(const objects::ObjectContext* ctx, const std::string& name);

}  // namespace rivaze::windows
