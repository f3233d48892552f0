// Feeds arbitrary bytes to the polygon's corner-list reader; the list may never hold more
// corners than its items describe, nor coordinates beyond the geometry's range.
#include "objects/shapes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  const QPolygon points = rivaze::objects::parsePolygonPoints(list);
  const std::size_t items = list.empty() ? 0 : std::size_t(std::count(list.begin(), list.end(), ',')) + 1;
  if (std::size_t(points.size()) > items / 2) std::abort();
  for (const QPoint& p : points)
    if (std::abs(p.x()) > rivaze::objects::kMaxCoordinate || std::abs(p.y()) > rivaze::objects::kMaxCoordinate)
      std::abort();
  return 0;
}
