// The step lists of the named effects and the composition of one step.
#include "effects/steps.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>

namespace rivaze::effects {

namespace {

constexpr std::array<std::string_view, kEffectCount> kNames = {
    "None",         "Dissolve",         "Slide Left",       "Slide Right",    "Slide Up",       "Slide Down",
    "Explode",      "Implode",          "Weave Horizontal", "Weave Vertical", "Split Horizontal",
    "Split Vertical", "Wipe Left",      "Wipe Right",       "Wipe Up",        "Wipe Down",      "Circle",
    "Grow",         "Blocks",           "Checkerboard",     "Block Dissolve", "Fade",           "Transparent",
    "Page Turn",
};

// What a generator knows: the rectangle's size, the speed and the common quantities.
struct Ctx {
  int w, h, s;
  int step;       // 14 - s pixels
  int slideDelay; // s + 2 milliseconds
  int direction;
  std::uint32_t seed;
  const QRegion* clip;
};

using Steps = std::vector<Step>;

QRect area(const Ctx& c) { return QRect(0, 0, c.w, c.h); }

// A copy of the new picture in place, clipped to a region (within the rectangle).
Step copyIn(const Ctx& c, const QRegion& r, int delay) {
  Step st;
  st.clip = r.intersected(area(c));
  st.delay = delay;
  return st;
}

Step copyAll(const Ctx& c, int delay = 0) { return copyIn(c, QRegion(area(c)), delay); }

Steps copyOnce(const Ctx& c) { return {copyAll(c)}; }

// Columns [a, b) over the full height, or rows [a, b) over the full width.
QRect band(const Ctx& c, bool vertical, int a, int b) {
  return vertical ? QRect(0, a, c.w, std::max(0, b - a)) : QRect(a, 0, std::max(0, b - a), c.h);
}

// Wipe Right / Wipe Down: the edge moves from the start by one step until past the end.
Steps wipeForward(const Ctx& c, bool vertical) {
  const int end = vertical ? c.h : c.w;
  Steps out;
  int x = 0;
  do {
    out.push_back(copyIn(c, band(c, vertical, 0, x + c.step), c.slideDelay));
    x += c.step;
  } while (x <= end);
  return out;
}

// Wipe Left / Wipe Up: the edge starts one step before the end and moves back past the start.
Steps wipeBackward(const Ctx& c, bool vertical) {
  const int end = vertical ? c.h : c.w;
  Steps out;
  int x = end - c.step;
  do {
    out.push_back(copyIn(c, band(c, vertical, x, end), c.slideDelay));
    x -= c.step;
  } while (x > -c.step);
  return out;
}

// Slide Left / Slide Up: the content scrolls towards the start while the new picture's
// leading edge follows it in from the end.
Steps slideBackward(const Ctx& c, bool vertical, int delay) {
  const int end = vertical ? c.h : c.w;
  Steps out;
  int x = end;
  do {
    const int next = std::max(0, x - c.step);
    Step st;
    st.kind = StepKind::Scroll;
    st.offset = vertical ? QPoint(0, next - x) : QPoint(next - x, 0);
    st.clip = band(c, vertical, next, end);
    st.rect = vertical ? QRect(0, next, c.w, c.h) : QRect(next, 0, c.w, c.h);
    st.delay = delay;
    out.push_back(st);
    x = next;
  } while (x > 0);
  out.push_back(copyAll(c));
  return out;
}

// Slide Right / Slide Down: the content scrolls towards the end while the new picture's
// trailing edge follows it from the start; a last copy completes it.
Steps slideForward(const Ctx& c, bool vertical, int delay) {
  const int end = vertical ? c.h : c.w;
  Steps out;
  int x = 0;
  do {
    const int next = std::min(end, x + c.step);
    Step st;
    st.kind = StepKind::Scroll;
    st.offset = vertical ? QPoint(0, next - x) : QPoint(next - x, 0);
    st.clip = band(c, vertical, 0, next);
    st.rect = vertical ? QRect(0, next - c.h, c.w, c.h) : QRect(next - c.w, 0, c.w, c.h);
    st.delay = delay;
    out.push_back(st);
    x = next;
  } while (x < end - c.step);
  out.push_back(copyAll(c));
  return out;
}

// The horizontal growth of Explode, Implode, Circle and Grow: W div (H div step), at least 1;
// 0 when the rectangle is lower than one step (those effects then copy once).
int sideGrowth(const Ctx& c) {
  const int rows = c.h / c.step;
  return rows == 0 ? 0 : std::max(1, c.w / rows);
}

// The rectangles of Explode from a point at the centre to the whole target rectangle.
std::vector<QRect> growingRects(const Ctx& c, QRect target) {
  const int h = sideGrowth(c);
  std::vector<QRect> out;
  int l = target.left() + target.width() / 2, r = l, t = target.top() + target.height() / 2, b = t;
  const int L = target.left(), R = target.left() + target.width(), T = target.top(), B = target.top() + target.height();
  do {
    l = std::max(L, l - h);
    r = std::min(R, r + h);
    t = std::max(T, t - c.step);
    b = std::min(B, b + c.step);
    out.emplace_back(l, t, r - l, b - t);
  } while (l > L || r < R || t > T || b < B);
  return out;
}

Steps explode(const Ctx& c) {
  if (sideGrowth(c) == 0) return copyOnce(c);
  Steps out;
  for (const QRect& r : growingRects(c, area(c))) out.push_back(copyIn(c, QRegion(r), c.s));
  return out;
}

Steps implode(const Ctx& c) {
  const int h = sideGrowth(c);
  if (h == 0) return copyOnce(c);
  Steps out;
  int l = 0, r = c.w, t = 0, b = c.h;
  while (true) {
    l += h;
    r -= h;
    t += c.step;
    b -= c.step;
    if (l >= r || t >= b) break;
    out.push_back(copyIn(c, QRegion(area(c)).subtracted(QRegion(l, t, r - l, b - t)), c.s));
  }
  out.push_back(copyAll(c, c.s));
  return out;
}

Steps circle(const Ctx& c) {
  if (sideGrowth(c) == 0) return copyOnce(c);
  const QRect big = area(c).adjusted(-(c.w / 4), -(c.h / 4), c.w / 4, c.h / 4);
  Steps out;
  for (const QRect& r : growingRects(c, big)) out.push_back(copyIn(c, QRegion(r, QRegion::Ellipse), c.s));
  return out;
}

Steps grow(const Ctx& c) {
  if (sideGrowth(c) == 0) return copyOnce(c);
  Steps out;
  for (const QRect& r : growingRects(c, area(c))) {
    Step st;
    st.kind = StepKind::Stretch;
    st.rect = r;
    st.delay = c.s;
    out.push_back(st);
  }
  return out;
}

// Split: a band centred in the rectangle widens by g on each side per step.
Steps split(const Ctx& c, bool vertical, int g) {
  const int end = vertical ? c.h : c.w;
  Steps out;
  int x = end / 2, width = 0;
  do {
    x -= g;
    width = std::min(end, width + 2 * g);
    out.push_back(copyIn(c, band(c, vertical, x, x + width), 2 * c.s));
  } while (x > 0 && width < end);
  return out;
}

// Weave: 10-pixel cells; odd rows (columns) fill from the start, even ones from the end, one
// cell per step, until both fronts have crossed the rectangle.
Steps weave(const Ctx& c, bool vertical) {
  const int along = vertical ? c.h : c.w, across = vertical ? c.w : c.h;
  Steps out;
  QRegion shown;
  int a = -10, b = along;
  while (a + 10 < along || b > 0) {
    a += 10;
    b -= 10;
    for (int line = 0; line * 10 < across; ++line) {
      const int at = line % 2 == 1 ? a : b;
      shown += vertical ? QRect(line * 10, at, 10, 10) : QRect(at, line * 10, 10, 10);
    }
    out.push_back(copyIn(c, shown, 2 * c.s));
  }
  return out;
}

// Blocks: the 8 x 8 cells in random order; the drawing pauses after a cell drawn when the
// cells left were a multiple of 10.
Steps blocks(const Ctx& c) {
  const int cols = (c.w + 7) / 8, rows = (c.h + 7) / 8;
  std::vector<int> order(static_cast<std::size_t>(cols) * rows);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(c.seed);
  std::shuffle(order.begin(), order.end(), rng);
  Steps out;
  QRegion pending;
  for (std::size_t i = 0; i < order.size(); ++i) {
    pending += QRect(order[i] % cols * 8, order[i] / cols * 8, 8, 8);
    if ((order.size() - i) % 10 == 0) {
      out.push_back(copyIn(c, pending, c.s + 1));
      pending = QRegion();
    }
  }
  if (!pending.isEmpty()) out.push_back(copyIn(c, pending, 0));
  out.push_back(copyAll(c));
  return out;
}

// Checkerboard: two passes over the rows of 8 x 8 cells, each row taking every second cell.
Steps checkerboard(const Ctx& c) {
  const int cols = (c.w + 7) / 8, rows = (c.h + 7) / 8;
  Steps out;
  for (int p = 0; p <= 1; ++p)
    for (int r = 1; r <= rows; ++r) {
      QRegion row;
      for (int col = p + r % 2; col <= cols; col += 2)
        if (col >= 1) row += QRect((col - 1) * 8, (r - 1) * 8, 8, 8);
      out.push_back(copyIn(c, row, c.s + 1));
    }
  out.push_back(copyAll(c));
  return out;
}

Steps dissolve(const Ctx& c, bool block) {
  Steps out;
  for (int i = 0; i < 8; ++i) {
    Step st;
    st.kind = StepKind::Dither;
    st.mask = i;
    st.blockMask = block;
    st.delay = 10 * c.s;
    out.push_back(st);
  }
  return out;
}

Steps fade(const Ctx& c) {
  Steps out;
  for (int o = 32; o <= 224; o += 32) {
    Step st;
    st.kind = StepKind::Blend;
    st.opacity = o;
    st.delay = 10 * c.s;
    out.push_back(st);
  }
  out.push_back(copyAll(c));
  return out;
}

Steps transparent(const Ctx& c) {
  if (c.clip && !c.clip->isEmpty()) return {copyIn(c, *c.clip, 0)};
  return copyOnce(c);
}

// Page Turn: the old half on the leaving side folds to the centre while the new picture
// shows behind it, then the new other half unfolds from the centre; b pixels per step, the
// wait shrinking by 2 ms per step in the first phase and growing again in the second.
Steps pageTurn(const Ctx& c) {
  const int half = c.w / 2, b = half / (c.s + 10);
  if (b == 0) return copyOnce(c);
  const bool forward = c.direction >= 0;
  Steps out;
  int delay = 2 * (c.s + 10);
  for (int k = 1; k * b <= half; ++k, delay -= 2) {
    Step st;
    st.kind = StepKind::Squeeze;
    const int edge = forward ? c.w - k * b : k * b;
    st.source = forward ? QRect(half, 0, c.w - half, c.h) : QRect(0, 0, half, c.h);
    st.rect = forward ? QRect(half, 0, std::max(0, edge - half), c.h) : QRect(edge, 0, std::max(0, half - edge), c.h);
    st.clip = forward ? band(c, false, edge, c.w) : band(c, false, 0, edge);
    st.delay = delay;
    out.push_back(st);
  }
  for (int k = 1;; ++k, delay += 2) {
    Step st;
    st.kind = StepKind::Stretch;
    const int reach = std::min(forward ? half : c.w - half, k * b);
    st.source = forward ? QRect(0, 0, half, c.h) : QRect(half, 0, c.w - half, c.h);
    st.rect = forward ? QRect(half - reach, 0, reach, c.h) : QRect(half, 0, reach, c.h);
    st.delay = delay;
    out.push_back(st);
    if (reach >= (forward ? half : c.w - half)) break;
  }
  out.push_back(copyAll(c));
  return out;
}

using Generator = Steps (*)(const Ctx&);

// The generators by effect number.
constexpr std::array<Generator, kEffectCount> kGenerators = {
    copyOnce,
    [](const Ctx& c) { return dissolve(c, false); },
    [](const Ctx& c) { return slideBackward(c, false, c.slideDelay); },
    [](const Ctx& c) { return slideForward(c, false, c.slideDelay); },
    [](const Ctx& c) { return slideBackward(c, true, c.s + 3); },
    [](const Ctx& c) { return slideForward(c, true, c.slideDelay); },
    explode,
    implode,
    [](const Ctx& c) { return weave(c, false); },
    [](const Ctx& c) { return weave(c, true); },
    [](const Ctx& c) { return split(c, false, (10 - c.s) / 2 + 4); },
    [](const Ctx& c) { return split(c, true, c.step); },
    [](const Ctx& c) { return wipeBackward(c, false); },
    [](const Ctx& c) { return wipeForward(c, false); },
    [](const Ctx& c) { return wipeBackward(c, true); },
    [](const Ctx& c) { return wipeForward(c, true); },
    circle,
    grow,
    blocks,
    checkerboard,
    [](const Ctx& c) { return dissolve(c, true); },
    fade,
    transparent,
    pageTurn,
};

// Whether the copies of a list reach every pixel of the rectangle.
bool copiesCover(const Ctx& c, const Steps& steps) {
  QRegion shown;
  for (const Step& st : steps)
    if (st.kind == StepKind::Copy || st.kind == StepKind::Scroll) shown += st.clip;
  return QRegion(area(c)).subtracted(shown).isEmpty();
}

// Whether pixel (x, y) of a rectangle keeps its old colour under a mask.
bool keepsOld(const std::uint8_t* mask, int x, int y) { return (mask[y & 7] >> (7 - (x & 7))) & 1; }

// Moves the content of a 32-bit picture by an offset; what is uncovered keeps its pixels.
void scrollInPlace(QImage& img, QPoint by) {
  const int w = img.width(), h = img.height(), dx = by.x(), dy = by.y();
  if (std::abs(dx) >= w || std::abs(dy) >= h || (dx == 0 && dy == 0)) return;
  const int bpl = static_cast<int>(img.bytesPerLine());
  uchar* bits = img.bits();
  const int rows = h - std::abs(dy);
  const std::size_t bytes = static_cast<std::size_t>(w - std::abs(dx)) * 4;
  // Rows are walked so that no source row is overwritten before it is read.
  for (int i = 0; i < rows; ++i) {
    const int y = dy > 0 ? rows - 1 - i : i;
    const uchar* src = bits + static_cast<std::ptrdiff_t>(y + (dy < 0 ? -dy : 0)) * bpl + (dx < 0 ? -dx * 4 : 0);
    uchar* dst = bits + static_cast<std::ptrdiff_t>(y + (dy > 0 ? dy : 0)) * bpl + (dx > 0 ? dx * 4 : 0);
    std::memmove(dst, src, bytes);
  }
}

}  // namespace

const std::uint8_t kDissolveMasks[8][8] = {
    {0xff, 0xff, 0x77, 0xff, 0xff, 0xff, 0x77, 0xff}, {0xdd, 0xff, 0x77, 0xff, 0xdd, 0xff, 0x77, 0xff},
    {0x55, 0xff, 0x55, 0xff, 0x55, 0xff, 0x55, 0xff}, {0x55, 0xbb, 0x55, 0xee, 0x55, 0xbb, 0x55, 0xee},
    {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa}, {0x44, 0xaa, 0x11, 0xaa, 0x44, 0xaa, 0x11, 0xaa},
    {0x00, 0xaa, 0x00, 0xaa, 0x00, 0xaa, 0x00, 0xaa}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

const std::uint8_t kBlockDissolveMasks[8][8] = {
    {0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, {0x3f, 0x3f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    {0x1f, 0x1f, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff}, {0x0f, 0x0f, 0x0f, 0x0f, 0xff, 0xff, 0xff, 0xff},
    {0x07, 0x07, 0x07, 0x07, 0x07, 0xff, 0xff, 0xff}, {0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0xff, 0xff},
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

int effectIndex(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string_view n = kNames[i];
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return static_cast<int>(i);
  }
  return kUnknown;
}

std::string_view effectName(int index) {
  return index >= 0 && index < kEffectCount ? kNames[static_cast<std::size_t>(index)] : std::string_view();
}

int parseSpeed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || end != text.data() + text.size()) return 5;
  if (ec == std::errc::result_out_of_range) return text.front() == '-' ? 0 : 10;
  return static_cast<int>(std::clamp<long long>(v, 0, 10));
}

std::vector<Step> planEffect(int effect, int w, int h, int speed, int direction, std::uint32_t seed,
                             const QRegion& clip) {
  const int s = std::clamp(speed, 0, 10);
  const Ctx c{std::max(0, w), std::max(0, h), s, 14 - s, s + 2, direction, seed, &clip};
  if (c.w == 0 || c.h == 0) return {};
  if (effect < 0 || effect >= kEffectCount) return copyOnce(c);
  Steps out = kGenerators[static_cast<std::size_t>(effect)](c);
  // Every list ends with the whole rectangle new (Transparent only within its region).
  const bool stretches = effect == kGrow || effect == kPageTurn || effect == kFade;
  const bool dithers = effect == kDissolve || effect == kBlockDissolve;
  if (effect != kTransparent && !stretches && !dithers && !copiesCover(c, out)) out.push_back(copyAll(c));
  return out;
}

void applyStep(QImage& canvas, const QImage& before, const QImage& after, const Step& st) {
  switch (st.kind) {
    case StepKind::Dither: {
      const std::uint8_t* mask = st.blockMask ? kBlockDissolveMasks[st.mask & 7] : kDissolveMasks[st.mask & 7];
      const int w = std::min(canvas.width(), after.width()), h = std::min(canvas.height(), after.height());
      for (int y = 0; y < h; ++y) {
        const int keep = mask[y & 7];
        if (keep == 0xff) continue;
        auto* dst = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        if (keep == 0) {
          std::memcpy(dst, src, static_cast<std::size_t>(w) * sizeof(QRgb));
          continue;
        }
        // The columns of each 8-pixel group that take the new pixel, then the groups.
        int cols[8];
        int n = 0;
        for (int b = 0; b < 8; ++b)
          if (!keepsOld(mask, b, y)) cols[n++] = b;
        int x0 = 0;
        for (; x0 + 8 <= w; x0 += 8)
          for (int i = 0; i < n; ++i) dst[x0 + cols[i]] = src[x0 + cols[i]];
        for (int i = 0; i < n && x0 + cols[i] < w; ++i) dst[x0 + cols[i]] = src[x0 + cols[i]];
      }
      return;
    }
    case StepKind::Blend: {
      QPainter p(&canvas);
      p.setOpacity(st.opacity / 255.0);
      p.drawImage(0, 0, after);
      return;
    }
    case StepKind::Stretch: {
      QPainter p(&canvas);
      p.drawImage(st.rect, after, st.source.isEmpty() ? after.rect() : st.source);
      return;
    }
    case StepKind::Scroll: {
      scrollInPlace(canvas, st.offset);
      QPainter p(&canvas);
      p.setClipRegion(st.clip);
      p.drawImage(st.rect.topLeft(), after);
      return;
    }
    case StepKind::Squeeze: {
      QPainter p(&canvas);
      if (!st.rect.isEmpty()) p.drawImage(st.rect, before, st.source);
      p.setClipRegion(st.clip);
      p.drawImage(0, 0, after);
      return;
    }
    case StepKind::Copy: {
      QPainter p(&canvas);
      p.setClipRegion(st.clip);
      p.drawImage(st.offset, after);
      return;
    }
  }
}

long long totalDelay(const std::vector<Step>& steps) {
  long long sum = 0;
  for (const Step& st : steps) sum += std::max(0, st.delay);
  return sum;
}

}  // namespace rivaze::effects
