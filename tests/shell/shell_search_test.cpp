// The text search in the real window: patterns and shown files as functions, then the walk
// through pages and objects, resumption, the scope, the marking, and the find commands.
#include "objects/buttons.h"
#include "objects/edits.h"
#include "objects/pagelist.h"
#include "objects/types.h"
#include "platform/codepage.h"
#include "script/messages.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "shell/workform.h"
#include "windows/custom_windows.h"
#include "windows/search.h"
#include "played_fixture.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// Each case calls findInText from a start index and checks the match index and length. Matching
// ignores case, also for accented letters. A start past the match gives -1: "MUNDO" from 6 misses
// the one at 5, and "uno" from 1 finds the second at 8. An empty pattern finds nothing, and "." is
// taken literally. For "tes*con" in "el tesoro escondido", the match starts at 3 and "*" spans
// "oro es", so the length is 12.
TEST(SearchPatterns, CaseWildcardsAndStart) {
  struct Case {
    const char* text;
    const char* pattern;
    // at is the expected index, or -1 for no match; length is checked only when at is not
    // negative.
    int from, at, length;
  } cases[] = {
      {"Hola Mundo", "mundo", 0, 5, 5},   {"Hola Mundo", "MUNDO", 6, -1, 0}, {"uno dos uno", "uno", 1, 8, 3},
      {"el tesoro escondido", "tes*con", 0, 3, 12}, {"abc", "", 0, -1, 0}, {"a.b", ".", 0, 1, 1},
      {"Canción", "CANCIÓN", 0, 0, 7},    {"abc", "b", 9, -1, 0},
  };
  for (const Case& c : cases) {
    int len = 0;
    EXPECT_EQ(windows::findInText(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), c.from, &len), c.at)
        << c.text << " / " << c.pattern;
    // len is left unchecked on a miss, so a miss can leave any value in it.
    if (c.at >= 0) EXPECT_EQ(len, c.length) << c.text << " / " << c.pattern;
  }
}

// [name] is set first because file names in a line are expanded from variables, so "[name].txt"
// becomes guia.txt.
TEST(SearchPatterns, TextWindowLinesNameTheFilesTheyShow) {
  script::ScriptRuntime rt;
  rt.vars().set("[name]", "guia");
  // Only two files come out of four lines: the SetVar line names none and the commented-out
  // TextWindow is skipped. The broken third text still lets the b.rtf window after it be found.
  const auto files = windows::shownFiles(
      rt, "SetVar \"[x]\" \"1\"\r\n// TextWindow \"a\" \"0\" \"0\" \"1\" \"1\" \"comentario.txt\" \"\"\r\n"
          "TextWindow \"Ayuda\" \"10\" \"10\" \"200\" \"100\" \"[name].txt\" \"WORDWRAP\"\r\n"
          "TextWindow \"roto\xb6TextWindow \"B\" \"1\" \"1\" \"1\" \"1\" \"b.rtf\" \"\"");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0].name.find("guia.txt"), std::string::npos) << files[0].name;
  // rfind at 0 checks that the kept line starts with the Ayuda TextWindow.
  EXPECT_EQ(files[0].line.rfind("TextWindow \"Ayuda\"", 0), 0u);
  EXPECT_NE(files[1].name.find("b.rtf"), std::string::npos) << files[1].name;
}

// Page Uno holds a visible button whose action shows notas.txt, plus a hidden button. Page Dos
// holds an edit field and a list. Page Tres holds a text. The hits that the search tests expect
// are spread over these objects.
const std::vector<std::string> kPub = {
    "ShowErrors=No", "L_FINDTITLE=Buscar", "L_FINDERROR=No se encuentra.", "L_OK=Aceptar",
    "NewPage=Uno",
    "ObjectType=3", "Name=Boton", "X=10", "Y=10", "W=120", "H=30", "Text=^Abrir el cofre",
    "ObjAction=TextWindow \"Notas\" \"10\" \"10\" \"200\" \"100\" \"notas.txt\" \"\"",
    "ObjectType=3", "Name=Oculto", "X=10", "Y=50", "W=120", "H=30", "Text=cofre oculto", "Visible=No",
    "NewPage=Dos",
    "ObjectType=9", "Name=Campo", "X=10", "Y=10", "W=200", "H=22", "Text=uno dos uno",
    "ObjectType=10", "Name=Lista", "X=10", "Y=40", "W=200", "H=80", "Text=cero\xb6uno\xb6" "dos",
    "NewPage=Tres",
    "ObjectType=8", "Name=Texto", "X=10", "Y=10", "W=300", "H=40", "Text=Un tesoro escondido",
};

