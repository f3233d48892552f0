// Text objects and articles on a shown page: their rich text drawn inside border and margins
// over their own face, variable fields following their variables, links running scripts and
// jumping to bookmarks, the document freed with the page, and every text of the demo shown.
#include "demo_files.h"
#include "pages_fixture.h"

#include "objects/image_cache.h"
#include "objects/painting.h"
#include "richtext/document.h"
#include "script/runtime.h"
#include "script/variables.h"

#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>

using namespace rivaze;
using namespace rivaze::testing;
using namespace rivaze::objects;

namespace {

// Pixels of img inside r within a small distance of colour c.
int inkCount(const QImage& img, const QRect& r, QColor c) {
  // Counts every pixel whose red, green and blue differences from c add up to less than 90; for
  // example (200,20,10) against red gives 55+20+10 = 85 and counts, while mid grey (128,128,128)
  // gives 127+128+128 and does not.
  int n = 0;
  // The rectangle is clipped to the image, so a rectangle that reaches past an edge only counts
  // the pixels that exist, and one wholly outside counts 0.
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x) {
      QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 90) ++n;
    }
  return n;
}

// A page holding one text object T at (10,10) 180x80 with the given keys.
std::string textPage(std::initializer_list<std::string_view> keys) {
  // The page and the object's face are both white and the border is 0 wide, so any coloured ink
  // inside 10..190 by 10..90 comes from the text; the given keys follow FontSize, each ending in
  // CRLF.
  std::string out = crlf({"NewPage=P", "PageColor=16777215", "ObjectType=8", "Name=T", "X=10", "Y=10", "W=180",
                          "H=80", "LineWidth=0", "FillColor=16777215", "FontSize=14"});
  for (auto k : keys) {
    out += k;
    out += "\r\n";
  }
  return out;
}

TEST(TextObject, RichTextShowsInItsColours) {
  // Entry 0 of the colour table is empty, so \cf1 picks red; the bold 20-point HHHH must leave
  // over 60 red pixels inside the object and none in the band above it.
  ShownPublication s(textPage({"Text={\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\fs40\\b HHHH}"}));
  QImage img = s.grab();
  EXPECT_GT(inkCount(img, QRect(10, 10, 180, 80), Qt::red), 60);
  EXPECT_EQ(inkCount(img, QRect(0, 0, 200, 10), Qt::red), 0);
}

TEST(TextObject, PlainTextTakesTheFontColourAndKeepsItsLines) {
  // The 0xB6 byte splits the text into two lines, read back as CRLF; TextColor 32768 is taken as
  // (0,128,0), the green the ink is matched against.
  ShownPublication s(textPage({"Text=first\xb6second", "TextColor=32768"}));
  auto* t = static_cast<TFolvaneText*>(s.find("T"));
  EXPECT_EQ(t->plainText(), "first\r\nsecond");
  EXPECT_GT(inkCount(s.grab(), QRect(10, 10, 180, 80), QColor(0, 128, 0)), 40);
}

// Where the ink of a line lies follows the alignment, the border and the margins.
TEST(TextObject, AlignmentBorderAndMarginsPlaceTheText) {
  struct Case {
    const char* name;
    std::string text, keys;
    QRect inkFree;  // page rectangle that must stay blank
  };
  // Each row names a strip that must stay free of black ink: right alignment clears the left 90
  // columns, centring of "WW" clears the left 50, HMargin 30 clears the left 30, VMargin 20 clears
  // the top 20 rows, and a 12-wide white border clears the left 12.
  const Case cases[] = {
      {"right", "{\\rtf1\\qr\\fs28 WW}", "", QRect(10, 10, 90, 80)},
      {"centre", "{\\rtf1\\qc\\fs28 WW}", "", QRect(10, 10, 50, 80)},
      {"margins", "{\\rtf1\\fs28 WWWWWWWWWWWWWWWWWWWW}", "HMargin=30\r\nVMargin=20\r\n", QRect(10, 10, 30, 80)},
      {"marginTop", "{\\rtf1\\fs28 WW}", "VMargin=20\r\n", QRect(10, 10, 180, 20)},
      {"border", "{\\rtf1\\fs28 WW}", "LineWidth=12\r\nLineColor=16777215\r\n", QRect(10, 10, 12, 80)},
  };
  for (const Case& c : cases) {
    // Each row's keys already end in CRLF and go after the Text line.
    std::string pub = textPage({"Text=" + c.text}) + c.keys;
    ShownPublication s(pub);
    QImage img = s.grab();
    // Some ink is required first, so the blank-strip check below cannot pass just because nothing
    // was drawn.
    EXPECT_GT(inkCount(img, QRect(10, 10, 180, 80), Qt::black), 20) << c.name;
    EXPECT_EQ(inkCount(img, c.inkFree, Qt::black), 0) << c.name;
  }
}

