// The dialog commands through a runtime: headless answers and lines, and the file dialogs
// through the runner seam with chosen paths.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include "app.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/winpath.h"
#include "script/cmd_common.h"
#include "script/events.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "windows/dialog_commands.h"
#include "windows/file_dialogs.h"
#include "windows/query_form.h"

namespace rivaze::windows {
namespace {

// Runs scripts in headless mode, where each dialog writes a "dialog: title: text" line to standard
// error and answers with its default; TearDown removes the file dialog runner and leaves headless
// mode so later tests get real dialogs.
class DialogCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::app();
    // The variable is set before platform::initHeadless so that call sees it; TearDown repeats the
    // pair with "0".
    qputenv("FOLVANE_HEADLESS", "1");
    platform::initHeadless();
    // The general command families are bound before the dialog commands so scripts here can also
    // use SetVar and the rest.
    script::bindAllFamilies(rt);
    bindDialogCommands(rt, nullptr);
  }
  void TearDown() override {
    setFileDialogRunner({});
    qputenv("FOLVANE_HEADLESS", "0");
    platform::initHeadless();
  }
  // Runs a script and returns what it wrote to standard error.
  std::string run(const std::string& script) {
    ::testing::internal::CaptureStderr();
    script::runScript(rt, script, {}, 0, script::kEventExternal);
    return ::testing::internal::GetCapturedStderr();
  }
  // Variables hold bytes in the player's code page, so non-ASCII values are converted back with
  // fromCodePage before comparing.
  std::string var(const char* n) { return rt.vars().valueOf(n); }
  // Windows form of a host path, as scripts write it.
  static std::string win(const QString& host) { return platform::toWindowsPath(host); }
  script::ScriptRuntime rt;
};

// Binding only the dialog commands must record no unknown handler names and give each of the six
// commands a handler; the shared list is cleared first so earlier bindings do not count.
TEST(DialogBindings, EveryCommandIsBound) {
  script::cmd::unknownHandlerNames().clear();
  script::ScriptRuntime rt;
  bindDialogCommands(rt, nullptr);
  EXPECT_TRUE(script::cmd::unknownHandlerNames().empty());
  for (const char* name : {"AlertBox", "MessageBox", "InputBox", "FileOpenBox", "FileSaveBox", "FolderBox"})
    EXPECT_NE(rt.handler(script::cmd::builtinId(name)), nullptr) << name;
}

// Without interface strings the runtime shows no texts of its own: AlertBox keeps its one
// button, InputBox its two and Exit's question its two, all without captions.
TEST(DialogCaptions, WithoutInterfaceStringsTheButtonsAreEmpty) {
  testing::app();
  qputenv("FOLVANE_HEADLESS", "0");
  platform::initHeadless();
  // Routes message boxes to the query form, so the buttons found below are that form's
  // QPushButtons.
  useQueryDialogForMessages();
  script::ScriptRuntime rt;
  script::bindAllFamilies(rt);
  bindDialogCommands(rt, nullptr);
  // Empty strings for the four button keys stand for a publication that supplies no interface
  // strings.
  for (const char* key : {"L_OK", "L_CANCEL", "L_YES", "L_NO"}) script::setUiString(key, "");
  struct Case {
    const char* script;
    QStringList captions;  // of the buttons the dialog shows, in order
  };
  const Case cases[] = {
      {"AlertBox \"Aviso\" \"texto\"", {""}},
      {"InputBox \"Dato\" \"Escriba\" \"[v]\"", {"", ""}},
      {"Exit \"Salir\" \"Seguro?\"", {"", ""}},
  };
  for (const Case& c : cases) {
    QStringList seen;
    // The dialog runs a modal loop inside runScript, so the check is queued on a zero timer and
    // runs from within that loop while the box is the active modal widget.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr) << c.script;
      QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
      // Sorting by x compares captions in the order they appear on screen, whatever order
      // findChildren returns them in.
      std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
      for (QPushButton* b : buttons) seen << b->text();
      // The click closes the dialog so runScript can return; without it the modal loop would never
      // end.
      if (!buttons.isEmpty()) buttons.back()->click();  // the last (No, Cancel or the only one)
    });
    script::runScript(rt, c.script, {}, 0, script::kEventExternal);
    EXPECT_EQ(seen, c.captions) << c.script;
  }
  // Headless mode is turned back on for the fixture tests that follow.
  qputenv("FOLVANE_HEADLESS", "1");
  platform::initHeadless();
}

