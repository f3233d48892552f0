// Reading the publication text out of a container in blocks while it is parsed: the result
// agrees with loading the whole text at once, whatever the block size, and bad entries fail.
#include "publication/loader.h"
#include "publication/publication_reader.h"

#include "container_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace rivaze::shell;
using namespace fixture;

namespace {

// Everything a load produces that the cases can tell apart: header values, page names and
// every object key with its value.
std::string summary(ReadPages& pub) {
  const PublicationSettings& s = pub.settings;
  std::string out = s.title + "|" + s.author + "|" + s.pubVersion + "|" + s.startupAction + "\n";
  for (int i = 0; i <= pub.pages.count(); ++i) {
    rivaze::objects::TFVPage* page = pub.pages.page(i);
    out += "page " + page->name + "\n";
    for (const auto& obj : page->objects)
      for (const auto& [key, value] : obj->keys()) out += std::string(key) + std::string(value) + "\n";
  }
  return out;
}

// A package holding the text as its publication, compressed or stored as it is.
QString packageOf(const Dir& d, const std::string& text, bool compress) {
  ContainerHeader h;
  h.isPackage = true;
  h.applicationMode = kAppPackage;
  QFile f(d.path("pub.pkg"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  QString err;
  EXPECT_TRUE(writeContainer(f, h, {pack(std::string(kPublicationName), QByteArray::fromStdString(text), compress, kKindPublication)}, &err))
      << err.toStdString();
  return d.path("pub.pkg");
}

// A text of many objects with multi-line values, long enough for many small blocks.
std::string objectsText(int pages) {
  std::string t = "Title=Blocks\r\nStartupAction=SetVar \"[a]\" \"1\"\xb6SetVar \"[b]\" \"2\"\r\n";
  for (int p = 0; p < pages; ++p) {
    t += "NewPage=Page " + std::to_string(p) + "\r\n";
    for (int o = 0; o < 4; ++o)
      t += "ObjectType=3\r\nName=O" + std::to_string(p) + "_" + std::to_string(o) + "\r\nX=" + std::to_string(o) +
           "\r\nText=Line one\xb6Line two\r\nObjAction=GotoPage \"Page 1\"\r\n";
  }
  return t;
}

}  // namespace

// Texts whose lines meet the block cuts in every way (a CR last in a block, a line longer than
// a block, no final CR LF, NUL bytes in and across the 2048-byte chunks), each read with block
// sizes from tiny to larger than the text, compressed and stored: the same as a whole load.
TEST(PublicationReader, BlocksAgreeWithTheWholeText) {
  std::string withNuls = objectsText(30);
  withNuls[100] = '\0';                  // drops the rest of the first chunk
  withNuls[2047] = '\0';                 // the last byte of a chunk
  withNuls[4095 + 1000] = '\0';          // mid-chunk, far from the others
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"objects", objectsText(60)},
      {"no final line end", "Title=A\r\nAuthor=B\r\nPubVersion=3"},
      {"a line longer than the blocks", "Title=T\r\nAuthor=" + std::string(20000, 'x') + "\r\nPubVersion=2\r\n"},
      {"lone CR and LF", "Title=a\rb\nc\r\n\r\r\n\n\r\nAuthor=z\r"},
      {"NUL bytes", withNuls},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    ReadPages whole;
    ASSERT_TRUE(loadPublicationText(whole, c.text).ok) << c.what;
    const std::string want = summary(whole);
    for (bool compress : {true, false}) {
      Dir d;
      const QString path = packageOf(d, c.text, compress);
      Container con;
      ASSERT_EQ(con.open(path), kResultOk) << con.lastErrorText().toStdString();
      for (std::size_t block : {2u, 3u, 17u, 100u, 4096u, 1u << 20}) {
        ReadPages pub;
        LoadResult r = readPublication(con, kPublicationName, pub, pub.pages, {}, block);
        ASSERT_TRUE(r.ok) << c.what << " " << r.error;
        EXPECT_EQ(summary(pub), want) << c.what << ", block " << block << (compress ? ", compressed" : ", stored");
      }
    }
  }
}

// Progress climbs to 100 in order, measured against the whole text.
TEST(PublicationReader, ProgressReachesOneHundred) {
  Dir d;
  const QString path = packageOf(d, objectsText(200), true);
  Container con;
  ASSERT_EQ(con.open(path), kResultOk);
  std::vector<int> seen;
  LoadOptions opt;
  opt.progress = [&](int p) { seen.push_back(p); };
  ReadPages pub;
  ASSERT_TRUE(readPublication(con, kPublicationName, pub, pub.pages, opt, 1000).ok);
  ASSERT_GT(seen.size(), 10u);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// A missing entry, a stream cut short and data that is no stream at all fail with a reason.
TEST(PublicationReader, UnreadableTextsFail) {
  const QByteArray text = QByteArray::fromStdString(objectsText(40));
  const QByteArray z = zlibOf(text);
  const std::int32_t n = std::int32_t(text.size()), zs = std::int32_t(z.size());
  struct Case {
    const char* what;
    QByteArray entry;
  } cases[] = {
      {"missing", entry("OTHER.TXT", 0, n, 0, zs)},
      {"cut", entry(std::string(kPublicationName), 0, n, 0, zs / 2)},
      {"declares more", entry(std::string(kPublicationName), 0, n + 5000, 0, zs)},
      {"not a stream", entry(std::string(kPublicationName), 0, n, zs, 64)},
  };
  for (const Case& c : cases) {
    Dir d;
    Container con;
    ASSERT_EQ(con.open(d.write("x.pkg", assemble(z + QByteArray(64, '\x5a'), i32(0) + u8(0) + c.entry))), kResultOk)
        << c.what << ": " << con.lastErrorText().toStdString();
    ReadPages pub;
    LoadResult r = readPublication(con, kPublicationName, pub, pub.pages, {}, 4096);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
}
