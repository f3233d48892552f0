// Reading containers: hand-made bytes, every header variant, lookups, reads and damaged files.
#include <QBuffer>
#include <QRandomGenerator>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "container_fixture.h"

using namespace rivaze::shell;
using namespace fixture;

namespace {

// Opens bytes written to a file named name in dir.
int openBytes(Container& c, const Dir& d, const QByteArray& bytes, const QString& name = "pub.exe") {
  return c.open(d.write(name, bytes));
}

// Peak address space of this process in KB (VmPeak: every allocation counts, touched or not),
// or -1 when unknown.
long peakAddressSpaceKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Bytes that do not compress (the stored stream is as large as the data).
QByteArray noise(qsizetype n) {
  QByteArray b(n, 0);
  QRandomGenerator gen(1234);
  for (char& ch : b) ch = char(gen.generate() & 0xFF);
  return b;
}

}  // namespace

// A package written byte by byte: one raw and one compressed entry right after the test-run byte.
TEST(ContainerRead, HandMadePackage) {
  Dir d;
  QByteArray raw = "hello";
  QByteArray text = "[Publication]\r\nTitle=Agenda\r\n";
  QByteArray z = zlibOf(text);
  QByteArray data = QByteArray("PLAYER") + raw + z;  // 6 bytes stand for an executable image
  QByteArray dir = i32(0x1234) + u8(0) +
                   entry("embedded:\\\\\\a.txt", 0, 0, 6, 5) +
                   entry("RUNTIME.PUB", 1, std::int32_t(text.size()), 11, std::int32_t(z.size()));
  Container c;
  ASSERT_EQ(openBytes(c, d, assemble(data, dir), "demo.PKG"), kResultOk) << c.lastErrorText().toStdString();
  EXPECT_TRUE(c.header().isPackage);
  EXPECT_EQ(c.applicationMode(), kAppPackage);
  EXPECT_EQ(c.header().stamp, 0x1234);
  ASSERT_EQ(c.entries().size(), 2u);
  QByteArray got;
  EXPECT_EQ(c.readEntry("EMBEDDED:\\\\\\A.TXT", got), kResultOk);
  EXPECT_EQ(got, raw);
  EXPECT_EQ(c.readEntry("runtime.pub", got), kResultOk);
  EXPECT_EQ(got, text);
  EXPECT_EQ(c.find("RUNTIME.PUB")->kind, kKindPublication);
}

// An executable written byte by byte: screen-saver mode with a test-run block and a preview name.
TEST(ContainerRead, HandMadeScreenSaverTestRun) {
  Dir d;
  QByteArray pic = "not really a picture";
  QByteArray dir = i32(7) + u8(3) + i32(4) + sstr("C:\\dbg") + sstr("C:\\fn") + sstr("C:\\btn") + sstr("") +
                   u8(1) + u8(1) + sstr("splash.png") + sstr("preview.png") +
                   entry("C:\\pics\\preview.png", 3, 0, 0, std::int32_t(pic.size()), 640, 480, 1);
  Container c;
  ASSERT_EQ(openBytes(c, d, assemble(pic, dir)), kResultOk) << c.lastErrorText().toStdString();
  const ContainerHeader& h = c.header();
  EXPECT_EQ(h.testRunMode, 3);
  EXPECT_EQ(h.startPage, 4);
  EXPECT_EQ(h.debuggerFolder, "C:\\dbg");
  EXPECT_EQ(h.functionFolder, "C:\\fn");
  EXPECT_EQ(h.buttonLibraryFolder, "C:\\btn");
  EXPECT_EQ(h.iconFile, "");
  EXPECT_TRUE(h.debuggerWanted());
  EXPECT_EQ(h.applicationMode, kAppScreenSaver);
  EXPECT_TRUE(h.singleInstance);
  EXPECT_FALSE(h.changeDisplay);
  EXPECT_EQ(h.splashImage, "splash.png");
  EXPECT_EQ(h.previewImage, "preview.png");
  auto facts = c.pictureFacts("c:/pics/PREVIEW.png");
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->width, 640);
  EXPECT_EQ(facts->height, 480);
  EXPECT_TRUE(facts->hasAlpha);
}

