// Publication text reader: key table, line reader, levels (pages, objects, groups,
// containers) and menus.
#include "publication/loader.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rivaze::shell {
namespace {

enum class Kind : unsigned char { Marker, Text, MultiLine, Integer, YesNo };

// What a key does once its value is parsed.
enum class Act : unsigned char {
  HeaderText, HeaderInt, HeaderBool, ScreenColors, BidiMode, Interface, Ignored,
  MenuBegin, TrayMenuBegin, MenuEnd, MenuName, MenuText, MenuAction, MenuState, MenuKey, MenuVar,
  MasterPage, NewPage, ShowMasterPage, PageStyle, PageColor, PageGrad1, PageGrad2, PageGradDir,
  PageWallpaper, WallpaperStyle, PagePalette, PageEffect, EffectSpeed, PgEnter, PgExit,
  ObjectType, GroupBegin, ContainerBegin, GroupEnd, ContainerEnd, ObjectKey,
};

using S = PublicationSettings;

struct KeyDef {
  std::string_view key;
  Kind kind;
  Act act;
  std::string S::*text = nullptr;
  int S::*integer = nullptr;
  bool S::*flag = nullptr;
  int common = -1;  // index among the keys every object reads
  int number = -1;  // object keys: the key's number among record keys
  unsigned char offset = 0;  // object keys: 1 "X=", 2 "Y=" (offset by the page area at the top)
  bool restore = false;  // object keys: the value has its line breaks restored
};

KeyDef text(std::string_view k, std::string S::*m, bool multi = false) {
  return {k, multi ? Kind::MultiLine : Kind::Text, Act::HeaderText, m};
}
KeyDef integer(std::string_view k, int S::*m) { return {k, Kind::Integer, Act::HeaderInt, nullptr, m}; }
KeyDef yesno(std::string_view k, bool S::*m) {
  return {k, Kind::YesNo, Act::HeaderBool, nullptr, nullptr, m};
}
KeyDef key(std::string_view k, Kind kind, Act act) { return {k, kind, act}; }

// Every key of the publication text, in no particular order; sorted once below.
std::vector<KeyDef> buildKeyTable() {
  std::vector<KeyDef> t = {
      text("TITLE=", &S::title), text("AUTHOR=", &S::author),
      integer("SCREENWIDTH=", &S::screenWidth), integer("SCREENHEIGHT=", &S::screenHeight),
      key("SCREENCOLORS=", Kind::Integer, Act::ScreenColors),
      text("APPCURSOR=", &S::appCursor), text("HOTSPOTCURSOR=", &S::hotspotCursor),
      text("DRAGCURSOR=", &S::dragCursor), text("BUSYCURSOR=", &S::busyCursor),
      text("STARTPASSWORD=", &S::startPassword), text("EXITPASSWORD=", &S::exitPassword),
      yesno("ALLOWESC=", &S::allowEsc), yesno("ALLOWPAGEUPDN=", &S::allowPageUpDn),
      integer("WINDOWSTYLE=", &S::windowStyle), integer("WINDOWORDER=", &S::windowOrder),
      integer("WINDOWPROPS=", &S::windowProps), integer("WINDOWPOS=", &S::windowPos),
      text("WINDOWREGKEY=", &S::windowRegKey), yesno("SCREENAUTOSIZE=", &S::screenAutoSize),
      integer("MINPUBWIDTH=", &S::minPubWidth), integer("MINPUBHEIGHT=", &S::minPubHeight),
      integer("BKNDCOLOR=", &S::bkndColor), text("SHAPEFILE=", &S::shapeFile),
      integer("SHAPETRANSCOLOR=", &S::shapeTransColor),
      key("BIDIMODE=", Kind::Integer, Act::BidiMode),
      yesno("AUTORETURN=", &S::autoReturn), integer("RETURNTIME=", &S::returnTime),
      text("RETURNACTION=", &S::returnAction, true),
      text("STARTUPACTION=", &S::startupAction, true),
      text("SHUTDOWNACTION=", &S::shutdownAction, true),
      text("ACTIVATEACTION=", &S::activateAction, true),
      text("DEACTIVATEACTION=", &S::deactivateAction, true),
      text("PAGECHANGEACTION=", &S::pageChangeAction, true),
      text("SUBROUTINEACTION=", &S::subroutineAction, true),
      yesno("USEUPDATETIMER=", &S::useUpdateTimer), yesno("SHOWERRORS=", &S::showErrors),
      yesno("SHOWMARQUEE=", &S::showMarquee), yesno("MOUSEEXIT=", &S::mouseExit),
      yesno("NOCTRLALTDEL=", &S::noCtrlAltDel), yesno("NOPRINTSCRN=", &S::noPrintScrn),
      yesno("BYPASSPRINTDLG=", &S::bypassPrintDlg), text("HELPFILE=", &S::helpFile),
      text("ALERTBOXIMAGE=", &S::alertBoxImage), text("MSGBOXIMAGE=", &S::msgBoxImage),
      text("EXITBOXIMAGE=", &S::exitBoxImage), text("CUSTOMFONTNAME=", &S::customFontName),
      integer("CUSTOMFONTSIZE=", &S::customFontSize),
      integer("CUSTOMFONTSTYLE=", &S::customFontStyle),
      integer("CUSTOMCHARSET=", &S::customCharset), integer("LINKCOLOR=", &S::linkColor),
      integer("CACHESIZE=", &S::cacheSize), integer("EXTRACTOP=", &S::extractOp),
      text("EXTRACTDIR=", &S::extractDir), text("PUBVERSION=", &S::pubVersion),
      text("EMBEDDEDFILES=", &S::embeddedFiles),
      key("ICON=", Kind::Text, Act::Ignored), key("PAL=", Kind::Text, Act::Ignored),
      key("SPLASHSCREEN=", Kind::Text, Act::Ignored), key("SSPREVIEW=", Kind::Text, Act::Ignored),
      key("FOLVANEVER=", Kind::Text, Act::Ignored),
      // Structure and pages.
      key("MASTERPAGE", Kind::Marker, Act::MasterPage), key("NEWPAGE=", Kind::Text, Act::NewPage),
      key("SHOWMASTERPAGE=", Kind::YesNo, Act::ShowMasterPage),
      key("PAGESTYLE=", Kind::Integer, Act::PageStyle),
      key("PAGECOLOR=", Kind::Integer, Act::PageColor),
      key("PAGEGRADIENT1=", Kind::Integer, Act::PageGrad1),
      key("PAGEGRADIENT2=", Kind::Integer, Act::PageGrad2),
      key("PAGEGRADIENTDIR=", Kind::Integer, Act::PageGradDir),
      key("PAGEWALLPAPER=", Kind::Text, Act::PageWallpaper),
      key("WALLPAPERSTYLE=", Kind::Integer, Act::WallpaperStyle),
      key("PAGEPALETTE=", Kind::Text, Act::PagePalette),
      key("PAGEEFFECT=", Kind::Text, Act::PageEffect),
      key("EFFECTSPEED=", Kind::Text, Act::EffectSpeed),
      key("PGENTERACTION=", Kind::MultiLine, Act::PgEnter),
      key("PGEXITACTION=", Kind::MultiLine, Act::PgExit),
      key("OBJECTTYPE=", Kind::Integer, Act::ObjectType),
      key("GROUPBEGIN", Kind::Marker, Act::GroupBegin),
      key("CONTAINERBEGIN", Kind::Marker, Act::ContainerBegin),
      key("GROUPEND", Kind::Marker, Act::GroupEnd),
      key("CONTAINEREND", Kind::Marker, Act::ContainerEnd),
      // Menus.
      key("MENUBEGIN", Kind::Marker, Act::MenuBegin),
      key("TRAYMENUBEGIN", Kind::Marker, Act::TrayMenuBegin),
      key("MENUEND", Kind::Marker, Act::MenuEnd), key("MENUNAME=", Kind::Text, Act::MenuName),
      key("MENUTEXT=", Kind::Text, Act::MenuText),
      key("MENUACTION=", Kind::MultiLine, Act::MenuAction),
      key("MENUSTATE=", Kind::Integer, Act::MenuState),
      key("MENUKEY=", Kind::Integer, Act::MenuKey), key("MENUVAR=", Kind::Integer, Act::MenuVar),
  };
  // Object keys by value kind; the line-break restoration applies to scripts, captions,
  // texts and hints.
  static const char* const kIntKeys[] = {
      "X=", "Y=", "W=", "H=", "LINECOLOR=", "LINEWIDTH=", "LINESTYLE=", "FILLCOLOR=",
      "FILLPATTERN=", "TEXTCOLOR=", "FONTSIZE=", "FONTSTYLE=", "FONTCHARSET=", "ANCHOR=", "KEY=",
      "ALIGN=", "INITSTATE=", "TABORDER=", "DRAGMODE=", "IMAGESTYLE=", "UPTRANSCOLOR=",
      "DOWNTRANSCOLOR=", "OVERTRANSCOLOR=", "BEVELWIDTH=", "MIN=", "MAX=", "THUMBSIZE=",
      "TRACKSIZE=", "THUMBTRANSCOLOR=", "TRACKTRANSCOLOR=", "VALIGN=", "HMARGIN=", "VMARGIN=",
      "EDITLEN=", "EDITCASE=", "PICTSTYLE=", "PICTTRANSCOLOR=", "PICTZOOMFACTOR=", "OPACITYEX=",
      "INTERVAL=", "VARTYPE=", "LINKPOS=", "X1=", "Y1=", "X2=", "Y2=", "ENDCAPS=", "LOOPTIMES="};
  static const char* const kMultiIntKeys[] = {"CHANGINGACTION="};
  static const char* const kBoolKeys[] = {
      "FILLMODE=", "VISIBLE=", "ENABLED=", "WORDWRAP=", "AUTOSTART=", "SCROLLBAR=",
      "OVERLAYTEXT=", "XPTHEME=", "DEPRESSEFFECT=", "EDITMULTILINE=", "EDITSCROLLBAR=",
      "EDITPASSWORD=", "EDITNUMBER=", "PICTMOUSEPAN=", "CENTERED=", "RESAMPLE=", "RUNONCE=",
      "AUTOSTOP=", "SORTED=", "MULTISELECT=", "ALLOWCOPY=", "OVERRIDEFONT=", "CONTEXTMENU=",
      "SILENTMODE=", "TRAPPOPUPS=", "SHOWTOOLBAR=", "SHOWSTATUSBAR=", "ENHSECURITY=",
      "SHOWCONTROLS=", "LOOPPLAYBACK=", "AUTOSIZE=", "AUTOREWIND=", "USEBKNDCOLOR=",
      "USEINTERNALLOOP="};
  static const char* const kTextKeys[] = {
      "NAME=", "FONT=", "FILENAME=", "VARNAME=", "DROPTARGET=", "UPIMAGE=", "DOWNIMAGE=",
      "OVERIMAGE=", "LIBIMAGE=", "THUMBIMAGE=", "TRACKIMAGE=", "EDITMASK=", "TITLEVARNAME=",
      "URLVARNAME=", "POINTS="};
  static const char* const kMultiTextKeys[] = {
      "HINT=", "TEXT=", "OBJACTION=", "OBJENTERACTION=", "OBJEXITACTION=", "OBJRACTION=",
      "DROPACTION=", "DBLCLICK=", "OBJDONEACTION=", "OBJCANCELACTION=", "OBJPLAYACTION=",
      "NAVCOMPACTION="};
  for (const char* k : kIntKeys) t.push_back(key(k, Kind::Integer, Act::ObjectKey));
  for (const char* k : kMultiIntKeys) t.push_back(key(k, Kind::Integer, Act::ObjectKey));
  for (const char* k : kBoolKeys) t.push_back(key(k, Kind::YesNo, Act::ObjectKey));
  for (const char* k : kTextKeys) t.push_back(key(k, Kind::Text, Act::ObjectKey));
  for (const char* k : kMultiTextKeys) t.push_back(key(k, Kind::MultiLine, Act::ObjectKey));
  static const char* const kInterface[] = {
      "L_OK=", "L_CANCEL=", "L_YES=", "L_NO=", "L_CLOSE=", "L_ERRORTITLE=", "L_FINDTITLE=",
      "L_FINDPROMPT=", "L_FINDFIRST=", "L_FINDNEXT=", "L_FINDERROR=", "L_PWORDTITLE=",
      "L_PWORDMSG=", "L_PWORDPROMPT=", "L_PWORDERROR=", "L_MEDIAERROR=", "L_INTERNETERROR=",
      "L_ABORTFUNCTION=", "L_EXTRACTERROR=", "L_INSTDIRPROMPT=", "L_INSTFOLDERPROMPT=",
      "L_INSTRUNPROMPT=", "L_INSTDISKPROMPT=", "L_INSTDISKERROR=", "L_INSTGENERROR=",
      "L_INSTEXITPROMPT=", "L_INSTWINTITLE=", "L_INSTPROGTITLE=", "L_INSTSUBTITLE=",
      "L_SENDEMAIL=", "L_MAILSERVER=", "L_COPY=", "L_SELECTALL=", "L_DONWLOADFILE=",
      "L_PLEASEWAIT="};
  for (const char* k : kInterface) t.push_back(key(k, Kind::Text, Act::Interface));
  std::sort(t.begin(), t.end(), [](const KeyDef& a, const KeyDef& b) { return a.key < b.key; });
  for (KeyDef& d : t)
    if (d.act == Act::ObjectKey) {
      d.common = objects::ObjectRecord::commonKeyIndex(d.key);
      d.number = objects::ObjectRecord::keyNumber(d.key);
      d.offset = d.key == "X=" ? 1 : d.key == "Y=" ? 2 : 0;
      d.restore = d.kind == Kind::MultiLine || d.key == "CHANGINGACTION=";
    }
  return t;
}

const std::vector<KeyDef>& keyTable() {
  static const std::vector<KeyDef> table = buildKeyTable();
  return table;
}

// Longest key of the table; longer texts are no keys.
constexpr std::size_t kMaxKeyLength = 24;

// A key of at most 24 bytes as three little-endian words of its upper-case bytes, zero padded.
struct KeyWords {
  std::uint64_t w[3] = {0, 0, 0};
  bool operator==(const KeyWords&) const = default;
};

// Words of an upper-case key of at most kMaxKeyLength bytes.
KeyWords wordsOf(const unsigned char* up, std::size_t n) {
  KeyWords k;
  std::memcpy(k.w, up, n);
  return k;
}

// Slot number of a key's words among 2^bits slots: from the first 16 bytes (longer keys
// sharing them are told apart by probing).
inline std::size_t slotOf(const KeyWords& k, unsigned bits) {
  std::uint64_t h = k.w[0] * 0x9E3779B97F4A7C15ull + k.w[1] * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h >> (64 - bits));
}

