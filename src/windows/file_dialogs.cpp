// File dialogs: the filter text, the headless answers and the desktop's QFileDialog.
#include "windows/file_dialogs.h"

#include "platform/dialogs.h"
#include "windows/query_form.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace rivaze::windows {

namespace {

// Empty until setFileDialogRunner stores one, so runFileDialog falls through to the headless or
// desktop path.
FileDialogRunner& runner() {
  static FileDialogRunner r;
  return r;
}

// One Qt name filter of a description and its ";"-separated patterns.
QString nameFilter(const QString& description, const QString& patterns) {
  QStringList parts;
  // Example: patterns "*.txt; *.log;" with description "Text" give "Text (*.txt *.log)"; a blank
  // description repeats the patterns, "*.txt *.log (*.txt *.log)".
  for (const QString& p : patterns.split(u';', Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    if (!t.isEmpty()) parts << t;
  }
  // No usable pattern leaves a filter matching every file, "(*)".
  if (parts.isEmpty()) parts << QStringLiteral("*");
  const QString desc = description.trimmed().isEmpty() ? parts.join(u' ') : description.trimmed();
  return QStringLiteral("%1 (%2)").arg(desc, parts.join(u' '));
}

// The command a kind of dialog belongs to, the text of its headless line.
QString commandName(FileDialogKind kind) {
  switch (kind) {
    case FileDialogKind::Open: return QStringLiteral("FileOpenBox");
    case FileDialogKind::Save: return QStringLiteral("FileSaveBox");
    case FileDialogKind::Folder: return QStringLiteral("FolderBox");
  }
  // Reached only for a value outside the three kinds; the notice then carries an empty name.
  return {};
}

// The answer a dialog gives without anyone to ask.
QStringList defaultAnswer(const FileDialogRequest& r) {
  switch (r.kind) {
    case FileDialogKind::Open: return {};
    case FileDialogKind::Save:
      // Save without a proposed name answers as a cancel; with one, the name is joined to the
      // folder, or to the current folder when none was given.
      if (r.proposedName.isEmpty()) return {};
      return {QDir(r.folder.isEmpty() ? QDir::currentPath() : r.folder).filePath(r.proposedName)};
    case FileDialogKind::Folder: return r.folder.isEmpty() ? QStringList() : QStringList{r.folder};
  }
  return {};
}

// The desktop's dialog for a request.
QStringList desktopDialog(const FileDialogRequest& r) {
  QFileDialog d(dialogOwner(), r.title, r.folder);
  d.setOption(QFileDialog::ReadOnly, false);
  switch (r.kind) {
    case FileDialogKind::Open:
      d.setAcceptMode(QFileDialog::AcceptOpen);
      d.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
      break;
    case FileDialogKind::Save:
      d.setAcceptMode(QFileDialog::AcceptSave);
      d.setFileMode(QFileDialog::AnyFile);
      if (!r.proposedName.isEmpty()) d.selectFile(r.proposedName);
      break;
    case FileDialogKind::Folder:
      d.setAcceptMode(QFileDialog::AcceptOpen);
      d.setFileMode(QFileDialog::Directory);
      d.setOption(QFileDialog::ShowDirsOnly, true);
      break;
  }
  // Folder dialogs ignore filters even when the request carries some.
  if (r.kind != FileDialogKind::Folder && !r.filters.isEmpty()) d.setNameFilters(r.filters);
  // A cancelled or closed dialog gives an empty list.
  return d.exec() == QDialog::Accepted ? d.selectedFiles() : QStringList();
}

}  // namespace

void setFileDialogRunner(FileDialogRunner r) { runner() = std::move(r); }

QStringList runFileDialog(const FileDialogRequest& request) {
  // A set runner answers every request, headless or not, so tests never reach the notice or a real
  // dialog.
  if (runner()) return runner()(request);
  // Without a QApplication no widget can be shown, so a core-only application gets the headless
  // notice and default answer too.
  if (platform::isHeadless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
    platform::printDialogNotice(request.title, commandName(request.kind));
    return defaultAnswer(request);
  }
  return desktopDialog(request);
}

QStringList filtersFromPairs(const QString& pairs) {
  QStringList out;
  if (pairs.trimmed().isEmpty()) return out;
  const QStringList parts = pairs.split(u'|');
  // Pieces pair by even index: "Text|*.txt|All" splits into three, giving "Text (*.txt)" and then
  // "All (*)" for the unpaired last description.
  for (qsizetype i = 0; i < parts.size(); i += 2)
    out << nameFilter(parts[i], i + 1 < parts.size() ? parts[i + 1] : QString());
  return out;
}

}  // namespace rivaze::windows