// The writer's directory bytes for a window application with a display block, checked by hand.
TEST(ContainerRead, WriterDirectoryBytes) {
  ContainerHeader h;
  h.stamp = 1;
  h.applicationMode = kAppWindow;
  h.changeDisplay = true;
  h.displayWidth = 800;
  h.displayHeight = 600;
  h.displayDepth = 16;
  h.splashImage = "s";
  LibRec e;
  e.name = "x";
  e.kind = 3;
  e.offset = 10;
  e.storedSize = 2;
  e.width = 5;
  e.height = 6;
  QByteArray want = i32(1) + u8(0) + u8(0) + u8(0) + u8(1) + i32(800) + i32(600) + u8(16) + sstr("s") +
                    entry("x", 3, 0, 10, 2, 5, 6, 0);
  EXPECT_EQ(encodeDirectory(h, {e}), want);
  h.isPackage = true;
  EXPECT_EQ(encodeDirectory(h, {e}), i32(1) + u8(0) + entry("x", 3, 0, 10, 2, 5, 6, 0));
}

// Every header variant goes through writer and reader with its entry intact after it.
TEST(ContainerRead, HeaderVariantsRoundTrip) {
  struct Case {
    const char* what;
    const char* file;
    std::function<void(ContainerHeader&)> set;
  };
  const Case cases[] = {
      {"plain window", "a.exe", [](ContainerHeader&) {}},
      {"test run 1", "a.exe", [](ContainerHeader& h) { h.testRunMode = 1; h.iconFile = "C:\\i.ico"; }},
      {"test run 2", "a.exe", [](ContainerHeader& h) { h.testRunMode = 2; h.functionFolder = "F"; }},
      {"test run 3 start page", "a.exe", [](ContainerHeader& h) { h.testRunMode = 3; h.startPage = 9; h.debuggerFolder = "D"; }},
      {"display change", "a.exe", [](ContainerHeader& h) { h.changeDisplay = true; h.displayWidth = 1024; h.displayHeight = 768; h.displayDepth = 32; }},
      {"screen saver", "a.scr", [](ContainerHeader& h) { h.applicationMode = kAppScreenSaver; h.previewImage = "p.png"; h.splashImage = "s.png"; }},
      {"tray single instance", "a.exe", [](ContainerHeader& h) { h.applicationMode = kAppTray; h.singleInstance = true; }},
      {"package", "a.pkg", [](ContainerHeader& h) { h.isPackage = true; }},
      {"package test run 3", "b.Pkg", [](ContainerHeader& h) { h.isPackage = true; h.testRunMode = 3; h.startPage = 2; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContainerHeader h;
    h.stamp = 42;
    k.set(h);
    Dir d;
    QByteArray bytes = buildContainer(h, {pack("first.txt", "first", false), pack("second.txt", "second")}, "MZ-image");
    ASSERT_FALSE(bytes.isEmpty());
    Container c;
    ASSERT_EQ(openBytes(c, d, bytes, k.file), kResultOk) << c.lastErrorText().toStdString();
    const ContainerHeader& g = c.header();
    EXPECT_EQ(g.stamp, 42);
    EXPECT_EQ(g.testRunMode, h.testRunMode);
    EXPECT_EQ(g.startPage, h.startPage);
    EXPECT_EQ(g.debuggerFolder, h.debuggerFolder);
    EXPECT_EQ(g.functionFolder, h.functionFolder);
    EXPECT_EQ(g.iconFile, h.iconFile);
    EXPECT_EQ(g.isPackage, h.isPackage);
    EXPECT_EQ(g.applicationMode, h.isPackage ? kAppPackage : h.applicationMode);
    EXPECT_EQ(g.singleInstance, h.singleInstance);
    EXPECT_EQ(g.changeDisplay, h.changeDisplay);
    EXPECT_EQ(g.displayWidth, h.displayWidth);
    EXPECT_EQ(g.displayHeight, h.displayHeight);
    EXPECT_EQ(g.displayDepth, h.displayDepth);
    EXPECT_EQ(g.splashImage, h.splashImage);
    EXPECT_EQ(g.previewImage, h.previewImage);
    ASSERT_EQ(c.entries().size(), 2u);
    EXPECT_EQ(c.entries()[0].name, "first.txt");
    QByteArray got;
    EXPECT_EQ(c.readEntry("second.txt", got), kResultOk);
    EXPECT_EQ(got, "second");
  }
}

// Without the test-run block mode 0 has no strings; mode 2 (tray) has neither display byte nor preview.
TEST(ContainerRead, ModeTwoHasNoDisplayOrPreview) {
  Dir d;
  QByteArray dir = i32(0) + u8(0) + u8(2) + u8(0) + sstr("") + entry("e", 0, 0, 0, 1);
  Container c;
  ASSERT_EQ(openBytes(c, d, assemble("Z", dir)), kResultOk) << c.lastErrorText().toStdString();
  EXPECT_EQ(c.applicationMode(), kAppTray);
  ASSERT_EQ(c.entries().size(), 1u);
  EXPECT_EQ(c.entries()[0].name, "e");
}

// Lookup: later entry wins, any case, "/" as "\", RUNTIME.PUB hidden after loading, short names.
TEST(ContainerRead, LookupRules) {
  Dir d;
  ContainerHeader h;
  h.isPackage = true;
  std::vector<PackEntry> entries = {
      pack("C:\\Pics\\Cat.png", "old cat"),
      pack("RUNTIME.PUB", "pub", true, kKindPublication),
      pack(":logo.bmp", "logo"),
      pack("c:\\pics\\cat.PNG", "new cat", false),
      pack("embedded:\\\\\\Song.wav", "song"),
      pack("D:\\other\\song.wav", "newest song"),
  };
  Container c;
  ASSERT_EQ(openBytes(c, d, buildContainer(h, entries), "x.pkg"), kResultOk);
  struct Case {
    const char* name;
    const char* data;  // nullptr: not found
  };
  const Case before[] = {
      {"C:\\PICS\\CAT.PNG", "new cat"}, {"c:/pics/cat.png", "new cat"}, {"C:/Pics\\Cat.png", "new cat"},
      {"cat.png", nullptr},             {":LOGO.BMP", "logo"},          {"runtime.pub", "pub"},
      {"embedded:\\\\\\song.WAV", "song"}, {"embedded:/song.wav", nullptr}, {"", nullptr},
  };
  for (const Case& k : before) {
    QByteArray got;
    int rc = c.readEntry(k.name, got);
    if (k.data) {
      EXPECT_EQ(rc, kResultOk) << k.name;
      EXPECT_EQ(got, QByteArray(k.data)) << k.name;
    } else {
      EXPECT_EQ(rc, kResultNotFound) << k.name;
    }
  }
  c.setPublicationLoaded();
  QByteArray got;
  EXPECT_EQ(c.readEntry("RUNTIME.PUB", got), kResultNotFound);
  EXPECT_EQ(c.find("Runtime.Pub"), nullptr);
  // Short names: newest entry whose file-name part (or ":" name) matches; unchanged if none.
  EXPECT_EQ(c.resolveShortName("SONG.wav"), "D:\\other\\song.wav");
  EXPECT_EQ(c.resolveShortName("logo.bmp"), ":logo.bmp");
  EXPECT_EQ(c.resolveShortName("cat.png"), "c:\\pics\\cat.PNG");
  EXPECT_EQ(c.resolveShortName("missing.gif"), "missing.gif");
}

// Short names: a ":" name may carry folders; of the entries matching either way the newest wins.
TEST(ContainerRead, ShortNamesNewestOfBothMatches) {
  std::vector<PackEntry> entries = {
      pack(":sub\\a.txt", "colon a", false),     pack("C:\\x\\a.txt", "path a", false),
      pack("C:\\x\\b.txt", "path b", false),   pack(":sub\\b.txt", "colon b", false),
      pack(":c.txt", "colon c", false),          pack("embedded:\\\\\\c.txt", "embedded c", false),
  };
  Dir d;
  Container c;
  ASSERT_EQ(openBytes(c, d, buildContainer(ContainerHeader{}, entries)), kResultOk);
  const std::pair<const char*, const char*> cases[] = {
      {"sub\\a.txt", ":sub\\a.txt"},  {"SUB\\A.TXT", ":sub\\a.txt"},  {"a.txt", "C:\\x\\a.txt"},
      {"sub\\b.txt", ":sub\\b.txt"},  {"b.txt", ":sub\\b.txt"},      {"c.txt", "embedded:\\\\\\c.txt"},
      {"sub\\none.txt", "sub\\none.txt"},
  };
  for (const auto& [name, stored] : cases) EXPECT_EQ(c.resolveShortName(name), stored) << name;
}

// Round trip of sizes that matter, raw and compressed; byte ranges read stored bytes.
TEST(ContainerRead, DataRoundTripAndRanges) {
  QByteArray big(300000, 0);
  QRandomGenerator rng(7);
  for (auto& ch : big) ch = char(rng.bounded(256));
  QByteArray text = QByteArray("line\r\n").repeated(20000);
  struct Case {
    std::string name;
    QByteArray data;
    bool compress;
  };
  std::vector<Case> cases = {{"empty.raw", "", false},  {"empty.z", "", true},   {"one.raw", "x", false},
                             {"one.z", "x", true},      {"big.raw", big, false}, {"big.z", big, true},
                             {"text.z", text, true},    {"text.raw", text, false}};
  std::vector<PackEntry> entries;
  for (const Case& k : cases) entries.push_back(pack(k.name, k.data, k.compress));
  ContainerHeader h;
  Dir d;
  Container c;
  ASSERT_EQ(openBytes(c, d, buildContainer(h, entries, QByteArray(1000, 'E'))), kResultOk);
  for (const Case& k : cases) {
    QByteArray got;
    ASSERT_EQ(c.readEntry(k.name, got), kResultOk) << k.name;
    EXPECT_EQ(got, k.data) << k.name;
    const LibRec* e = c.find(k.name);
    EXPECT_EQ(e->compressed(), k.compress && !k.data.isEmpty()) << k.name;
  }
  // Ranges: clipped at the stored size, 0 beyond it, -2 for a missing name; never inflated.
  char buf[16];
  EXPECT_EQ(c.readRange("text.raw", 6, 10, buf), 10);
  EXPECT_EQ(QByteArray(buf, 10), "line\r\nline");
  EXPECT_EQ(c.readRange("one.raw", 0, 16, buf), 1);
  EXPECT_EQ(c.readRange("one.raw", 1, 16, buf), 0);
  EXPECT_EQ(c.readRange("nothing", 0, 16, buf), kRangeNotFound);
  const LibRec* z = c.find("text.z");
  EXPECT_EQ(c.readRange("text.z", 0, 2, buf), 2);
  EXPECT_EQ(buf[0], 0x78);  // the zlib header, as stored
  EXPECT_EQ(c.readRange("text.z", z->storedSize, 2, buf), 0);
  // copyEntry reports exactly the expected byte count.
  QByteArray out;
  QBuffer ob(&out);
  ob.open(QIODevice::WriteOnly);
  EXPECT_TRUE(c.copyEntry(*c.find("big.z"), ob));
  EXPECT_EQ(out.size(), big.size());
}

// Damaged containers: open answers 100 with a reason and never crashes.
TEST(ContainerRead, BrokenContainersAreRefused) {
  QByteArray goodDir = i32(0) + u8(0) + entry("a", 0, 0, 0, 3);
  QByteArray good = assemble("abc", goodDir);
  auto withTrailer = [&](std::int32_t t) { return good.left(good.size() - 4) + i32(t); };
  auto withU = [&](std::int32_t u) { return good.left(3) + i32(u) + good.mid(7); };
  QByteArray flipped = good;
  flipped[12] = char(flipped[12] ^ 0x55);  // inside the zlib stream
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"three bytes", "abc"},
      {"trailer only", i32(-213)},
      {"trailer past end", withTrailer(100000)},
      {"trailer before start", withTrailer(-1000)},
      {"trailer at the trailer", withTrailer(std::int32_t(good.size()) - 4 - 213)},
      {"huge U", withU(0x7FFFFFFF)},
      {"negative U", withU(-5)},
      {"U one short", withU(std::int32_t(goodDir.size()) - 1)},
      {"U one long", withU(std::int32_t(goodDir.size()) + 1)},
      {"damaged zlib", flipped},
      {"zlib cut", good.left(good.size() - 9) + good.right(4)},
      {"header cut", assemble("", i32(0) + u8(3) + i32(1))},
      {"short string past end", assemble("", i32(0) + u8(1) + sstr("abc").left(3))},
      {"application fields missing", assemble("", i32(0) + u8(0) + u8(0))},
      {"entry cut", assemble("abc", i32(0) + u8(0) + u8(0) + u8(0) + u8(0) + sstr("") + entry("a", 0, 0, 0, 3).left(12))},
      {"data beyond the directory", assemble("abc", goodDir.left(5) + entry("a", 0, 0, 1, 3))},
      {"negative offset", assemble("abc", goodDir.left(5) + entry("a", 0, 0, -1, 3))},
      {"negative size", assemble("abc", goodDir.left(5) + entry("a", 0, 0, 0, -3))},
      {"size past the end", assemble("abc", goodDir.left(5) + entry("a", 0, 0, 0, 0x7FFFFFFF))},
      {"unpacked size impossible", assemble("abc", goodDir.left(5) + entry("a", 0, 0x7FFFFFFF, 0, 3))},
  };
  Dir d;
  for (const Case& k : cases) {
    Container c;
    EXPECT_EQ(c.open(d.write("broken.pkg", k.bytes)), kResultContainer) << k.what;
    EXPECT_FALSE(c.lastErrorText().isEmpty()) << k.what;
    EXPECT_FALSE(c.isOpen()) << k.what;
    EXPECT_TRUE(c.entries().empty()) << k.what;
  }
  Container c;
  EXPECT_EQ(c.open(d.path("no such file.exe")), kResultContainer);
  EXPECT_EQ(c.open(d.write("good.pkg", good)), kResultOk) << c.lastErrorText().toStdString();
}