// Open-addressing index over the sorted key table (the table stays the reference for
// inspection); 512 slots for about 190 keys keep probes short. A slot holds the key's words,
// so a look-up compares three words and the length.
struct KeyIndex {
  static constexpr unsigned kBits = 9;
  static constexpr std::size_t kSlots = std::size_t(1) << kBits;
  struct Slot {
    KeyWords words;
    const KeyDef* def = nullptr;
  };
  std::array<Slot, kSlots> table_{};
  KeyIndex() {
    for (const KeyDef& d : keyTable()) {
      if (d.key.size() > kMaxKeyLength) {  // a slot holds 24 bytes: a longer key is a table fault
        std::fprintf(stderr, "key table: %.*s is longer than %zu bytes\n", int(d.key.size()), d.key.data(),
                     kMaxKeyLength);
        std::abort();
      }
      KeyWords k = wordsOf(reinterpret_cast<const unsigned char*>(d.key.data()), d.key.size());
      std::size_t i = slotOf(k, kBits);
      while (table_[i].def) i = (i + 1) & (kSlots - 1);
      table_[i] = Slot{k, &d};
    }
  }
  // The key with these words and length, or nullptr.
  const KeyDef* find(const KeyWords& k, std::size_t n) const {
    const std::size_t i = slotFor(k, n);
    return i == kSlots ? nullptr : table_[i].def;
  }
  // What a reader has learnt of the key order: the slot of the key read last and, for each
  // slot, the slot of the key that followed it the last time (objects list their keys in the
  // same order one after another).
  struct Guess {
    std::size_t last = 0;
    std::array<std::uint16_t, kSlots> next{};
  };
  // find(), trying first the key that followed the previous one last time.
  const KeyDef* find(const KeyWords& k, std::size_t n, Guess& g) const {
    std::size_t i = g.next[g.last];
    if (!matches(table_[i], k, n)) {
      i = slotFor(k, n);
      if (i == kSlots) return nullptr;
      g.next[g.last] = static_cast<std::uint16_t>(i);
    }
    g.last = i;
    return table_[i].def;
  }

