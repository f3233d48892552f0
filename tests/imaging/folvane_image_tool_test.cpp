// The folvane-image tool run as a program on the fixtures: the facts it prints, the refusals,
// and the PNG it writes read back by Qt against our decoder's pixels.
#include "bitmap_oracle.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

// A status of -1 means the process did not end normally, for example after a crash, so no case
// that expects 0, 1 or 2 can pass by accident. out and err hold the whole of standard output and
// standard error, decoded as UTF-8.
struct ToolRun {
  int status = -1;
  QString out, err;
};

// Runs the tool with the given arguments.
ToolRun tool(const QStringList& args) {
  QProcess p;
  // The program path is joined with RIVAZE_BINARY_DIR at compile time by string-literal
  // concatenation, so the tool must already be built in that tree.
  p.start(QStringLiteral(RIVAZE_BINARY_DIR "/bin/folvane-image"), args);
  // The wait is at most 30 seconds, and the output is read afterwards whatever the outcome.
  p.waitForFinished(30000);
  // The exit code only counts after a normal exit; otherwise the run reports -1.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

// Wraps dataPath as a QString so the fixture can be passed as a tool argument.
QString fixture(const char* kind, const char* name) { return QString::fromStdString(dataPath(kind, name)); }

// Each case lists lines that must appear somewhere in the output, in any order and among any
// others. The trailing newline stops a value from matching as the prefix of a longer one: "size:
// 45x29\n" cannot match "size: 45x290".
TEST(FolvaneImageTool, InfoPrintsTheFacts) {
  const struct {
    const char* kind;
    const char* file;
    std::vector<const char*> lines;
  } cases[] = {
      {"gif", "blackwhite.gif", {"format: GIF\n", "size: 45x29\n", "bits per sample: 1\n", "bitmap: 1 bit\n", "alpha: no\n"}},
      {"png", "rgba.png", {"format: PNG\n", "size: 37x21\n", "samples per pixel: 4\n", "alpha: yes\n"}},
      {"png", "rgba_opaque.png", {"alpha: no\n"}},
      {"ico", "argb32_three_sizes.ico", {"format: ICO\n", "size: 32x32\n", "alpha: yes\n"}},
      {"pcx", "rgb.pcx", {"format: PCX\n", "samples per pixel: 3\n", "bitmap: 24 bits\n"}},
      {"bmp", "argb32.bmp", {"format: BMP\n", "alpha: no\n", "resolution: 72x72 dpi\n"}},
      {"tiff", "cmyk.tif", {"format: TIF\n", "bitmap: 24 bits\n"}},
  };
  for (const auto& c : cases) {
    ToolRun r = tool({"info", fixture(c.kind, c.file)});
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err.toStdString();
    for (const char* line : c.lines) EXPECT_TRUE(r.out.contains(QLatin1String(line))) << c.file << " lacks " << line << r.out.toStdString();
  }
}

// Refusals exit with status 2 and an explanation on standard error, while a call without enough
// arguments exits with 1 and prints the usage.
TEST(FolvaneImageTool, RefusalsAndUsage) {
  QTemporaryDir dir;
  // The text file exists and can be read, so the tool gets past reading and must refuse at format
  // detection. missing.png instead fails at the read step.
  QFile odd(dir.filePath("notes.txt"));
  ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
  odd.write("plain words, no picture");
  odd.close();
  const struct {
    QStringList args;
    int status;
    const char* message;
  } cases[] = {
      {{"info", fixture("tiff", "tiled.tif")}, 2, "the TIF reader rejected the data"},
      {{"info", dir.filePath("missing.png")}, 2, "cannot read"},
      {{"info", dir.filePath("notes.txt")}, 2, "not a picture format the player reads"},
      {{"png", fixture("png", "rgb.png"), dir.filePath("no/such/folder/out.png")}, 2, "cannot write"},
      {{"convert"}, 1, "usage:"},
  };
  // The folder in the png case does not exist in the temporary directory, so decoding succeeds and
  // only the write fails.
  for (const auto& c : cases) {
    ToolRun r = tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
  }
}

TEST(FolvaneImageTool, PngMatchesTheDecoderPixelsAndAlpha) {
  // Called before any QImage work in this test.
  ensureGuiApp();
  QTemporaryDir dir;
  const struct {
    const char* kind;
    const char* file;
    ImageFormat format;
  } cases[] = {
      {"png", "rgba.png", ImageFormat::PNG}, {"ico", "pal8_masked.ico", ImageFormat::ICO},
      {"gif", "blackwhite.gif", ImageFormat::GIF}, {"tiff", "lab.tif", ImageFormat::TIF},
      {"pcx", "planar16.pcx", ImageFormat::PCX},
  };
  for (const auto& c : cases) {
    // Each output is named after its fixture with ".png" appended, so cases never overwrite one
    // another.
    QString out = dir.filePath(QString::fromLatin1(c.file) + ".png");
    ToolRun r = tool({"png", fixture(c.kind, c.file), out});
    ASSERT_EQ(r.status, 0) << c.file << ": " << r.err.toStdString();
    QImage written(out);
    ASSERT_FALSE(written.isNull()) << c.file;
    // The same fixture is decoded in-process, giving the reference that the tool's PNG must
    // reproduce.
    std::vector<std::uint8_t> d = fileBytes(dataPath(c.kind, c.file));
    Picture pic = readPicture(Bytes(d.data(), d.size()), c.format);
    QImage expected = pic.toQImage().convertToFormat(QImage::Format_ARGB32);
    // Alpha presence is compared before conversion, because after converting to ARGB32 both images
    // would report an alpha channel.
    EXPECT_EQ(written.hasAlphaChannel(), pic.alpha.has_value()) << c.file;
    written = written.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(written.size(), expected.size()) << c.file;
    // Samples every third row and every second column. For a 37x21 picture that is 19 columns
    // times 7 rows, 133 pixels. ASSERT stops at the first mismatch so one bad file does not flood
    // the log.
    for (int y = 0; y < expected.height(); y += 3)
      for (int x = 0; x < expected.width(); x += 2)
        ASSERT_EQ(written.pixel(x, y), expected.pixel(x, y)) << c.file << " at " << x << "," << y;
  }
}

}  // namespace