// A damaged compressed entry opens, but reading it fails cleanly and hands out no bytes.
TEST(ContainerRead, DamagedEntryDataFailsTheRead) {
  QByteArray text = QByteArray("abcdefgh").repeated(1000);
  QByteArray z = zlibOf(text);
  QByteArray garbage(64, '\x5a');
  std::int32_t n = std::int32_t(text.size()), zs = std::int32_t(z.size());
  QByteArray dir = i32(0) + u8(0) + entry("good", 0, n, 0, zs) +
                   entry("cut", 0, n, 0, zs / 2) +             // stream cut in half
                   entry("long", 0, n + 10, 0, zs) +           // declares more than the stream holds
                   entry("garbage", 0, 100, zs, 64) +          // not a zlib stream at all
                   entry("short", 0, n - 10, 0, zs);           // declares less than the stream holds
  Dir d;
  Container c;
  ASSERT_EQ(c.open(d.write("x.pkg", assemble(z + garbage, dir))), kResultOk) << c.lastErrorText().toStdString();
  for (const char* name : {"cut", "long", "garbage"}) {
    QByteArray got = "stale";
    EXPECT_EQ(c.readEntry(name, got), kResultFailed) << name;
    EXPECT_TRUE(got.isEmpty()) << name;
    EXPECT_FALSE(c.lastErrorText().isEmpty()) << name;
  }
  QByteArray got;
  EXPECT_EQ(c.readEntry("good", got), kResultOk);
  EXPECT_EQ(got, text);
  // Reading stops at the declared size; the full walk also wants the stream to end there.
  EXPECT_EQ(c.readEntry("short", got), kResultOk);
  EXPECT_EQ(got, text.left(n - 10));
  struct Verdict {
    const char* name;
    bool sound;
  };
  for (Verdict v : {Verdict{"good", true}, {"cut", false}, {"long", false}, {"garbage", false}, {"short", false}})
    EXPECT_EQ(c.verifyEntry(*c.find(v.name)), v.sound) << v.name;
}

