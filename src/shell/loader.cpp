// Publication text reader: key table, line reader, levels (pages, objects, groups,
// containers) and menus.
#include "shell/loader.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace rivaze::shell {
namespace {

// Marker keys stand alone on their line with no '='; every other kind is written with a trailing
// '=' and is dropped when its value is empty. MultiLine values have each 0xB6 byte turned back
// into CR LF.
enum class Kind : unsigned char { Marker, Text, MultiLine, Integer, YesNo };

// What a key does once its value is parsed.
enum class Act : unsigned char {
  // Header acts write straight into PublicationSettings through the member pointers of KeyDef. The
  // page acts from ShowMasterPage to PgExit fall to the default branch of Loader::apply and so
  // reach pageKey.
  HeaderText, HeaderInt, HeaderBool, ScreenColors, BidiMode, Interface, Ignored,
  MenuBegin, TrayMenuBegin, MenuEnd, MenuName, MenuText, MenuAction, MenuState, MenuKey, MenuVar,
  MasterPage, NewPage, ShowMasterPage, PageStyle, PageColor, PageGrad1, PageGrad2, PageGradDir,
  PageWallpaper, WallpaperStyle, PagePalette, PageEffect, EffectSpeed, PgEnter, PgExit,
  ObjectType, GroupBegin, ContainerBegin, GroupEnd, ContainerEnd, ObjectKey,
};

using S = PublicationSettings;

// Lookup matches the whole key, the '=' included, so "TITLE" without '=' finds nothing. Only the
// header helpers below fill a member pointer, and only the one their act reads.
struct KeyDef {
  std::string_view key;
  Kind kind;
  Act act;
  std::string S::*text = nullptr;
  int S::*integer = nullptr;
  bool S::*flag = nullptr;
  // Stays -1 for every act except ObjectKey; for those, buildKeyTable fills it after sorting.
  int common = -1;  // index among the keys every object reads
};

// The multi flag only changes the kind; apply then restores line breaks for a HeaderText act.
KeyDef text(std::string_view k, std::string S::*m, bool multi = false) {
  return {k, multi ? Kind::MultiLine : Kind::Text, Act::HeaderText, m};
}
KeyDef integer(std::string_view k, int S::*m) { return {k, Kind::Integer, Act::HeaderInt, nullptr, m}; }
KeyDef yesno(std::string_view k, bool S::*m) {
  return {k, Kind::YesNo, Act::HeaderBool, nullptr, nullptr, m};
}
// Gives no member pointer, so the act alone decides in apply what the value does.
KeyDef key(std::string_view k, Kind kind, Act act) { return {k, kind, act}; }

// Every key of the publication text, in no particular order; sorted once below.
std::vector<KeyDef> buildKeyTable() {
  // Keys must be written in capitals, because findKey upper-cases the candidate before comparing.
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
  // Kept apart because objectKey treats this integer key as multi-line text: its value is stored
  // with line breaks restored, and the number passed along is 0 unless the value parses.
  static const char* const kMultiIntKeys[] = {"CHANGINGACTION="};
  // objectKey passes 1 for a case-insensitive "Yes" and 0 for anything else.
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
  // apply stores these keys in interfaceStrings without the trailing '=', e.g. "L_OK=" under
  // "L_OK".
  for (const char* k : kInterface) t.push_back(key(k, Kind::Text, Act::Interface));
  // The sort comes before anything takes addresses, so the pointers in KeyIndex and the order of
  // publicationKeys both follow it.
  std::sort(t.begin(), t.end(), [](const KeyDef& a, const KeyDef& b) { return a.key < b.key; });
  // Filled after the sort so each entry keeps its own index whatever position it ends up in.
  for (KeyDef& d : t)
    if (d.act == Act::ObjectKey) d.common = objects::ObjectRecord::commonKeyIndex(d.key);
  return t;
}

const std::vector<KeyDef>& keyTable() {
  // Built once on first use and never changed afterwards, so KeyIndex can keep pointers to its
  // entries.
  static const std::vector<KeyDef> table = buildKeyTable();
  return table;
}

// Longest key of the table; longer texts are no keys.
constexpr std::size_t kMaxKeyLength = 24;

// Hash of an upper-case key (FNV-1a).
inline std::uint32_t keyHash(const char* p, std::size_t n) {
  // FNV-1a offset basis and prime; findKey repeats the same steps inline, so both must stay equal
  // for lookups to hit.
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
  return h;
}

// Open-addressing index over the sorted key table (the table stays the reference for
// inspection); 1024 slots for about 190 keys keep probes short.
struct KeyIndex {
  // A power of two, so masking with kSlots - 1 gives the slot. The table needs fewer keys than
  // slots, or the probe loop in the constructor never ends.
  static constexpr std::size_t kSlots = 1024;
  std::array<const KeyDef*, kSlots> table_{};
  KeyIndex() {
    for (const KeyDef& d : keyTable()) {
      // Linear probing: a taken slot passes the entry on to the next one, wrapping from 1023 back
      // to 0.
      std::size_t i = keyHash(d.key.data(), d.key.size()) & (kSlots - 1);
      while (table_[i]) i = (i + 1) & (kSlots - 1);
      table_[i] = &d;
    }
  }
  // The probe stops at the first empty slot, which is how a key that is not in the table comes
  // back as null.
  const KeyDef* find(std::string_view upper, std::uint32_t h) const {
    for (std::size_t i = h & (kSlots - 1); table_[i]; i = (i + 1) & (kSlots - 1))
      if (table_[i]->key == upper) return table_[i];
    return nullptr;
  }
};

// Finds a key without regard to case: the candidate is upper-cased and hashed in one pass
// (the table holds its keys in capitals).
const KeyDef* findKey(std::string_view k) {
  // Built on first lookup from keyTable, so it always indexes the sorted table.
  static const KeyIndex index;
  // The length check protects the fixed up buffer; an empty or longer candidate cannot be a key.
  if (k.empty() || k.size() > kMaxKeyLength) return nullptr;
  char up[kMaxKeyLength];
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < k.size(); ++i) {
    // Upper-casing goes byte by byte through the platform code page, so "title=" becomes "TITLE="
    // before hashing.
    unsigned char c = platform::upperByte(static_cast<unsigned char>(k[i]));
    up[i] = static_cast<char>(c);
    h = (h ^ c) * 16777619u;
  }
  return index.find(std::string_view(up, k.size()), h);
}

