// File open, file save and folder dialogs as the script commands drive them, with a seam that
// tests use in place of the desktop's dialogs. Paths here are host paths.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace rivaze::windows {

enum class FileDialogKind { Open, Save, Folder };

// What a command asks a file dialog for.
struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  QString title;
  QStringList filters;    // Qt name filters ("Text (*.txt)"), in the publication's order
  QString folder;         // initial folder (host form); empty for the current one
  QString proposedName;   // Save: file name proposed; empty for none
  bool multiple = false;  // Open: several files may be chosen
};

// The files (or the folder) chosen, in the dialog's order; empty when cancelled.
using FileDialogRunner = std::function<QStringList(const FileDialogRequest&)>;

// Replaces the desktop's dialogs (tests); an empty runner restores them.
void setFileDialogRunner(FileDialogRunner runner);

// Shows the dialog of a request: through the runner when one is set; headless, prints the
// dialog line and answers as its default (Open: cancel, Save: the proposed name, Folder: the
// initial folder), the line's text being the command's name; otherwise the desktop's dialog.
QStringList runFileDialog(const FileDialogRequest& request);

// Qt name filters of a "description|pattern|description|pattern" text: patterns separated by ";"
// become space-separated; a last description without a pattern matches every file.
QStringList filtersFromPairs(const QString& pairs);

}  // namespace rivaze::windows
