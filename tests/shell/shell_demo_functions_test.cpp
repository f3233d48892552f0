// The demo's functions page, as the demo holds it: its buttons call a function file in the
// action language, one in JScript and a command of the embedded sample plug-in, and the text
// beside them shows each result.
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "objects/pagelist.h"
#include "objects/types.h"
#include "played_fixture.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/workform.h"

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reaches the package as
// an entry with no data instead of failing here.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a package entry of the given kind from a file on disk, under the given name.
PackEntry entry(std::string name, int kind, const QString& path) {
  PackEntry e;
  e.name = std::move(name);
  e.kind = kind;
  e.data = readAll(path);
  return e;
}

TEST(DemoFunctions, ButtonsCallFunctionFilesAndAPlugInCommand) {
  const QString demo = QStringLiteral(RIVAZE_SOURCE_DIR "/examples/demo/");
  const QByteArray page = demoPage("Funciones");
  // The two function files are named with kEmbeddedPrefix, while the plug-in keeps its bare file
  // name and the plug-in kind.
  std::vector<PackEntry> files = {
    entry(std::string(kEmbeddedPrefix) + "saludo.fvf", kKindOther, demo + "saludo.fvf"),
    entry(std::string(kEmbeddedPrefix) + "cuenta.js", kKindOther, demo + "cuenta.js"),
    entry("fvsample_native.so", kKindPlugin, QStringLiteral(RIVAZE_BINARY_DIR "/plugins/fvsample_native.so")),
  };
  // The plug-in is the last entry, and readAll leaves its data empty when the built plug-in file
  // is absent.
  ASSERT_FALSE(files.back().data.isEmpty()) << "the sample plug-in is built with the tests";
  Played p(QByteArray("ShowErrors=No\r\n") + page, files);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  // Each row names a button, the variable its call must set, the value expected in it, and the
  // text that must then appear in FuncResultados.
  struct Case { const char* button; const char* var; const char* value; const char* shown; };
  const Case cases[] = {
    {"LlamarFolvane", "[Saludo]", "Hola, RIVaze", "Acciones: Hola, RIVaze"},
    {"LlamarJs", "[Cuenta]", "42 desde JScript", "JScript: 42 desde JScript"},
    {"LlamarPlugin", "[DesdePlugin]", "Plug-in: Hola, RIVaze", "Plug-in: Hola, RIVaze"},
  };
  for (const Case& c : cases) {
    objects::FoundObject button = pages.findObject(c.button);
    ASSERT_TRUE(button) << c.button;
    QTest::mouseClick(button.object, Qt::LeftButton, {}, QPoint(10, 10));
    // EXPECT rather than ASSERT, so a call that times out still has its shown text checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.var(c.var) == c.value; }, 10000)) << c.button << ": " << p.var(c.var);
    // Settles after the variable changes so the result text has been updated before it is read.
    p.settle();
    auto* text = qobject_cast<objects::TFolvaneText*>(pages.findObject("FuncResultados").object);
    ASSERT_NE(text, nullptr);
    // Searched as a substring, since the text box can hold more than the latest result.
    EXPECT_NE(text->plainText().find(c.shown), std::string::npos) << text->plainText();
  }
  // Checked after all three calls, so an error from any of them shows here.
  EXPECT_EQ(p.var("[LastError]"), "");
}

}  // namespace