// The cast makes bytes 128 and above count as text rather than blanks; space, tab, CR, LF and
// other control bytes are all trimmed.
bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

// A signed decimal integer with optional surrounding blanks.
bool parseInt(std::string_view s, int& out) {
  s = trim(s);
  // from_chars accepts a leading '-' but not '+', so a '+' is stripped first: " +12 " gives 12.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing junk fails the parse: "12abc" stops at 'a', so it is rejected rather than read as 12.
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  // A value that fits long long but not 32 bits, such as 3000000000, is rejected and leaves out
  // unchanged.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool hasFoldedBreaks(std::string_view v) { return std::memchr(v.data(), 0xB6, v.size()) != nullptr; }

std::string restoreLineBreaks(std::string_view v) {
  // With no 0xB6 byte the value is copied unchanged, skipping the byte-by-byte loop.
  if (!hasFoldedBreaks(v)) return std::string(v);
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    // Each 0xB6 becomes two bytes, so "a\xB6b" becomes "a\r\nb".
    if (static_cast<unsigned char>(c) == 0xB6)
      out += "\r\n";
    else
      out.push_back(c);
  }
  return out;
}

// Buffered line reader: 2048-byte chunks, lines end at CR LF, reading stops a chunk at NUL.
class LineReader {
 public:
  // read_ is held by reference, so the caller's ChunkReader must outlive the reader.
  LineReader(const ChunkReader& read, std::size_t total, std::function<void(int)> progress)
      : read_(read), total_(total), progress_(std::move(progress)) {}
  // A text already in memory (without NUL bytes) is read in place: the lines are views into
  // it and progress is reported at every 2048-byte step, as chunked reading would.
  LineReader(std::string_view text, std::function<void(int)> progress)
      : read_(noChunks()), total_(text.size()), progress_(std::move(progress)), mem_(text), inMemory_(true) {}

