// The special variables: one table row per name with its read and write functions.
#include "script/specialvars.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <unordered_map>

#include "platform/codepage.h"
#include "platform/winpath.h"
#include "publication/files.h"
#include "script/debuglink.h"
#include "script/events.h"
#include "script/host.h"
#include "script/messages.h"
#include "script/parser.h"
#include "script/runtime.h"
#include "script/variables.h"
#include "script/vartypes.h"

namespace rivaze::script {

namespace {

using platform::SpecialFolder;
using ReadFn = std::string (*)(ScriptRuntime&, Instant&);
using WriteFn = void (*)(ScriptRuntime&, std::string_view);

// Turns Qt text into the code-page text every reader returns, so locale names and paths come back
// in the same encoding as script strings.
std::string cp(const QString& s) { return platform::toCodePage(s); }
std::string num(long long v) { return std::to_string(v); }
// Pads single digits with a leading zero for clock output: 7 gives "07", while 42 stays "42".
std::string twoDigits(int v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

// A written value as a whole number, 0 when it is not one.
int wholeNumber(std::string_view v) {
  // Text that is not a whole number, or one outside the 32-bit range, gives 0 rather than being
  // clipped: "3000000000" writes 0.
  auto n = parseInteger(v);
  if (!n || *n > INT32_MAX || *n < INT32_MIN) return 0;
  return static_cast<int>(*n);
}

// The GUI application when one exists (the clipboard and screens need it).
QGuiApplication* guiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()); }

// Null without a GUI application, so the screen readers fall back to fixed values (24-bit depth,
// zero width and height).
QScreen* screen() {
  QGuiApplication* app = guiApp();
  return app ? QGuiApplication::primaryScreen() : nullptr;
}

// A folder in Windows form with a trailing "\".
std::string withBackslash(std::string s) {
  // An empty folder stays empty instead of becoming a lone "\"; "C:\Temp" becomes "C:\Temp\".
  if (!s.empty() && s.back() != '\\') s.push_back('\\');
  return s;
}

// The fallback is returned as given, without a trailing backslash added, so callers pass it
// already complete or empty.
std::string folder(SpecialFolder f, const char* fallback) {
  std::string s = platform::specialFolder(f);
  return s.empty() ? std::string(fallback) : withBackslash(std::move(s));
}

// ---- pages

std::string rPageTitle(ScriptRuntime& rt, Instant&) { return rt.host().pageTitle(); }
// The shown number is the host's current page minus the offset, summed in long long so the int
// subtraction cannot overflow: page 5 with offset 2 gives "3".
std::string rPageNumber(ScriptRuntime& rt, Instant&) { return num(0LL + rt.host().currentPage() - rt.pageNumberOffset()); }
std::string rPageCount(ScriptRuntime& rt, Instant&) { return num(rt.host().pageCount()); }
// The left page of a spread is 2 × page − offset − 1, and the right page is one more. Page 3 with
// offset 0 gives 5 and 6. A result of zero or less reads as empty: page 1 with offset 2 gives −1
// and 0, so both sides are "".
std::string rPageLeft(ScriptRuntime& rt, Instant&) {
  long long v = 2LL * rt.host().currentPage() - rt.pageNumberOffset() - 1;
  return v > 0 ? num(v) : std::string();
}
std::string rPageRight(ScriptRuntime& rt, Instant&) {
  long long v = 2LL * rt.host().currentPage() - rt.pageNumberOffset();
  return v > 0 ? num(v) : std::string();
}
std::string rPageOffset(ScriptRuntime& rt, Instant&) { return num(rt.pageNumberOffset()); }
// Sets the offset and tells every text that shows a page number.
void wPageOffset(ScriptRuntime& rt, std::string_view v) {
  rt.setPageNumberOffset(wholeNumber(v));
  Instant instant;
  VariableStore& vars = rt.vars();
  for (const char* name : {"PageNumber", "P", "PageNumberLeft", "PageNumberRight"})
    vars.notifyChanged(name, vars.get(name, false, instant));
}

// ---- clock

std::string rTime(ScriptRuntime&, Instant& in) {
  // Twelve-hour clock with the hour unpadded and the minutes and seconds padded. Hour 0 reads as
  // 12. 13:05:09 gives "1:05:09" followed by the text of amPmText(true).
  QTime t = in.now().time();
  int h = t.hour() % 12;
  if (h == 0) h = 12;
  return num(h) + ":" + twoDigits(t.minute()) + ":" + twoDigits(t.second()) + " " + amPmText(t.hour() >= 12);
}
// The time is taken from the Instant passed in, not from the clock directly, as every clock reader
// here does.
std::string rTime24(ScriptRuntime&, Instant& in) {
  QTime t = in.now().time();
  return num(t.hour()) + ":" + twoDigits(t.minute()) + ":" + twoDigits(t.second());
}
std::string rHour(ScriptRuntime&, Instant& in) { return num(in.now().time().hour()); }
// Hour is not padded but Minute and Second are: 9:05 reads as Hour "9" and Minute "05".
std::string rMinute(ScriptRuntime&, Instant& in) { return twoDigits(in.now().time().minute()); }
std::string rSecond(ScriptRuntime&, Instant& in) { return twoDigits(in.now().time().second()); }
std::string rDateShort(ScriptRuntime&, Instant& in) { return systemShortDate(in.now().date()); }
std::string rDateLong(ScriptRuntime&, Instant& in) { return cp(QLocale().toString(in.now().date(), QLocale::LongFormat)); }
std::string rMonth(ScriptRuntime&, Instant& in) { return cp(QLocale().monthName(in.now().date().month(), QLocale::LongFormat)); }
std::string rMonthNum(ScriptRuntime&, Instant& in) { return num(in.now().date().month()); }
std::string rDay(ScriptRuntime&, Instant& in) { return cp(QLocale().dayName(in.now().date().dayOfWeek(), QLocale::LongFormat)); }
std::string rDayNum(ScriptRuntime&, Instant& in) { return num(in.now().date().day()); }
// The year is padded to four digits: 987 gives "0987".
std::string rYear(ScriptRuntime&, Instant& in) {
  int y = in.now().date().year();
  std::string s = num(y);
  while (s.size() < 4) s.insert(s.begin(), '0');
  return s;
}

// ---- clipboard and window

std::string rClipboard(ScriptRuntime&, Instant&) {
  // Without a GUI application the clipboard reads as empty and writes to it are dropped.
  QGuiApplication* app = guiApp();
  return app ? cp(QGuiApplication::clipboard()->text()) : std::string();
}
void wClipboard(ScriptRuntime&, std::string_view v) {
  if (guiApp()) QGuiApplication::clipboard()->setText(platform::fromCodePage(v));
}

// One reader and writer per window metric, chosen by the template argument. Written text goes
// through wholeNumber, so a non-number sets 0.
template <WindowMetric M>
std::string rMetric(ScriptRuntime& rt, Instant&) { return num(rt.host().windowMetric(M)); }
template <WindowMetric M>
void wMetric(ScriptRuntime& rt, std::string_view v) { rt.host().setWindowMetric(M, wholeNumber(v)); }

template <PubInfo I>
std::string rInfo(ScriptRuntime& rt, Instant&) { return rt.host().pubInfo(I); }
template <PubInfo I>
void wInfo(ScriptRuntime& rt, std::string_view v) { rt.host().setPubInfo(I, v); }

std::string rMailServer(ScriptRuntime& rt, Instant&) { return rt.host().mailServer(); }
void wMailServer(ScriptRuntime& rt, std::string_view v) { rt.host().setMailServer(v); }

// Indexed by the host's window order 0..2; any other value reads as "Normal".
const char* const kOrderNames[] = {"Normal", "OnTop", "OnBottom"};
std::string rWindowOrder(ScriptRuntime& rt, Instant&) {
  int o = rt.host().windowOrder();
  return kOrderNames[o >= 0 && o <= 2 ? o : 0];
}
// After trimming, the written text is matched to ONTOP or ONBOTTOM without regard to case;
// anything else means Normal (0). An unchanged order returns early, so neither the host nor the
// debugger is called. The debugger message goes out only when testRunMode is nonzero.
void wWindowOrder(ScriptRuntime& rt, std::string_view v) {
  std::string_view t = trimBlanks(v);
  int order = platform::equalsNoCase(t, "ONTOP") ? 1 : platform::equalsNoCase(t, "ONBOTTOM") ? 2 : 0;
  if (order == rt.host().windowOrder()) return;
  rt.host().applyWindowOrder(order);
  // The debugger of a test run follows the window order.
  if (rt.runState().testRunMode() != 0) rt.debug().message(kDebugMsgWindowOrder, 0);
}

std::string rWinHandle(ScriptRuntime& rt, Instant&) { return num(rt.host().windowHandle()); }
// "D" during a test run, "R" otherwise.
std::string rFVMode(ScriptRuntime& rt, Instant&) { return rt.host().testRun() ? "D" : "R"; }
std::string rFVType(ScriptRuntime& rt, Instant&) { return std::string(1, rt.host().appMode()); }
std::string rSelf(ScriptRuntime& rt, Instant&) { return rt.self(); }

// ---- program, folders and system

std::string rCommandLine(ScriptRuntime& rt, Instant&) {
  // Uses the host's program path and command tail. When the host has no path and a Qt application
  // exists, it uses the executable's path in Windows form and the remaining arguments joined by
  // spaces. Path and tail are separated by a CR; with no tail the path stands alone.
  std::string path = rt.host().pubInfo(PubInfo::ProgramPath);
  std::string tail = rt.host().pubInfo(PubInfo::CommandTail);
  if (path.empty() && QCoreApplication::instance()) {
    path = platform::toWindowsPath(QCoreApplication::applicationFilePath());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    tail = cp(args.join(' '));
  }
  return tail.empty() ? path : path + "\r" + tail;
}

// The process's current folder in Windows form, with a trailing backslash.
std::string rCurrentDir(ScriptRuntime&, Instant&) { return withBackslash(platform::toWindowsPath(QDir::currentPath())); }
// Changes the current folder, remembering whether that succeeded.
void wCurrentDir(ScriptRuntime& rt, std::string_view v) {
  // An empty value only records a failure, with no error text. A path that cannot be converted, or
  // a folder that cannot be entered, also records failure and sets [LastError] to message 304.
  if (v.empty()) {
    rt.setCurrentDirOk(false);
    return;
  }
  QString host = platform::toHostPath(v);
  bool ok = !host.isEmpty() && QDir::setCurrent(host);
  rt.setCurrentDirOk(ok);
  if (!ok) rt.setLastError(message(304));
}

// The fixed reader behind CDRomDrive and NetworkDrive.
std::string rError(ScriptRuntime&, Instant&) { return "Error"; }
std::string rPubDir(ScriptRuntime&, Instant&) { return folder(SpecialFolder::PubDir, ""); }
// The first two characters when the publication folder begins with a drive letter: "D:\Pubs\"
// gives "D:". Any other form reads as empty.
std::string rPubDrive(ScriptRuntime&, Instant&) {
  std::string d = folder(SpecialFolder::PubDir, "");
  return d.size() >= 2 && d[1] == ':' ? d.substr(0, 2) : std::string();
}
std::string rSystemDir(ScriptRuntime&, Instant&) { return folder(SpecialFolder::SystemDir, ""); }
std::string rTempDir(ScriptRuntime&, Instant&) { return folder(SpecialFolder::TempDir, ""); }
std::string rWindowsDir(ScriptRuntime&, Instant&) { return folder(SpecialFolder::WindowsDir, ""); }
// These two folders fall back to fixed Windows paths when the platform gives none; the other
// folders fall back to empty.
std::string rMyDocuments(ScriptRuntime&, Instant&) { return folder(SpecialFolder::MyDocuments, "C:\\My Documents\\"); }
std::string rProgramFiles(ScriptRuntime&, Instant&) { return folder(SpecialFolder::ProgramFiles, "C:\\Program Files\\"); }

// A depth of up to 8 bits gives 2^depth colours (8 gives 256, 4 gives 16); deeper screens report
// 16777216. With no screen, 24 bits is assumed.
std::string rScreenColors(ScriptRuntime&, Instant&) {
  QScreen* s = screen();
  int depth = s ? s->depth() : 24;
  return depth <= 8 ? num(1LL << depth) : std::string("16777216");
}
std::string rScreenHeight(ScriptRuntime&, Instant&) { QScreen* s = screen(); return num(s ? s->geometry().height() : 0); }
std::string rScreenWidth(ScriptRuntime&, Instant&) { QScreen* s = screen(); return num(s ? s->geometry().width() : 0); }

std::string rUserName(ScriptRuntime&, Instant&) {
  // The USER environment variable comes first, then the password entry of the process's user id.
  // When neither gives a name, message 228 is returned.
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty())
    if (const passwd* pw = getpwuid(getuid())) user = QString::fromLocal8Bit(pw->pw_name);
  return user.isEmpty() ? message(228) : cp(user);
}
// The Windows NT platform number: the closest kin of a modern system.
std::string rWindowsPlatform(ScriptRuntime&, Instant&) { return "2"; }
// The kernel's version as major.minor.
std::string rWindowsVer(ScriptRuntime&, Instant&) {
  // Keeps the first two dot-separated parts of the kernel version: "6.5.0-27" gives "6.5". With
  // fewer than two parts it reads "0.0".
  QStringList parts = QSysInfo::kernelVersion().split('.');
  if (parts.size() < 2) return "0.0";
  return cp(parts[0] + "." + parts[1]);
}
// The file-system id of the folder drive C: maps to, as the volume serial number.
std::string rHDSerialNum(ScriptRuntime&, Instant&) {
  // The statvfs file-system id of the folder mapped to drive C:, kept to its low 32 bits. An
  // unmapped drive or a failing call gives "0".
  QString root = platform::driveRoot('C');
  struct statvfs st {};
  if (root.isEmpty() || statvfs(root.toLocal8Bit().constData(), &st) != 0) return "0";
  return num(static_cast<unsigned long long>(st.f_fsid) & 0xFFFFFFFFull);
}