// An entry declaring far more than its stream holds (2 GB from 2 MB, within what deflate could
// reach) fails as damaged without the declared size ever being taken; the same stream with its
// true size reads.
TEST(ContainerRead, DeclaredSizeIsNotAllocatedUpFront) {
  QByteArray data = noise(2 << 20);
  QByteArray z = zlibOf(data);
  const std::int32_t huge = 0x7FFFFFFF;
  ASSERT_LE(qint64(huge), maxInflatedSize(z.size()));  // open lets it through
  QByteArray dir = i32(0) + u8(0) + entry("huge", 0, huge, 0, std::int32_t(z.size())) +
                   entry("true", 0, std::int32_t(data.size()), 0, std::int32_t(z.size()));
  Dir d;
  Container c;
  ASSERT_EQ(c.open(d.write("x.pkg", assemble(z, dir))), kResultOk) << c.lastErrorText().toStdString();
  const long before = peakAddressSpaceKb();
  QByteArray got = "stale";
  EXPECT_EQ(c.readEntry("huge", got), kResultFailed);
  EXPECT_TRUE(got.isEmpty());
  EXPECT_TRUE(c.lastErrorText().contains("damaged")) << c.lastErrorText().toStdString();
  if (before > 0) EXPECT_LT(peakAddressSpaceKb() - before, 256 * 1024) << "KB taken by the failed read";
  EXPECT_EQ(c.readEntry("true", got), kResultOk) << c.lastErrorText().toStdString();
  EXPECT_EQ(got, data);
}