 private:
  static bool matches(const Slot& s, const KeyWords& k, std::size_t n) {
    return s.def && s.words == k && s.def->key.size() == n;
  }
  // The slot holding the key, or kSlots.
  std::size_t slotFor(const KeyWords& k, std::size_t n) const {
    for (std::size_t i = slotOf(k, kBits);; i = (i + 1) & (kSlots - 1)) {
      const Slot& s = table_[i];
      if (!s.def) return kSlots;
      if (matches(s, k, n)) return i;
    }
  }
};

// The key index, built on first use.
const KeyIndex& keyIndex() {
  static const KeyIndex index;
  return index;
}

// Finds a key without regard to case: the candidate is upper-cased into words (the table holds
// its keys in capitals).
const KeyDef* findKey(std::string_view k) {
  if (k.empty() || k.size() > kMaxKeyLength) return nullptr;
  unsigned char up[kMaxKeyLength];
  for (std::size_t i = 0; i < k.size(); ++i) up[i] = platform::upperByte(static_cast<unsigned char>(k[i]));
  return keyIndex().find(wordsOf(up, k.size()), k.size());
}

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

// A signed decimal integer with optional surrounding blanks (any form from_chars reads).
bool parseIntGeneral(std::string_view s, int& out) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

// A signed decimal integer with optional surrounding blanks. Plain forms of up to nine digits
// (what publications hold) are read inline; anything else goes the general way.
inline bool parseInt(std::string_view s, int& out) {
  std::size_t n = s.size(), i = !s.empty() && s[0] == '-';
  if (n > i && n - i <= 9) {
    std::uint32_t v = 0;
    std::size_t j = i;
    for (; j < n; ++j) {
      unsigned d = static_cast<unsigned char>(s[j]) - unsigned('0');
      if (d > 9) break;
      v = v * 10 + d;
    }
    if (j == n) {
      out = i ? -static_cast<int>(v) : static_cast<int>(v);
      return true;
    }
  }
  return parseIntGeneral(s, out);
}