  // Only CR LF ends a line; a lone LF or CR stays inside the line. Lines read from chunks are
  // views into buf_, valid only until the next call, because fill erases and appends.
  bool next(std::string_view& line) {
    if (inMemory_) return nextInMemory(line);
    for (;;) {
      std::size_t crlf = findCrLf();
      if (crlf != std::string::npos) {
        line = std::string_view(buf_).substr(pos_, crlf - pos_);
        pos_ = crlf + 2;
        return true;
      }
      // Once a read returns 0, exhausted_ keeps further calls from reading again.
      if (exhausted_ || !fill()) break;
    }
    // Text after the last CR LF comes back as a final line; a text ending in CR LF yields no extra
    // empty line.
    if (pos_ >= buf_.size()) return false;
    line = std::string_view(buf_).substr(pos_);
    pos_ = buf_.size();
    return true;
  }

 private:
  std::size_t findCrLf() {
    // scan_ keeps a failed search from scanning the same bytes again after the next fill.
    std::size_t from = std::max(scan_, pos_);
    const char* base = buf_.data();
    // Searching stops one byte short of the end so that base[i + 1] is always in range.
    while (from + 1 < buf_.size()) {
      const void* cr = std::memchr(base + from, '\r', buf_.size() - from - 1);
      if (!cr) break;
      std::size_t i = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
      if (base[i + 1] == '\n') return i;
      from = i + 1;
    }
    // The last byte is searched again next time: with buffer "AB\r", scan_ becomes 2, and once
    // "\nC" is appended the CR LF at 2 is found.
    scan_ = buf_.empty() ? 0 : buf_.size() - 1;
    return std::string::npos;
  }

  bool fill() {
    if (pos_ > 0) {  // drop consumed text so the buffer stays small
      // scan_ is shifted by the same amount so it still points at the same byte.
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
    // done_ counts every byte read, including bytes dropped after a NUL, so progress follows the
    // position in the source.
    done_ += n;
    std::size_t keep = n;
    // A NUL ends only the current chunk: its remaining bytes are dropped, but the next fill reads
    // on.
    for (std::size_t i = 0; i < n; ++i)
      if (chunk[i] == '\0') {
        keep = i;
        break;
      }
    buf_.append(chunk, keep);
    if (progress_ && total_ > 0)
      progress_(static_cast<int>((static_cast<double>(done_) * 100.0) / static_cast<double>(total_) + 0.5));
    return true;
  }

  static const ChunkReader& noChunks() {
    static const ChunkReader none = [](char*, std::size_t) { return std::size_t(0); };
    return none;
  }

  bool nextInMemory(std::string_view& line) {
    // For an empty text this returns false at once, so the progress division by total_ is never
    // reached with total_ 0.
    if (memPos_ >= mem_.size()) return false;
    std::size_t from = memPos_, end = std::string_view::npos;
    while (from + 1 < mem_.size()) {
      const void* cr = std::memchr(mem_.data() + from, '\r', mem_.size() - from - 1);
      if (!cr) break;
      std::size_t i = static_cast<std::size_t>(static_cast<const char*>(cr) - mem_.data());
      if (mem_[i + 1] == '\n') {
        end = i;
        break;
      }
      from = i + 1;
    }
    std::size_t next = end == std::string_view::npos ? mem_.size() : end + 2;
    line = mem_.substr(memPos_, (end == std::string_view::npos ? mem_.size() : end) - memPos_);
    memPos_ = next;
    // Steps 2048 bytes at a time while reported_ is below memPos_ (plus 2048 after a line that
    // ended in CR LF), capped at total_. For a total of 5000 and a first line ending at byte 100
    // (memPos_ 102), it reports 41 and then 82.
    while (progress_ && reported_ < memPos_ + (end == std::string_view::npos ? 0 : 2048)) {
      reported_ = std::min(reported_ + 2048, total_);
      progress_(static_cast<int>(static_cast<double>(reported_) * 100.0 / static_cast<double>(total_) + 0.5));
      if (reported_ >= total_) break;
    }
    return true;
  }

  const ChunkReader& read_;
  std::size_t total_;
  std::function<void(int)> progress_;
  std::string buf_;
  // pos_ is the start of unread text in buf_, and scan_ is where the next CR search may begin.
  std::size_t pos_ = 0, scan_ = 0, done_ = 0;
  bool exhausted_ = false;
  std::string_view mem_;
  std::size_t memPos_ = 0, reported_ = 0;
  bool inMemory_ = false;
};

// One nesting level: the group or container whose children are being read (none at the top).
struct Level {
  // A null holder means objects go straight onto the current page.
  objects::ObjectRecord* holder = nullptr;
};

class Loader {
 public:
  Loader(Publication& pub, const LoadOptions& opt) : pub_(pub), opt_(opt) {}