TEST(TextObject, HollowTextShowsThePageUnderIt) {
  // PageColor 255 is shown as pure red, which is what the page under the hollow face must show at
  // (150,70), inside the object but clear of the short text.
  ShownPublication s(crlf({"NewPage=P", "PageColor=255", "ObjectType=8", "Name=T", "X=10", "Y=10", "W=180", "H=80",
                           "LineWidth=0", "FillPattern=1", "Text=x"}));
  QImage img = s.grab();
  EXPECT_EQ(img.pixel(150, 70), qRgb(255, 0, 0));
}

TEST(TextObject, VariableFieldsFollowTheirVariables) {
  // The callback sets the variables before the page is shown, so the first render already fills
  // the fields: [a[i]] resolves through [i]=2 to [a2]="two", and the SetVar inside the hidden link
  // target is not a field.
  ShownPublication s(textPage({"Text={\\rtf1 Score [score], nested [a[i]], {\\uldb link}{\\v SetVar \"[x]\" \"[score]\"} end}"}),
                     1, 200, 100, shell::LoadOptions{}, [](ShownPublication& p) {
                       p.rt.vars().set("[score]", "5");
                       p.rt.vars().set("[i]", "2");
                       p.rt.vars().set("[a2]", "two");
                     });
  auto& vars = s.rt.vars();
  auto* t = static_cast<TFolvaneText*>(s.find("T"));
  EXPECT_EQ(t->plainText(), "Score 5, nested two, link end");
  ASSERT_NE(t->document(), nullptr);
  // Only the two shown fields are listed, named in capitals, as broadcastVarChanged must name
  // them.
  EXPECT_EQ(richtext::fieldNames(*t->document()), (std::vector<std::string>{"[SCORE]", "[A[I]]"}));
  vars.set("[score]", "1234");
  s.pub.pages.broadcastVarChanged("[SCORE]", "1234", true);
  EXPECT_EQ(t->plainText(), "Score 1234, nested two, link end");
  vars.set("[i]", "3");
  vars.set("[a3]", "");
  s.pub.pages.broadcastVarChanged("[I]", "3", true);
  // With [i] at 3 the nested field now reads [a3], which is empty.
  EXPECT_EQ(t->plainText(), "Score 1234, nested , link end");
  vars.set("[a3]", "back");
  // A change to [a3] alone refreshes nothing, because no field carries that name; only the next
  // [I] broadcast makes the nested field read [a3] again.
  s.pub.pages.broadcastVarChanged("[A3]", "back", true);  // no field names [A3]
  EXPECT_EQ(t->plainText(), "Score 1234, nested , link end");
  s.pub.pages.broadcastVarChanged("[I]", "3", true);
  EXPECT_EQ(t->plainText(), "Score 1234, nested back, link end");
}

// textArea gives where the document starts inside the widget, so adding the word's position in the
// document gives a widget point for the mouse.
QPoint pointOf(TFolvaneText* t, const QString& text) {
  return t->textArea().topLeft() + pointInDocument(t->document(), text);
}