// The C locale and AnyLanguage read as "<unknown>"; any other language reads as its name from Qt.
std::string rSystemLanguage(ScriptRuntime&, Instant&) {
  QLocale::Language l = QLocale().language();
  if (l == QLocale::C || l == QLocale::AnyLanguage) return "<unknown>";
  return cp(QLocale::languageToString(l));
}
// The same check as SystemLanguage, but the result is the ISO 639-2 code in upper case.
std::string rSystemLanguageExt(ScriptRuntime&, Instant&) {
  QLocale::Language l = QLocale().language();
  if (l == QLocale::C || l == QLocale::AnyLanguage) return "<unknown>";
  return cp(QLocale::languageToCode(l, QLocale::ISO639Part2).toUpper());
}

// A fixed version text, not computed.
std::string rVersion(ScriptRuntime&, Instant&) { return "564.1"; }
std::string rEmbedded(ScriptRuntime&, Instant&) { return std::string(shell::kEmbeddedPrefix); }

// Reads and writes the runtime-wide separator. Checking is left to setDecimalSymbol, which falls
// back to the system's separator for anything but one character.
std::string rDecimalSymbol(ScriptRuntime& rt, Instant&) { return rt.decimalSymbol(); }
void wDecimalSymbol(ScriptRuntime& rt, std::string_view v) { rt.setDecimalSymbol(v); }

