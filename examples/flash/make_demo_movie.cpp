// Writes the demo's Flash movie to the file named by its argument.
#include "demo_movie.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.swf\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << rivaze::swf::write(rivaze::swf::demoMovie());
  return out.good() ? 0 : 1;
}