// Every hit of a pattern over a scope, as "page:object:position" texts.
std::vector<std::string> allHits(Played& p, const char* pattern, const char* scope) {
  // readFile is replaced so no real file is read. Only a name containing notas.txt gets bytes; any
  // other name reports failure.
  windows::PublicationSearch s(p.form().publication().pages, script::ScriptRuntime::global());
  s.readFile = [](const std::string& name, std::string& bytes) {
    if (name.find("notas.txt") == std::string::npos) return false;
    bytes = "El cofre tiene un mapa.";
    return true;
  };
  std::vector<std::string> out;
  windows::SearchHit hit;
  std::string missing;
  // The 20-hit cap ends the loop even if next kept reporting hits.
  while (out.size() < 20 && s.next(QString::fromUtf8(pattern), scope, hit, missing))
    out.push_back(std::to_string(hit.page) + ":" + (hit.object ? hit.object->Name() : "file") + ":" +
                  std::to_string(hit.item >= 0 ? hit.item : hit.position));
  // A missing title is appended last, after any hits found before the walk stopped.
  if (s.missedTitle()) out.push_back("missing " + missing);
  return out;
}

TEST(Search, WalksPagesObjectsAndShownFilesInOrder) {
  Played p(pubText(kPub), {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  using V = std::vector<std::string>;
  // "uno" in "uno dos uno" gives hits 0 and 8. In the list, item 1 matches.
  EXPECT_EQ(allHits(p, "uno", "ALL"), (V{"2:Campo:0", "2:Campo:8", "2:Lista:1"}));
  EXPECT_EQ(allHits(p, "cofre", "ALL"), (V{"1:Boton:-1", "1:file:3"}));  // the hidden button is skipped
  // The scope is a title list, so only Tres is searched before Uno, and upper case still matches
  // "tesoro" at 3.
  EXPECT_EQ(allHits(p, "TESORO", "Tres|Uno"), (V{"3:Texto:3"}));
  // CURRENT covers only the page shown after settling, which holds no "tesoro".
  EXPECT_EQ(allHits(p, "tesoro", "CURRENT"), V{});
  // A title list names its pages as the walk reaches them: the pages before a missing title
  // are searched, and the walk ends at it.
  EXPECT_EQ(allHits(p, "uno", "Dos|Nada|Uno"), (V{"2:Campo:0", "2:Campo:8", "2:Lista:1", "missing Nada"}));
  // The missing title comes first here, so Dos is never reached.
  EXPECT_EQ(allHits(p, "uno", "Nada|Dos"), (V{"missing Nada"}));
  // The trailing empty title counts as a missing page with an empty name.
  EXPECT_EQ(allHits(p, "tesoro", "Tres|"), (V{"3:Texto:3", "missing "}));
}

TEST(Search, PlainAndRichTextsOfPagesNotShownMatchAlike) {
  // Line breaks and no-break spaces count as the document shows them, whether the text is
  // plain (read without a document) or RTF.
  Played p(pubText({"ShowErrors=No", "NewPage=Uno", "NewPage=Dos",
                    "ObjectType=8", "Name=Plano", "X=10", "Y=10", "W=300", "H=40",
                    "Text=uno~dos\xa0tres Dos tres",
                    "ObjectType=8", "Name=Rico", "X=10", "Y=60", "W=300", "H=40",
                    "Text={\\rtf1 uno\\par dos\\'a0tres Dos tres}"}),
           {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  using V = std::vector<std::string>;
  // In each text, "dos tres" matches at 4, after "uno" and a line break, and again at 13. The
  // no-break space between dos and tres matches the blank in the pattern.
  EXPECT_EQ(allHits(p, "dos tres", "Dos"), (V{"2:Plano:4", "2:Plano:13", "2:Rico:4", "2:Rico:13"}));
  // "*" reaches the capital "Dos" on the same line, so each object has one hit, at 4.
  EXPECT_EQ(allHits(p, "dos*DOS", "Dos"), (V{"2:Plano:4", "2:Rico:4"}));
  EXPECT_EQ(allHits(p, "uno*tres", "Dos"), V{});  // "*" stays within a line
  EXPECT_EQ(allHits(p, "o d", "Dos"), V{});  // the line break is no blank
}

TEST(Search, RichTextsOfPagesNotShownReadAsTheirShownDocuments) {
  // The text of a page not shown is read without laying a document out; it must be the text
  // the shown page's document holds, whatever the RTF carries.
  const char* const texts[] = {
      "{\\rtf1\\ansi uno\\par dos\\line tres\\tab cuatro}",
      "{\\rtf1\\ansi visible{\\v oculto}\\v0  fin}",
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0\\cf1 P\\'e1gina \\u8364? euro}",
      "{\\rtf1\\ansi antes {\\field{\\*\\fldinst HYPERLINK \"destino\"}{\\fldrslt enlace}} despu\\'e9s}",
      "{\\rtf1\\ansi {\\*\\bkmkstart marca}aqu\\'ed{\\*\\bkmkend marca} \\bullet\\emdash\\~x\\par\\par}",
      "{\\rtf1\\ansi\\uc2 dos\\u233\\'e9\\'e9 bytes {\\b negrita}\\plain  llano\\{\\}\\\\}",
      "{\\rtf1\\ansi imagen {\\pict\\pngblip\\picw10\\pich10 89504e47} tras}",
      "{\\rtf1\\ansi sin cierre {\\i cursiva",
  };
  // Every RTF text is placed twice: the T0_ copies on page Uno, which is shown, and the T1_ copies
  // on page Dos, which is not.
  std::vector<std::string> lines = {"ShowErrors=No", "NewPage=Uno"};
  for (int page = 0; page < 2; ++page) {
    if (page == 1) lines.push_back("NewPage=Dos");
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      // Y steps by 30 so the 25-high texts do not overlap.
      lines.insert(lines.end(), {"ObjectType=8", "Name=T" + std::to_string(page) + "_" + std::to_string(i),
                                 "X=10", "Y=" + std::to_string(10 + 30 * int(i)), "W=300", "H=25",
                                 std::string("Text=") + texts[i]});
    }
  }
  Played p(pubText(lines), {});
  ASSERT_EQ(p.code(), 0);
  p.settle();
  objects::TFVPageList& pages = p.form().publication().pages;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    auto* shown = qobject_cast<objects::TFolvaneText*>(pages.findObject("T0_" + std::to_string(i)).object);
    auto* hidden = qobject_cast<objects::TFolvaneText*>(pages.findObject("T1_" + std::to_string(i)).object);
    ASSERT_TRUE(shown && hidden) << i;
    ASSERT_NE(shown->document(), nullptr) << i;   // read from the page's document
    ASSERT_EQ(hidden->document(), nullptr) << i;  // read from the text alone
    // readableTexts gives the pieces a search reads; count and text must agree piece by piece.
    const auto a = windows::readableTexts(shown), b = windows::readableTexts(hidden);
    ASSERT_EQ(a.size(), b.size()) << texts[i];
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].text, b[k].text) << texts[i];
  }
}