  // The bottom Level, with no holder, is the top level; endLevel never pops it. Reading always
  // reports success here, and failures arrive as exceptions caught by runLoader.
  LoadResult run(LineReader& lines) {
    levels_.push_back(Level{});
    pub_.pages.setAreaOrigin(QPoint(opt_.pageAreaX, opt_.pageAreaY));
    std::string_view line;
    while (!stopped_ && lines.next(line)) handleLine(line, lines);
    // The object read last is closed here, since no later OBJECTTYPE or end marker closes it.
    if (current_) current_->endRead();
    return {true, {}};
  }

 private:
  void handleLine(std::string_view line, LineReader& lines) {
    std::size_t eq = line.find('=');
    // The key keeps its '=': "  Title=My show" looks up "Title=" (matched as TITLE=) with value
    // "My show", and the value is not trimmed. A line without '=' is looked up whole, as a marker.
    std::string_view k = eq == std::string_view::npos ? trim(line) : trim(line.substr(0, eq + 1));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
    const KeyDef* def = findKey(k);
    if (!def) return;
    // An empty value ("TITLE=") leaves whatever was set before.
    if (def->kind != Kind::Marker && value.empty()) return;
    apply(*def, value, lines);
  }

  void apply(const KeyDef& d, std::string_view value, LineReader& lines) {
    int iv = 0;
    bool intOk = d.kind == Kind::Integer && parseInt(value, iv);
    // Only a case-insensitive "Yes" counts as true; "1" or "True" read as false.
    bool yes = d.kind == Kind::YesNo && platform::equalsNoCase(value, "Yes");
    S& s = pub_.settings;
    switch (d.act) {
      case Act::HeaderText:
        s.*(d.text) = d.kind == Kind::MultiLine ? restoreLineBreaks(value) : std::string(value);
        break;
      case Act::HeaderInt:
        // A value that fails to parse keeps the old setting.
        if (intOk) s.*(d.integer) = iv;
        // Runs after every header integer, so the forced window keys win even when WINDOWSTYLE
        // comes after another integer key.
        overrideForScreenSaver();
        break;
      case Act::HeaderBool: s.*(d.flag) = yes; break;
      case Act::ScreenColors:
        // Any other colour count, or a non-number, leaves screenColors as it was.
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
      // readMenu consumes lines up to the matching MENUEND, so menu keys never reach handleLine.
      case Act::MenuBegin: readMenu(lines, pub_.mainMenu, 23); break;
      case Act::TrayMenuBegin:
        // A tray menu is kept only when applicationMode is 2; otherwise its lines are still
        // consumed so its keys cannot leak into pages or objects.
        if (opt_.applicationMode == 2) readMenu(lines, pub_.trayMenu, 24);
        else skipMenu(lines);
        break;
      case Act::MenuEnd: case Act::MenuName: case Act::MenuText: case Act::MenuAction:
      case Act::MenuState: case Act::MenuKey: case Act::MenuVar:
        break;  // only meaningful inside a menu
      // The current object and the nesting carry over, as finishPage leaves them alone.
      case Act::MasterPage:
        finishPage();
        page_ = &pub_.pages.master();
        break;
      case Act::NewPage:
        finishPage();
        page_ = &pub_.pages.addPage(value);
        break;
      // A type that does not parse is passed as 0.
      case Act::ObjectType: newObject(intOk ? iv : 0); break;
      case Act::GroupBegin: case Act::ContainerBegin:
        // The object read last becomes the holder of the new level. With no object yet the marker
        // is ignored, and the matching end marker then ends the whole reading.
        if (current_) {
          levels_.push_back(Level{current_});
        }
        break;
      case Act::GroupEnd: case Act::ContainerEnd: endLevel(d.act == Act::GroupEnd); break;
      case Act::ObjectKey: objectKey(d, value, iv); break;
      // Page acts reach pageKey here.
      default: pageKey(d, value, iv, yes, intOk); break;
    }
  }