TEST(TextObject, LinkClickRunsTheTargetWithItsLineBreaks) {
  // A fresh runtime: [a] and [b] start empty.
  ShownPublication s(textPage({"Text={\\rtf1 {\\uldb Go}{\\v SetVar \"[a]\" \"1\"\\'b6SetVar \"[b]\" \"2\"}\\par plain}"}));
  auto& vars = s.rt.vars();
  auto* t = static_cast<TFolvaneText*>(s.find("T"));
  // A click on plain text outside the link must run nothing.
  QTest::mouseClick(t, Qt::LeftButton, {}, pointOf(t, "plain"));
  QApplication::processEvents();
  EXPECT_EQ(vars.valueOf("[a]"), "");
  QTest::mouseClick(t, Qt::LeftButton, {}, pointOf(t, "Go"));
  QApplication::processEvents();
  // The clicked link's shown text is left in [HyperlinkClickedText].
  EXPECT_EQ(vars.valueOf("[HyperlinkClickedText]"), "Go");
  EXPECT_EQ(vars.valueOf("[a]"), "1");
  EXPECT_EQ(vars.valueOf("[b]"), "2");
}

TEST(TextObject, DocumentLivesWhileThePageIsShown) {
  ShownPublication s(textPage({"Text=one"}) + crlf({"NewPage=Q"}));
  auto* t = static_cast<TFolvaneText*>(s.find("T"));
  EXPECT_NE(t->document(), nullptr);
  // Moving to page 2 frees the document, yet SetTxt on the hidden object still takes effect when
  // page 1 is shown again.
  s.view->changeTo(2);
  EXPECT_EQ(t->document(), nullptr);
  t->SetTxt("{\\rtf1 two}");
  s.view->changeTo(1);
  EXPECT_EQ(t->plainText(), "two");
}

// Font changes: mode 2 replaces the characters' styles, mode 1 adds to them; the result is
// kept in Txt as RTF, and without a document the change waits for the next render, which
// writes it back into Txt too, so another visit to the page shows it again.
TEST(TextObject, FontChangesReplaceOrAddTheStyle) {
  struct Case {
    const char* name;
    int mode;
    const char* fontStyle;
    bool shown;
    bool bold, italic;  // of "x", which the document gives bold
  };
  // Mode 2 with style 0 drops the document's bold, mode 2 with style 2 gives italic without bold,
  // and mode 1 keeps the bold and adds italic; the last row makes the change while page 2 is
  // shown, so it waits for the next render.
  const Case cases[] = {
      {"replacePlain", 2, "0", true, false, false},
      {"replaceItalic", 2, "2", true, false, true},
      {"addItalic", 1, "2", true, true, true},
      {"waitsForRender", 2, "2", false, false, true},
  };
  for (const Case& c : cases) {
    ShownPublication s(textPage({"Text={\\rtf1{\\fonttbl{\\f0 Old;}}\\f0\\fs40\\b x}", "Font=DejaVu Serif",
                                 std::string("FontStyle=") + c.fontStyle}) + crlf({"NewPage=Q"}));
    auto* t = static_cast<TFolvaneText*>(s.find("T"));
    if (!c.shown) s.view->changeTo(2);
    t->ChangeFont(c.mode);
    if (!c.shown) s.view->changeTo(1);
    ASSERT_NE(t->document(), nullptr) << c.name;
    QTextCursor at(t->document());
    // The cursor's format is that of the character before it, so position 1 reads the "x".
    at.setPosition(1);
    const QTextCharFormat f = at.charFormat();
    EXPECT_EQ(f.fontWeight() >= QFont::Bold, c.bold) << c.name;
    EXPECT_EQ(f.fontItalic(), c.italic) << c.name;
    EXPECT_EQ(f.fontFamilies().toStringList().value(0), "DejaVu Serif") << c.name;
    // FontSize 14 replaces the 20 points that \fs40 gave.
    EXPECT_EQ(f.fontPointSize(), 14.0) << c.name;
    // The old family name must be gone from the stored RTF, not only from the shown document.
    EXPECT_EQ(t->Txt().find("Old"), std::string::npos) << c.name << ": " << t->Txt();
    // Leaving and coming back rebuilds the document from Txt, which proves the change was written
    // back there.
    s.view->changeTo(2);
    s.view->changeTo(1);
    ASSERT_NE(t->document(), nullptr) << c.name;
    QTextCursor again(t->document());
    again.setPosition(1);
    EXPECT_EQ(again.charFormat().fontFamilies().toStringList().value(0), "DejaVu Serif") << c.name << " (next visit)";
    EXPECT_EQ(again.charFormat().fontItalic(), c.italic) << c.name << " (next visit)";
  }
}

