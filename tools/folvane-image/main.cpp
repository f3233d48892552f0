// folvane-image: the player's picture decoders on the command line.
//   folvane-image info FILE          format, size, bits, samples, alpha and resolution
//   folvane-image png FILE OUT.png   the decoded picture as PNG (with alpha when it has one)
// The format is chosen by the file extension, as the player does for disk files; a file with
// an extension the player does not read is recognised by its content instead.
#include "imaging/formats.h"
#include "imaging/image_decoder.h"
#include "imaging/metafile.h"
#include "imaging/png.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace rivaze::imaging;

namespace {

// Metafile text needs fonts, which need an application (offscreen; no window is shown).
void ensureApp() {
  static int argc = 1;
  static char name[] = "folvane-image";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
}

// Prints the usage and returns the usage exit code.
int usage(std::FILE* to = stderr, int status = 1) {
  std::fprintf(to,
               "usage: folvane-image info FILE\n"
               "       folvane-image png FILE OUT.png\n"
               "       folvane-image --version\n");
  return status;
}

// Reads the file and decodes it; false with a message on failure.
bool decode(const char* path, std::vector<std::uint8_t>& data, Picture& pic, bool& byContent) {
  QFile f(QString::fromLocal8Bit(path));
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "folvane-image: cannot read %s\n", path);
    return false;
  }
  QByteArray all = f.readAll();
  data.assign(all.begin(), all.end());
  Bytes bytes(data.data(), data.size());
  ImageFormat fmt = formatFromExtension(QString::fromLocal8Bit(path));
  byContent = fmt == ImageFormat::Unknown;
  if (byContent) fmt = formatFromContent(bytes);
  if (fmt == ImageFormat::Unknown) {
    std::fprintf(stderr, "folvane-image: %s: not a picture format the player reads\n", path);
    return false;
  }
  if (fmt == ImageFormat::WMF || fmt == ImageFormat::EMF) ensureApp();
  pic = readPicture(bytes, fmt);
  if (pic.isEmpty()) {
    std::fprintf(stderr, "folvane-image: %s: the %s reader rejected the data\n", path, formatName(fmt));
    return false;
  }
  return true;
}

// The info command.
int info(const char* path) {
  std::vector<std::uint8_t> data;
  Picture pic;
  bool byContent = false;
  if (!decode(path, data, pic, byContent)) return 2;
  const TIOParamsVals& p = pic.params;
  int w = pic.isMeta() ? pic.meta->size().width() : pic.bitmap.width();
  int h = pic.isMeta() ? pic.meta->size().height() : pic.bitmap.height();
  std::printf("format: %s%s\n", formatName(p.format), byContent ? " (by content)" : "");
  std::printf("size: %dx%d\n", w, h);
  std::printf("bits per sample: %d\n", p.bitsPerSample);
  std::printf("samples per pixel: %d\n", p.samplesPerPixel);
  std::printf("bitmap: %s\n", pic.isMeta() ? "metafile" : pic.bitmap.isMono() ? "1 bit" : "24 bits");
  std::printf("alpha: %s\n", pic.alpha ? (pic.alpha->hasTransparency ? "yes" : "yes (opaque)") : "no");
  std::printf("resolution: %dx%d dpi\n", p.dpiX, p.dpiY);
  if (!p.palette.empty()) std::printf("palette: %zu colours\n", p.palette.size());
  for (const auto& [k, v] : p.pngText) std::printf("text: %s: %s\n", k.c_str(), v.c_str());
  if (pic.rejected) std::printf("warning: the data is damaged; the picture is incomplete\n");
  return 0;
}

// The png command.
int png(const char* path, const char* outPath) {
  std::vector<std::uint8_t> data;
  Picture pic;
  bool byContent = false;
  if (!decode(path, data, pic, byContent)) return 2;
  std::vector<std::uint8_t> out;
  try {
    if (pic.isMeta()) {
      TFVBitmap played = TFVBitmap::fromQImage(pic.toQImage());
      out = writePng(played, pic.params, nullptr);
    } else {
      out = writePng(pic.bitmap, pic.params, pic.alpha ? &*pic.alpha : nullptr);
    }
  } catch (const PngWriteError& e) {
    std::fprintf(stderr, "folvane-image: %s\n", e.what());
    return 2;
  }
  QFile f(QString::fromLocal8Bit(outPath));
  if (!f.open(QIODevice::WriteOnly) ||
      f.write(reinterpret_cast<const char*>(out.data()), qint64(out.size())) != qint64(out.size())) {
    std::fprintf(stderr, "folvane-image: cannot write %s\n", outPath);
    return 2;
  }
  if (pic.rejected) std::fprintf(stderr, "folvane-image: warning: %s is damaged; wrote what was decoded\n", path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("folvane-image %s\n", RIVAZE_VERSION);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return usage(stdout, 0);
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return info(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "png") == 0) return png(argv[2], argv[3]);
  return usage();
}