  // Screen-saver runs fix the window keys whatever the text says.
  void overrideForScreenSaver() {
    // Any run mode other than 0 forces the three window settings.
    if (opt_.runMode == 0) return;
    S& s = pub_.settings;
    s.windowStyle = 3;
    s.windowOrder = 1;
    s.windowProps = 0;
  }

  void pageKey(const KeyDef& d, std::string_view value, int iv, bool yes, bool intOk) {
    // Page keys before any MASTERPAGE or NEWPAGE line are dropped.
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
        // A palette on any page marks the whole publication as having its own palettes.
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
    // A top-level object before any page has nowhere to go and is dropped.
    if (!holder && !page_) return;
    auto obj = objects::createRecord(type, holder);
    if (!obj) return;  // the keys that follow go on applying to the current object
    // The previous object is closed only once the new one exists, so a failed creation leaves it
    // open and current.
    if (current_) current_->endRead();
    current_ = holder ? holder->addChild(std::move(obj)) : page_->addObject(std::move(obj));
    current_->beginRead();
    if (type == objects::otLinkedArticle) ++pub_.linkedArticles;
  }

  void objectKey(const KeyDef& d, std::string_view value, int iv) {
    if (!current_) return;
    // An integer key whose value fails to parse still passes 0 here, because apply leaves iv at 0.
    if (d.kind == Kind::YesNo) iv = platform::equalsNoCase(value, "Yes") ? 1 : 0;
    if (levels_.back().holder == nullptr) {
      // Only top-level objects are shifted by the page area origin: X=10 with pageAreaX 40 is
      // stored as 50. Children of a group or container are not shifted.
      if (d.key == "X=") iv += opt_.pageAreaX;
      if (d.key == "Y=") iv += opt_.pageAreaY;
    }
    bool multi = d.kind == Kind::MultiLine || d.key == "CHANGINGACTION=";
    current_->applyKey(d.key, keep(value, multi), iv, d.common);
  }

  // An end marker ends this level; at the top level it ends the whole reading.
  void endLevel(bool group) {
    // levels_ size 1 means only the bottom Level is left; stopped_ makes run leave its loop.
    if (levels_.size() == 1) {
      stopped_ = true;
      return;
    }
    objects::ObjectRecord* holder = levels_.back().holder;
    // current_ is not reset, so keys read after the end marker still reach the last child until
    // the next OBJECTTYPE.
    if (current_) current_->endRead();  // the children are laid out before their holder
    // The holder is laid out only when the marker matches its kind; a GROUPEND that closes a
    // container pops the level without layout.
    if (holder && (group ? holder->isGroup() : holder->isContainer())) holder->finishLayout();
    levels_.pop_back();
  }