TEST(Search, FindFirstBringsThePageUpAndMarksTheMatch) {
  Played p(pubText(kPub), {});
  ASSERT_EQ(p.code(), 0);
  // FindFirst both searches and brings the match's page, Dos, to the front. The match is in Campo,
  // at 4.
  p.run("FindFirst \"dos uno\" \"ALL\"");
  p.settle();
  EXPECT_EQ(p.form().currentPage(), 2);
  auto* field = qobject_cast<objects::TFolvaneEditField*>(p.form().publication().pages.findObject("Campo").object);
  ASSERT_NE(field, nullptr);
  // The field's inner QLineEdit holds the selection that marks the match.
  auto* line = qobject_cast<QLineEdit*>(field->inner());
  EXPECT_EQ(line->selectedText().toStdString(), "dos uno");
  // Not found: the find error box, and the search starts afresh next time.
  ::testing::internal::CaptureStderr();
  // No hit follows the first one, so FindNext shows the find error box, titled from L_FINDTITLE
  // with the text of L_FINDERROR. The expected output shows the box written to standard error.
  p.run("FindNext");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "dialog: Buscar: No se encuentra.\n");
  // A missing page in the scope: [LastError], no box.
  ::testing::internal::CaptureStderr();
  p.run("FindFirst \"uno\" \"Nada\"");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // [LastError] holds the quoted missing title and message 246, joined by "||".
  EXPECT_EQ(p.var("[LastError]"), "\"Nada\"||" + script::message(246));
  p.run("FindFirst \"tesoro\" \"ALL\"");
  p.settle();
  EXPECT_EQ(p.form().currentPage(), 3);
  ASSERT_NE(windows::findWindow(&p.form().publication().pages), nullptr);
  EXPECT_FALSE(windows::findWindow(&p.form().publication().pages)->isVisible());  // FindFirst searches without showing it
  // Find shows the same window object that FindFirst left hidden.
  p.run("Find \"ALL\"");
  EXPECT_TRUE(windows::findWindow(&p.form().publication().pages)->isVisible());
}

