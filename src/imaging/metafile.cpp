// Metafile parsing and playback.
#include "imaging/metafile.h"

#include "imaging/bmp.h"
#include "imaging/byte_io.h"
#include "platform/codepage.h"
#include "platform/charsets.h"

#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <variant>

namespace rivaze::imaging {

namespace {

// Value of the first 32-bit word that marks a placeable WMF; load and sniff both compare the
// file's first word against it to pick the WMF parser.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
// Upper bound on the graphics-object table: the constructor, wmfCreate and emfCreate never grow
// objects_ past it, so a huge handle count or handle index in a file cannot force a huge
// allocation.
constexpr std::size_t kMaxObjects = 65536;

// ---------------------------------------------------------------------------------------
// Record numbers.
enum WmfFn : std::uint32_t {
  // WMF function numbers as they appear in each record's 16-bit function field; parseWmf stores
  // them as Record::type and wmfRecord switches on them, skipping any number not listed.
  W_EOF = 0x0000, W_SAVEDC = 0x001E, W_SETBKMODE = 0x0102, W_SETMAPMODE = 0x0103,
  W_SETROP2 = 0x0104, W_SETPOLYFILLMODE = 0x0106, W_SETTEXTALIGN = 0x012E,
  W_RESTOREDC = 0x0127, W_SELECTOBJECT = 0x012D, W_DIBCREATEPATTERNBRUSH = 0x0142,
  W_DELETEOBJECT = 0x01F0, W_SETBKCOLOR = 0x0201, W_SETTEXTCOLOR = 0x0209,
  W_SETWINDOWORG = 0x020B, W_SETWINDOWEXT = 0x020C, W_SETVIEWPORTORG = 0x020D,
  W_SETVIEWPORTEXT = 0x020E, W_OFFSETWINDOWORG = 0x020F, W_LINETO = 0x0213,
  W_MOVETO = 0x0214, W_CREATEPENINDIRECT = 0x02FA, W_CREATEFONTINDIRECT = 0x02FB,
  W_CREATEBRUSHINDIRECT = 0x02FC, W_CREATEPALETTE = 0x00F7, W_POLYGON = 0x0324,
  W_POLYLINE = 0x0325, W_EXCLUDECLIPRECT = 0x0415, W_INTERSECTCLIPRECT = 0x0416,
  W_ELLIPSE = 0x0418, W_RECTANGLE = 0x041B, W_SETPIXEL = 0x041F, W_TEXTOUT = 0x0521,
  W_POLYPOLYGON = 0x0538, W_ROUNDRECT = 0x061C, W_PATBLT = 0x061D, W_CREATEREGION = 0x06FF,
  W_ARC = 0x0817, W_PIE = 0x081A, W_CHORD = 0x0830, W_DIBBITBLT = 0x0940,
  W_EXTTEXTOUT = 0x0A32, W_DIBSTRETCHBLT = 0x0B41, W_STRETCHDIB = 0x0F43,
};

// EMF record types from each record's first 32-bit word; emfRecord switches on them and skips any
// other type, and isStateRecord counts only the header and end-of-file types as drawing nothing.
enum EmfRec : std::uint32_t {
  E_HEADER = 1, E_POLYBEZIER = 2, E_POLYGON = 3, E_POLYLINE = 4, E_POLYBEZIERTO = 5,
  E_POLYLINETO = 6, E_POLYPOLYLINE = 7, E_POLYPOLYGON = 8, E_SETWINDOWEXTEX = 9,
  E_SETWINDOWORGEX = 10, E_SETVIEWPORTEXTEX = 11, E_SETVIEWPORTORGEX = 12, E_EOF = 14,
  E_SETPIXELV = 15, E_SETMAPMODE = 17, E_SETBKMODE = 18, E_SETPOLYFILLMODE = 19,
  E_SETTEXTALIGN = 22, E_SETTEXTCOLOR = 24, E_SETBKCOLOR = 25, E_MOVETOEX = 27,
  E_EXCLUDECLIPRECT = 29, E_INTERSECTCLIPRECT = 30, E_SAVEDC = 33, E_RESTOREDC = 34,
  E_SETWORLDTRANSFORM = 35, E_MODIFYWORLDTRANSFORM = 36, E_SELECTOBJECT = 37,
  E_CREATEPEN = 38, E_CREATEBRUSHINDIRECT = 39, E_DELETEOBJECT = 40, E_ELLIPSE = 42,
  E_RECTANGLE = 43, E_ROUNDRECT = 44, E_ARC = 45, E_CHORD = 46, E_PIE = 47, E_LINETO = 54,
  E_ARCTO = 55, E_BEGINPATH = 59, E_ENDPATH = 60, E_CLOSEFIGURE = 61, E_FILLPATH = 62,
  E_STROKEANDFILLPATH = 63, E_STROKEPATH = 64, E_BITBLT = 76, E_STRETCHBLT = 77,
  E_SELECTCLIPPATH = 67, E_ABORTPATH = 68,
  E_STRETCHDIBITS = 81, E_EXTCREATEFONTINDIRECTW = 82, E_EXTTEXTOUTA = 83, E_EXTTEXTOUTW = 84,
  E_POLYBEZIER16 = 85, E_POLYGON16 = 86, E_POLYLINE16 = 87, E_POLYBEZIERTO16 = 88,
  E_POLYLINETO16 = 89, E_POLYPOLYLINE16 = 90, E_POLYPOLYGON16 = 91, E_EXTCREATEPEN = 95,
};

// ---------------------------------------------------------------------------------------
// Graphics objects and device-context state.

struct PenObj { QPen pen; };
struct BrushObj { QBrush brush; };
// Font state as a LOGFONT gives it, in logical units; height keeps its sign because text() sizes
// positive and negative heights differently, and escapement is in tenths of a degree.
struct FontObj {
  int height = 0, weight = 400, escapement = 0;
  int charset = 1;  // DEFAULT_CHARSET: 8-bit text in the publication's code page
  bool italic = false, underline = false, strike = false;
  QString face;
};
// Placeholder for palettes and regions, so they still occupy a WMF slot and the slot numbers of
// later objects line up with the file's.
struct OtherObj {};
using GdiObject = std::variant<PenObj, BrushObj, FontObj, OtherObj>;

// Device-context state that records change and drawing reads; saveDc copies the whole struct onto
// stack_ and restoreDc copies it back, so every field here is saved and restored together.
struct DcState {
  // A pen of width 0 is a cosmetic hairline in Qt: one device pixel wide whatever the transform.
  QPen pen{QColor(0, 0, 0), 0};
  QBrush brush{QColor(255, 255, 255)};
  FontObj font;
  QColor textColor{0, 0, 0}, bkColor{255, 255, 255};
  bool bkOpaque = true;
  // Bit 0 means update the current position; bits 1–2 choose the horizontal and bits 3–4 the
  // vertical alignment, as text() reads them.
  int textAlign = 0;
  Qt::FillRule fillRule = Qt::OddEvenFill;
  QPointF pos;
  // Mode numbers as the records give them; only emfPage reads this, and the default 1 leaves
  // logical units as reference-device pixels.
  int mapMode = 1;
  QPointF winOrg, vpOrg;
  // Extents start at 1 x 1 so the scale divisions have a nonzero divisor until a record sets them.
  QSizeF winExt{1, 1}, vpExt{1, 1};
  bool winExtSet = false;
  // Identity until EMF records set or modify it; transform() applies it before the page mapping.
  QTransform world;
  std::optional<QPainterPath> clip;  // in device (target) coordinates
};

// Colour from a COLORREF (0x00BBGGRR).
QColor colorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Pen from a style, width (logical units) and colour.
QPen makePen(std::uint32_t style, double width, QColor color) {
  // Styles by the low four bits: index 5 gives no pen, 6 and 7 draw solid, and values 8–15 also
  // fall back to solid.
  static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                         Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine, Qt::SolidLine};
  QPen pen(color);
  unsigned s = style & 0x0F;
  pen.setStyle(s < 8 ? kStyles[s] : Qt::SolidLine);
  // Negative widths use their magnitude, non-finite ones become 0 and very large ones 1e6; a width
  // of -3 becomes 3.
  width = std::isfinite(width) ? std::clamp(std::abs(width), 0.0, 1e6) : 0.0;
  pen.setWidthF(width);
  // Widths up to one logical unit become one-pixel cosmetic hairlines at any scale; wider pens
  // scale with the transform.
  pen.setCosmetic(width <= 1);
  if (width <= 1) pen.setWidth(0);
  static const Qt::PenCapStyle kCaps[] = {Qt::RoundCap, Qt::SquareCap, Qt::FlatCap, Qt::RoundCap};
  static const Qt::PenJoinStyle kJoins[] = {Qt::RoundJoin, Qt::BevelJoin, Qt::MiterJoin, Qt::RoundJoin};
  // Cap from bits 8–9 and join from bits 12–13: style 0x1100 gives a square cap and a bevel join,
  // style 0 round for both.
  pen.setCapStyle(kCaps[(style >> 8) & 3]);
  pen.setJoinStyle(kJoins[(style >> 12) & 3]);
  return pen;
}

// Brush from a LOGBRUSH style, colour and hatch.
QBrush makeBrush(std::uint32_t style, QColor color, std::uint32_t hatch) {
  static const Qt::BrushStyle kHatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                            Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  // Style 0 is solid, 1 hollow, 2 hatched with hatch 0–5 choosing the pattern and any other hatch
  // a solid pattern; every other style, pattern brushes included, becomes mid grey.
  switch (style) {
    case 0: return QBrush(color);
    case 1: return QBrush(Qt::NoBrush);
    case 2: return QBrush(color, hatch < 6 ? kHatches[hatch] : Qt::SolidPattern);
    default: return QBrush(QColor(128, 128, 128));  // pattern brushes: a neutral fill
  }
}

// Stock object by index (EMF handles with the high bit set).
std::optional<GdiObject> stockObject(std::uint32_t i) {
  // The index is the handle with the high bit cleared. 0–4 are brushes from white to black, 5 a
  // hollow brush, 6 and 7 hairline pens, 8 no pen, and the listed font indices give a default
  // FontObj; 9, 15 and anything above 17 give nothing, which selectIndex ignores.
  switch (i) {
    case 0: return BrushObj{QBrush(Qt::white)};
    case 1: return BrushObj{QBrush(QColor(192, 192, 192))};
    case 2: return BrushObj{QBrush(QColor(128, 128, 128))};
    case 3: return BrushObj{QBrush(QColor(64, 64, 64))};
    case 4: return BrushObj{QBrush(Qt::black)};
    case 5: return BrushObj{QBrush(Qt::NoBrush)};
    case 6: return PenObj{makePen(0, 0, Qt::white)};
    case 7: return PenObj{makePen(0, 0, Qt::black)};
    case 8: return PenObj{QPen(Qt::NoPen)};
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: return FontObj{};
    default: return std::nullopt;
  }
}

// Decodes a device-independent bitmap given as its info header and pixel bytes.
QImage decodeDib(Bytes info, Bytes bits) {
  // Wraps header and pixels in a 14-byte file header so BmpDecoder can read them: 'BM', the total
  // size at bytes 2–5 and the pixel offset at 10–13, little-endian. A 40-byte header with 100
  // pixel bytes gives offset 54 and size 154. Headers under 12 bytes give a null image.
  if (info.size() < 12) return QImage();
  std::vector<std::uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  file.insert(file.end(), info.begin(), info.end());
  std::size_t offset = file.size();
  file.insert(file.end(), bits.begin(), bits.end());
  std::uint32_t total = std::uint32_t(file.size());
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = std::uint8_t(total >> (8 * i));
    file[10 + i] = std::uint8_t(offset >> (8 * i));
  }
  // Only the decoded bitmap is returned, so any alpha channel the decoder built is not part of the
  // image, and a rejected decode still yields whatever bitmap it left.
  Picture pic;
  BmpDecoder(Bytes(file.data(), file.size())).decode(pic);
  return pic.bitmap.toQImage();
}