  // Reads a menu level by level with an explicit stack, so any depth is safe.
  void readMenu(LineReader& lines, std::unique_ptr<MenuItem>& root, int) {
    // The MENUBEGIN that opened the menu was already read by handleLine, so the stack starts one
    // level deep, and any earlier menu in root is replaced.
    root = std::make_unique<MenuItem>();
    std::vector<MenuItem*> stack{root.get()};
    MenuItem* last = nullptr;
    std::string_view line;
    while (!stack.empty() && lines.next(line)) {
      std::size_t eq = line.find('=');
      std::string_view k = eq == std::string_view::npos ? trim(line) : trim(line.substr(0, eq + 1));
      std::string_view v = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
      const KeyDef* d = findKey(k);
      // Lines that are not keys, and valued keys left empty, are skipped as they are outside
      // menus.
      if (!d || (d->kind != Kind::Marker && v.empty())) continue;
      int iv = 0;
      bool intOk = d->kind == Kind::Integer && parseInt(v, iv);
      switch (d->act) {
        case Act::MenuName: {
          auto item = std::make_unique<MenuItem>();
          item->name = std::string(v);
          // The caption defaults to the name until a MENUTEXT follows.
          item->caption = std::string(v);
          last = item.get();
          stack.back()->items.push_back(std::move(item));
          break;
        }
        case Act::MenuBegin:
          // MENUBEGIN nests under the item named last, e.g. MENUNAME=File, MENUBEGIN,
          // MENUNAME=Open puts Open under File. With no item named since the last MENUEND it is
          // ignored.
          if (last) stack.push_back(last);
          break;
        case Act::MenuEnd:
          // Closing the outermost level empties the stack and ends the loop, which hands control
          // back to the page reading.
          stack.pop_back();
          // Item keys after a MENUEND apply to nothing until the next MENUNAME.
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
    // The skipped menu is built and then freed when discard goes out of scope.
    std::unique_ptr<MenuItem> discard;
    readMenu(lines, discard, 0);
  }

  // A value an object may keep: a view into the publication's own text when the loader reads
  // it in place, else a copy (line breaks restored when asked) in the publication's storage.
  std::string_view keep(std::string_view value, bool multiLine) {
    // True only when the loader reads pub_.text in place; values read from chunks live in the
    // reader's buffer and are always copied.
    bool inText = !pub_.text.empty() && value.data() >= pub_.text.data() &&
                  value.data() + value.size() <= pub_.text.data() + pub_.text.size();
    if (inText && !(multiLine && hasFoldedBreaks(value))) return value;
    // Each stored value gets its own entry in pub_.strings, and the returned view refers to that
    // entry.
    pub_.strings.push_back(multiLine ? restoreLineBreaks(value) : std::string(value));
    return pub_.strings.back();
  }

  Publication& pub_;
  const LoadOptions& opt_;
  // Null until the first MASTERPAGE or NEWPAGE line, which keeps pageKey and top-level objects
  // out.
  objects::TFVPage* page_ = nullptr;
  // The object that receives object keys; it stays set across page changes and end markers.
  objects::ObjectRecord* current_ = nullptr;
  // Never empty while run is active; its bottom entry stands for the top level.
  std::vector<Level> levels_;
  bool stopped_ = false;
};

}  // namespace

namespace {

// Any exception becomes a failed result with a message; whatever was read until then stays in pub.
LoadResult runLoader(Publication& pub, LineReader& lines, const LoadOptions& options) {
  Loader loader(pub, options);
  try {
    return loader.run(lines);
  } catch (const std::bad_alloc&) {
    return {false, "out of memory while reading the publication"};
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}

}  // namespace

// totalSize serves only to turn bytes read into a progress percentage.
LoadResult loadPublication(Publication& pub, const ChunkReader& read, std::size_t totalSize,
                           const LoadOptions& options) {
  LineReader lines(read, totalSize, options.progress);
  return runLoader(pub, lines, options);
}

LoadResult loadPublicationText(Publication& pub, std::string_view text, const LoadOptions& options) {
  // A text without NUL is read in place; one holding a NUL goes through chunks so each NUL can cut
  // its chunk as a file read would.
  if (!std::memchr(text.data(), '\0', text.size())) {
    // The objects keep views of their values: the text becomes the publication's own.
    if (text.data() != pub.text.data()) pub.text.assign(text);
    LineReader lines(pub.text, options.progress);
    return runLoader(pub, lines, options);
  }
  std::size_t pos = 0;
  // Hands out the text in pieces of at most max bytes, returning 0 once pos reaches the end; it
  // captures pos and text by reference, so it is only valid during this call.
  ChunkReader read = [&](char* buf, std::size_t max) {
    std::size_t n = std::min(max, text.size() - pos);
    std::copy_n(text.data() + pos, n, buf);
    pos += n;
    return n;
  };
  return loadPublication(pub, read, text.size(), options);
}

// Keys come in sorted order, with the trailing '=' on every key that takes a value.
std::vector<std::string_view> publicationKeys() {
  std::vector<std::string_view> out;
  for (const KeyDef& d : keyTable()) out.push_back(d.key);
  return out;
}

}  // namespace rivaze::shell