// Headless, a MessageBox with buttons answers 1 and one with none answers 0, its "|"-separated
// lines joined by spaces in the logged line; InputBox keeps the variable's current value as its
// answer, empty when unset.
TEST_F(DialogCommands, HeadlessQueryAndInputAnswerTheirDefaults) {
  struct Case {
    std::string script, line, var, value;
  } cases[] = {
      {"MessageBox \"Pregunta\" \"uno|dos\" \"Sí|No|Quizá\" \"[r]\"", "dialog: Pregunta: uno dos\n", "[r]", "1"},
      {"MessageBox \"Aviso\" \"solo texto\" \"\" \"[r]\"", "dialog: Aviso: solo texto\n", "[r]", "0"},
      {"AlertBox \"Atención\" \"Tom & Jerry\"", "dialog: Atención: Tom & Jerry\n", "", ""},
      {"SetVar \"[name]\" \"Juan\"\r\nInputBox \"Nombre\" \"Escriba|su nombre\" \"[name]\"",
       "dialog: Nombre: Escriba su nombre\n", "[name]", "Juan"},
      {"InputBox \"Nombre\" \"Vacío\" \"[none]\"", "dialog: Nombre: Vacío\n", "[none]", ""},
  };
  for (const Case& c : cases) {
    // Scripts hold code-page bytes, so the UTF-8 text is converted both ways to compare words such
    // as "Sí" and "Vacío".
    const std::string script = platform::toCodePage(QString::fromUtf8(c.script));
    // A stale value first, so a row passes only if MessageBox really wrote its answer.
    rt.vars().set("[r]", "viejo");
    EXPECT_EQ(run(script), c.line) << c.script;
    if (!c.var.empty()) EXPECT_EQ(platform::fromCodePage(var(c.var.c_str())).toStdString(), c.value) << c.script;
  }
}

// Headless file dialogs log their title and command name and return a default: FileOpenBox gives
// "", FileSaveBox gives its proposed path only when that names a file and not just the folder,
// FolderBox gives the folder without its trailing backslash, or "" when the variable was empty.
TEST_F(DialogCommands, HeadlessFileDialogsAnswerTheirDefaults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = QDir(dir.path()).filePath("datos");
  ASSERT_TRUE(QDir().mkpath(folder));
  const std::string wf = win(folder);
  struct Case {
    std::string script, line, var, value;
  } cases[] = {
      {"FileOpenBox \"Abrir\" \"Texto|*.txt\" \"" + wf + "\" \"[f]\" \"\"", "dialog: Abrir: FileOpenBox\n", "[f]", ""},
      {"FileSaveBox \"Guardar\" \"\" \"" + wf + "\\nota.txt\" \"[f]\"", "dialog: Guardar: FileSaveBox\n", "[f]",
       wf + "\\nota.txt"},
      {"FileSaveBox \"Guardar\" \"\" \"" + wf + "\" \"[f]\"", "dialog: Guardar: FileSaveBox\n", "[f]", ""},
      {"SetVar \"[d]\" \"" + wf + "\\\"\r\nFolderBox \"Carpeta\" \"[d]\"", "dialog: Carpeta: FolderBox\n", "[d]", wf},
      {"SetVar \"[d]\" \"\"\r\nFolderBox \"Carpeta\" \"[d]\"", "dialog: Carpeta: FolderBox\n", "[d]", ""},
  };
  for (const Case& c : cases) {
    // Seeded with a stale value so an empty expected answer proves the command cleared it.
    rt.vars().set("[f]", "viejo");
    EXPECT_EQ(run(c.script), c.line) << c.script;
    EXPECT_EQ(var(c.var.c_str()), c.value) << c.script;
  }
}

