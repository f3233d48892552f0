// In-memory pictures of the image library: the bitmap every decoder fills (1, 8 or 24 bits
// per pixel), the 8-bit alpha channel with its has-transparency flag, the record of decode
// parameters and facts, and the fast hand-over to QImage.
#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace rivaze::imaging {

using Bytes = std::span<const std::uint8_t>;

// Largest width or height any decoder accepts.
inline constexpr int kMaxDimension = 32768;

// Format codes kept in the parameters; the numbers are the stored values.
enum class ImageFormat : int {
  Unknown = 0, TIF = 1, GIF = 2, JPG = 3, PCX = 4, BMP = 5, ICO = 6, CUR = 7, PNG = 8,
  WMF = 9, EMF = 10, TGA = 11
};

// Three-letter name of a format code ("$$$" for unknown or out of range).
const char* formatName(ImageFormat f);

enum class PixelFormat : std::uint8_t { None, Mono1, Gray8, Bgr24 };

// One palette or colour entry.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Byte storage for pixel rows: memory comes zeroed from calloc (large blocks are fresh pages the
// kernel already cleared), and value-initialising construction is skipped, so a new bitmap is
// not written twice.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  // Default construction leaves the calloc'd zero in place; other construction is ordinary.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(std::forward<A>(a)...); }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const { return true; }
};

// The decoded pixels. Rows are stored top-down, each padded to 4 bytes so that QImage can
// read them directly. Mono1: bit 1 is white, bit 0 black, most significant bit first.
// Bgr24: blue, green, red. Gray8: one byte per pixel (the alpha channels).
class TFVBitmap {
 public:
  TFVBitmap() = default;

  // Allocates a width x height bitmap filled with zero; false (and empty) when a dimension
  // is not in 1..kMaxDimension or memory cannot be had.
  bool allocate(int width, int height, PixelFormat format);
  void clear();

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  int bitsPerPixel() const;
  std::size_t stride() const { return stride_; }
  bool isEmpty() const { return data_.empty(); }
  bool isMono() const { return format_ == PixelFormat::Mono1; }

  std::uint8_t* scanLine(int y) { return data_.data() + std::size_t(y) * stride_; }
  const std::uint8_t* scanLine(int y) const { return data_.data() + std::size_t(y) * stride_; }
  std::uint8_t* bits() { return data_.data(); }
  const std::uint8_t* bits() const { return data_.data(); }

  // Fills every byte of the pixel rows with v.
  void fill(std::uint8_t v);

  // Colour of pixel (x, y) as 0x00RRGGBB; Gray8 gives the grey. Out of range gives 0.
  std::uint32_t pixelRgb(int x, int y) const;
  // Sets pixel (x, y) from an RGB value (Mono1: white when any channel is nonzero).
  void setPixelRgb(int x, int y, std::uint32_t rgb);

  // A shallow QImage over these rows (valid while the bitmap lives and is not reallocated).
  QImage view() const;
  // A QImage that owns a copy of the pixels.
  QImage toQImage() const { return view().copy(); }
  // Converts any QImage into a 24-bit bitmap (or Mono1 when it is a two-colour black/white mono image).
  static TFVBitmap fromQImage(const QImage& image);
  // A 24-bit copy (Mono1 and Gray8 expanded).
  TFVBitmap toBgr24() const;

 private:
  int width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat::None;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> data_;
};

// The alpha channel: an 8-bit bitmap of the picture's size, 255 opaque to 0 transparent,
// and whether any value below 255 was stored.
struct AlphaChannel {
  TFVBitmap bitmap;
  bool hasTransparency = false;

  // Allocates width x height filled with 255 (no transparency).
  bool create(int width, int height);
  // Fills with v; the flag becomes (v != 255).
  void fill(std::uint8_t v);
  // Stores one value, raising the flag when it is below 255.
  void set(int x, int y, std::uint8_t v) {
    bitmap.scanLine(y)[x] = v;
    if (v != 255) hasTransparency = true;
  }
  std::uint8_t at(int x, int y) const { return bitmap.scanLine(y)[x]; }
  // True when some stored value is below 255 (scans the pixels).
  bool anyBelow255() const;
};

// Decode parameters and facts: reset to these defaults before every load; readers fill in
// what their format carries. The selectors (gifImageIndex, tiffPageIndex, iconIndex,
// iconBackground) and the writer options are inputs.
struct TIOParamsVals {
  ImageFormat format = ImageFormat::Unknown;
  QString fileName;
  int width = 0, height = 0;
  int bitsPerSample = 8;
  int samplesPerPixel = 3;
  int dpiX = 96, dpiY = 96;  // the screen's until a reader sets it
  std::vector<Rgb> palette;

  // Selectors.
  int gifImageIndex = 0;
  int tiffPageIndex = 0;
  int iconIndex = 0;
  Rgb iconBackground{255, 255, 255};

  // PNG facts and writer options.
  int pngColorType = 0;
  bool interlaced = false;
  Rgb background{0, 0, 0};
  int pngFilter = 0;
  int pngCompression = 5;
  std::vector<std::pair<std::string, std::string>> pngText;

  // Informative facts.
  std::string gifVersion = "GIF89a";
  int gifScreenWidth = 0, gifScreenHeight = 0;
  int gifImageLeft = 0, gifImageTop = 0;
  int gifDelay = 0;
  bool gifInterlaced = false;
  bool gifHasTransparency = false;
  Rgb gifTransparentColor;

  int tiffCompression = 1;
  int tiffPhotometric = 2;
  std::string tiffDocumentName, tiffImageDescription, tiffPageName, tiffSoftware;
  int tiffPageNumber = 0;

  int jpegColorSpace = 0;      // libjpeg's J_COLOR_SPACE of the file
  int jpegDctMethod = 0;       // JDCT_ISLOW
  bool jpegProgressive = false;

  int bmpHeaderSize = 0;       // 12, 40, 56, 108, 124 ...
  int bmpCompression = 0;

  int pcxVersion = 0;
  int iconCount = 0;

  // Resets every field to its default; the selectors and writer options too.
  void reset() { *this = TIOParamsVals(); }
};

// Screen resolution used as the default dots per inch.
int screenDpi();

}  // namespace rivaze::imaging
