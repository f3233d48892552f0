/*
 * Exercises the script runtime's file commands through the CommandTest fixture. Each test writes
 * files into the scratch publication folder, runs a command by name with string parameters, then
 * checks the file bytes, the result variable and lastError. The cases cover line-addressed writes,
 * inserts, deletes and reads with their CR LF and "|" rules, rewrites that replace the file, the
 * line cache across changes, threads and folders, busy-file retries, device names, path resolution
 * and path helpers. Several tests rely on Linux calls such as stat inodes, flock and ioctl flags.
 */
#include "cmd_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "script/messages.h"

using namespace rivaze;
using namespace rivaze::script;
using rivaze::script::testing::CommandTest;

namespace {

class FileCommands : public CommandTest {
 protected:
  // The stat result is ignored, so a missing file gives inode 0 from the zeroed struct. Comparing
  // inodes tells whether a path now names a different file rather than the same file changed in
  // place.
  ino_t inodeOf(const QString& rel) {
    struct stat st{};
    ::stat(QFile::encodeName(pubFile(rel)).constData(), &st);
    return st.st_ino;
  }
  // Hidden entries are listed too, so a leftover dot-named temporary file would make the equality
  // checks fail.
  QStringList pubEntries() { return QDir(pubDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

// Equals what the fixture's readFile returns for a file it cannot open. One marker therefore means
// both "create no file first" and "expect no file".
const std::string kMissing = "<missing>";

}  // namespace

TEST_F(FileCommands, WriteByLineAppendAndAll) {
  struct Case {
    std::string before;  // kMissing: no file
    std::string line;
    std::string text;
    std::string after;
  } cases[] = {
      {"one", "3", "x", "one\r\n\r\nx"},                // padded with empty lines, no final break
      {"one\r\n", "3", "x", "one\r\n\r\nx"},
      {"a\r\nb\r\nc", "2", "X", "a\r\nX\r\nc"},
      {"a\nb\n", "1", "X", "X\r\nb"},                   // LF lines are rewritten with CR LF
      {kMissing, "2", "x", "\r\nx"},                    // a missing file is created
      {"a\r\nb", "1", "l1\r\nl2", "l1|l2\r\nb"},        // a line break is stored as "|"
      {"a\r\nb", "1", "!l1\r\nl2", "l1\r\nl2\r\nb"},    // unless the text is marked
      {"a\r\nb", "2", "p\nq", "a\r\np|q"},              // a lone LF would split the line too
      {"a", "APPEND", "x", "a\r\nx"},
      {"a\r\n", "append", "x", "a\r\nx"},
      {"a\n", "APPEND", "x", "a\nx"},                   // an LF ending is a line end already
      {"", "APPEND", "x", "x"},
      {kMissing, "0", "x", "x"},
      {"a", "APPEND", "p\r\nq", "a\r\np|q"},
      {"old\r\ncontent\r\n", "ALL", "p|q", "p\r\nq"},   // "|" becomes CR LF, no break added
      {"old", "all", "!p|q", "p|q"},
      {"old", "-1", "", ""},
  };
  for (const auto& c : cases) {
    QFile::remove(pubFile("data.txt"));
    if (c.before != kMissing) writeFile("data.txt", c.before);
    // LastError is set to "stale" before each run, so an empty result proves the command clears it
    // on success rather than leaving it alone.
    rt.vars().set("LastError", "stale");
    run("FileWrite", {"data.txt", c.line, c.text});
    EXPECT_EQ(readFile("data.txt"), c.after) << c.before << " / " << c.line << " / " << c.text;
    EXPECT_EQ(lastError(), "") << c.line;
  }
  // Every case above rewrote or created data.txt, and none of them may leave a second entry
  // behind.
  EXPECT_EQ(pubEntries(), QStringList{"data.txt"});  // no temporary files left behind
}

TEST_F(FileCommands, RewritesReplaceTheFileAtomically) {
  writeFile("data.txt", "a\r\nb");
  const ino_t before = inodeOf("data.txt");
  run("FileWrite", {"data.txt", "2", "c"});
  EXPECT_EQ(readFile("data.txt"), "a\r\nc");
  EXPECT_NE(inodeOf("data.txt"), before);  // a new file was renamed over the old one
  const ino_t rewritten = inodeOf("data.txt");
  run("FileWrite", {"data.txt", "APPEND", "d"});
  EXPECT_EQ(inodeOf("data.txt"), rewritten);  // appending stays in place
  EXPECT_EQ(readFile("data.txt"), "a\r\nc\r\nd");

  // Every kind of rewrite keeps the file's permissions and leaves no temporary file.
  const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ReadGroup;  // 0640
  // The handler is called directly with raw parameters, so no "!" mark is parsed and every literal
  // flag stays false.
  struct Case { const char* cmd; std::vector<std::string> params; } cases[] = {
      {"FileWrite", {"data.txt", "1", "x"}},
      {"FileWrite", {"data.txt", "ALL", "y|z"}},
      {"FileInsLine", {"data.txt", "1"}},
      {"FileDelLine", {"data.txt", "1"}},
  };
  for (const auto& c : cases) {
    // Permissions are reset to 0640 before each rewrite. The new inode must carry them, which
    // shows the mode is copied rather than taken from defaults.
    ASSERT_TRUE(QFile::setPermissions(pubFile("data.txt"), perms));
    const ino_t old = inodeOf("data.txt");
    CommandCall call{rt, nullptr};
    call.id = cmd::builtinId(c.cmd);
    for (const std::string& p : c.params) call.p[std::size_t(call.count++)] = p;
    rt.handler(call.id)(call);
    EXPECT_EQ(lastError(), "") << c.cmd;
    EXPECT_NE(inodeOf("data.txt"), old) << c.cmd;
    EXPECT_EQ(QFile::permissions(pubFile("data.txt")), perms) << c.cmd;
  }
  EXPECT_EQ(pubEntries(), QStringList{"data.txt"});
}

TEST_F(FileCommands, HugeLineNumbersAreRefusedNotPadded) {
  writeFile("data.txt", "a");
  // 2000000000 lines cannot be padded, so the command reports error 8 (the code the next test
  // calls noMemory) and the file is untouched. -7 gets error 1.
  run("FileWrite", {"data.txt", "2000000000", "x"});
  EXPECT_EQ(lastError(), fileErrorText(8));
  EXPECT_EQ(readFile("data.txt"), "a");
  run("FileWrite", {"data.txt", "-7", "x"});
  EXPECT_EQ(lastError(), fileErrorText(1));
  EXPECT_EQ(readFile("data.txt"), "a");
}

// Line numbers at and beyond the 64-bit limits: beyond them is no number (0), the lowest
// reads as any other number below 1, the highest as a line past the end or too far to pad.
TEST_F(FileCommands, LineNumbersAtTheLimits) {
  // lo and hi are the 64-bit signed limits. pastHi is one above the maximum and pastLo far below
  // the minimum, so neither parses as a whole number.
  const std::string lo = "-9223372036854775808", hi = "9223372036854775807";
  const std::string pastHi = "9223372036854775808", pastLo = "-99999999999999999999";
  const std::string whole = "a\r\nb";
  const int refused = 1, noMemory = 8;
  struct Case { const char* cmd; std::string line; std::string after; int error; } cases[] = {
      {"FileWrite", lo, whole, refused},            // below -1: names no line
      {"FileWrite", "-9223372036854775807", whole, refused},
      {"FileWrite", hi, whole, noMemory},           // too far to pad
      {"FileWrite", pastHi, "a\r\nb\r\nx", 0},  // 0: appends
      {"FileWrite", pastLo, "a\r\nb\r\nx", 0},
      {"FileInsLine", lo, whole, 0},                // below 1: nothing
      {"FileInsLine", hi, whole, noMemory},
      {"FileInsLine", pastHi, whole, 0},
      {"FileDelLine", lo, whole, 0},
      {"FileDelLine", hi, whole, 0},                // fewer lines: nothing changes
      {"FileDelLine", pastHi, whole, 0},
  };
  for (const auto& c : cases) {
    writeFile("data.txt", whole);
    if (std::string(c.cmd) == "FileWrite") run(c.cmd, {"data.txt", c.line, "x"});
    else run(c.cmd, {"data.txt", c.line});
    EXPECT_EQ(readFile("data.txt"), c.after) << c.cmd << " " << c.line;
    EXPECT_EQ(lastError(), c.error ? fileErrorText(c.error) : "") << c.cmd << " " << c.line;
  }
  struct { std::string line; std::string value; } reads[] = {
      {lo, whole}, {"-9223372036854775807", whole}, {pastHi, whole}, {pastLo, whole},  // the whole file
      {hi, ""}, {"9223372036854775806", ""},  // past the end
  };
  writeFile("data.txt", whole);
  for (const auto& r : reads) {
    rt.vars().set("v", "stale");
    run("FileRead", {"data.txt", r.line, "v"});
    EXPECT_EQ(var("v"), r.value) << r.line;
    EXPECT_EQ(lastError(), "") << r.line;
  }
  // A line read past the limit leaves the cache able to read the first line again.
  run("FileRead", {"data.txt", "1", "v"});
  EXPECT_EQ(var("v"), "a");
}

TEST_F(FileCommands, InsertAndDeleteLines) {
  struct Case { const char* cmd; std::string before; const char* line; std::string after; } cases[] = {
      {"FileInsLine", "a\r\nb", "2", "a\r\n\r\nb"},
      {"FileInsLine", "a\r\nb", "1", "\r\na\r\nb"},
      {"FileInsLine", "a", "3", "a\r\n\r\n\r\n"},        // padded to 3 lines, then one inserted at 3
      {"FileInsLine", "a\r\nb", "0", "a\r\nb"},
      {"FileDelLine", "a\r\nb\r\nc", "2", "a\r\nc"},
      {"FileDelLine", "a\r\nb\r\nc\r\n", "3", "a\r\nb"},
      {"FileDelLine", "a\r\nb", "5", "a\r\nb"},           // fewer lines: nothing changes
      {"FileDelLine", "a", "1", ""},
  };
  for (const auto& c : cases) {
    writeFile("data.txt", c.before);
    run(c.cmd, {"data.txt", c.line});
    EXPECT_EQ(readFile("data.txt"), c.after) << c.cmd << " " << c.line;
    EXPECT_EQ(lastError(), "");
  }
  QFile::remove(pubFile("none.txt"));
  // Deleting a line of a missing file must not create it.
  run("FileDelLine", {"none.txt", "1"});
  EXPECT_EQ(readFile("none.txt"), kMissing);
}

TEST_F(FileCommands, ReadLinesAndWholeFile) {
  writeFile("data.txt", "first\r\nsec|ond\nthird\rstill\r\n\r\nlast");
  struct Case { const char* line; std::string value; } cases[] = {
      {"1", "first"}, {"2", "sec\r\nond"}, {"3", "third\rstill"}, {"4", ""}, {"5", "last"},
      {"6", ""},      {"99", ""},          {"2", "sec\r\nond"},   {"1", "first"},
      {"ALL", "first\r\nsec|ond\nthird\rstill\r\n\r\nlast"},    // unchanged bytes
      {"0", "first\r\nsec|ond\nthird\rstill\r\n\r\nlast"},
      {"-3", "first\r\nsec|ond\nthird\rstill\r\n\r\nlast"},
  };
  for (const auto& c : cases) {
    rt.vars().set("LastError", "stale");
    rt.vars().set("v", "stale");
    run("FileRead", {"data.txt", c.line, "v"});
    EXPECT_EQ(var("v"), c.value) << c.line;
    EXPECT_EQ(lastError(), "") << c.line;
  }
  run("FileRead", {"missing.txt", "1", "v"});
  // A missing file gives error 2 for a single line and for the whole file alike.
  EXPECT_EQ(lastError(), fileErrorText(2));
  run("FileRead", {"missing.txt", "ALL", "v"});
  EXPECT_EQ(lastError(), fileErrorText(2));
}

TEST_F(FileCommands, LineReadsInOrderAreLinear) {
  std::string content;
  // Each line is 15 to 18 bytes, so the file is about 35 KB. A reader that rescanned from the top
  // for each line would read about half of 2000 × 35 KB, roughly 35 MB, far over the bound.
  for (int i = 1; i <= 2000; ++i) content += "line number " + std::to_string(i) + "\r\n";
  writeFile("big.txt", content);
  // The byte counter is zeroed so the bound covers only these reads.
  resetLineReadBytes();
  for (int i = 1; i <= 2000; ++i) {
    run("FileRead", {"big.txt", std::to_string(i), "v"});
    ASSERT_EQ(var("v"), "line number " + std::to_string(i));
  }
  // Every byte read once (plus at most one buffer), not once per line.
  EXPECT_LE(lineReadBytes(), content.size() + 65536);
}

TEST_F(FileCommands, LineTextsReadAsWholeNumbers) {
  const std::string whole = "l1\r\nl2\r\nl3";
  writeFile("data.txt", whole);
  struct Case { std::string line; std::string value; } cases[] = {
      {"2", "l2"}, {"02", "l2"}, {" 2", "l2"}, {"2 ", "l2"}, {"+2", "l2"}, {"3", "l3"},
      {"000000000000000003", "l3"},   // eighteen digits
      {"0000000000000000003", "l3"},  // nineteen
      {"4", ""}, {"1000000", ""},
      {"ALL", whole}, {"all", whole}, {"", whole}, {"-0", whole}, {"2x", whole}, {"x2", whole},
      {"2.0", whole}, {"99999999999999999999", whole},  // no whole number: the whole file
  };
  for (const auto& c : cases) {
    rt.vars().set("v", "stale");
    run("FileRead", {"data.txt", c.line, "v"});
    EXPECT_EQ(var("v"), c.value) << "[" << c.line << "]";
    EXPECT_EQ(lastError(), "") << c.line;
  }
}

TEST_F(FileCommands, BarsAtEveryPlaceOfALine) {
  writeFile("data.txt", "|a\r\nb|\r\nc|\n|\n||\r\nplain\r\nx|y|z\r\nlast|");
  const std::string lines[] = {"\r\na", "b\r\n", "c\r\n", "\r\n", "\r\n\r\n", "plain", "x\r\ny\r\nz", "last\r\n"};
  // In order, then backwards (each read then starts again from the first line).
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < std::size(lines); ++i) order.push_back(i);
  for (std::size_t i = 0; i < std::size(lines); ++i) order.push_back(std::size(lines) - 1 - i);
  for (std::size_t i : order) {
    run("FileRead", {"data.txt", std::to_string(i + 1), "v"});
    EXPECT_EQ(var("v"), lines[i]) << i + 1;
  }
}

TEST_F(FileCommands, LinesAcrossTheReadBuffer) {
  // The reader takes the file in pieces of 64 KiB: lines that straddle a piece, a CR LF split
  // between two pieces and a piece that ends exactly at a line's end read as any other line.
  constexpr std::size_t kPiece = 65536;
  // Each shift places one line end at a different offset around every piece boundary, from three
  // bytes before it to three after.
  for (int shift = -3; shift <= 3; ++shift) {
    std::vector<std::string> lines;
    std::string content;
    // Lines are added until the content is within 200 bytes of three pieces. That gives two inner
    // boundaries, at 65536 and 131072.
    for (int i = 0; content.size() + 200 < 3 * kPiece; ++i) {
      // Every seventh line carries a bar. The padding length cycles from 60 to 149 bytes, so line
      // starts fall at varied offsets.
      std::string line = "line " + std::to_string(i) + (i % 7 == 3 ? " with|bar" : "") + ";";
      line.append(std::size_t(60 + (i * 37) % 90), char('a' + i % 26));
      // The first line starting a little before a piece's end is cut or padded to end at
      // shift from it (lines are shorter than the window, so one always starts inside it).
      const std::size_t start = content.size();
      for (std::size_t piece = kPiece; piece < 3 * kPiece; piece += kPiece)
        if (start + 300 > piece && start + 10 <= piece) line.resize(std::size_t(std::ptrdiff_t(piece - start) + shift), 'z');
      lines.push_back(line);
      content += line + "\r\n";
    }
    for (std::size_t piece = kPiece; piece < 3 * kPiece; piece += kPiece)
      ASSERT_EQ(content[std::size_t(std::ptrdiff_t(piece) + shift)], '\r') << shift;
    writeFile("big.txt", content);
    // The cache is cleared so the previous shift's big.txt, which has the same name, cannot
    // answer.
    resetLineCache();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      run("FileRead", {"big.txt", std::to_string(i + 1), "v"});
      std::string expected = lines[i];
      // Each line carries at most one bar, so replacing the first one is enough to build the
      // expected value.
      if (const std::size_t bar = expected.find('|'); bar != std::string::npos) expected.replace(bar, 1, "\r\n");
      ASSERT_EQ(var("v"), expected) << "shift " << shift << ", line " << i + 1;
    }
    run("FileRead", {"big.txt", std::to_string(lines.size() + 1), "v"});
    // One line past the last must read empty, even when the file ends just after a boundary.
    EXPECT_EQ(var("v"), "") << shift;
  }
}

namespace {

// A host that, told of [LastError] being cleared, runs a FileRead of another file once.
class NestingHost : public rivaze::script::testing::TestHost {
 public:
  ScriptRuntime* rt = nullptr;
  bool armed = false;
  // Runs when a variable changes. It acts only while armed and only for the LastError reference.
  // It disarms before running the inner FileRead, so that read's own LastError change does not
  // start another read.
  void variableChanged(std::string_view reference, std::string_view) override {
    if (!armed || reference != "[LASTERROR]") return;
    armed = false;
    CommandCall c{*rt, nullptr};
    c.id = cmd::builtinId("FileRead");
    c.count = 3;
    c.p = {"inner.txt", "2", "inner"};
    rt->handler(c.id)(c);
  }
};

}  // namespace

// The outer FileRead clears LastError partway through, which triggers a read of inner.txt on the
// same runtime. The outer result must still come from outer.txt afterwards.
TEST_F(FileCommands, ReadNestedInAChangeNoticeKeepsBothLines) {
  writeFile("outer.txt", "o1\r\nouter line two, longer than a short text\r\no3");
  writeFile("inner.txt", "i1\r\ninner line two, also longer than a short text\r\ni3");
  NestingHost nesting;
  nesting.publicationPath = host.publicationPath;
  ScriptRuntime nested{&nesting};
  nesting.rt = &nested;
  bindFileCommands(nested);
  for (const char* line : {"1", "2", "3"}) {
    // Each line starts with an empty cache so every pass follows the same path.
    resetLineCache();
    nesting.armed = true;
    CommandCall c{nested, nullptr};
    c.id = cmd::builtinId("FileRead");
    c.count = 3;
    c.p = {"outer.txt", line, "v"};
    nested.handler(c.id)(c);
    // A cleared flag proves the inner read really ran inside the outer command.
    EXPECT_FALSE(nesting.armed);
    const std::string outer[] = {"o1", "outer line two, longer than a short text", "o3"};
    EXPECT_EQ(nested.vars().get("v"), outer[std::atoi(line) - 1]) << line;
    EXPECT_EQ(nested.vars().get("inner"), "inner line two, also longer than a short text") << line;
    EXPECT_EQ(nested.lastError(), "");
  }
}

TEST_F(FileCommands, LineCacheNoticesChangedFiles) {
  writeFile("data.txt", "a1\r\na2\r\na3\r\na4\r\na5");
  run("FileRead", {"data.txt", "2", "v"});
  EXPECT_EQ(var("v"), "a2");

  // Another size.
  writeFile("data.txt", "b1\r\nb2\r\nb3\r\nb4 longer\r\nb5");
  run("FileRead", {"data.txt", "3", "v"});
  EXPECT_EQ(var("v"), "b3");

  // Same size, only the time differs.
  writeFile("data.txt", "c1\r\nc2\r\nc3\r\nc4 longer\r\nc5");
  QFile f(pubFile("data.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  f.close();
  run("FileRead", {"data.txt", "4", "v"});
  EXPECT_EQ(var("v"), "c4 longer");

  // Replaced by a rename from outside: same size, same time, another file.
  const QDateTime stamp = QFileInfo(pubFile("data.txt")).lastModified();
  writeFile("next.tmp", "e1\r\ne2\r\ne3\r\ne4 longer\r\ne5");
  {
    QFile g(pubFile("next.tmp"));
    ASSERT_TRUE(g.open(QIODevice::ReadWrite));
    ASSERT_TRUE(g.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  run("FileRead", {"data.txt", "1", "v"});
  EXPECT_EQ(var("v"), "c1");
  ASSERT_EQ(::rename(QFile::encodeName(pubFile("next.tmp")).constData(),
                     QFile::encodeName(pubFile("data.txt")).constData()), 0);
  run("FileRead", {"data.txt", "2", "v"});
  EXPECT_EQ(var("v"), "e2");

  // Replaced through our own rewrite.
  run("FileWrite", {"data.txt", "5", "d5"});
  run("FileRead", {"data.txt", "5", "v"});
  EXPECT_EQ(var("v"), "d5");

  // Changed by another thread and by another program between two reads.
  struct Outside { const char* how; std::string content; std::string line2; } outside[] = {
      {"thread", "t1\r\nt2\r\nt3", "t2"}, {"program", "p1\r\np2\r\np3", "p2"}};
  for (const auto& o : outside) {
    run("FileRead", {"data.txt", "1", "v"});
    if (std::string(o.how) == "thread") {
      std::thread([&] { writeFile("data.txt", o.content); }).join();
    } else {
      writeFile("staged.txt", o.content);
      // cp, an outside process, writes staged content over data.txt between two reads.
      ASSERT_EQ(QProcess::execute("cp", {pubFile("staged.txt"), pubFile("data.txt")}), 0);
    }
    run("FileRead", {"data.txt", "2", "v"});
    EXPECT_EQ(var("v"), o.line2) << o.how;
  }
  // Read first on a thread that has ended since: the change is still noticed.
  std::thread([&] { run("FileRead", {"data.txt", "1", "v"}); }).join();
  writeFile("data.txt", "w1\r\nw2\r\nw3");
  run("FileRead", {"data.txt", "2", "v"});
  EXPECT_EQ(var("v"), "w2");
  // This content is written back without a read, ready for the next block.
  writeFile("data.txt", "e1\r\ne2\r\ne3\r\ne4 longer\r\nd5");

  // Another file in between, then back.
  writeFile("other.txt", "o1\r\no2");
  run("FileRead", {"data.txt", "1", "v"});
  run("FileRead", {"other.txt", "2", "v"});
  EXPECT_EQ(var("v"), "o2");
  run("FileRead", {"DATA.TXT", "2", "v"});
  EXPECT_EQ(var("v"), "e2");
}

TEST_F(FileCommands, LineCacheFollowsThePublicationFolder) {
  // The same name read after another publication started is the other publication's file.
  writeFile("data.txt", "a1\r\na2\r\na3");
  const QString otherDir = tmp.path() + "/Other";
  ASSERT_TRUE(QDir().mkpath(otherDir));
  {
    QFile f(otherDir + "/data.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("b1\r\nb2\r\nb3");
  }
  run("FileRead", {"data.txt", "1", "v"});
  EXPECT_EQ(var("v"), "a1");
  // After switching the publication, the bare name must resolve in Other rather than come from the
  // cache of the first folder's data.txt.
  host.publicationPath = QFile::encodeName(otherDir + "/other.exe").toStdString();
  platform::setPublicationDir(otherDir);
  run("FileRead", {"data.txt", "2", "v"});
  EXPECT_EQ(var("v"), "b2");
}

TEST_F(FileCommands, PublicationNamedInEitherForm) {
  // The host may name its publication file in host form or, as the main window does, in
  // Windows form; either way a bare name is the publication folder's file.
  writeFile("data.txt", "p1\r\np2");
  const std::string hostForm = QFile::encodeName(pubDir + "/demo.exe").toStdString();
  const std::string windowsForm = platform::toWindowsPath(pubDir + "/demo.exe");
  // Checks that the second form really is a drive-letter path.
  ASSERT_EQ(windowsForm.substr(1, 2), ":\\");
  // The host form comes first and last, so the resolution is checked switching both ways.
  for (const std::string& named : {hostForm, windowsForm, hostForm}) {
    host.publicationPath = named;
    EXPECT_EQ(publicationFolder(rt), platform::toWindowsPath(pubDir) + "\\") << named;
    run("FileRead", {"data.txt", "2", "v"});
    EXPECT_EQ(var("v"), "p2") << named;
    EXPECT_EQ(lastError(), "") << named;
    run("FileSize", {"data.txt", "e"});
    // "p1\r\np2" is 2 + 2 + 2 = 6 bytes.
    EXPECT_EQ(var("e"), "6") << named;
  }
}

TEST_F(FileCommands, FileLenCountsTextLines) {
  struct Case { std::string content; const char* lines; } cases[] = {
      {"", "0"}, {"a", "1"}, {"a\r\n", "1"}, {"a\r\n\r\n", "2"}, {"a\nb", "2"}, {"a\rb", "1"}};
  for (const auto& c : cases) {
    writeFile("data.txt", c.content);
    run("FileLen", {"data.txt", "n"});
    EXPECT_EQ(var("n"), c.lines) << c.content;
  }
  run("FileLen", {"missing.txt", "n"});
  EXPECT_EQ(var("n"), "0");
}

TEST_F(FileCommands, ExistsSizeAndFolders) {
  writeFile("here.txt", "12345");
  QDir(pubDir).mkpath("Sub");
  // "PNGDATA" is 7 bytes, which the FileSize case below expects.
  files->addEntry("embedded:\\\\\\logo.png", "PNGDATA");
  struct Case { const char* cmd; const char* name; const char* result; } cases[] = {
      {"FileExists", "here.txt", "True"},
      {"FileExists", "HERE.TXT", "True"},               // case-insensitive lookup
      {"FileExists", "missing.txt", "False"},
      {"FileExists", "Sub", "False"},                    // folders do not count
      {"FileExists", "", "False"},
      {"FileExists", "embedded:\\\\\\LOGO.png", "True"},
      {"FileExists", "embedded:\\\\\\other.png", "False"},
      {"FileSize", "here.txt", "5"},
      {"FileSize", "embedded:\\\\\\logo.png", "7"},
      {"FolderExists", "Sub", "True"},
      {"FolderExists", "here.txt", "False"},
      {"FolderExists", "  ", "False"},
  };
  for (const auto& c : cases) {
    run(c.cmd, {c.name, "r"});
    EXPECT_EQ(var("r"), c.result) << c.cmd << " " << c.name;
  }
  // The last case, a blank FolderExists name, left "False".
  EXPECT_EQ(var("r"), "False");
  run("FolderExists", {win("Sub"), "r"});
  EXPECT_EQ(var("r"), "True");

  rt.vars().set("s", "old");
  run("FileSize", {"missing.txt", "s"});
  // On a missing file, FileSize removes the result variable instead of leaving "old".
  EXPECT_FALSE(rt.vars().exists("s"));
  EXPECT_EQ(lastError(), "\xa1" "Archivo no encontrado!");
  run("FileSize", {"here.txt", "s"});
  EXPECT_EQ(lastError(), "");

  // A test run answers embedded names from the files they were taken from.
  host.testRunMode = true;
  files->setTestRun(true);
  files->addStandIn("embedded:\\\\\\logo.png", pubFile("here.txt"));
  run("FileExists", {"embedded:\\\\\\logo.png", "r"});
  EXPECT_EQ(var("r"), "True");
  run("FileSize", {"embedded:\\\\\\logo.png", "r"});
  EXPECT_EQ(var("r"), "5");
}

TEST_F(FileCommands, CopyRules) {
  writeFile("src.txt", "payload");
  QDir(pubDir).mkpath("Out");
  // The source is owner-read-only and dated three days back, so the copy's date and write right
  // can be checked.
  QFile::setPermissions(pubFile("src.txt"), QFile::ReadOwner);
  const QDateTime old = QDateTime::currentDateTime().addDays(-3);
  {
    QFile f(pubFile("src.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  run("FileCopy", {"src.txt", "copy.txt"});  // no folder: the source's folder
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(readFile("copy.txt"), "payload");
  // The copy keeps the source's time to the second, yet gains owner write.
  EXPECT_EQ(QFileInfo(pubFile("copy.txt")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
  EXPECT_TRUE(QFileInfo(pubFile("copy.txt")).permissions() & QFile::WriteOwner);  // never read-only

  // A destination ending in a backslash names only a folder, so the source's file name is used.
  run("FileCopy", {"src.txt", win("Out") + "\\"});  // a folder only: the source's name
  EXPECT_EQ(readFile("Out/src.txt"), "payload");

  struct Case { std::string src, dst, error; } cases[] = {
      {"src.txt", "", message(301)},
      {"", "x.txt", message(301)},
      {"src.txt", "SRC.TXT", message(300)},
      {"missing.txt", "x.txt", fileErrorText(2)},
      {"src.txt", win("NoFolder\\x.txt"), fileErrorText(5)},
  };
  for (const auto& c : cases) {
    run("FileCopy", {c.src, c.dst});
    EXPECT_EQ(lastError(), c.error) << c.src << " -> " << c.dst;
  }
  EXPECT_EQ(readFile("src.txt"), "payload");
}

// Makes a folder refuse deletions inside it (read-only for a user, immutable for root, whom
// modes do not stop); false when this system cannot.
static bool refuseDeletions(const QString& folder, bool on) {
  const QByteArray path = QFile::encodeName(folder);
  // As a normal user, mode 0555 removes the folder's write bit, so unlinking inside it fails.
  if (::geteuid() != 0) return ::chmod(path.constData(), on ? 0555 : 0755) == 0;
  // As root, the immutable flag is read, changed and written back, keeping the folder's other
  // flags. Failure of either ioctl returns false.
  int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

// The mode bits of a file.
static mode_t modeOf(const QString& file) {
  struct stat st {};
  // Only the permission, setuid, setgid and sticky bits are kept. A failed stat gives 0.
  return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_F(FileCommands, EraseOfReadOnlyFilesNeverWidensTheirRights) {
  // A read-only file in a writable folder goes.
  writeFile("ro.txt", "x");
  ASSERT_EQ(::chmod(QFile::encodeName(pubFile("ro.txt")).constData(), 0400), 0);
  run("FileErase", {"ro.txt"});
  EXPECT_EQ(lastError(), "");
  EXPECT_FALSE(QFile::exists(pubFile("ro.txt")));

  // In a folder that refuses, the file stays with the mode it had.
  ASSERT_TRUE(QDir().mkpath(pubFile("Locked")));
  writeFile("Locked/keep.txt", "x");
  ASSERT_EQ(::chmod(QFile::encodeName(pubFile("Locked/keep.txt")).constData(), 0440), 0);
  if (!refuseDeletions(pubFile("Locked"), true)) GTEST_SKIP() << "this file system cannot lock a folder";
  run("FileErase", {win("Locked\\keep.txt")});
  // The folder is unlocked right after the command and before any check, so the scratch folder can
  // still be removed.
  refuseDeletions(pubFile("Locked"), false);
  EXPECT_EQ(lastError(), fileErrorText(5));
  EXPECT_TRUE(QFile::exists(pubFile("Locked/keep.txt")));
  // The erase failed, and the file must keep its 0440 mode rather than be left with wider rights.
  EXPECT_EQ(modeOf(pubFile("Locked/keep.txt")), mode_t(0440));
}

TEST_F(FileCommands, EraseAndFolders) {
  writeFile("gone.txt", "x");
  run("FileErase", {"gone.txt"});
  EXPECT_EQ(lastError(), "");
  EXPECT_FALSE(QFile::exists(pubFile("gone.txt")));
  run("FileErase", {"gone.txt"});
  // A second erase of the same name reports error 2.
  EXPECT_EQ(lastError(), fileErrorText(2));

  const std::string deep = win("A\\B\\C");
  run("CreateFolder", {deep});
  EXPECT_EQ(lastError(), "");
  EXPECT_TRUE(QFileInfo(pubFile("A/B/C")).isDir());
  run("CreateFolder", {deep});  // existing: success
  EXPECT_EQ(lastError(), "");
  run("CreateFolder", {""});
  EXPECT_EQ(lastError(), fileErrorText(3));

  run("RemoveFolder", {win("A")});
  // A folder that is not empty is refused with its quoted path, "||" and message 316, and it stays
  // in place.
  EXPECT_EQ(lastError(), "\"" + win("A") + "\"||" + message(316));
  EXPECT_TRUE(QFileInfo(pubFile("A")).isDir());
  run("RemoveFolder", {deep});
  EXPECT_EQ(lastError(), "");
  EXPECT_FALSE(QFileInfo(pubFile("A/B/C")).exists());
}

TEST_F(FileCommands, FileListMasksAndOptions) {
  QDir(pubDir).mkpath("docs/Sub.dir");
  for (const char* n : {"a.txt", "B.TXT", "c.doc", "d.png", "noext"}) writeFile(QString("docs/") + n, "x");
  const std::string folder = win("docs") + "\\";
  // Splits the list on CR, skipping empty pieces, and sorts without case so the listing order does
  // not matter.
  auto sorted = [](std::string s) {
    QStringList l = QString::fromLatin1(s.c_str()).split('\r', Qt::SkipEmptyParts);
    l.sort(Qt::CaseInsensitive);
    return l.join(",").toStdString();
  };
  struct Case { std::string mask, options, list; } cases[] = {
      {folder + "*.txt", "", "a.txt,B.TXT"},
      {folder + "*.txt|*.doc", "", "a.txt,B.TXT,c.doc"},
      {folder + "*.*", "", "a.txt,B.TXT,c.doc,d.png,noext"},
      {folder + "*", "FOLDERS", "Sub.dir"},
      {folder + "*", "folders+files", "a.txt,B.TXT,c.doc,d.png,noext,Sub.dir"},
      {folder + "*.txt", "NOEXT", "a,B"},
      {folder + "?.doc", "", "c.doc"},
      {folder + "*.", "", "noext"},
      {folder + "*.xyz", "", ""},
  };
  for (const auto& c : cases) {
    rt.vars().set("LastError", "stale");
    run("FileList", {c.mask, c.options, "l"});
    EXPECT_EQ(sorted(var("l")), c.list) << c.mask << " " << c.options;
    EXPECT_EQ(lastError(), "");
  }
  run("FileList", {folder + "*.txt", "", "l"});
  EXPECT_NE(var("l").find('\r'), std::string::npos);   // names separated by CR alone
  EXPECT_EQ(var("l").find('\n'), std::string::npos);

  rt.vars().set("l", "kept");
  run("FileList", {win("nowhere") + "\\*.txt", "", "l"});
  EXPECT_EQ(lastError(), fileErrorText(3));
  // An unknown folder gives error 3 and, unlike FileSize, leaves the variable untouched.
  EXPECT_EQ(var("l"), "kept");
}

TEST_F(FileCommands, ExtractAndFileToVar) {
  files->addEntry("embedded:\\\\\\notes.txt", "embedded text");
  run("ExtractFile", {"embedded:\\\\\\notes.txt", "out.txt"});
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(readFile("out.txt"), "embedded text");
  // An empty destination takes the embedded file's own name in the publication folder.
  run("ExtractFile", {"embedded:\\\\\\notes.txt", ""});
  EXPECT_EQ(readFile("notes.txt"), "embedded text");
  run("ExtractFile", {"embedded:\\\\\\none.txt", "x.txt"});
  EXPECT_EQ(lastError(), fileErrorText(2));
  run("ExtractFile", {"", "x.txt"});
  EXPECT_EQ(lastError(), fileErrorText(2));

  run("FileToVar", {"embedded:\\\\\\notes.txt", "v"});
  EXPECT_EQ(var("v"), "embedded text");
  // A NUL byte, a bar and CR LF must come back byte for byte, so the explicit length 7 is needed.
  writeFile("whole.txt", std::string("a\0b|c\r\n", 7));
  run("FileToVar", {platform::toCodePage(pubFile("whole.txt")), "v"});
  EXPECT_EQ(var("v"), std::string("a\0b|c\r\n", 7));
  run("FileToVar", {win("missing.txt"), "v"});
  EXPECT_EQ(lastError(), fileErrorText(2));
  // A failed FileToVar removes the variable.
  EXPECT_FALSE(rt.vars().exists("v"));

  // A test run copies from the mapped source file instead.
  host.testRunMode = true;
  run("ExtractFile", {win("whole.txt"), "copied.txt"});
  EXPECT_EQ(readFile("copied.txt"), std::string("a\0b|c\r\n", 7));
}

TEST_F(FileCommands, BusyFilesAreRetriedThenRefused) {
  writeFile("busy.txt", "a");
  int fd = ::open(QFile::encodeName(pubFile("busy.txt")).constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // With 3 attempts 10 ms apart, the exclusive flock outlasts every attempt, so the write fails
  // with error 5 and changes nothing.
  rt.setBusyRetry(3, 10);
  run("FileWrite", {"busy.txt", "1", "b"});
  EXPECT_EQ(lastError(), fileErrorText(5));
  EXPECT_EQ(readFile("busy.txt"), "a");

  // Released while the command waits: the later attempt succeeds.
  rt.setBusyRetry(11, 20);
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ::flock(fd, LOCK_UN);
  });
  run("FileWrite", {"busy.txt", "APPEND", "b"});
  release.join();
  ::close(fd);
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(readFile("busy.txt"), "a\r\nb");
}

// How often a busy file is tried: at least once, with no negative wait; each runtime has its
// own setting.
TEST_F(FileCommands, BusyRetrySettingsAreClampedAndPerRuntime) {
  struct Case { int attempts, interval, wantAttempts, wantInterval; } cases[] = {
      {3, 10, 3, 10}, {0, 5, 1, 5}, {-4, -1, 1, 0}, {1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    rt.setBusyRetry(c.attempts, c.interval);
    EXPECT_EQ(rt.busyRetry().attempts, c.wantAttempts) << c.attempts;
    EXPECT_EQ(rt.busyRetry().intervalMs, c.wantInterval) << c.interval;
  }
  // A new runtime keeps its defaults of 11 attempts and 250 ms, whatever rt was set to.
  const ScriptRuntime fresh;
  EXPECT_EQ(fresh.busyRetry().attempts, 11);
  EXPECT_EQ(fresh.busyRetry().intervalMs, 250);
}

TEST_F(FileCommands, DevicesNeedConfiguration) {
  for (const char* dev : {"LPT1", "com4", "Lpt3"}) {
    run("FileWrite", {dev, "1", "x"});
    EXPECT_EQ(lastError(), fileErrorText(5)) << dev;
  }
  const QString out = tmp.path() + "/printer.out";
  // Only with the environment variable set does LPT2 reach a file, and both case forms of the name
  // find it.
  qputenv("FOLVANE_DEVICE_LPT2", QFile::encodeName(out));
  run("FileWrite", {"LPT2", "ALL", "page|one"});
  run("FileWrite", {"lpt2", "1", "two"});
  qunsetenv("FOLVANE_DEVICE_LPT2");
  EXPECT_EQ(lastError(), "");
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // On a device "|" stays as written even with ALL. The line number does not address lines: each
  // write simply adds its text and CR LF.
  EXPECT_EQ(f.readAll().toStdString(), "page|one\r\ntwo\r\n");
  // Neither write may have made a file named LPT2 beside the publication.
  EXPECT_FALSE(QFile::exists(pubFile("LPT2")));

  // The other reserved names are devices too, never files beside the publication.
  struct Case { std::string name; std::string error; } cases[] = {
      {"NUL", ""},                          // discards
      {"nul.txt", ""},
      {"PRN", fileErrorText(5)},
      {"CON", fileErrorText(5)},
      {"LPT9", fileErrorText(5)},
      {win("Sub\\aux.log"), fileErrorText(5)},
  };
  for (const auto& c : cases) {
    run("FileWrite", {c.name, "APPEND", "x"});
    EXPECT_EQ(lastError(), c.error) << c.name;
  }
  // Not one device name may have left any entry in the publication folder.
  EXPECT_EQ(pubEntries(), QStringList{}) << pubEntries().join(",").toStdString();
}

TEST_F(FileCommands, ResolutionAgainstThePublication) {
  const std::string pub = publicationFolder(rt);
  ASSERT_EQ(pub.back(), '\\');
  const std::string drive = pub.substr(0, 2);
  // A bare name lands in the publication folder. A relative name with a backslash, or one starting
  // with one, goes under the drive root. A full path stays as it is.
  struct Case { std::string name, resolved; } cases[] = {
      {"x.txt", pub + "x.txt"},
      {"sub\\x.txt", drive + "\\sub\\x.txt"},
      {"\\sub\\x.txt", drive + "\\sub\\x.txt"},
      {"D:\\a\\b.txt", "D:\\a\\b.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveAgainstPublication(rt, c.name), c.resolved) << c.name;
}

TEST(FilePathParts, ExtractAndChange) {
  // The folder keeps its trailing backslash. "C:file.txt" has a drive but no separator, and the
  // extension comes from the last dot of the final part only. For a UNC path the drive is
  // "\\server\share".
  struct Case { const char* path; const char* folder; const char* name; const char* ext; const char* drive; } cases[] = {
      {"C:\\dir\\file.txt", "C:\\dir\\", "file.txt", ".txt", "C:"},
      {"C:file.txt", "C:", "file.txt", ".txt", "C:"},
      {"file", "", "file", "", ""},
      {"dir.d\\file", "dir.d\\", "file", "", ""},
      {"a.b.c", "", "a.b.c", ".c", ""},
      {"\\\\server\\share\\x\\y.doc", "\\\\server\\share\\x\\", "y.doc", ".doc", "\\\\server\\share"},
      {"\\\\server", "\\\\", "server", "", "\\\\server"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(extractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(extractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(extractFileDrive(c.path), c.drive) << c.path;
  }
  EXPECT_EQ(changeFileExt("C:\\d.x\\file.txt", ".bak"), "C:\\d.x\\file.bak");
  EXPECT_EQ(changeFileExt("C:\\d.x\\file", ".bak"), "C:\\d.x\\file.bak");
  EXPECT_EQ(changeFileExt("file.txt", ""), "file");
  // The new extension is added as given, so without a dot "file" becomes "filedoc". A dot in a
  // folder name is left alone.
  EXPECT_EQ(changeFileExt("file.txt", "doc"), "filedoc");

  // Matching ignores case, "*." matches only names without a dot, "noext.*" matches a name that
  // has none, and an empty mask matches nothing.
  struct Mask { const char* name; const char* mask; bool match; } masks[] = {
      {"Report.DOC", "*.doc", true}, {"report.doc", "r?port.*", true}, {"noext", "noext.*", true},
      {"a.txt", "*.", false},        {"abc", "a*c", true},              {"abcd", "a*c", false},
      {"\xf1" "u.txt", "\xd1*", true}, {"x", "", false},
  };
  for (const auto& m : masks) EXPECT_EQ(matchesMask(m.name, m.mask), m.match) << m.name << " " << m.mask;
}
