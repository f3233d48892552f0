// Shared parts of the decode benchmark: the run options, best-of timing and the report line.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace decodebench {

struct Options {
  int rounds = 5;      // each decode is timed this many times; the best time counts
  std::string filter;  // only cases whose name contains this text
};

// True when the case runs under the options' filter.
inline bool wanted(const Options& o, const std::string& name) {
  return o.filter.empty() || name.find(o.filter) != std::string::npos;
}

// Best time in seconds of `rounds` calls of f (which must succeed).
template <class F>
double best(int rounds, F&& f) {
  double t = 1e9;
  for (int i = 0; i < rounds; ++i) {
    auto a = std::chrono::steady_clock::now();
    if (!f()) {
      std::fprintf(stderr, "decode failed\n");
      std::exit(1);
    }
    t = std::min(t, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  return t;
}

// One line: megapixels per second of ours and of the reference, and ours / reference (above 1:
// ours is faster).
inline void report(const std::string& name, std::size_t bytes, double megapixels, double ours, double ref,
                   const char* refName) {
  std::printf("%-30s %8zu KB  ours %7.1f MP/s  %-13s %7.1f MP/s  ratio %.2f\n", name.c_str(), bytes / 1024,
              megapixels / ours, refName, megapixels / ref, ref / ours);
}

// The BMP and icon cases against Qt's readers (qt_readers.cpp).
void benchQtReaders(const Options& o);
// The GIF, TIFF and PCX cases against giflib, libtiff and Pillow (library_readers.cpp).
void benchLibraryReaders(const Options& o);

}  // namespace decodebench