// Bytes a packed DIB's header and palette take before its pixels.
std::size_t packedDibHeaderBytes(Bytes dib) {
  // Palette entries come from colorsUsed, else 2^bits up to 8 bits, else none; an 8-bit header
  // with colorsUsed 0 and 4-byte entries ends at paletteOffset + 1024. An unparsable header counts
  // as all header, leaving no pixel bytes, and the result never exceeds dib.size(), so the
  // callers' split stays in range.
  DibHeader h;
  if (!parseDibHeader(dib, 0, h)) return dib.size();
  int count = h.colorsUsed ? h.colorsUsed : (h.bits <= 8 ? 1 << h.bits : 0);
  return std::min(dib.size(), h.paletteOffset + std::size_t(count) * std::size_t(h.paletteEntrySize));
}

// ---------------------------------------------------------------------------------------
// The player.

class Player {
 public:
  // Plays one metafile's records into one painter; all drawing state lives in st_, stack_,
  // objects_ and the two paths, so a Player serves one run.
  Player(const Metafile& mf, QPainter& p, const QRectF& target)
      : mf_(mf), p_(p), target_(target), base_(p.transform()) {
    // toTarget_ maps the frame onto the target: frame (0, 0, 1000, 500) into target (10, 10, 200,
    // 100) gives sx = sy = 0.2 and an offset of (10, 10). A frame of zero width or height scales
    // that axis by 1.
    QRectF f = mf.frame();
    double sx = f.width() != 0 ? target.width() / f.width() : 1;
    double sy = f.height() != 0 ? target.height() / f.height() : 1;
    toTarget_ = QTransform(sx, 0, 0, sy, target.left() - f.left() * sx, target.top() - f.top() * sy);
    // WMF starts with the window equal to the frame, so before any window record logical units are
    // frame units.
    if (mf.kind() == Metafile::Kind::Wmf) {
      st_.mapMode = 8;
      st_.winOrg = f.topLeft();
      st_.winExt = f.size();
    }
    // The table starts at the header's handle count, at least 16 and at most kMaxObjects; later it
    // grows only through wmfCreate and emfCreate.
    objects_.resize(std::min<std::size_t>(std::max(mf.handleCount(), 16), kMaxObjects));
  }

  // Plays every record.
  void run() {
    // Records run in file order, so each state record affects only the drawing records after it.
    const bool wmf = mf_.kind() == Metafile::Kind::Wmf;
    for (const Metafile::Record& r : mf_.records()) {
      Bytes a = mf_.params(r);
      if (wmf) wmfRecord(r.type, a);
      else emfRecord(r.type, a);
    }
  }

 private:
  // Logical to target coordinates.
  QTransform transform() const {
    // For points the composition applies left to right: world transform first, then the page
    // mapping, then frame to target.
    QTransform page;
    if (mf_.kind() == Metafile::Kind::Wmf) {
      // The window maps onto the placeable bounds.
      QRectF f = mf_.frame();
      // The window extent maps onto the frame size: window origin (0, 0) and extent 2000 x 1000
      // over a 1000 x 500 frame gives sx = sy = 0.5, so logical (2000, 1000) lands on the frame's
      // far corner. A zero extent scales that axis by 1.
      double sx = st_.winExt.width() != 0 ? f.width() / st_.winExt.width() : 1;
      double sy = st_.winExt.height() != 0 ? f.height() / st_.winExt.height() : 1;
      page = QTransform(sx, 0, 0, sy, f.left() - st_.winOrg.x() * sx, f.top() - st_.winOrg.y() * sy);
    } else {
      page = emfPage();
    }
    return st_.world * page * toTarget_;
  }