// The result grows with the inflated data: sizes around the growth steps of a stream far
// smaller than its data all read back exactly.
TEST(ContainerRead, GrowingReadKeepsEveryByte) {
  for (qsizetype n : {1, 100, 65535, 65536, 65537, 131073, 1 << 20, (3 << 20) + 7}) {
    QByteArray data(n, 0);
    for (qsizetype i = 0; i < n; ++i) data[i] = char("abcdefg\r\n"[i % 9]);
    QByteArray z = zlibOf(data);
    QByteArray dir = i32(0) + u8(0) + entry("t", 0, std::int32_t(n), 0, std::int32_t(z.size()));
    Dir d;
    Container c;
    ASSERT_EQ(c.open(d.write("g.pkg", assemble(z, dir))), kResultOk) << n;
    QByteArray got;
    EXPECT_EQ(c.readEntry("t", got), kResultOk) << n << " " << c.lastErrorText().toStdString();
    EXPECT_EQ(got, data) << n;
  }
}

// Entry records with the picture facts in every record or only in kind 3 records: the reader takes
// the layout whose records use up the directory exactly with every entry's data before the
// directory block, prefers facts in every entry when both fit, and refuses a directory neither fits.
TEST(ContainerRead, EntryLayouts) {
  using L = EntryLayout;
  const QByteArray data = "0123456789";  // the data area: entries point into these ten bytes
  const QByteArray pkg = i32(0) + u8(0);  // package header: stamp, test-run mode 0
  struct Want {
    std::string name;
    int kind;
    std::int32_t offset, stored, width, height;
    bool alpha;
  };
  struct Case {
    const char* what;
    QByteArray entries;
    std::optional<L> layout;  // nullopt: refused
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"kind 3 between others, facts only there",
       leanEntry("a.txt", 0, 0, 0, 2) + leanEntry("p.png", 3, 0, 2, 3, 640, 480, 1) + leanEntry("b.txt", 6, 0, 5, 5),
       L::FactsInPictureEntries,
       {{"a.txt", 0, 0, 2, 0, 0, false}, {"p.png", 3, 2, 3, 640, 480, true}, {"b.txt", 6, 5, 5, 0, 0, false}}},
      {"kind 3 between others, facts in every record",
       entry("a.txt", 0, 0, 0, 2) + entry("p.png", 3, 0, 2, 3, 640, 480, 1) + entry("b.txt", 6, 0, 5, 5),
       L::FactsInEveryEntry,
       {{"a.txt", 0, 0, 2, 0, 0, false}, {"p.png", 3, 2, 3, 640, 480, true}, {"b.txt", 6, 5, 5, 0, 0, false}}},
      {"kind 3 last, facts only there",
       leanEntry("RUNTIME.PUB", 1, 0, 0, 4) + leanEntry("p.gif", 3, 0, 4, 6, 3, 2, 0),
       L::FactsInPictureEntries,
       {{"RUNTIME.PUB", 1, 0, 4, 0, 0, false}, {"p.gif", 3, 4, 6, 3, 2, false}}},
      {"no kind 3, no facts at all",
       leanEntry("a", 0, 0, 0, 10) + leanEntry("b", 1, 0, 3, 1),
       L::FactsInPictureEntries,
       {{"a", 0, 0, 10, 0, 0, false}, {"b", 1, 3, 1, 0, 0, false}}},
      {"no kind 3, facts in every record",
       entry("a", 0, 0, 0, 10) + entry("b", 1, 0, 3, 1),
       L::FactsInEveryEntry,
       {{"a", 0, 0, 10, 0, 0, false}, {"b", 1, 3, 1, 0, 0, false}}},
      {"only kind 3: both read alike, every entry reported",
       leanEntry("p", 3, 0, 0, 1, 1, 2, 1) + leanEntry("q", 3, 0, 1, 1, 3, 4, 0),
       L::FactsInEveryEntry,
       {{"p", 3, 0, 1, 1, 2, true}, {"q", 3, 1, 1, 3, 4, false}}},
      {"no entries", QByteArray(), L::FactsInEveryEntry, {}},
      // Read with facts in every record these are entries "a" and "b"; read with facts only in
      // kind 3 records they are "a" and a 19-byte name made of a's facts and b's first bytes.
      {"both fit: facts in every entry preferred",
       entry("a", 0, 0, 0, 3, 19) + entry("b", 0, 0, 0, 0),
       L::FactsInEveryEntry,
       {{"a", 0, 0, 3, 19, 0, false}, {"b", 0, 0, 0, 0, 0, false}}},
      // The same bytes with b's offset far beyond the directory: only the other reading is sound.
      {"every-entry reading points past the directory",
       entry("a", 0, 0, 0, 3, 19) + entry("b", 0, 0, 1000000, 0),
       L::FactsInPictureEntries,
       {{"a", 0, 0, 3, 0, 0, false},
        {std::string("\0\0\0\0\0\0\0\x01\0b\0\0\0\0\0\x40\x42\x0f\0", 19), 0, 0, 0, 0, 0, false}}},
      {"kind 3 record cut inside its facts", leanEntry("a", 0, 0, 0, 1) + leanEntry("p", 3, 0, 0, 1, 5, 5, 0).left(20),
       std::nullopt, {}},
      {"facts missing from a kind 3 record", leanEntry("p", 3, 0, 0, 1).left(16), std::nullopt, {}},
      {"lean record pointing past the data", leanEntry("a", 0, 0, 0, 2) + leanEntry("b", 0, 0, 9, 2), std::nullopt, {}},
      {"one stray byte after the records", leanEntry("a", 0, 0, 0, 2) + u8(0), std::nullopt, {}},
  };
  Dir d;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Container c;
    int rc = c.open(d.write("layout.pkg", assemble(data, pkg + k.entries)));
    if (!k.layout) {
      EXPECT_EQ(rc, kResultContainer);
      EXPECT_TRUE(c.lastErrorText().contains("fit neither layout")) << c.lastErrorText().toStdString();
      EXPECT_TRUE(c.lastErrorText().contains("facts in every entry")) << c.lastErrorText().toStdString();
      EXPECT_TRUE(c.lastErrorText().contains("facts in kind-3 entries only")) << c.lastErrorText().toStdString();
      EXPECT_TRUE(c.entries().empty());
      continue;
    }
    ASSERT_EQ(rc, kResultOk) << c.lastErrorText().toStdString();
    EXPECT_STREQ(entryLayoutText(c.entryLayout()), entryLayoutText(*k.layout));
    EXPECT_EQ(c.header().entryLayout, c.entryLayout());
    ASSERT_EQ(c.entries().size(), k.want.size());
    for (std::size_t i = 0; i < k.want.size(); ++i) {
      const LibRec& e = c.entries()[i];
      const Want& w = k.want[i];
      EXPECT_EQ(e.name, w.name) << i;
      EXPECT_EQ(e.kind, w.kind) << i;
      EXPECT_EQ(e.offset, w.offset) << i;
      EXPECT_EQ(e.storedSize, w.stored) << i;
      EXPECT_EQ(e.width, w.width) << i;
      EXPECT_EQ(e.height, w.height) << i;
      EXPECT_EQ(e.hasAlpha, w.alpha) << i;
      QByteArray got;
      EXPECT_EQ(c.readEntry(e.name, got), kResultOk) << i;
      EXPECT_EQ(got, data.mid(w.offset, w.stored)) << i;
    }
  }
}

