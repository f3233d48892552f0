// Inputs that once crashed or misbehaved under the fuzzers (tests/imaging/data/regress/, the
// reader chosen by the file-name prefix): each decodes, and plays when it is a metafile,
// without failing; a name ending in "_rejected" must be refused. Under the sanitizer build these
// runs are checked for undefined behaviour.
#include "bitmap_oracle.h"

#include "imaging/metafile.h"
#include "imaging/png.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace rivaze::imaging;
using namespace rivaze::imaging::oracle;

namespace {

TEST(FuzzRegressions, EveryKeptInputDecodesSafely) {
  ensureGuiApp();
  const struct {
    const char* prefix;
    ImageFormat format;
  } readers[] = {{"bmp_", ImageFormat::BMP}, {"ico_", ImageFormat::ICO}, {"jpeg_", ImageFormat::JPG},
                 {"png_", ImageFormat::PNG}, {"wmf_", ImageFormat::WMF},
                 {"gif_", ImageFormat::GIF}, {"tif_", ImageFormat::TIF}, {"pcx_", ImageFormat::PCX}};
  QDir dir(QString::fromStdString(dataPath("regress", "")));
  int seen = 0;
  for (const QString& name : dir.entryList(QDir::Files)) {
    for (const auto& r : readers) {
      if (!name.startsWith(QLatin1String(r.prefix))) continue;
      ++seen;
      std::vector<std::uint8_t> d = fileBytes(dir.filePath(name).toStdString());
      Bytes b(d.data(), d.size());
      readPicture(b, r.format, true);
      Picture p = readPicture(b, r.format);
      if (QFileInfo(name).completeBaseName().endsWith(QLatin1String("_rejected")))
        EXPECT_TRUE(p.rejected) << name.toStdString();
      if (p.meta) {
        QImage img(64, 48, QImage::Format_RGB32);
        QPainter painter(&img);
        p.meta->play(painter, QRectF(0, 0, 64, 48));
      } else if (!p.bitmap.isEmpty()) {
        EXPECT_FALSE(p.toQImage().isNull()) << name.toStdString();
      }
    }
  }
  EXPECT_GT(seen, 0) << "the regression folder is read";
}

}  // namespace