  // EMF page mapping: logical units to reference-device pixels.
  QTransform emfPage() const {
    double sx = 1, sy = 1;
    // Millimetres per logical unit for modes 2 to 6, indexed by mode; entries 0 and 1 are never
    // read. Multiplied by reference-device pixels per millimetre, with y negated because these
    // modes count y upward.
    const double mmPerUnit[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
    switch (st_.mapMode) {
      case 2: case 3: case 4: case 5: case 6:
        sx = mmPerUnit[st_.mapMode] * mf_.deviceDpmmX();
        sy = -mmPerUnit[st_.mapMode] * mf_.deviceDpmmY();
        break;
      // Modes 7 and 8 scale viewport extent over window extent; mode 7 then uses the smaller
      // magnitude on both axes and keeps each sign: viewport 100 x 100 over window 200 x -400
      // gives 0.5 and -0.25, then 0.25 and -0.25.
      case 7: case 8:
        sx = st_.winExt.width() != 0 ? st_.vpExt.width() / st_.winExt.width() : 1;
        sy = st_.winExt.height() != 0 ? st_.vpExt.height() / st_.winExt.height() : 1;
        if (st_.mapMode == 7) {
          double s = std::min(std::abs(sx), std::abs(sy));
          sx = std::copysign(s, sx);
          sy = std::copysign(s, sy);
        }
        break;
      default: break;
    }
    // The window origin lands on the viewport origin.
    return QTransform(sx, 0, 0, sy, st_.vpOrg.x() - st_.winOrg.x() * sx, st_.vpOrg.y() - st_.winOrg.y() * sy);
  }

  // Prepares the painter for drawing in logical coordinates.
  void begin(bool fill) {
    // The logical mapping goes in front of base_, so the transform the painter had when play
    // started still applies to everything drawn.
    p_.setTransform(transform() * base_);
    p_.setPen(st_.pen);
    p_.setBrush(fill ? st_.brush : QBrush(Qt::NoBrush));
    p_.setBackgroundMode(st_.bkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p_.setBackground(st_.bkColor);
    // The clip is kept in device coordinates, so it is set while only base_ is in effect and the
    // logical transform goes back afterwards; with no clip, any clip left by an earlier record is
    // switched off.
    if (st_.clip) {
      p_.setTransform(base_);
      p_.setClipPath(*st_.clip);
      p_.setTransform(transform() * base_);
    } else {
      p_.setClipping(false);
    }
  }

  // Adds a figure to the open path or draws it. A shape of its own leaves no figure open:
  // lines and curves after it start from the current position.
  void shape(const QPainterPath& path, bool fill) {
    // Inside a path bracket the figure joins path_ and nothing is drawn until a fill, stroke or
    // clip record uses the ended path.
    if (path_) {
      path_->addPath(path);
      figureOpen_ = false;
      return;
    }
    begin(fill);
    p_.drawPath(path);
  }

  // The open path's current figure, started at the current position when none is open.
  QPainterPath& figure() {
    // Requires an open path_. The first line or curve after BEGINPATH, a separate shape or
    // CLOSEFIGURE starts a new subpath at the current position.
    if (!figureOpen_) {
      path_->moveTo(st_.pos);
      figureOpen_ = true;
    }
    return *path_;
  }

  // Reads count points of 16-bit (x, y) pairs at offset off.
  static QPolygonF points16(Bytes a, std::size_t off, std::size_t count) {
    // The count is clamped to the whole points present after off: with 22 bytes and off 2 at most
    // 5 points are read whatever the record claims, and an off at or past the end reads none.
    count = std::min(count, a.size() > off ? (a.size() - off) / 4 : 0);
    QPolygonF poly;
    poly.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) poly << QPointF(s16At(a, off + 4 * i), s16At(a, off + 4 * i + 2));
    return poly;
  }
  // Reads count points of 32-bit pairs.
  static QPolygonF points32(Bytes a, std::size_t off, std::size_t count) {
    // Same clamp at 8 bytes per point: 50 bytes after off hold at most 6 points.
    count = std::min(count, a.size() > off ? (a.size() - off) / 8 : 0);
    QPolygonF poly;
    poly.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) poly << QPointF(s32At(a, off + 8 * i), s32At(a, off + 8 * i + 4));
    return poly;
  }

  // Stores an object in the lowest free WMF slot.
  void wmfCreate(GdiObject obj) {
    // WMF records carry no index, so an object takes the lowest empty slot, reusing deleted ones;
    // when all are full the table grows by one up to kMaxObjects, and past that the object is
    // dropped.
    for (auto& slot : objects_)
      if (!slot) { slot = std::move(obj); return; }
    if (objects_.size() < kMaxObjects) objects_.push_back(std::move(obj));
  }
  // Stores an object at an EMF handle index.
  void emfCreate(std::uint32_t index, GdiObject obj) {
    // Indices at or above kMaxObjects are ignored; smaller ones grow the table as needed and
    // replace any object already in that slot.
    if (index >= kMaxObjects) return;
    if (index >= objects_.size()) objects_.resize(index + 1);
    objects_[index] = std::move(obj);
  }
  // Makes an object current.
  void select(const GdiObject& obj) {
    // Each kind replaces only its own part of the state; OtherObj changes nothing.
    if (auto* pen = std::get_if<PenObj>(&obj)) st_.pen = pen->pen;
    else if (auto* br = std::get_if<BrushObj>(&obj)) st_.brush = br->brush;
    else if (auto* f = std::get_if<FontObj>(&obj)) st_.font = *f;
  }
  void selectIndex(std::uint32_t i) {
    // With the high bit set the remaining bits name a stock object; otherwise an out-of-range or
    // empty slot leaves the state unchanged.
    if (i & 0x80000000u) {
      if (auto s = stockObject(i & 0x7FFFFFFFu)) select(*s);
    } else if (i < objects_.size() && objects_[i]) {
      select(*objects_[i]);
    }
  }
  // Only the slot is emptied; a pen, brush or font already selected from it stays in the state.
  void deleteIndex(std::uint32_t i) {
    if (i < objects_.size()) objects_[i].reset();
  }