// ---- articles ----

struct ArticleFixture {
  QTemporaryDir dir;
  QString file(const char* name, const QByteArray& data) {
    QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
  }
};

// A long document with a bookmark near its end.
QByteArray longRtf() {
  // Sixty 12-point lines push the Tail bookmark well below the 100-high article, so jumping to it
  // must scroll.
  QByteArray rtf = "{\\rtf1\\fs24 ";
  for (int i = 0; i < 60; ++i) rtf += "line " + QByteArray::number(i) + "\\par ";
  rtf += "{\\*\\bkmkstart Tail}tail{\\*\\bkmkend Tail}\\par}";
  return rtf;
}

TEST(Article, ShowsItsFileAndKeepsItsPlaceAcrossVisits) {
  ArticleFixture f;
  const QString path = f.file("long.rtf", longRtf());
  ShownPublication s(crlf({"NewPage=P", "ObjectType=2", "Name=A", "X=0", "Y=0", "W=200", "H=100",
                           ("FileName=" + path.toStdString()).c_str(), "NewPage=Q"}));
  auto* a = static_cast<TBaseArticle*>(s.find("A"));
  ASSERT_NE(a->document(), nullptr);
  // Each \par comes back as CRLF.
  EXPECT_EQ(a->plainText().substr(0, 13), "line 0\r\nline ");
  EXPECT_GT(inkCount(s.grab(), QRect(0, 0, 180, 100), Qt::black), 30);
  // The bookmark is written "Tail" but found as "TAIL".
  EXPECT_TRUE(a->JumpTo("TAIL"));
  const int at = a->scrollPosition();
  EXPECT_GT(at, 500);
  // An unknown bookmark returns false and leaves the scroll where it was.
  EXPECT_FALSE(a->JumpTo("nowhere"));
  EXPECT_EQ(a->scrollPosition(), at);
  // The scroll position outlives the document, which is freed with the page and rebuilt on return.
  s.view->changeTo(2);
  EXPECT_EQ(a->document(), nullptr);
  s.view->changeTo(1);
  EXPECT_EQ(a->scrollPosition(), at);
  // LoadText(true) brings the article back to the top.
  a->LoadText(true);
  EXPECT_EQ(a->scrollPosition(), 0);
}

TEST(Article, LinksJumpToBookmarksOrRunScripts) {
  ArticleFixture f;
  QByteArray rtf = longRtf();
  // Both links go before the first line; a target starting with ":" jumps to that bookmark, here
  // written "tail", and the other runs as a script.
  rtf.insert(rtf.indexOf("line 0"), "{\\uldb Down}{\\v :tail} {\\uldb Run}{\\v SetVar \"[r]\" \"ran\"}\\par ");
  const QString path = f.file("links.rtf", rtf);
  // A fresh runtime: [r] starts empty.
  ShownPublication s(crlf({"NewPage=P", "ObjectType=2", "Name=A", "X=0", "Y=0", "W=200", "H=100",
                           ("FileName=" + path.toStdString()).c_str()}));
  auto& vars = s.rt.vars();
  auto* a = static_cast<TBaseArticle*>(s.find("A"));
  QTextDocument* doc = a->document();
  ASSERT_NE(doc, nullptr);
  QTest::mouseClick(a, Qt::LeftButton, {}, a->textArea().topLeft() + pointInDocument(doc, "Run"));
  QApplication::processEvents();
  EXPECT_EQ(vars.valueOf("[r]"), "ran");
  // Running a script leaves the scroll at the top.
  EXPECT_EQ(a->scrollPosition(), 0);
  QTest::mouseClick(a, Qt::LeftButton, {}, a->textArea().topLeft() + pointInDocument(doc, "Down"));
  // The jump is checked without processing events, so it happens within the click.
  EXPECT_GT(a->scrollPosition(), 500);
  EXPECT_EQ(vars.valueOf("[HyperlinkClickedText]"), "Down");
}