// A Yes/No value: true exactly for "Yes" in any case.
inline bool isYes(std::string_view v) {
  return v.size() == 3 && (v[0] | 0x20) == 'y' && (v[1] | 0x20) == 'e' && (v[2] | 0x20) == 's';
}

constexpr unsigned char kFoldedBreak = 0xB6;

bool hasFoldedBreaks(std::string_view v) { return std::memchr(v.data(), kFoldedBreak, v.size()) != nullptr; }

// Copies v to out with every folded break written as CR LF; returns the end of what was written
// (out needs room for twice v's size).
char* writeLineBreaks(std::string_view v, char* out) {
  const char* p = v.data();
  const char* end = p + v.size();
  while (p < end) {
    const char* b = static_cast<const char*>(std::memchr(p, kFoldedBreak, static_cast<std::size_t>(end - p)));
    const char* stop = b ? b : end;
    std::memcpy(out, p, static_cast<std::size_t>(stop - p));
    out += stop - p;
    if (!b) break;
    *out++ = '\r';
    *out++ = '\n';
    p = b + 1;
  }
  return out;
}

std::string restoreLineBreaks(std::string_view v) {
  if (!hasFoldedBreaks(v)) return std::string(v);
  std::string out(2 * v.size(), '\0');
  out.resize(static_cast<std::size_t>(writeLineBreaks(v, out.data()) - out.data()));
  return out;
}

// Position of the first CR LF in [p, end), or end.
inline const char* findCrLf(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p > 16) {  // p[i + 1] stays inside for every i of the block
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), cr)));
    while (m) {
      unsigned i = static_cast<unsigned>(__builtin_ctz(m));
      if (p[i + 1] == '\n') return p + i;
      m &= m - 1;
    }
    p += 16;
  }
#endif
  for (; end - p > 1; ++p)
    if (p[0] == '\r' && p[1] == '\n') return p;
  return end;
}

// One line split for the loader: the key found (nullptr when the line holds none) and the
// value (everything after the first "=", empty for markers).
struct Line {
  const KeyDef* def = nullptr;
  std::string_view value;
};

// Splits a line into key and value and looks the key up: the key is everything up to and
// including the first "=", trimmed; a line without "=" is a marker (its whole trimmed text).
Line splitLine(std::string_view line) {
  std::size_t eq = line.find('=');
  std::string_view k = eq == std::string_view::npos ? trim(line) : trim(line.substr(0, eq + 1));
  Line out;
  out.def = findKey(k);
  if (eq != std::string_view::npos) out.value = line.substr(eq + 1);
  return out;
}

