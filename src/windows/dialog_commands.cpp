// AlertBox, MessageBox, InputBox and the file dialogs: parameters in, variables out. Scripts
// see paths in their Windows form; the dialogs work with host paths.
#include "windows/dialog_commands.h"
#include "windows/dialog_look.h"

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/winpath.h"
#include "script/cmd_common.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/file_dialogs.h"
#include "windows/input_form.h"
#include "windows/query_form.h"

#include <QFileInfo>

namespace rivaze::windows {

using script::CommandCall;
using script::UiString;

namespace {

// Parameter i as text.
QString text(const CommandCall& c, int i) { return platform::fromCodePage(c.param(i)); }

// An interface string as the publication set it (empty when it sets none).
QString caption(UiString which) { return platform::fromCodePage(script::uiString(which)); }

// Writes a text to the variable named by parameter i.
void store(CommandCall& c, int i, const QString& value) { c.rt.vars().set(c.param(i), platform::toCodePage(value)); }

// Windows form of a chosen path; empty stays empty.
QString scriptPath(const QString& hostPath) {
  return hostPath.isEmpty() ? QString() : platform::fromCodePage(platform::toWindowsPath(hostPath));
}

// Host form of a path a script gave; empty stays empty.
QString hostPath(const QString& scriptPathText) {
  return scriptPathText.trimmed().isEmpty() ? QString() : platform::toHostPath(platform::toCodePage(scriptPathText));
}

// A path without the delimiters it may end with (a root keeps its own).
QString withoutTrailingDelimiter(QString p) {
  while (p.size() > 1 && (p.endsWith(u'\\') || p.endsWith(u'/')) && !p.endsWith(QStringLiteral(":\\"))) p.chop(1);
  return p;
}

// A chosen file name without the dots it may end with.
QString withoutTrailingDots(QString p) {
  while (p.endsWith(u'.')) p.chop(1);
  return p;
}

// The picture a dialog shows; nothing is read when headless, where no dialog is drawn.
QPixmap pictureOf(const CommandCall& c, const std::string& name) {
  return platform::isHeadless() || name.empty() ? QPixmap() : dialogPicture(c.context<objects::ObjectContext>(), name);
}

// AlertBox title message
void cmdAlertBox(CommandCall& c) {
  queryDialog(text(c, 1), text(c, 2), QStringList{caption(UiString::Ok)}, pictureOf(c, dialogLook().alertPicture));
}

// MessageBox title message buttons variable: the number of the button pressed, 0 for none.
void cmdMessageBox(CommandCall& c) {
  const int answer = queryDialog(text(c, 1), text(c, 2), text(c, 3), pictureOf(c, dialogLook().messagePicture));
  store(c, 4, QString::number(answer));
}

// InputBox title prompt variable: the variable's text is the proposal; Cancel empties it.
void cmdInputBox(CommandCall& c) {
  const QString initial = platform::fromCodePage(c.rt.vars().valueOf(c.param(3)));
  store(c, 3, QString());
  store(c, 3, inputDialog(text(c, 1), text(c, 2), initial, caption(UiString::Ok),
                          caption(UiString::Cancel)));
}

// FileOpenBox title filter folder variable options ("MULTIPLE": names joined by ";").
void cmdFileOpenBox(CommandCall& c) {
  FileDialogRequest r;
  r.kind = FileDialogKind::Open;
  r.title = text(c, 1);
  r.filters = filtersFromPairs(text(c, 2));
  r.folder = hostPath(text(c, 3));
  r.multiple = script::cmd::hasOption(c.param(5), "MULTIPLE");
  QStringList chosen = runFileDialog(r);
  if (!r.multiple && chosen.size() > 1) chosen = chosen.mid(0, 1);
  for (QString& f : chosen) f = scriptPath(f);
  store(c, 4, chosen.join(u';'));
}

// FileSaveBox title filter folder-or-file variable: a folder opens there, a file name is proposed.
void cmdFileSaveBox(CommandCall& c) {
  FileDialogRequest r;
  r.kind = FileDialogKind::Save;
  r.title = text(c, 1);
  r.filters = filtersFromPairs(text(c, 2));
  const QString given = hostPath(text(c, 3));
  const QFileInfo info(given);
  if (given.isEmpty() || info.isDir()) {
    r.folder = given;
  } else {
    r.folder = info.absolutePath();
    r.proposedName = info.fileName();
  }
  const QStringList chosen = runFileDialog(r);
  store(c, 4, chosen.isEmpty() ? QString() : scriptPath(withoutTrailingDots(chosen.front())));
}

// FolderBox title variable: the variable's folder is selected first, the chosen one written back.
void cmdFolderBox(CommandCall& c) {
  FileDialogRequest r;
  r.kind = FileDialogKind::Folder;
  r.title = text(c, 1);
  r.folder = hostPath(withoutTrailingDelimiter(platform::fromCodePage(c.rt.vars().valueOf(c.param(2)))));
  const QStringList chosen = runFileDialog(r);
  store(c, 2, chosen.isEmpty() ? QString() : scriptPath(chosen.front()));
}

constexpr script::cmd::NamedHandler kHandlers[] = {
    {"AlertBox", script::cmd::guarded<cmdAlertBox>},
    {"MessageBox", script::cmd::guarded<cmdMessageBox>},
    {"InputBox", script::cmd::guarded<cmdInputBox>},
    {"FileOpenBox", script::cmd::guarded<cmdFileOpenBox>},
    {"FileSaveBox", script::cmd::guarded<cmdFileSaveBox>},
    {"FolderBox", script::cmd::guarded<cmdFolderBox>},
};

}  // namespace

void bindDialogCommands(script::ScriptRuntime& rt, objects::ObjectContext* pictures) {
  script::cmd::bindNamed(rt, kHandlers, pictures);
}

}  // namespace rivaze::windows
