// JPEG reader over libjpeg. Library errors jump back to the guard around the library call;
// the reader then sets the rejected mark and keeps the rows decoded so far.
#include "imaging/jpeg.h"

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace rivaze::imaging {

namespace {

// Progressive files with more scans than this are refused (they only cost time).
constexpr int kMaxScans = 500;

// Error manager with the jump target.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Fatal errors abandon the current library call.
[[noreturn]] void onJpegError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
// Warnings and trace messages are dropped.
void onJpegMessage(j_common_ptr, int) {}

// Stops files that keep adding scans.
void onProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) onJpegError(cinfo);
}

// Runs f with the error jump aimed here; false when libjpeg reported an error.
template <class F>
bool guarded(JpegError& err, F&& f) {
  if (setjmp(err.jump)) return false;
  f();
  return true;
}

// Owns the decompressor.
struct JpegHandle {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  jpeg_progress_mgr progress{};
  JpegHandle() {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    err.mgr.emit_message = onJpegMessage;
    progress.progress_monitor = onProgress;
  }
  ~JpegHandle() { jpeg_destroy_decompress(&cinfo); }
};

// Dots per inch from the JFIF density (dots per centimetre converted with 2.54).
void recordDensity(const jpeg_decompress_struct& c, TIOParamsVals& p) {
  if (!c.saw_JFIF_marker || c.X_density == 0 || c.Y_density == 0) return;
  if (c.density_unit == 1) {
    p.dpiX = c.X_density;
    p.dpiY = c.Y_density;
  } else if (c.density_unit == 2) {
    p.dpiX = int(c.X_density * 2.54 + 0.5);
    p.dpiY = int(c.Y_density * 2.54 + 0.5);
  }
}

// CMYK row (stored inverted) to blue-green-red: R = C*K/255, G = M*K/255, B = Y*K/255.
void cmykToBgr(const std::uint8_t* s, std::uint8_t* d, int width) {
  for (int x = 0; x < width; ++x, s += 4, d += 3) {
    unsigned k = s[3];
    d[2] = std::uint8_t(s[0] * k / 255);
    d[1] = std::uint8_t(s[1] * k / 255);
    d[0] = std::uint8_t(s[2] * k / 255);
  }
}

}  // namespace

// Start-of-image marker followed by another marker.
bool JpegDecoder::sniff(Bytes d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }

std::unique_ptr<ImageDecoder> JpegDecoder::create(Bytes data) {
  return std::make_unique<JpegDecoder>(data);
}

bool JpegDecoder::readHeader(TIOParamsVals& params) { return run(params, nullptr); }

void JpegDecoder::decode(Picture& out) {
  if (!run(out.params, &out)) out.rejected = true;
}

// Reads the header and, with out, the pixels. False on any library error.
bool JpegDecoder::run(TIOParamsVals& p, Picture* out) {
  if (!sniff(data_)) return false;
  JpegHandle h;
  jpeg_decompress_struct& c = h.cinfo;
  bool ok = guarded(h.err, [&] {
    jpeg_create_decompress(&c);
    c.progress = &h.progress;
    jpeg_mem_src(&c, data_.data(), static_cast<unsigned long>(data_.size()));
    jpeg_read_header(&c, TRUE);
  });
  if (!ok) return false;
  if (c.image_width < 1 || c.image_height < 1 || c.image_width > unsigned(kMaxDimension) ||
      c.image_height > unsigned(kMaxDimension))
    return false;
  p.width = int(c.image_width);
  p.height = int(c.image_height);
  p.bitsPerSample = 8;
  p.samplesPerPixel = 3;
  p.jpegColorSpace = c.jpeg_color_space;
  p.jpegDctMethod = JDCT_ISLOW;
  p.jpegProgressive = c.progressive_mode;
  recordDensity(c, p);
  size_ = QSize(p.width, p.height);
  if (!out) return true;
  // Entropy-coded data cannot describe more than about 1024 pixels per byte.
  if (double(p.width) * p.height > double(data_.size()) * 2048.0 + double(1 << 20)) return false;

  const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  c.scale_num = c.scale_denom = 1;
  c.dct_method = JDCT_ISLOW;
  if (!out->bitmap.allocate(p.width, p.height, PixelFormat::Bgr24)) return false;
  std::vector<std::uint8_t> line(cmyk ? std::size_t(p.width) * 4 : 0);
  ok = guarded(h.err, [&] {
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      int y = int(c.output_scanline);
      JSAMPROW row = cmyk ? line.data() : out->bitmap.scanLine(y);
      if (jpeg_read_scanlines(&c, &row, 1) != 1) break;
      if (cmyk) cmykToBgr(line.data(), out->bitmap.scanLine(y), p.width);
    }
    jpeg_finish_decompress(&c);
  });
  return ok;
}

}  // namespace rivaze::imaging