  // 8-bit text under a font of that character set: in the code page the set names, else in the
  // publication's code page.
  static QString eightBit(int charset, std::string_view bytes) {
    return platform::fromWindowsCodePage(platform::codePageOfCharset(charset), bytes);
  }
  static QString eightBit(int charset, Bytes bytes) {
    return eightBit(charset, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Font from a LOGFONT at off, with the face name in 8-bit (wide = false) or UTF-16.
  static FontObj readFont(Bytes a, std::size_t off, bool wide) {
    // The wide form reads the 32-bit LOGFONT fields: height at 0, escapement at 8, weight at 16,
    // the flag bytes at 20–23 and up to 32 UTF-16 face units at 28, stopping at the first zero.
    // The narrow form reads 16-bit fields with the face bytes from 18.
    FontObj f;
    if (wide) {
      f.height = s32At(a, off);
      f.escapement = s32At(a, off + 8);
      f.weight = s32At(a, off + 16);
      f.italic = u8At(a, off + 20);
      f.underline = u8At(a, off + 21);
      f.strike = u8At(a, off + 22);
      f.charset = u8At(a, off + 23);
      for (std::size_t i = 0; i < 32; ++i) {
        char16_t c = char16_t(u16At(a, off + 28 + 2 * i));
        if (!c) break;
        f.face += QChar(c);
      }
    } else {
      f.height = s16At(a, off);
      f.escapement = s16At(a, off + 4);
      f.weight = s16At(a, off + 8);
      f.italic = u8At(a, off + 10);
      f.underline = u8At(a, off + 11);
      f.strike = u8At(a, off + 12);
      f.charset = u8At(a, off + 13);
      std::string face;
      // The face stops at a zero byte, after 32 bytes or at the end of data, and is then decoded
      // in the font's own character set.
      for (std::size_t i = 0; i < 32 && off + 18 + i < a.size() && a[off + 18 + i]; ++i)
        face += char(a[off + 18 + i]);
      f.face = eightBit(f.charset, face);
    }
    return f;
  }

  // Draws text at a logical point with the current font, colours and alignment. Text is
  // drawn upright in target coordinates, whatever the direction of the mapping.
  void text(QPointF at, const QString& s, bool updateCp) {
    if (s.isEmpty()) return;
    QTransform t = transform();
    // With alignment bit 0 set, or updateCp, the text starts at the current position and the given
    // point is ignored.
    if (updateCp || (st_.textAlign & 1)) at = st_.pos;
    QPointF dev = t.map(at);
    // Pixel size is the absolute font height times the vertical scale, or the square root of the
    // area scale when the vertical scale is zero: height -20 under a vertical scale of 0.5 gives
    // 10. A zero height or a NaN falls back to 12 scaled.
    double scale = std::sqrt(std::abs(t.determinant()));
    double px = std::abs(st_.font.height) * (std::abs(t.m22()) > 0 ? std::abs(t.m22()) : scale);
    if (!(px >= 1)) px = 12 * (scale > 0 ? scale : 1);
    px = std::clamp(px, 1.0, 4096.0);  // larger glyphs show nothing useful and cost much
    QFont font(st_.font.face.isEmpty() ? QStringLiteral("Arial") : st_.font.face);
    // Positive heights are scaled by 0.8, negative ones used as they are: height 20 at scale 0.5
    // gives pixel size 8, height -20 gives 10.
    font.setPixelSize(std::max(1, int(px * (st_.font.height > 0 ? 0.8 : 1.0) + 0.5)));
    font.setWeight(QFont::Weight(std::clamp(st_.font.weight ? st_.font.weight : 400, 1, 1000)));
    font.setItalic(st_.font.italic);
    font.setUnderline(st_.font.underline);
    font.setStrikeOut(st_.font.strike);
    // Text is drawn with only base_ in effect, so glyphs stay upright at their pixel size under a
    // mirrored or scaled mapping; the device-space clip is reapplied in that same space.
    p_.setTransform(base_);
    if (st_.clip) p_.setClipPath(*st_.clip);
    else p_.setClipping(false);
    p_.setFont(font);
    QFontMetricsF fm(font, p_.device());
    double w = fm.horizontalAdvance(s);
    // Horizontally 6 centres the text on the point, 2 ends it there and 0 starts it there.
    // Vertically 24 puts the baseline on the point, 8 the bottom (moving up by the descent) and
    // anything else the top (moving down by the ascent).
    int h = st_.textAlign & 6, v = st_.textAlign & 24;
    double dx = h == 6 ? -w / 2 : h == 2 ? -w : 0;
    double dy = v == 24 ? 0 : v == 8 ? -fm.descent() : fm.ascent();
    p_.save();
    p_.translate(dev);
    // Escapement counts tenths of a degree counter-clockwise, while Qt rotates clockwise on a
    // y-down device, hence the negation: 900 turns the text to read upward.
    if (st_.font.escapement) p_.rotate(-st_.font.escapement / 10.0);
    // The opaque box covers the glyph cell from ascent to descent at the aligned position, in the
    // background colour.
    if (st_.bkOpaque) p_.fillRect(QRectF(dx, dy - fm.ascent(), w, fm.height()), st_.bkColor);
    p_.setPen(st_.textColor);
    p_.setBackgroundMode(Qt::TransparentMode);  // the opaque box is filled above
    p_.drawText(QPointF(dx, dy), s);
    p_.restore();
    // The current position moves to the end of the text only for left-aligned text, mapped back
    // from device to logical units; centred or right-aligned text leaves it at the reference
    // point.
    if (updateCp || (st_.textAlign & 1)) st_.pos = t.inverted().map(dev + QPointF(h == 0 ? w : 0, 0));
  }

  // Arc, chord or pie inside the bounding rectangle from the start to the end radial,
  // counter-clockwise; kind 3 is an arc joined by a line to the current position, which moves to
  // the arc's end.
  void arc(QRectF box, QPointF start, QPointF end, int kind) {
    // Angles are taken on the ellipse: each radial's offsets are scaled by the other axis, so the
    // top-right corner of a 200 x 100 box gives 45 degrees, and y is negated because Qt angles
    // grow counter-clockwise with y down.
    box = box.normalized();
    QPointF c = box.center();
    double a0 = std::atan2(-(start.y() - c.y()) * box.width(), (start.x() - c.x()) * box.height()) * 180 / M_PI;
    double a1 = std::atan2(-(end.y() - c.y()) * box.width(), (end.x() - c.x()) * box.height()) * 180 / M_PI;
    // The span always runs counter-clockwise from start to end and is positive: start 90 and end 0
    // give 270, equal angles a full 360.
    double span = a1 - a0;
    if (span <= 0) span += 360;
    // A line from the current position to the arc's start, then the arc; inside a path bracket it
    // continues the open figure, otherwise it is drawn unfilled.
    if (kind == 3) {
      QPainterPath from;
      from.arcMoveTo(box, a0);
      QPainterPath own(st_.pos);
      QPainterPath& path = path_ ? figure() : own;
      path.lineTo(from.currentPosition());
      path.arcTo(box, a0, span);
      st_.pos = path.currentPosition();
      if (!path_) shape(own, false);
      return;
    }
    QPainterPath path;
    // A pie starts at the centre so closing adds both radii; a chord's closing joins the arc's
    // ends. Only the plain arc is drawn without fill.
    if (kind == 2) path.moveTo(c);  // pie: from the centre
    else path.arcMoveTo(box, a0);
    path.arcTo(box, a0, span);
    if (kind == 1 || kind == 2) path.closeSubpath();
    shape(path, kind != 0);
  }

  // Draws a decoded bitmap into a logical rectangle.
  void blit(const QImage& img, QRectF dst, QRectF src, std::uint32_t rop) {
    if (img.isNull()) return;
    begin(false);
    // An empty source rectangle takes the whole image.
    if (src.isEmpty()) src = img.rect();
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Three raster codes map to Qt raster operations when the paint engine supports them; every
    // other code, and all codes on other engines, draw source over destination. The mode is reset
    // afterwards so later drawing is unaffected.
    bool rops = p_.paintEngine() && p_.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    if (rops && rop == 0x008800C6) mode = QPainter::RasterOp_SourceAndDestination;
    if (rops && rop == 0x00EE0086) mode = QPainter::RasterOp_SourceOrDestination;
    if (rops && rop == 0x00660046) mode = QPainter::RasterOp_SourceXorDestination;
    p_.setCompositionMode(mode);
    p_.drawImage(dst, img, src);
    p_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  // Fills a logical rectangle for a raster operation without a source.
  void patBlt(QRectF r, std::uint32_t rop) {
    begin(false);
    // Two codes fill black and white, one leaves the destination untouched, and every other code
    // fills with the current brush.
    if (rop == 0x00000042) p_.fillRect(r, Qt::black);
    else if (rop == 0x00FF0062) p_.fillRect(r, Qt::white);
    else if (rop != 0x00AA0029) p_.fillRect(r, st_.brush);
  }

  // Intersects (or excludes) the clip with a logical rectangle.
  void clipRect(QRectF r, bool exclude) {
    // The rectangle is mapped to device coordinates as a polygon so a rotated or mirrored mapping
    // keeps its shape; with no clip yet the whole target is the base, so excluding a rectangle
    // leaves the target minus that rectangle.
    QPainterPath rp;
    rp.addPolygon(transform().map(QPolygonF(r.normalized())));
    rp.closeSubpath();
    QPainterPath base;
    if (st_.clip) base = *st_.clip;
    else base.addRect(target_);
    st_.clip = exclude ? base.subtracted(rp) : base.intersected(rp);
  }

  // Saves beyond a depth of 1024 are dropped.
  void saveDc() { if (stack_.size() < 1024) stack_.push_back(st_); }
  void restoreDc(int n) {
    // Negative n pops -n states; positive n goes back to the nth saved state counted from the
    // bottom: with 3 saved, n = -1 pops one and n = 2 pops two. Popping stops when the stack is
    // empty.
    int count = n < 0 ? -n : int(stack_.size()) - n + 1;
    for (int i = 0; i < count && !stack_.empty(); ++i) {
      st_ = stack_.back();
      stack_.pop_back();
    }
  }

  // Polyline or polygon as a path.
  void poly(const QPolygonF& pts, bool closed) {
    // The current fill rule goes into the path so the polygon fills as the state says at this
    // record.
    if (pts.isEmpty()) return;
    QPainterPath path;
    path.setFillRule(st_.fillRule);
    path.addPolygon(pts);
    if (closed) path.closeSubpath();
    shape(path, closed);
  }

  // Several polygons (or polylines) with their point counts at countOff.
  template <class Points>
  void polyPoly(Bytes a, std::size_t nPolys, std::size_t countOff, std::size_t countSize,
                std::size_t ptsOff, bool closed, Points pts) {
    QPainterPath path;
    path.setFillRule(st_.fillRule);
    // Points follow one another after the counts, and off advances by the points actually read;
    // the first empty polygon ends the loop, and the polygons read so far are still drawn.
    std::size_t off = ptsOff;
    for (std::size_t i = 0; i < nPolys; ++i) {
      // Counts are 16-bit for WMF (countSize 2) and 32-bit for EMF.
      std::size_t n = countSize == 2 ? u16At(a, countOff + 2 * i) : u32At(a, countOff + 4 * i);
      QPolygonF pp = pts(a, off, n);
      if (pp.isEmpty()) break;
      path.addPolygon(pp);
      if (closed) path.closeSubpath();
      off += std::size_t(pp.size()) * (countSize == 2 ? 4 : 8);
    }
    shape(path, closed);
  }

  // Bézier curves from the current point (to = true) or from the first point.
  void bezier(QPolygonF pts, bool to) {
    // Inside a path the curves continue the figure, three points per curve, with the current
    // position at each end point: 6 points give two curves. Outside, a 'to' call prepends the
    // current position; 7 points then make two curves, and fewer than 4 draw nothing.
    if (to && path_) {  // the figure goes on with the curves
      if (pts.size() < 3) return;
      QPainterPath& f = figure();
      for (qsizetype i = 0; i + 2 < pts.size(); i += 3) {
        f.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        st_.pos = pts[i + 2];
      }
      return;
    }
    if (to) pts.prepend(st_.pos);
    if (pts.size() < 4) return;
    QPainterPath path(pts[0]);
    for (qsizetype i = 1; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    if (to) st_.pos = pts.back();
    shape(path, false);
  }

  // One WMF record.
  void wmfRecord(std::uint32_t fn, Bytes a) {
    // Parameters are signed 16-bit words stored last coordinate first, so points read as (R(1),
    // R(0)) and rectangles take top-left from words 3–2 and bottom-right from words 1–0.
    auto R = [&](std::size_t i) { return double(s16At(a, 2 * i)); };  // i-th 16-bit parameter
    switch (fn) {
      case W_SAVEDC: saveDc(); break;
      case W_RESTOREDC: restoreDc(s16At(a, 0)); break;
      // Mode 2 is opaque; any other value is transparent.
      case W_SETBKMODE: st_.bkOpaque = u16At(a, 0) == 2; break;
      case W_SETMAPMODE: break;  // the placeable bounds decide the mapping
      case W_SETPOLYFILLMODE: st_.fillRule = u16At(a, 0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case W_SETTEXTALIGN: st_.textAlign = int(u16At(a, 0)); break;
      case W_SETBKCOLOR: st_.bkColor = colorRef(u32At(a, 0)); break;
      case W_SETTEXTCOLOR: st_.textColor = colorRef(u32At(a, 0)); break;
      // The y coordinate comes first in the record.
      case W_SETWINDOWORG: st_.winOrg = QPointF(R(1), R(0)); break;
      case W_OFFSETWINDOWORG: st_.winOrg += QPointF(R(1), R(0)); break;
      case W_SETWINDOWEXT: st_.winExt = QSizeF(R(1), R(0)); break;
      case W_MOVETO: st_.pos = QPointF(R(1), R(0)); break;
      case W_LINETO: {
        QPointF to(R(1), R(0));
        QPainterPath path(st_.pos);
        path.lineTo(to);
        st_.pos = to;
        shape(path, false);
        break;
      }
      case W_CREATEPENINDIRECT:
        // Style in word 0, width from the x of the point in words 1–2, colour at byte 6.
        wmfCreate(PenObj{makePen(u16At(a, 0), R(1), colorRef(u32At(a, 6)))});
        break;
      case W_CREATEBRUSHINDIRECT:
        wmfCreate(BrushObj{makeBrush(u16At(a, 0), colorRef(u32At(a, 2)), u16At(a, 6))});
        break;
      case W_CREATEFONTINDIRECT: wmfCreate(readFont(a, 0, false)); break;
      // These still take a slot so later slot numbers match the file's; a DIB pattern brush
      // becomes a grey brush.
      case W_DIBCREATEPATTERNBRUSH: case W_CREATEPALETTE: case W_CREATEREGION:
        wmfCreate(fn == W_DIBCREATEPATTERNBRUSH ? GdiObject(BrushObj{QBrush(QColor(128, 128, 128))}) : OtherObj{});
        break;
      case W_SELECTOBJECT: selectIndex(u16At(a, 0)); break;
      case W_DELETEOBJECT: deleteIndex(u16At(a, 0)); break;
      case W_POLYGON: poly(points16(a, 2, u16At(a, 0)), true); break;
      case W_POLYLINE: poly(points16(a, 2, u16At(a, 0)), false); break;
      case W_POLYPOLYGON: {
        std::size_t n = u16At(a, 0);
        // Counts start at byte 2 and the points follow them at 2 + 2n: two polygons put the first
        // point at byte 6.
        polyPoly(a, n, 2, 2, 2 + 2 * n, true, points16);
        break;
      }
      case W_RECTANGLE: case W_ELLIPSE: {
        // Normalising lets corners given in either order give the same rectangle.
        QRectF r = QRectF(QPointF(R(3), R(2)), QPointF(R(1), R(0))).normalized();
        QPainterPath path;
        if (fn == W_RECTANGLE) path.addRect(r);
        else path.addEllipse(r);
        shape(path, true);
        break;
      }
      case W_ROUNDRECT: {
        QRectF r = QRectF(QPointF(R(5), R(4)), QPointF(R(3), R(2))).normalized();
        QPainterPath path;
        // Corner ellipse width and height in words 1 and 0 are halved into radii.
        path.addRoundedRect(r, std::abs(R(1)) / 2, std::abs(R(0)) / 2);
        shape(path, true);
        break;
      }
      case W_ARC: case W_PIE: case W_CHORD:
        // Bounding box in words 7–4, start radial in 3–2, end radial in 1–0.
        arc(QRectF(QPointF(R(7), R(6)), QPointF(R(5), R(4))), QPointF(R(3), R(2)), QPointF(R(1), R(0)),
            fn == W_ARC ? 0 : fn == W_CHORD ? 1 : 2);
        break;
      case W_SETPIXEL:
        begin(false);
        // Colour at bytes 0–3, y in word 2, x in word 3; the pixel is one logical unit square.
        p_.fillRect(QRectF(R(3), R(2), 1, 1), colorRef(u32At(a, 0)));
        break;
      case W_INTERSECTCLIPRECT: case W_EXCLUDECLIPRECT:
        clipRect(QRectF(QPointF(R(3), R(2)), QPointF(R(1), R(0))), fn == W_EXCLUDECLIPRECT);
        break;
      case W_TEXTOUT: {
        std::size_t n = u16At(a, 0);
        // The string is padded to an even length with y and x after it: n = 5 pads to 6, so the
        // bytes sit at 2–6, y in word 4 and x in word 5.
        std::size_t padded = (n + 1) & ~std::size_t(1);
        Bytes s = sliceAt(a, 2, n);
        text(QPointF(R(2 + padded / 2), R(1 + padded / 2)), eightBit(st_.font.charset, s), false);
        break;
      }
      case W_EXTTEXTOUT: {
        std::size_t n = u16At(a, 4);
        std::uint32_t opts = u16At(a, 6);
        // Option bits 1 or 2 put an 8-byte rectangle before the string, moving it from byte 8 to
        // byte 16.
        std::size_t off = 8 + ((opts & 6) ? 8 : 0);
        Bytes s = sliceAt(a, off, n);
        if ((opts & 2) && a.size() >= 16) {  // opaque rectangle
          begin(false);
          // The rectangle in words 4–7 is filled in the background colour whatever the background
          // mode.
          p_.fillRect(QRectF(QPointF(R(4), R(5)), QPointF(R(6), R(7))), st_.bkColor);
        }
        text(QPointF(R(1), R(0)), eightBit(st_.font.charset, s), false);
        break;
      }
      case W_PATBLT:
        patBlt(QRectF(R(5), R(4), R(3), R(2)), u32At(a, 0));
        break;
      case W_DIBBITBLT: case W_DIBSTRETCHBLT: case W_STRETCHDIB: {
        // Parameters (after the raster operation) differ in order per record.
        std::uint32_t rop = u32At(a, 0);
        QRectF dst, src;
        std::size_t dib;
        if (fn == W_STRETCHDIB) {
          src = QRectF(R(6), R(5), R(4), R(3));
          dst = QRectF(R(10), R(9), R(8), R(7));
          dib = 22;
        } else if (fn == W_DIBSTRETCHBLT) {
          src = QRectF(R(5), R(4), R(3), R(2));
          dst = QRectF(R(9), R(8), R(7), R(6));
          dib = 20;
        } else {
          dst = QRectF(R(7), R(6), R(5), R(4));
          // BitBlt copies at the destination size, so the source takes the destination's width and
          // height.
          src = QRectF(R(3), R(2), dst.width(), dst.height());
          dib = 16;
        }
        Bytes d = sliceAt(a, dib);
        // Fewer than 12 bytes leave no usable bitmap, and the record becomes a fill of the
        // destination under the raster code.
        if (d.size() < 12) { patBlt(dst, rop); break; }
        std::size_t hb = packedDibHeaderBytes(d);
        // For StretchDIB the flip below counts source rows from the image bottom: height 100 with
        // source top 10 and height 20 gives top 70.
        QImage img = decodeDib(d.first(hb), d.subspan(hb));
        // StretchDIBits counts source rows from the bottom of the bitmap.
        if (fn == W_STRETCHDIB) src.moveTop(img.height() - src.top() - src.height());
        blit(img, dst, src, rop);
        break;
      }
      default: break;
    }
  }

  // One EMF record.
  void emfRecord(std::uint32_t type, Bytes a) {
    // Parameters are signed 32-bit words counted from just after the type and size.
    auto L = [&](std::size_t i) { return double(s32At(a, 4 * i)); };  // i-th 32-bit parameter
    switch (type) {
      case E_SAVEDC: saveDc(); break;
      case E_RESTOREDC: restoreDc(s32At(a, 0)); break;
      // Stored only; emfPage reads it on each drawing record.
      case E_SETMAPMODE: st_.mapMode = int(u32At(a, 0)); break;
      case E_SETBKMODE: st_.bkOpaque = u32At(a, 0) == 2; break;
      case E_SETPOLYFILLMODE: st_.fillRule = u32At(a, 0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
      case E_SETTEXTALIGN: st_.textAlign = int(u32At(a, 0)); break;
      case E_SETTEXTCOLOR: st_.textColor = colorRef(u32At(a, 0)); break;
      case E_SETBKCOLOR: st_.bkColor = colorRef(u32At(a, 0)); break;
      case E_SETWINDOWEXTEX: st_.winExt = QSizeF(L(0), L(1)); break;
      case E_SETWINDOWORGEX: st_.winOrg = QPointF(L(0), L(1)); break;
      case E_SETVIEWPORTEXTEX: st_.vpExt = QSizeF(L(0), L(1)); break;
      case E_SETVIEWPORTORGEX: st_.vpOrg = QPointF(L(0), L(1)); break;
      case E_SETWORLDTRANSFORM: case E_MODIFYWORLDTRANSFORM: {
        // The six transform elements are 32-bit floats, non-finite ones read as 0. SET always
        // replaces; MODIFY reads its mode at byte 24: 1 resets to identity, 2 applies the new
        // transform before the old, 3 after it, anything else replaces.
        auto F = [&](std::size_t i) {
          std::uint32_t u = u32At(a, 4 * i);
          float f;
          std::memcpy(&f, &u, 4);
          return std::isfinite(f) ? double(f) : 0.0;
        };
        QTransform x(F(0), F(1), F(2), F(3), F(4), F(5));
        std::uint32_t mode = type == E_SETWORLDTRANSFORM ? 4 : u32At(a, 24);
        if (mode == 1) st_.world = QTransform();
        else if (mode == 2) st_.world = x * st_.world;
        else if (mode == 3) st_.world = st_.world * x;
        else st_.world = x;
        break;
      }
      case E_MOVETOEX:
        st_.pos = QPointF(L(0), L(1));
        // Inside a path a move starts a new figure at the point.
        if (path_) {
          path_->moveTo(st_.pos);
          figureOpen_ = true;
        }
        break;
      case E_LINETO: {
        QPointF to(L(0), L(1));
        // The line continues the figure inside a path or is drawn alone; the current position
        // moves either way.
        if (path_) {
          figure().lineTo(to);
        } else {
          QPainterPath p(st_.pos);
          p.lineTo(to);
          shape(p, false);
        }
        st_.pos = to;
        break;
      }
      case E_CREATEPEN:
        // Handle at byte 0, style at 4, width from the x of the point at 8, colour at 16.
        emfCreate(u32At(a, 0), PenObj{makePen(u32At(a, 4), L(2), colorRef(u32At(a, 16)))});
        break;
      case E_EXTCREATEPEN:
        // Handle at 0, style at 20, width at 24, colour at 32; the other fields do not affect the
        // pen.
        emfCreate(u32At(a, 0), PenObj{makePen(u32At(a, 20), L(6), colorRef(u32At(a, 32)))});
        break;
      case E_CREATEBRUSHINDIRECT:
        // Handle at 0, then style, colour and hatch as 32-bit words.
        emfCreate(u32At(a, 0), BrushObj{makeBrush(u32At(a, 4), colorRef(u32At(a, 8)), u32At(a, 12))});
        break;
      // Handle at 0, then the wide LOGFONT from byte 4.
      case E_EXTCREATEFONTINDIRECTW: emfCreate(u32At(a, 0), readFont(a, 4, true)); break;
      case E_SELECTOBJECT: selectIndex(u32At(a, 0)); break;
      case E_DELETEOBJECT: deleteIndex(u32At(a, 0)); break;
      case E_RECTANGLE: case E_ELLIPSE: {
        QRectF r = QRectF(QPointF(L(0), L(1)), QPointF(L(2), L(3))).normalized();
        QPainterPath path;
        if (type == E_RECTANGLE) path.addRect(r);
        else path.addEllipse(r);
        shape(path, true);
        break;
      }
      case E_ROUNDRECT: {
        QRectF r = QRectF(QPointF(L(0), L(1)), QPointF(L(2), L(3))).normalized();
        QPainterPath path;
        path.addRoundedRect(r, std::abs(L(4)) / 2, std::abs(L(5)) / 2);
        shape(path, true);
        break;
      }
      case E_ARC: case E_CHORD: case E_PIE: case E_ARCTO:
        arc(QRectF(QPointF(L(0), L(1)), QPointF(L(2), L(3))), QPointF(L(4), L(5)), QPointF(L(6), L(7)),
            type == E_CHORD ? 1 : type == E_PIE ? 2 : type == E_ARCTO ? 3 : 0);
        break;
      case E_SETPIXELV:
        begin(false);
        p_.fillRect(QRectF(L(0), L(1), 1, 1), colorRef(u32At(a, 8)));
        break;
      case E_INTERSECTCLIPRECT: case E_EXCLUDECLIPRECT:
        clipRect(QRectF(QPointF(L(0), L(1)), QPointF(L(2), L(3))), type == E_EXCLUDECLIPRECT);
        break;
      // A 16-byte bounds rectangle comes first, then the count at 16 and the points from 20.
      case E_POLYGON: poly(points32(a, 20, u32At(a, 16)), true); break;
      case E_POLYLINE: poly(points32(a, 20, u32At(a, 16)), false); break;
      case E_POLYGON16: poly(points16(a, 20, u32At(a, 16)), true); break;
      case E_POLYLINE16: poly(points16(a, 20, u32At(a, 16)), false); break;
      case E_POLYLINETO: case E_POLYLINETO16: {
        // Points continue from the current position; an empty list changes nothing.
        QPolygonF pts = type == E_POLYLINETO ? points32(a, 20, u32At(a, 16)) : points16(a, 20, u32At(a, 16));
        if (pts.isEmpty()) break;
        if (path_) {
          QPainterPath& f = figure();
          for (const QPointF& pt : pts) f.lineTo(pt);
          st_.pos = pts.back();
          break;
        }
        // Outside a path the current position is prepended so the polyline starts there.
        pts.prepend(st_.pos);
        st_.pos = pts.back();
        poly(pts, false);
        break;
      }
      case E_POLYBEZIER: bezier(points32(a, 20, u32At(a, 16)), false); break;
      case E_POLYBEZIER16: bezier(points16(a, 20, u32At(a, 16)), false); break;
      case E_POLYBEZIERTO: bezier(points32(a, 20, u32At(a, 16)), true); break;
      case E_POLYBEZIERTO16: bezier(points16(a, 20, u32At(a, 16)), true); break;
      case E_POLYPOLYGON: case E_POLYPOLYLINE: case E_POLYPOLYGON16: case E_POLYPOLYLINE16: {
        // The polygon count is clamped by the record size so the count loop stays in bounds;
        // counts start at 24, after bounds, polygon count and total points, and the points follow
        // them.
        std::size_t n = std::min<std::size_t>(u32At(a, 16), a.size() / 4);
        bool closed = type == E_POLYPOLYGON || type == E_POLYPOLYGON16;
        if (type == E_POLYPOLYGON || type == E_POLYPOLYLINE)
          polyPoly(a, n, 24, 4, 24 + 4 * n, closed, points32);
        else
          polyPoly(a, n, 24, 4, 24 + 4 * n, closed, points16);
        break;
      }
      case E_BEGINPATH:
        // Starting a path discards any ended path not yet used and any path still open.
        path_.emplace();
        path_->setFillRule(st_.fillRule);
        ended_.reset();
        figureOpen_ = false;
        break;
      // The closed path waits in ended_ for a fill, stroke or clip record; shapes after this draw
      // directly again because path_ is empty.
      case E_ENDPATH: ended_ = path_; path_.reset(); break;
      case E_ABORTPATH: path_.reset(); ended_.reset(); break;
      case E_CLOSEFIGURE:
        if (path_ && figureOpen_) {
          path_->closeSubpath();
          figureOpen_ = false;
        }
        break;
      case E_SELECTCLIPPATH:
        if (ended_) {
          // The ended path goes to device coordinates because the stored clip lives there.
          QPainterPath device = transform().map(*ended_);
          device.setFillRule(st_.fillRule);
          const std::uint32_t mode = u32At(a, 0);
          // Modes act as 1 intersect, 2 unite and 4 subtract. With no clip yet, the whole target
          // stands in: copy and intersect take the path, unite keeps the whole target, subtract
          // leaves the target minus the path. Other modes leave an existing clip unchanged.
          if (mode == 5 || !st_.clip) {  // RGN_COPY, or nothing clipped yet
            QPainterPath all;
            all.addRect(target_);
            st_.clip = mode == 4 ? all.subtracted(device) : mode == 2 || mode == 3 ? all : device;
          } else if (mode == 1) {
            st_.clip = st_.clip->intersected(device);
          } else if (mode == 2) {
            st_.clip = st_.clip->united(device);
          } else if (mode == 4) {
            st_.clip = st_.clip->subtracted(device);
          }
          ended_.reset();
        }
        break;
      case E_FILLPATH: case E_STROKEANDFILLPATH: case E_STROKEPATH:
        if (ended_) {
          // The fill rule in force at this record applies, not the one when the path was begun.
          ended_->setFillRule(st_.fillRule);
          begin(type != E_STROKEPATH);
          // Filling drops the outline; stroking draws no fill because begin received false.
          if (type == E_FILLPATH) p_.setPen(Qt::NoPen);
          p_.drawPath(*ended_);
          ended_.reset();
        }
        break;
      case E_EXTTEXTOUTW: {
        // EMRTEXT after bounds (16), graphics mode and two scales (12).
        std::size_t t = 28;
        // The reference point sits in words 7–8, the character count at t + 8 capped at 8192, and
        // the string offset at t + 12 counted from the record start: offset 76 reads from a[68].
        QPointF ref(L(7), L(8));
        std::size_t n = std::min<std::size_t>(u32At(a, t + 8), 8192);
        std::size_t off = u32At(a, t + 12);  // from the record start, 8 bytes before a
        QString s;
        for (std::size_t i = 0; i < n && off >= 8; ++i) {
          std::size_t o = off - 8 + 2 * i;
          if (o + 2 > a.size()) break;
          s += QChar(char16_t(u16At(a, o)));
        }
        text(ref, s, false);
        break;
      }
      case E_EXTTEXTOUTA: {
        // As the wide form, with 8-bit characters in the font's character set.
        std::size_t t = 28;
        std::size_t n = std::min<std::size_t>(u32At(a, t + 8), 8192);
        std::size_t off = u32At(a, t + 12);
        // Offsets below 8 would point into the record head, and the record is then skipped.
        if (off >= 8) text(QPointF(L(7), L(8)), eightBit(st_.font.charset, sliceAt(a, off - 8, n)), false);
        break;
      }
      case E_STRETCHDIBITS: {
        // Destination origin in words 4–5 with its size in 16–17, source rectangle in 6–9, bitmap
        // offsets and sizes at bytes 40–52, raster code at 60.
        QRectF dst(L(4), L(5), L(16), L(17));
        QRectF src(L(6), L(7), L(8), L(9));
        std::size_t offBmi = u32At(a, 40), cbBmi = u32At(a, 44), offBits = u32At(a, 48), cbBits = u32At(a, 52);
        // Without a bitmap the record becomes a fill of the destination under its raster code.
        if (offBmi < 8 || offBits < 8 || cbBmi == 0) { patBlt(dst, u32At(a, 60)); break; }
        QImage img = decodeDib(sliceAt(a, offBmi - 8, cbBmi), sliceAt(a, offBits - 8, cbBits));
        // Source rows are counted from the image bottom: height 100, source top 10 and height 20
        // give top 70.
        src.moveTop(img.height() - src.top() - src.height());
        blit(img, dst, src, u32At(a, 60));
        break;
      }
      case E_BITBLT: case E_STRETCHBLT: {
        QRectF dst(L(4), L(5), L(6), L(7));
        std::uint32_t rop = u32At(a, 32);
        std::size_t offBmi = u32At(a, 76), cbBmi = u32At(a, 80), offBits = u32At(a, 84), cbBits = u32At(a, 88);
        if (offBmi < 8 || offBits < 8 || cbBmi == 0) { patBlt(dst, rop); break; }
        QImage img = decodeDib(sliceAt(a, offBmi - 8, cbBmi), sliceAt(a, offBits - 8, cbBits));
        // Source origin in words 9–10; StretchBlt takes its source size from words 23–24, while
        // BitBlt uses the destination size.
        QRectF src(L(9), L(10), type == E_STRETCHBLT ? L(23) : dst.width(), type == E_STRETCHBLT ? L(24) : dst.height());
        blit(img, dst, src, rop);
        break;
      }
      default: break;
    }
  }

  // The player holds references, so the metafile and painter must outlive it.
  const Metafile& mf_;
  QPainter& p_;
  // Bounds for clipping when no clip is set yet, in the painter's coordinates before base_.
  QRectF target_;
  QTransform base_;  // the painter's own transform when playing started
  // Fixed at construction: frame to target rectangle.
  QTransform toTarget_;
  DcState st_;
  // Saved states, at most 1024 deep.
  std::vector<DcState> stack_;
  // Slot index is the object's handle number; an empty slot is a free or deleted handle.
  std::vector<std::optional<GdiObject>> objects_;
  // path_ is the bracket being built, ended_ a finished path waiting for a fill, stroke or clip
  // record.
  std::optional<QPainterPath> path_, ended_;
  bool figureOpen_ = false;  // the open path has a figure that lines and curves continue
};

// Records that draw nothing themselves.
bool isStateRecord(Metafile::Kind k, std::uint32_t t) {
  // A metafile whose records are all of these types draws nothing, and load refuses it.
  if (k == Metafile::Kind::Emf) return t == E_HEADER || t == E_EOF;
  return t == W_EOF;
}

}  // namespace

// Parses either kind.
std::shared_ptr<Metafile> Metafile::load(Bytes data) {
  // The bytes are copied so each record's offsets keep pointing into storage the metafile owns.
  auto mf = std::make_shared<Metafile>();
  mf->bytes_.assign(data.begin(), data.end());
  bool ok = false;
  // A placeable key makes a WMF; a first word of 1 with at least 88 bytes and the signature at
  // offset 40 makes an EMF; anything else fails.
  if (u32At(data, 0) == kPlaceableKey) {
    mf->kind_ = Kind::Wmf;
    ok = mf->parseWmf();
  } else if (u32At(data, 0) == 1 && data.size() >= 88 && u32At(data, 40) == 0x464D4520u) {
    mf->kind_ = Kind::Emf;
    ok = mf->parseEmf();
  }
  if (!ok) return nullptr;
  // No drawing record or an empty size yields null, which both decoder paths turn into a refusal.
  bool draws = std::any_of(mf->records_.begin(), mf->records_.end(),
                           [&](const Record& r) { return !isStateRecord(mf->kind_, r.type); });
  if (!draws || mf->size_.isEmpty()) return nullptr;
  return mf;
}

// Placeable header, standard header and the records up to the end-of-file record.
bool Metafile::parseWmf() {
  Bytes d(bytes_.data(), bytes_.size());
  // Needs the 22-byte placeable header and an 18-byte standard header.
  if (d.size() < 22 + 18) return false;
  // Bounds at bytes 6–13 in file units, units per inch at 14, with 0 taken as 1440.
  int left = s16At(d, 6), top = s16At(d, 8), right = s16At(d, 10), bottom = s16At(d, 12);
  int inch = int(u16At(d, 14));
  if (inch == 0) inch = 1440;
  frame_ = QRectF(QPointF(left, top), QPointF(right, bottom));
  int dpi = screenDpi();
  // Size in screen pixels: bounds 2880 wide at 1440 units per inch on a 96 dpi screen give 192.
  size_ = QSize(int(std::abs(right - left) * double(dpi) / inch + 0.5),
                int(std::abs(bottom - top) * double(dpi) / inch + 0.5));
  size_ = size_.boundedTo(QSize(kMaxDimension, kMaxDimension));
  // The standard header length in words sits at byte 24, at least 9, and records start after it: 9
  // words put the first at byte 40.
  std::size_t pos = 22 + 2 * std::size_t(std::max<std::uint32_t>(u16At(d, 24), 9));
  // The handle count is read 10 bytes into the standard header.
  handles_ = int(u16At(d, 22 + 10));
  while (pos + 6 <= d.size()) {
    // Record size is in 16-bit words and includes the 6-byte head; a size under 6 or past the end
    // stops parsing, keeping the records read so far.
    std::size_t size = std::size_t(u32At(d, pos)) * 2;
    std::uint32_t fn = u16At(d, pos + 4);
    if (size < 6 || size > d.size() - pos) break;
    records_.push_back(Record{fn, pos + 6, size - 6});
    if (fn == W_EOF) break;
    pos += size;
  }
  return !records_.empty();
}

// Header and the records up to the end-of-file record.
bool Metafile::parseEmf() {
  Bytes d(bytes_.data(), bytes_.size());
  // The frame in 0.01 mm sits at bytes 24–39; the reference device's size in pixels at 72–79 and
  // in millimetres at 80–87 give pixels per millimetre when all are positive.
  QRectF frame(QPointF(s32At(d, 24), s32At(d, 28)), QPointF(s32At(d, 32), s32At(d, 36)));
  double devX = s32At(d, 72), devY = s32At(d, 76), mmX = s32At(d, 80), mmY = s32At(d, 84);
  if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
    dpmmX_ = devX / mmX;
    dpmmY_ = devY / mmY;
  }
  // The bounds are inclusive pixel coordinates, hence the + 1 on width and height.
  if (frame.width() <= 0 || frame.height() <= 0) {  // fall back on the bounds in device pixels
    QRectF b(QPointF(s32At(d, 8), s32At(d, 12)), QPointF(s32At(d, 16), s32At(d, 20)));
    frame = QRectF(b.left() * 100 / dpmmX_, b.top() * 100 / dpmmY_, (b.width() + 1) * 100 / dpmmX_,
                   (b.height() + 1) * 100 / dpmmY_);
  }
  // The frame in 0.01 mm becomes reference-device pixels.
  frame_ = QRectF(frame.left() * dpmmX_ / 100, frame.top() * dpmmY_ / 100, frame.width() * dpmmX_ / 100,
                  frame.height() * dpmmY_ / 100);
  // Frame width 25400 (254 mm) on a 96 dpi screen gives 960 pixels; a size under half a pixel or
  // above kMaxDimension refuses the file.
  int dpi = screenDpi();
  double w = frame.width() * dpi / 2540.0, h = frame.height() * dpi / 2540.0;
  if (!(w >= 0.5 && h >= 0.5 && w <= kMaxDimension && h <= kMaxDimension)) return false;
  size_ = QSize(int(w + 0.5), int(h + 0.5));
  // The handle count is read as 16 bits at byte 56.
  handles_ = int(u16At(d, 56));
  std::size_t pos = 0;
  while (pos + 8 <= d.size()) {
    std::uint32_t type = u32At(d, pos);
    // Each record has a 32-bit type and size with parameters after the 8-byte head; the next
    // record starts at the size rounded up to 4, so 18 moves on by 20.
    std::size_t size = u32At(d, pos + 4);
    if (size < 8 || size > d.size() - pos) break;
    records_.push_back(Record{type, pos + 8, size - 8});
    if (type == E_EOF) break;
    pos += (size + 3) & ~std::size_t(3);
  }
  return !records_.empty();
}

// Plays all records into target.
void Metafile::play(QPainter& painter, const QRectF& target) const {
  // An empty target draws nothing; save and restore hand the painter back with the transform, clip
  // and modes the player changes.
  if (target.isEmpty()) return;
  painter.save();
  // Antialiasing is off for the whole playback.
  painter.setRenderHint(QPainter::Antialiasing, false);
  Player player(*this, painter, target);
  player.run();
  painter.restore();
}

bool MetafileDecoder::sniff(Bytes d) {
  // The same marks load checks, without its length requirement; load makes the final decision.
  return u32At(d, 0) == kPlaceableKey || (u32At(d, 0) == 1 && u32At(d, 40) == 0x464D4520u);
}

std::unique_ptr<ImageDecoder> MetafileDecoder::create(Bytes data) {
  return std::make_unique<MetafileDecoder>(data);
}

// Size facts: the metafile size less 1.
bool MetafileDecoder::readHeader(TIOParamsVals& params) {
  // The whole file is parsed, records included, just to learn the size.
  auto mf = Metafile::load(data_);
  if (!mf) return false;
  size_ = mf->size();
  // Parameters report one less than the size on each axis: a size of 192 gives 191.
  params.width = size_.width() - 1;
  params.height = size_.height() - 1;
  return true;
}

// Keeps the metafile as vector data; an empty one rejects the read.
void MetafileDecoder::decode(Picture& out) {
  auto mf = Metafile::load(data_);
  if (!mf) { out.rejected = true; return; }
  size_ = mf->size();
  out.params.width = size_.width() - 1;
  out.params.height = size_.height() - 1;
  // The format follows the kind the parser found, whatever format the caller asked for.
  out.params.format = mf->kind() == Metafile::Kind::Emf ? ImageFormat::EMF : ImageFormat::WMF;
  // The picture shares the parsed metafile; toQImage plays it into an image of its size.
  out.meta = std::move(mf);
}

}  // namespace rivaze::imaging