TEST(Article, CaretCodedTextFilesAreConverted) {
  ArticleFixture f;
  // ^B and ^b turn bold on and off, ^P9 and ^p colour red; one CRLF joins lines with a space, and
  // the blank line ends the paragraph.
  const QString path = f.file("notes.TXT", "Some ^Bbold^b and ^P9red^p words\r\nsecond line\r\n\r\nnext");
  ShownPublication s(crlf({"NewPage=P", "ObjectType=2", "Name=A", "W=200", "H=100",
                           ("FileName=" + path.toStdString()).c_str()}));
  auto* a = static_cast<TBaseArticle*>(s.find("A"));
  ASSERT_NE(a->document(), nullptr);
  EXPECT_EQ(a->plainText(), "Some bold and red words second line \r\nnext ");
  QTextCursor c = a->document()->find("bold");
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  c = a->document()->find("red");
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
}

// With AllowCopy a drag selects and the copy menu copies it as rich text without the link's
// target; without it nothing is selected.
TEST(Article, AllowCopySelectsAndCopiesWithoutHiddenParts) {
  ArticleFixture f;
  // The hidden target mentions [secret] and [Field] is a variable field, so the copy test can see
  // whether either leaks.
  const QString path = f.file("copy.rtf", "{\\rtf1\\fs24 {\\b first} {\\uldb link}{\\v SetVar \"[secret]\" \"1\"} words\\par second [Field]\\par third}");
  for (bool allow : {true, false}) {
    ShownPublication s(crlf({"NewPage=P", "ObjectType=2", "Name=A", "W=300", "H=100", allow ? "AllowCopy=Yes" : "AllowCopy=No",
                             ("FileName=" + path.toStdString()).c_str()}),
                       1, 200, 100, shell::LoadOptions{},
                       [](ShownPublication& p) { p.rt.vars().set("[Field]", "value"); });
    auto* a = static_cast<TBaseArticle*>(s.find("A"));
    ASSERT_NE(a->document(), nullptr);
    EXPECT_EQ(a->cursor().shape(), allow ? Qt::IBeamCursor : Qt::ArrowCursor);
    const QPoint origin = a->textArea().topLeft();
    // The drag starts 2 pixels left of "first", so the whole word is selected, and ends at the
    // start of "third", so that word stays out.
    const QPoint from = origin + pointInDocument(a->document(), "first") - QPoint(2, 0);
    const QPoint to = origin + pointInDocument(a->document(), "third");
    QTest::mousePress(a, Qt::LeftButton, {}, from);
    // The move carries the left button among the held buttons, so the widget takes it as a drag.
    QMouseEvent move(QEvent::MouseMove, to, a->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a, &move);
    QTest::mouseRelease(a, Qt::LeftButton, {}, to);
    EXPECT_EQ(a->hasSelection(), allow);
    // CopySelection reports false when AllowCopy is No, since nothing could be selected.
    EXPECT_EQ(a->CopySelection(), allow);
    if (!allow) continue;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const std::string rtf = data->data("text/rtf").toStdString();
    EXPECT_NE(rtf.find("first"), std::string::npos);
    EXPECT_NE(rtf.find("value"), std::string::npos);
    // The link's target and the field code stay out of the RTF, while the field's value goes in.
    EXPECT_EQ(rtf.find("secret"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("MERGEFIELD"), std::string::npos) << rtf;
    EXPECT_TRUE(data->text().startsWith(QStringLiteral("first link words\r\nsecond value\r\n"))) << data->text().toStdString();
    EXPECT_FALSE(data->text().contains(QStringLiteral("third")));
    std::unique_ptr<QMenu> menu(a->makeCopyMenu());
    // The menu holds copy and select all, in that order.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[1]->trigger();  // select all
    a->CopySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("first link words\r\nsecond value\r\nthird"));
  }
}

TEST(Article, MissingFileLeavesItEmpty) {
  // A file that cannot be read still gives a document, only an empty one.
  ShownPublication s(crlf({"NewPage=P", "ObjectType=2", "Name=A", "W=100", "H=50", "FileName=/no/such/file.rtf"}));
  auto* a = static_cast<TBaseArticle*>(s.find("A"));
  ASSERT_NE(a->document(), nullptr);
  EXPECT_EQ(a->plainText(), "");
}