#if defined(__SSE2__)
// Keeps the first n bytes of a 32-byte window: masks from kKeepFirst + 32 - n and + 48 - n.
alignas(64) constexpr unsigned char kKeepFirst[64] = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// Upper-case of the ASCII letters of a block.
inline __m128i upperAscii(__m128i v) {
  __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
  return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

// Looks up the key of n bytes (n <= 24) at the start of the window a|b, all of them printable
// ASCII.
inline const KeyDef* findWindowKey(const KeyIndex& index, KeyIndex::Guess& guess, __m128i a, __m128i b,
                                   std::size_t n) {
  __m128i ua = _mm_and_si128(upperAscii(a), _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepFirst + 32 - n)));
  __m128i ub = _mm_and_si128(upperAscii(b), _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepFirst + 48 - n)));
  KeyWords k;
  k.w[0] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(ua));
  k.w[1] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(ua, ua)));
  k.w[2] = static_cast<std::uint64_t>(_mm_cvtsi128_si64(ub));
  return index.find(k, n, guess);
}
#endif

// Reads the line at p in one step when its form is the common one: a key of printable ASCII
// right at the start, ended by "=" (or, for a marker, by CR LF). Sets the line and returns the
// start of the next one (last tells whether the line ran to the end without CR LF); nullptr
// when the line needs the general split (blanks or control bytes in the key, or fewer than 32
// bytes left).
inline const char* quickLine(const KeyIndex& index, KeyIndex::Guess& guess, const char* p, const char* end, Line& out,
                             bool& last) {
#if defined(__SSE2__)
  if (end - p < 32) return nullptr;
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  // Bit i of each mask tells about byte i of the 32-byte window.
  auto mask = [&](__m128i x, __m128i y) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(x))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(y))) << 16;
  };
  const __m128i eqv = _mm_set1_epi8('='), low = _mm_set1_epi8(33), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  std::uint64_t eqm = mask(_mm_cmpeq_epi8(a, eqv), _mm_cmpeq_epi8(b, eqv));
  // Bytes below 33 and bytes from 0x80 (negative as signed) end the quick form.
  std::uint64_t badm = mask(_mm_cmplt_epi8(a, low), _mm_cmplt_epi8(b, low));
  // Bit i: CR LF at bytes i and i + 1 (i < 31).
  std::uint64_t crlf = mask(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, cr)) & (mask(_mm_cmpeq_epi8(a, lf), _mm_cmpeq_epi8(b, lf)) >> 1);
  constexpr std::uint64_t kNone = std::uint64_t(1) << 32;
  unsigned eq = static_cast<unsigned>(__builtin_ctzll(eqm | kNone));
  unsigned bad = static_cast<unsigned>(__builtin_ctzll(badm | kNone));
  if (eq < bad) {
    std::size_t n = eq + 1;
    out.def = n <= kMaxKeyLength ? findWindowKey(index, guess, a, b, n) : nullptr;
    const char* v = p + n;
    std::uint64_t after = crlf >> n;
    // Past the window's CR LF bits: from byte 31 (a CR there may pair with the LF after it).
    const char* e = after ? v + __builtin_ctzll(after) : findCrLf(p + 31, end);
    out.value = std::string_view(v, static_cast<std::size_t>(e - v));
    last = e == end;
    return last ? end : e + 2;
  }
  if ((crlf >> bad) & 1) {  // a marker, or an empty line
    out.def = bad > 0 && bad <= kMaxKeyLength ? findWindowKey(index, guess, a, b, bad) : nullptr;
    out.value = {};
    last = false;
    return p + bad + 2;
  }
#else
  (void)index, (void)guess, (void)p, (void)end, (void)out, (void)last;
#endif
  return nullptr;
}

// Buffered line reader: 2048-byte chunks, lines end at CR LF, reading stops a chunk at NUL.
class LineReader {
 public:
  LineReader(const ChunkReader& read, std::size_t total, std::function<void(int)> progress)
      : read_(read), total_(total), progress_(std::move(progress)) {}
  // A text already in memory (without NUL bytes) is read in place: the lines are views into
  // it and progress is reported at every 2048-byte step, as chunked reading would.
  LineReader(std::string_view text, std::function<void(int)> progress)
      : read_(noChunks()), total_(text.size()), progress_(std::move(progress)), mem_(text), inMemory_(true) {
    if (!progress_) reported_ = SIZE_MAX;  // nothing to report: the check after each line never fires
  }

  // A text handed over block by block (lines never straddle two blocks, no NUL bytes): read
  // in place like a text in memory, total being the size progress is measured against.
  LineReader(const BlockSource& blocks, std::size_t total, std::function<void(int)> progress)
      : read_(noChunks()), total_(total), progress_(std::move(progress)), blocks_(&blocks), inMemory_(true) {
    if (!progress_) reported_ = SIZE_MAX;
  }

  // Whether the lines are views into the text given in memory.
  bool inMemory() const { return inMemory_; }

  // The next line split into key and value; false at the end.
  bool next(Line& out) {
    if (inMemory_) return nextInMemory(out);
    std::string_view line;
    if (!nextChunked(line)) return false;
    out = splitLine(line);
    return true;
  }