// The writer puts the picture facts where the header's entry layout says, and the reader reads
// either layout back with data and facts intact.
TEST(ContainerRead, WriterEntryLayoutsRoundTrip) {
  LibRec pic;
  pic.name = "p";
  pic.kind = kKindPicture;
  pic.offset = 1;
  pic.storedSize = 2;
  pic.width = 7;
  pic.height = 8;
  pic.hasAlpha = true;
  LibRec text;
  text.name = "t";
  text.width = 9;  // facts of other kinds are not written without a place for them
  ContainerHeader h;
  h.isPackage = true;
  h.entryLayout = EntryLayout::FactsInPictureEntries;
  EXPECT_EQ(encodeDirectory(h, {text, pic}), i32(0) + u8(0) + leanEntry("t", 0, 0, 0, 0) + leanEntry("p", 3, 0, 1, 2, 7, 8, 1));
  h.entryLayout = EntryLayout::FactsInEveryEntry;
  EXPECT_EQ(encodeDirectory(h, {text, pic}), i32(0) + u8(0) + entry("t", 0, 0, 0, 0, 9) + entry("p", 3, 0, 1, 2, 7, 8, 1));

  for (EntryLayout layout : {EntryLayout::FactsInEveryEntry, EntryLayout::FactsInPictureEntries}) {
    SCOPED_TRACE(entryLayoutText(layout));
    ContainerHeader w;  // an executable with a splash name and a screen-saver preview
    w.applicationMode = kAppScreenSaver;
    w.splashImage = "s.png";
    w.previewImage = "p.png";
    w.entryLayout = layout;
    PackEntry p1 = pack("p.png", "picture bytes", true, kKindPicture);
    p1.width = 320;
    p1.height = 200;
    p1.hasAlpha = true;
    PackEntry p2 = pack("s.png", "splash", false, kKindPicture);
    p2.width = 1;
    p2.height = 1;
    std::vector<PackEntry> entries = {pack("RUNTIME.PUB", "pub", true, kKindPublication), p1,
                                      pack("notes.txt", "notes", false), p2, pack("f.ttf", "font", true, kKindFont)};
    Dir d;
    Container c;
    ASSERT_EQ(c.open(d.write("app.scr", buildContainer(w, entries, "MZ"))), kResultOk) << c.lastErrorText().toStdString();
    EXPECT_STREQ(entryLayoutText(c.entryLayout()), entryLayoutText(layout));
    EXPECT_EQ(c.header().previewImage, "p.png");
    ASSERT_EQ(c.entries().size(), entries.size());
    for (const PackEntry& p : entries) {
      QByteArray got;
      EXPECT_EQ(c.readEntry(p.name, got), kResultOk) << p.name;
      EXPECT_EQ(got, p.data) << p.name;
      const LibRec* e = c.find(p.name);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->kind, p.kind) << p.name;
    }
    auto facts = c.pictureFacts("P.PNG");
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->width, 320);
    EXPECT_EQ(facts->height, 200);
    EXPECT_TRUE(facts->hasAlpha);
    facts = c.pictureFacts("s.png");
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->width, 1);
    EXPECT_FALSE(facts->hasAlpha);
  }
}