// ---- the demo ----

TEST(Demo, ArticlePageShowsFieldsAndFollowsItsLinks) {
  // Variables and the demo's files are set up before the publication is shown, so the article's
  // fields start filled.
  ShownPublication s(demoText(), 1, 640, 480, shell::LoadOptions{}, [](ShownPublication& p) {
    p.rt.vars().set("[Greeting]", "HOLA, MUNDO");
    p.rt.vars().set("[Visits]", "3");
    p.rt.vars().set("[Enlace]", "no");
    p.images.setFiles(std::make_shared<DemoFiles>());
  });
  auto& vars = s.rt.vars();
  // Pages count from 1, and the article page must not be the first.
  const int page = s.pub.pages.indexOf("Articulo");
  ASSERT_GT(page, 0);
  s.view->changeTo(page);
  auto* a = static_cast<TBaseArticle*>(s.find("Guia"));
  ASSERT_NE(a->document(), nullptr);
  const std::string text = a->plainText();
  EXPECT_NE(text.find("El saludo de la publicaci\xf3n es: HOLA, MUNDO. Has visto 3 p\xe1ginas."), std::string::npos) << text;
  EXPECT_NE(text.find("Enlace pulsado: no"), std::string::npos);
  QImage img = s.grab();
  // textArea is in widget coordinates, so pagePosition moves it onto the grabbed page.
  EXPECT_GT(inkCount(img, a->textArea().translated(a->pagePosition()), Qt::black), 300);

  vars.set("[Visits]", "4");
  s.pub.pages.broadcastVarChanged("[VISITS]", "4", true);
  EXPECT_NE(a->plainText().find("Has visto 4 p\xe1ginas."), std::string::npos);

  const QPoint origin = a->textArea().topLeft();
  QTest::mouseClick(a, Qt::LeftButton, {}, origin + pointInDocument(a->document(), "Marcar"));
  QApplication::processEvents();
  EXPECT_EQ(vars.valueOf("[Enlace]"), "pulsado");
  // The script only sets the variable; the broadcast is what refreshes the field text.
  s.pub.pages.broadcastVarChanged("[ENLACE]", "pulsado", true);
  EXPECT_NE(a->plainText().find("Enlace pulsado: pulsado"), std::string::npos);
  EXPECT_EQ(a->scrollPosition(), 0);
  QTest::mouseClick(a, Qt::LeftButton, {}, origin + pointInDocument(a->document(), "Ir al final"));
  EXPECT_GT(a->scrollPosition(), 100);
  // When RIVAZE_DEMO_SHOTS names a folder, the page is saved there as a picture.
  const QString shots = qEnvironmentVariable("RIVAZE_DEMO_SHOTS");
  if (!shots.isEmpty()) s.grab().save(shots + "/article.png");
}

TEST(Demo, EveryTextShows) {
  ShownPublication s(demoText(), 1, 640, 480);
  const QByteArray shots = qgetenv("RIVAZE_DEMO_SHOTS");  // a folder to keep the pictures in
  int texts = 0;
  for (int page = 1; page <= s.pub.pages.count(); ++page) {
    s.view->changeTo(page);
    QImage img = s.grab();
    if (!shots.isEmpty()) img.save(QString::fromLocal8Bit(shots) + QStringLiteral("/page%1.png").arg(page));
    for (TFolvaneObj* o : s.pub.pages.surface(page)->objects()) {
      auto* t = qobject_cast<TFolvaneText*>(o);
      if (!t) continue;
      ++texts;
      EXPECT_FALSE(t->plainText().empty()) << t->Name();
      QRect area = t->textArea().translated(t->pagePosition());
      // Ink is looked for in the object's own font colour, after pubColor turns the stored number
      // into a QColor.
      EXPECT_GT(inkCount(img, area, pubColor(t->FontColor())), 30) << t->Name() << " on page " << page;
    }
  }
  // At least four text objects must have been found across all the demo pages.
  EXPECT_GE(texts, 4);
}

}  // namespace