// The runner records each request and returns the row's chosen host paths; they reach the script
// in Windows form, joined with ";" only when the options hold MULTIPLE in any case, otherwise only
// the first, and an empty answer clears the variable.
TEST_F(DialogCommands, FileDialogsTakeAndGivePathsInTheScriptsForm) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString a = QDir(dir.path()).filePath("a.txt"), b = QDir(dir.path()).filePath("b.txt");
  FileDialogRequest seen;
  QStringList answer;
  setFileDialogRunner([&](const FileDialogRequest& r) {
    seen = r;
    return answer;
  });
  struct Case {
    std::string script;
    QStringList answer;
    std::string value;
    bool multiple;
  } cases[] = {
      {"FileOpenBox \"t\" \"Texto|*.txt;*.log|Todo|*.*\" \"" + win(dir.path()) + "\" \"[f]\" \"multiple\"", {a, b},
       win(a) + ";" + win(b), true},
      {"FileOpenBox \"t\" \"\" \"\" \"[f]\" \"ReadOnly, MULTIPLE\"", {a}, win(a), true},
      {"FileOpenBox \"t\" \"\" \"\" \"[f]\" \"\"", {a, b}, win(a), false},
      {"FileOpenBox \"t\" \"\" \"\" \"[f]\" \"MULTIPLE\"", {}, "", true},
      {"FileSaveBox \"t\" \"\" \"\" \"[f]\"", {a + ".."}, win(a), false},
      {"FileSaveBox \"t\" \"\" \"\" \"[f]\"", {}, "", false},
      {"FolderBox \"t\" \"[f]\"", {dir.path()}, win(dir.path()), false},
  };
  // The save answer "a.txt.." comes back as a.txt, its trailing dots dropped.
  for (const Case& c : cases) {
    answer = c.answer;
    rt.vars().set("[f]", "viejo");
    run(c.script);
    EXPECT_EQ(var("[f]"), c.value) << c.script;
    EXPECT_EQ(seen.multiple, c.multiple) << c.script;
  }
  // The last two runs check the request itself: kind, title, the folder in host form, filter pairs
  // as Qt name filters, and for a save the file part of the default path as the proposed name.
  run("FileOpenBox \"Abrir\" \"Texto|*.txt;*.log|Todo|*.*\" \"" + win(dir.path()) + "\" \"[f]\" \"\"");
  EXPECT_EQ(seen.kind, FileDialogKind::Open);
  EXPECT_EQ(seen.title, "Abrir");
  EXPECT_EQ(seen.folder, dir.path());
  EXPECT_EQ(seen.filters, QStringList({"Texto (*.txt *.log)", "Todo (*.*)"}));
  run("FileSaveBox \"Guardar\" \"\" \"" + win(dir.path()) + "\\informe.doc\" \"[f]\"");
  EXPECT_EQ(seen.kind, FileDialogKind::Save);
  EXPECT_EQ(seen.folder, dir.path());
  EXPECT_EQ(seen.proposedName, "informe.doc");
}

// filtersFromPairs reads name and pattern pairs, turning ";" between patterns into spaces; a name
// without patterns gets "*", and an empty name takes the pattern text as its name.
TEST(FileFilters, PairsBecomeNameFilters) {
  struct Case {
    QString pairs;
    QStringList filters;
  } cases[] = {
      {"", {}},
      {"Imágenes|*.bmp;*.jpg", {"Imágenes (*.bmp *.jpg)"}},
      {"A|*.a|B|*.b", {"A (*.a)", "B (*.b)"}},
      {"A|*.a|Sueltos", {"A (*.a)", "Sueltos (*)"}},  // an odd last part matches everything
      {"|*.txt", {"*.txt (*.txt)"}},
      {"Vacío|", {"Vacío (*)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(filtersFromPairs(c.pairs), c.filters) << c.pairs.toStdString();
}

}  // namespace
}  // namespace rivaze::windows
