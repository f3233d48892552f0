// The shortcut reader: header, the item list skipped, the link information's local base path
// and suffix, then the string data (relative path, working folder, arguments).
#include "services/shell_link.h"

#include "platform/codepage.h"

#include <QString>

#include <cstdint>

namespace rivaze::services {

namespace {

// Both the value the first four bytes must hold and the offset at which the optional sections
// begin; readShellLink rejects any input shorter than this.
constexpr std::uint32_t kHeaderSize = 0x4C;
// Compared byte for byte against bytes 4 to 19 of the input; a single difference makes
// readShellLink return nothing.
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Bits of the 32-bit flags word at offset 0x14; the sections they announce follow the header in
// the order readShellLink reads them.
enum Flags : std::uint32_t {
  kHasIdList = 0x1, kHasLinkInfo = 0x2, kHasName = 0x4, kHasRelativePath = 0x8, kHasWorkingDir = 0x10,
  kHasArguments = 0x20, kHasIcon = 0x40, kIsUnicode = 0x80,
};
// Bit of the link information's own flags, read at its offset 8, that makes the base-path offset
// at 0x10 worth following.
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;

// Little-endian reads that fail outside the bytes.
struct Reader {
  std::string_view b;
  bool u16(std::size_t at, std::uint32_t& v) const {
    // Written as a subtraction so that at + 2 cannot overflow; at equal to the size gives 0 < 2
    // and fails, as does at 4 in five bytes.
    if (at > b.size() || b.size() - at < 2) return false;
    v = std::uint32_t(static_cast<unsigned char>(b[at])) | std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8;
    return true;
  }
  bool u32(std::size_t at, std::uint32_t& v) const {
    std::uint32_t lo = 0, hi = 0;
    if (!u16(at, lo) || !u16(at + 2, hi)) return false;
    // Two 16-bit halves, low half first: bytes 01 02 03 04 give 0x04030201.
    v = lo | hi << 16;
    return true;
  }
  // A NUL-terminated code-page string starting at at (not beyond end).
  bool cstring(std::size_t at, std::size_t end, std::string& out) const {
    // end confines the search to the enclosing section, so a string whose NUL lies at or past end
    // is refused rather than cut short.
    if (at >= end || end > b.size()) return false;
    const std::size_t nul = b.find('\0', at);
    if (nul == std::string_view::npos || nul >= end) return false;
    out.assign(b.substr(at, nul - at));
    return true;
  }
};

// One counted string of the string data at pos (characters; UTF-16 when unicode); pos moves on.
bool countedString(const Reader& r, std::size_t& pos, bool unicode, std::string& out) {
  std::uint32_t count = 0;
  if (!r.u16(pos, count)) return false;
  // count is in characters: a count of 5 takes 10 bytes in a unicode file and 5 otherwise.
  const std::size_t bytes = std::size_t(count) * (unicode ? 2 : 1);
  // Checks that the 2-byte count and all its characters fit without computing pos + 2 + bytes,
  // which could overflow.
  if (pos + 2 > r.b.size() || r.b.size() - pos - 2 < bytes) return false;
  pos += 2;
  if (unicode) {
    QString s;
    s.reserve(qsizetype(count));
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t ch = 0;
      // The span was checked above, so this read cannot fail and its result is not tested.
      r.u16(pos + 2 * i, ch);
      s.append(QChar(char16_t(ch)));
    }
    out = platform::toCodePage(s);
  } else {
    out.assign(r.b.substr(pos, bytes));
  }
  pos += bytes;
  return true;
}

}  // namespace

std::optional<ShellLink> readShellLink(std::string_view bytes) {
  const Reader r{bytes};
  std::uint32_t headerSize = 0, flags = 0;
  // The header size is checked before bytes 4 to 19 are indexed, since u32 alone proves only four
  // bytes.
  if (!r.u32(0, headerSize) || headerSize != kHeaderSize || bytes.size() < kHeaderSize) return std::nullopt;
  for (std::size_t i = 0; i < 16; ++i)
    if (static_cast<unsigned char>(bytes[4 + i]) != kLinkClsid[i]) return std::nullopt;
  // Cannot fail: the input is known to be at least kHeaderSize bytes long.
  r.u32(0x14, flags);
  std::size_t pos = kHeaderSize;
  if (flags & kHasIdList) {
    std::uint32_t size = 0;
    if (!r.u16(pos, size)) return std::nullopt;
    // The item list is skipped whole by its 2-byte size; pos may land past the end, and every
    // later read then fails its bounds check.
    pos += 2 + size;
  }
  ShellLink link;
  if (flags & kHasLinkInfo) {
    std::uint32_t size = 0, infoFlags = 0, baseOffset = 0, suffixOffset = 0;
    // 0x1C is the smallest size that covers the three fields read below, the last at offset 0x18
    // plus four bytes.
    if (!r.u32(pos, size) || size < 0x1C || pos > bytes.size() || bytes.size() - pos < size) return std::nullopt;
    const std::size_t end = pos + size;
    r.u32(pos + 8, infoFlags);
    r.u32(pos + 0x10, baseOffset);
    r.u32(pos + 0x18, suffixOffset);
    std::string base, suffix;
    // The suffix is optional: when it cannot be read it stays empty and the target is the base
    // path alone.
    if ((infoFlags & kVolumeIdAndLocalBasePath) && r.cstring(pos + baseOffset, end, base)) {
      r.cstring(pos + suffixOffset, end, suffix);
      link.target = base + suffix;
    }
    // The next section starts at the declared size, wherever the offsets inside pointed.
    pos = end;
  }
  const bool unicode = flags & kIsUnicode;
  std::string name, relative;
  // An unreadable name or relative path ends the parse; a target already taken from the link
  // information still gives a result, otherwise nothing.
  if ((flags & kHasName) && !countedString(r, pos, unicode, name)) return link.target.empty() ? std::nullopt : std::optional(link);
  if ((flags & kHasRelativePath) && !countedString(r, pos, unicode, relative)) return link.target.empty() ? std::nullopt : std::optional(link);
  // Working folder and arguments are best effort: a failed read leaves the field empty and pos
  // where it was.
  if (flags & kHasWorkingDir) countedString(r, pos, unicode, link.workingDir);
  if (flags & kHasArguments) countedString(r, pos, unicode, link.arguments);
  // The local path wins; the relative path is used only when the link information gave none.
  if (link.target.empty()) link.target = relative;
  if (link.target.empty()) return std::nullopt;
  return link;
}

}  // namespace rivaze::services