 private:
  bool nextChunked(std::string_view& line) {
    for (;;) {
      std::size_t crlf = findCrLfInBuffer();
      if (crlf != std::string::npos) {
        line = std::string_view(buf_).substr(pos_, crlf - pos_);
        pos_ = crlf + 2;
        return true;
      }
      if (exhausted_ || !fill()) break;
    }
    if (pos_ >= buf_.size()) return false;
    line = std::string_view(buf_).substr(pos_);
    pos_ = buf_.size();
    return true;
  }

  std::size_t findCrLfInBuffer() {
    std::size_t from = std::max(scan_, pos_);
    const char* base = buf_.data();
    const char* end = base + buf_.size();
    if (from < buf_.size()) {
      const char* hit = findCrLf(base + from, end);
      if (hit != end) return static_cast<std::size_t>(hit - base);
    }
    scan_ = buf_.empty() ? 0 : buf_.size() - 1;
    return std::string::npos;
  }

  bool fill() {
    if (pos_ > 0) {  // drop consumed text so the buffer stays small
      buf_.erase(0, pos_);
      scan_ = scan_ > pos_ ? scan_ - pos_ : 0;
      pos_ = 0;
    }
    char chunk[2048];
    std::size_t n = read_(chunk, sizeof chunk);
    if (n == 0) {
      exhausted_ = true;
      return false;
    }
    done_ += n;
    const void* nul = std::memchr(chunk, '\0', n);
    std::size_t keep = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - chunk) : n;
    buf_.append(chunk, keep);
    if (progress_ && total_ > 0)
      progress_(static_cast<int>((static_cast<double>(done_) * 100.0) / static_cast<double>(total_) + 0.5));
    return true;
  }

  static const ChunkReader& noChunks() {
    static const ChunkReader none = [](char*, std::size_t) { return std::size_t(0); };
    return none;
  }

  bool nextInMemory(Line& out) {
    if (memPos_ >= mem_.size() && !nextBlock()) return false;
    const char* base = mem_.data();
    const char* end = base + mem_.size();
    const char* p = base + memPos_;
    bool last = false;
    const char* next = quickLine(index_, guess_, p, end, out, last);
    if (!next) {
      const char* e = findCrLf(p, end);
      out = splitLine(std::string_view(p, static_cast<std::size_t>(e - p)));
      last = e == end;
      next = last ? end : e + 2;
    }
    memPos_ = static_cast<std::size_t>(next - base);
    if (blockBase_ + memPos_ + 2048 > reported_) reportProgress(last && !blocks_);
    return true;
  }

  // Moves on to the next non-empty block; false at the end (progress then completes).
  bool nextBlock() {
    if (!blocks_) return false;
    blockBase_ += mem_.size();
    mem_ = (*blocks_)();
    memPos_ = 0;
    if (!mem_.empty()) return true;
    blocks_ = nullptr;
    reportProgress(true);
    return false;
  }

  // Moves the progress bar over the 2048-byte steps a chunked reader would have read by now
  // (to the total at the end).
  void reportProgress(bool last) {
    const std::size_t upTo = last ? total_ : blockBase_ + memPos_ + 2048;
    while (progress_ && reported_ < upTo) {
      reported_ = std::min(reported_ + 2048, total_);
      progress_(static_cast<int>(static_cast<double>(reported_) * 100.0 / static_cast<double>(total_) + 0.5));
      if (reported_ >= total_) break;
    }
  }

  const KeyIndex& index_ = keyIndex();
  KeyIndex::Guess guess_;
  const ChunkReader& read_;
  std::size_t total_;
  std::function<void(int)> progress_;
  std::string buf_;
  std::size_t pos_ = 0, scan_ = 0, done_ = 0;
  bool exhausted_ = false;
  std::string_view mem_;
  std::size_t memPos_ = 0, reported_ = 0;
  const BlockSource* blocks_ = nullptr;
  std::size_t blockBase_ = 0;  // offset of the current block in the whole text
  bool inMemory_ = false;
};

// One nesting level: the group or container whose children are being read (none at the top).
struct Level {
  objects::ObjectRecord* holder = nullptr;
};

// Room for the values the loader rewrites (line breaks restored) or copies: large blocks in the
// publication's string storage, sized once and filled from the front, so views stay valid.
class ValueStore {
 public:
  explicit ValueStore(std::deque<std::string>& strings) : strings_(strings) {}

  // A copy of v (line breaks restored when asked) that lives as long as the publication.
  std::string_view keep(std::string_view v, bool restore) {
    std::size_t room = restore ? 2 * v.size() : v.size();
    if (static_cast<std::size_t>(end_ - top_) < room) newBlock(room);
    char* start = top_;
    if (restore) {
      top_ = writeLineBreaks(v, top_);
    } else {
      std::memcpy(top_, v.data(), v.size());
      top_ += v.size();
    }
    return std::string_view(start, static_cast<std::size_t>(top_ - start));
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  // Starts a block with room for at least n bytes.
  void newBlock(std::size_t n) {
    std::string& b = strings_.emplace_back(std::max(n, kBlock), '\0');
    top_ = b.data();
    end_ = top_ + b.size();
  }

  std::deque<std::string>& strings_;
  char* top_ = nullptr;
  char* end_ = nullptr;
};

class Loader {
 public:
  Loader(PublicationRecord& pub, objects::PageTable& pages, const LoadOptions& opt)
      : pub_(pub), pages_(pages), opt_(opt), values_(pub.strings) {}

  LoadResult run(LineReader& lines) {
    inPlace_ = lines.inMemory();
    levels_.push_back(Level{});
    pages_.setAreaOrigin(QPoint(opt_.pageAreaX, opt_.pageAreaY));
    Line line;
    while (!stopped_ && lines.next(line)) handleLine(line, lines);
    if (current_) current_->endRead();
    return {true, {}};
  }