// One special variable: its public info (name and whether it is writable) and its functions. A
// null writer makes writeSpecial refuse.
struct Row {
  SpecialVarInfo info;
  ReadFn read;
  WriteFn write;  // null: read-only
};

// The macros keep the writable flag and the writer in step: a read-only row always pairs false
// with a null writer.
#define RO(n, f) Row{{n, false}, f, nullptr}
#define RW(n, f, w) Row{{n, true}, f, w}
// A row's position is the index that specialIndex returns and that readSpecial and writeSpecial
// take, so moving rows changes those indexes. Some rows share a reader, such as P with PageNumber
// and CDRomDrive with NetworkDrive.
const Row kRows[] = {
    RO("PageTitle", rPageTitle),
    RO("PageNumber", rPageNumber),
    RO("P", rPageNumber),
    RO("Time", rTime),
    RO("Time24", rTime24),
    RO("Hour", rHour),
    RO("Minute", rMinute),
    RO("Second", rSecond),
    RO("DateShort", rDateShort),
    RO("DateLong", rDateLong),
    RO("Month", rMonth),
    RO("MonthNum", rMonthNum),
    RO("Day", rDay),
    RO("DayNum", rDayNum),
    RO("Year", rYear),
    RW("Clipboard", rClipboard, wClipboard),
    RW("WindowLeft", rMetric<WindowMetric::WindowLeft>, wMetric<WindowMetric::WindowLeft>),
    RW("WindowTop", rMetric<WindowMetric::WindowTop>, wMetric<WindowMetric::WindowTop>),
    RW("WindowWidth", rMetric<WindowMetric::WindowWidth>, wMetric<WindowMetric::WindowWidth>),
    RW("WindowHeight", rMetric<WindowMetric::WindowHeight>, wMetric<WindowMetric::WindowHeight>),
    RW("WindowState", rInfo<PubInfo::WindowState>, wInfo<PubInfo::WindowState>),
    RW("PubWidth", rMetric<WindowMetric::PubWidth>, wMetric<WindowMetric::PubWidth>),
    RW("PubHeight", rMetric<WindowMetric::PubHeight>, wMetric<WindowMetric::PubHeight>),
    RW("PubTitle", rInfo<PubInfo::Title>, wInfo<PubInfo::Title>),
    RW("MailServer", rMailServer, wMailServer),
    RO("CDRomDrive", rError),
    RO("CommandLine", rCommandLine),
    RW("CurrentDir", rCurrentDir, wCurrentDir),
    RO("NetworkDrive", rError),
    RO("PubAuthor", rInfo<PubInfo::Author>),
    RO("PubColors", rInfo<PubInfo::Colors>),
    RO("PubDir", rPubDir),
    RO("PubDrive", rPubDrive),
    RO("ScreenColors", rScreenColors),
    RO("ScreenHeight", rScreenHeight),
    RO("ScreenWidth", rScreenWidth),
    RO("SystemDir", rSystemDir),
    RO("TempDir", rTempDir),
    RO("UserName", rUserName),
    RO("WinHandle", rWinHandle),
    RO("WindowsDir", rWindowsDir),
    RO("WindowsPlatform", rWindowsPlatform),
    RO("WindowsVer", rWindowsVer),
    RW("ClientWidth", rMetric<WindowMetric::ClientWidth>, wMetric<WindowMetric::ClientWidth>),
    RW("ClientHeight", rMetric<WindowMetric::ClientHeight>, wMetric<WindowMetric::ClientHeight>),
    RO("FVMode", rFVMode),
    RO("Self", rSelf),
    RO("SystemLanguage", rSystemLanguage),
    RO("HDSerialNum", rHDSerialNum),
    RO("FolvaneVersion", rVersion),
    RO("Embedded", rEmbedded),
    RO("MyDocuments", rMyDocuments),
    RO("ProgramFiles", rProgramFiles),
    RO("FVType", rFVType),
    RW("WindowOrder", rWindowOrder, wWindowOrder),
    RO("FocusedObject", rInfo<PubInfo::FocusedObject>),
    RW("AppTitle", rInfo<PubInfo::AppTitle>, wInfo<PubInfo::AppTitle>),
    RO("SystemLanguageExt", rSystemLanguageExt),
    RO("PubVersion", rInfo<PubInfo::Version>),
    RO("PageNumberLeft", rPageLeft),
    RO("PageNumberRight", rPageRight),
    RW("PageNumberOffset", rPageOffset, wPageOffset),
    RO("PageCount", rPageCount),
    RW("DecimalSymbol", rDecimalSymbol, wDecimalSymbol),
    RO("PubLeft", rMetric<WindowMetric::PubLeft>),
    RO("PubTop", rMetric<WindowMetric::PubTop>),
};
#undef RO
#undef RW

