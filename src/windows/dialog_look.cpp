// The dialogs' font and pictures.
#include "windows/dialog_look.h"

#include "objects/file_names.h"
#include "objects/image_cache.h"
#include "objects/image_view.h"

#include <algorithm>

namespace rivaze::windows {

namespace {

// The look for the whole run, made on first use with DialogLook's defaults; setDialogLook
// overwrites it with a copy and dialogLook reads it by reference.
DialogLook& current() {
  static DialogLook look;
  return look;
}

}  // namespace

void setDialogLook(const DialogLook& look) { current() = look; }

const DialogLook& dialogLook() { return current(); }

QFont dialogFont(const DialogLook& look) {
  QFont f(look.fontName.isEmpty() ? QStringLiteral("MS Sans Serif") : look.fontName);
  // Out-of-range sizes are pulled into 1..200 points: 0 becomes 1 and 500 becomes 200.
  f.setPointSize(std::clamp(look.fontSize, 1, 200));
  f.setBold((look.fontStyle & 1) != 0);
  f.setItalic((look.fontStyle & 2) != 0);
  f.setUnderline((look.fontStyle & 4) != 0);
  f.setStrikeOut((look.fontStyle & 8) != 0);
  return f;
}

QPixmap dialogPicture(const objects::ObjectContext* ctx, const std::string& name) {
  if (!ctx) return {};
  const std::string file = objects::resolveFileName(*ctx, name);
  if (file.empty()) return {};
  objects::ImageCache& cache = ctx->images;
  int width = 0, height = 0;
  bool alpha = false;
  // The size probe comes before the fetch, so a missing or unreadable file gives a null pixmap
  // without touching the cache entry.
  if (!cache.imageSize(file, width, height, alpha)) return {};  // no size: missing or no picture
  objects::CacheFetch got = cache.fetch(file, objects::kKeyNone);
  if (!got) return {};
  // A bad image also gives a null pixmap, so the built-in icon shows; the fetched image is
  // released once converted.
  QPixmap pm = got.image->BadImage() ? QPixmap() : QPixmap::fromImage(got.image->image(true));
  cache.release(got.image);
  return pm;
}

}  // namespace rivaze::windows