 private:
  // Object keys, most of any text, go straight to the current object.
  void handleLine(const Line& line, LineReader& lines) {
    const KeyDef* def = line.def;
    if (!def) return;
    if (def->kind != Kind::Marker && line.value.empty()) return;
    if (def->act == Act::ObjectKey)
      objectKey(*def, line.value);
    else
      apply(*def, line.value, lines);
  }

  void apply(const KeyDef& d, std::string_view value, LineReader& lines) {
    int iv = 0;
    bool intOk = d.kind == Kind::Integer && parseInt(value, iv);
    bool yes = d.kind == Kind::YesNo && isYes(value);
    S& s = pub_.settings;
    switch (d.act) {
      case Act::HeaderText:
        s.*(d.text) = d.kind == Kind::MultiLine ? restoreLineBreaks(value) : std::string(value);
        break;
      case Act::HeaderInt:
        if (intOk) s.*(d.integer) = iv;
        overrideForScreenSaver();
        break;
      case Act::HeaderBool:
        s.*(d.flag) = yes;
        overrideForScreenSaver();
        break;
      case Act::ScreenColors:
        if (intOk && (iv == 2 || iv == 16 || iv == 256 || iv == 32768 || iv == 65536 ||
                      iv == 16777216))
          s.screenColors = iv;
        break;
      case Act::BidiMode:
        if (intOk && iv >= 0 && iv <= 3) s.bidiMode = iv;
        break;
      case Act::Interface:
        s.interfaceStrings[std::string(d.key.substr(0, d.key.size() - 1))] = std::string(value);
        break;
      case Act::Ignored: break;
      case Act::MenuBegin: readMenu(lines, pub_.mainMenu, 23); break;
      case Act::TrayMenuBegin:
        if (opt_.applicationMode == 2) readMenu(lines, pub_.trayMenu, 24);
        else skipMenu(lines);
        break;
      case Act::MenuEnd: case Act::MenuName: case Act::MenuText: case Act::MenuAction:
      case Act::MenuState: case Act::MenuKey: case Act::MenuVar:
        break;  // only meaningful inside a menu
      case Act::MasterPage:
        finishPage();
        page_ = &pages_.master();
        break;
      case Act::NewPage:
        finishPage();
        page_ = &pages_.addPage(value);
        break;
      case Act::ObjectType: newObject(intOk ? iv : 0); break;
      case Act::GroupBegin: case Act::ContainerBegin:
        if (current_) {
          levels_.push_back(Level{current_});
        }
        break;
      case Act::GroupEnd: case Act::ContainerEnd: endLevel(d.act == Act::GroupEnd); break;
      case Act::ObjectKey: objectKey(d, value); break;
      default: pageKey(d, value, iv, yes, intOk); break;
    }
  }

  // Screen-saver runs fix the window keys whatever the text says: configuration in a framed
  // window with title bar, move and system menu; running full screen, topmost, system keys locked.
  void overrideForScreenSaver() {
    S& s = pub_.settings;
    if (opt_.runMode == 1 || opt_.runMode == 2) {
      s.windowStyle = 0;
      s.windowProps = 13;
    } else if (opt_.runMode == 3) {
      s.windowStyle = 1;
      s.windowOrder = 1;
      s.noCtrlAltDel = true;
    }
  }

  void pageKey(const KeyDef& d, std::string_view value, int iv, bool yes, bool intOk) {
    if (!page_) return;
    objects::TFVPage& p = *page_;
    switch (d.act) {
      case Act::ShowMasterPage: p.showMasterPage = yes; break;
      case Act::PageStyle: if (intOk) p.style = iv; break;
      case Act::PageColor: if (intOk) p.color = iv; break;
      case Act::PageGrad1: if (intOk) p.gradient1 = iv; break;
      case Act::PageGrad2: if (intOk) p.gradient2 = iv; break;
      case Act::PageGradDir: if (intOk) p.gradientDir = iv; break;
      case Act::PageWallpaper: p.wallpaper = std::string(value); break;
      case Act::WallpaperStyle: if (intOk) p.wallpaperStyle = iv; break;
      case Act::PagePalette:
        p.palette = objects::parsePagePalette(value);
        p.hasPalette = true;
        pub_.ownPalettes = true;
        break;
      case Act::PageEffect: p.effect = std::string(value); break;
      case Act::EffectSpeed: p.effectSpeed = std::string(value); break;
      case Act::PgEnter: p.enterAction = restoreLineBreaks(value); break;
      case Act::PgExit: p.exitAction = restoreLineBreaks(value); break;
      default: break;
    }
  }

  // Ends the page being read. The current object and the nesting stay as they are: keys
  // before the next object still reach the object read last.
  void finishPage() {}

  void newObject(int type) {
    objects::ObjectRecord* holder = levels_.back().holder;
    if (!holder && !page_) return;
    auto obj = objects::createRecord(type, holder, &pages_.keyStore());
    if (!obj) return;  // the keys that follow go on applying to the current object
    if (current_) current_->endRead();
    current_ = holder ? holder->addChild(std::move(obj)) : page_->addObject(std::move(obj));
    current_->beginRead();
    if (type == objects::otLinkedArticle) ++pub_.linkedArticles;
  }