// Adding or removing a row fails to compile until the asserted count is updated too.
constexpr std::size_t kCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kCount == 66, "the special variable table has 66 rows");

// Built once, on first use, as a copy of each row's info in table order; specialVariables exposes
// it as a span.
const std::array<SpecialVarInfo, kCount>& infos() {
  static const auto table = [] {
    std::array<SpecialVarInfo, kCount> t{};
    for (std::size_t i = 0; i < kCount; ++i) t[i] = kRows[i].info;
    return t;
  }();
  return table;
}

}  // namespace

std::span<const SpecialVarInfo> specialVariables() { return infos(); }

// Position by name through a case-insensitive index.
namespace {
// The variable store's folding hash and equality, so a name costs the same here as there.
struct FoldedNameHash {
  // Uses NameFold's hash and equality, so lookups ignore case: "pagenumber" finds PageNumber.
  std::size_t operator()(std::string_view s) const { return static_cast<std::size_t>(NameFold::hash(s)); }
};
struct FoldedNameEqual {
  bool operator()(std::string_view a, std::string_view b) const { return NameFold::equal(a, b); }
};
}  // namespace

// The keys are views of the table's string literals, which live for the whole program. A name that
// is not special gives −1.
int specialIndex(std::string_view name) {
  static const auto index = [] {
    std::unordered_map<std::string_view, int, FoldedNameHash, FoldedNameEqual> m;
    for (std::size_t i = 0; i < kCount; ++i) m.emplace(kRows[i].info.name, static_cast<int>(i));
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

std::string readSpecial(ScriptRuntime& rt, int index, Instant& instant) {
  // An index out of range reads as empty text rather than failing.
  if (index < 0 || static_cast<std::size_t>(index) >= kCount) return {};
  return kRows[index].read(rt, instant);
}

SpecialWrite writeSpecial(ScriptRuntime& rt, int index, std::string_view value) {
  // Refused for an index out of range or a read-only row. Otherwise the writer runs and Done is
  // returned, since writers cannot report failure: a failed CurrentDir change still gives Done and
  // reports through [LastError] instead.
  if (index < 0 || static_cast<std::size_t>(index) >= kCount || !kRows[index].write) return SpecialWrite::Refused;
  kRows[index].write(rt, value);
  return SpecialWrite::Done;
}

}  // namespace rivaze::script
