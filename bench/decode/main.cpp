// Decoding speed of the player's own picture readers against reference decoders measured in the
// same run: Qt's readers for BMP and icons, giflib for GIF, libtiff for TIFF, Pillow for PCX.
// Prints megapixels per second and the ratio ours / reference (above 1: ours is faster).
// Usage: bench_decode [rounds] [name-filter]
#include "bench.h"

#include <QGuiApplication>

#include <algorithm>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  decodebench::Options o;
  if (argc > 1) o.rounds = std::max(1, std::atoi(argv[1]));
  if (argc > 2) o.filter = argv[2];
  std::printf("bench_decode: best of %d rounds per case\n", o.rounds);
  decodebench::benchQtReaders(o);
  decodebench::benchLibraryReaders(o);
  return 0;
}