  // Hands an object key to the current object: integers parsed, Yes/No as 1 or 0, "X=" and
  // "Y=" offset by the page area's origin at the top level.
  void objectKey(const KeyDef& d, std::string_view value) {
    if (!current_) return;
    int iv = 0;
    if (d.kind == Kind::Integer)
      parseInt(value, iv);
    else if (d.kind == Kind::YesNo)
      iv = isYes(value) ? 1 : 0;
    if (d.offset != 0 && levels_.size() == 1) {
      // Wraps like the machine's addition instead of overflowing.
      unsigned by = static_cast<unsigned>(d.offset == 1 ? opt_.pageAreaX : opt_.pageAreaY);
      iv = static_cast<int>(static_cast<unsigned>(iv) + by);
    }
    current_->applyKey(d.number, keep(value, d.restore), iv, d.common);
  }

  // An end marker ends this level; at the top level it ends the whole reading.
  void endLevel(bool group) {
    if (levels_.size() == 1) {
      stopped_ = true;
      return;
    }
    objects::ObjectRecord* holder = levels_.back().holder;
    if (current_) current_->endRead();  // the children are laid out before their holder
    if (holder && (group ? holder->isGroup() : holder->isContainer())) holder->finishLayout();
    levels_.pop_back();
  }

  // Reads a menu level by level with an explicit stack, so any depth is safe.
  void readMenu(LineReader& lines, std::unique_ptr<MenuItem>& root, int) {
    root = std::make_unique<MenuItem>();
    std::vector<MenuItem*> stack{root.get()};
    MenuItem* last = nullptr;
    Line line;
    while (!stack.empty() && lines.next(line)) {
      const KeyDef* d = line.def;
      std::string_view v = line.value;
      if (!d || (d->kind != Kind::Marker && v.empty())) continue;
      int iv = 0;
      bool intOk = d->kind == Kind::Integer && parseInt(v, iv);
      switch (d->act) {
        case Act::MenuName: {
          auto item = std::make_unique<MenuItem>();
          item->name = std::string(v);
          item->caption = std::string(v);
          last = item.get();
          stack.back()->items.push_back(std::move(item));
          break;
        }
        case Act::MenuBegin:
          if (last) stack.push_back(last);
          break;
        case Act::MenuEnd:
          stack.pop_back();
          last = nullptr;
          break;
        case Act::MenuText: if (last) last->caption = std::string(v); break;
        case Act::MenuAction: if (last) last->action = restoreLineBreaks(v); break;
        case Act::MenuState: if (last && intOk) last->state = iv; break;
        case Act::MenuKey: if (last && intOk) last->key = iv; break;
        case Act::MenuVar: if (last) last->var = std::string(v); break;
        default: break;  // any other key is skipped inside a menu
      }
    }
  }

  void skipMenu(LineReader& lines) {
    std::unique_ptr<MenuItem> discard;
    readMenu(lines, discard, 0);
  }

  // A value an object may keep: a view into the publication's own text when the loader reads
  // it in place, else a copy (line breaks restored when asked) in the publication's storage.
  std::string_view keep(std::string_view value, bool multiLine) {
    if (inPlace_ && !(multiLine && hasFoldedBreaks(value))) return value;
    return values_.keep(value, multiLine);
  }

  PublicationRecord& pub_;
  objects::PageTable& pages_;
  const LoadOptions& opt_;
  ValueStore values_;
  bool inPlace_ = false;
  objects::TFVPage* page_ = nullptr;
  objects::ObjectRecord* current_ = nullptr;
  std::vector<Level> levels_;
  bool stopped_ = false;
};

}  // namespace

namespace {

LoadResult runLoader(PublicationRecord& pub, objects::PageTable& pages, LineReader& lines,
                     const LoadOptions& options) {
  Loader loader(pub, pages, options);
  try {
    return loader.run(lines);
  } catch (const std::bad_alloc&) {
    return {false, "out of memory while reading the publication"};
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}

}  // namespace

LoadResult loadPublication(PublicationRecord& pub, objects::PageTable& pages, const ChunkReader& read,
                           std::size_t totalSize, const LoadOptions& options) {
  LineReader lines(read, totalSize, options.progress);
  return runLoader(pub, pages, lines, options);
}

LoadResult loadPublicationText(PublicationRecord& pub, objects::PageTable& pages, std::string_view text,
                               const LoadOptions& options) {
  if (!std::memchr(text.data(), '\0', text.size())) {
    // The objects keep views of their values: the text becomes the publication's own.
    if (text.data() != pub.text.data()) pub.text.assign(text);
    LineReader lines(pub.text, options.progress);
    return runLoader(pub, pages, lines, options);
  }
  std::size_t pos = 0;
  ChunkReader read = [&](char* buf, std::size_t max) {
    std::size_t n = std::min(max, text.size() - pos);
    std::copy_n(text.data() + pos, n, buf);
    pos += n;
    return n;
  };
  return loadPublication(pub, pages, read, text.size(), options);
}

LoadResult loadPublicationBlocks(PublicationRecord& pub, objects::PageTable& pages, const BlockSource& next,
                                 std::size_t totalSize, const LoadOptions& options) {
  LineReader lines(next, totalSize, options.progress);
  return runLoader(pub, pages, lines, options);
}

std::vector<std::string_view> publicationKeys() {
  std::vector<std::string_view> out;
  for (const KeyDef& d : keyTable()) out.push_back(d.key);
  return out;
}

}  // namespace rivaze::shell