TEST(Search, AnArticleMatchIsSelectedAndScrolledTo) {
  std::string text;
  // The 200 filler lines put the needle far below the first lines of the article.
  for (int i = 0; i < 200; ++i) text += "L\xednea de relleno " + std::to_string(i) + "\r\n";
  text += "Aqu\xed est\xe1 la aguja.\r\n";
  PackEntry file;
  // The embedded prefix makes the pack entry the file that the article's "embedded:" FileName
  // names.
  file.name = std::string(kEmbeddedPrefix) + "largo.txt";
  file.data = QByteArray::fromStdString(text);
  Played p(pubText({"ShowErrors=No", "NewPage=Uno", "NewPage=Dos", "ObjectType=2", "Name=Art", "X=10", "Y=10",
                    "W=300", "H=100", "FileName=embedded:\\\\\\largo.txt", "ScrollBar=Yes"}),
           {file});
  ASSERT_EQ(p.code(), 0);
  // The upper-case pattern still finds "aguja" on the second page.
  p.run("FindFirst \"AGUJA\" \"ALL\"");
  p.settle();
  EXPECT_EQ(p.form().currentPage(), 2);
  auto* art = qobject_cast<objects::TBaseArticle*>(p.form().publication().pages.findObject("Art").object);
  ASSERT_NE(art, nullptr);
  EXPECT_TRUE(art->hasSelection());
  EXPECT_GT(art->scrollPosition(), 0);  // the match is far below the first lines
}

TEST(Search, AMatchInAShownFileOpensItsTextWindowMarked) {
  PackEntry notes;
  notes.name = std::string(kEmbeddedPrefix) + "notas.txt";
  notes.data = "Primera l\xednea\r\nEl cofre tiene un mapa.\r\n";
  Played p(pubText({"ShowErrors=No", "NewPage=Uno", "ObjectType=3", "Name=Boton", "X=10", "Y=10", "W=120", "H=30",
                    "Text=Ver notas",
                    "ObjAction=TextWindow \"Notas\" \"10\" \"10\" \"200\" \"100\" \"notas.txt\" \"\""}),
           {notes});
  ASSERT_EQ(p.code(), 0);
  p.run("FindFirst \"mapa\" \"ALL\"");
  p.settle();
  const auto& all = windows::WindowManager::instance();
  // Exactly one window is open: the text window opened for the hit.
  EXPECT_EQ(all.count(), 1);
  windows::TFloatingWindowForm* w = nullptr;
  // The last visible floating top-level window is taken as the text window showing notas.txt.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<windows::TFloatingWindowForm*>(top); f && f->isVisible()) w = f;
  ASSERT_NE(w, nullptr);
  auto* article = qobject_cast<objects::TBaseArticle*>(w->content());
  ASSERT_NE(article, nullptr);
  EXPECT_TRUE(article->hasSelection());
  // The window is closed so it does not stay open after the test.
  p.run("CloseWindow \"\"");
}

}  // namespace
