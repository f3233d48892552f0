// folvane-pack: builds publication containers (packages or stand-alone executables), lists them,
// extracts their files safely and checks every entry; previews a publication's pages and texts.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPixelFormat>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "platform/codepage.h"
#include "platform/landlock.h"
#include "shell/compat.h"
#include "publication/container.h"
#include "publication/container_writer.h"
#include "shell/preview.h"
#include "shell/read_publication.h"

using namespace rivaze;
using namespace rivaze::shell;

namespace {

// Function-local static stream on stdout, created on first use and shared by every verb; anything
// still buffered in it must be flushed before code writes to stdout through C stdio, as cmdCompat
// and cmdText do, or the two outputs can come out of order.
QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}
// Same as out(), but on stderr; the messages written here end with Qt::endl, which flushes them at
// once.
QTextStream& err() {
  static QTextStream s(stderr);
  return s;
}

// Prints an error and answers the usage/failure exit status.
int failWith(const QString& text, int status = 2) {
  // Status 2 is the default for usage mistakes; callers pass 1 for failures to read, create or
  // write files and containers.
  err() << "folvane-pack: " << text << Qt::endl;
  return status;
}

// Extension -> kind for files whose kind is not given.
const std::map<QString, int>& kindByExtension() {
  // Keys are lower case and guessKind lowercases the suffix before the lookup, so "LOGO.PNG" still
  // maps to a picture; any extension not listed falls through to kKindOther.
  static const std::map<QString, int> table = {
      {"png", kKindPicture}, {"jpg", kKindPicture}, {"jpeg", kKindPicture}, {"jpe", kKindPicture},
      {"gif", kKindPicture}, {"bmp", kKindPicture}, {"dib", kKindPicture}, {"tif", kKindPicture},
      {"tiff", kKindPicture}, {"ico", kKindPicture}, {"pcx", kKindPicture}, {"wmf", kKindPicture},
      {"emf", kKindPicture}, {"ttf", kKindFont},  {"otf", kKindFont}};
  return table;
}

// Kind of a file from its extension.
int guessKind(const QString& path) {
  // suffix() is the text after the last dot: "photo.final.TIFF" gives "tiff", which is
  // kKindPicture, while a name without a dot gives an empty suffix and so kKindOther.
  auto it = kindByExtension().find(QFileInfo(path).suffix().toLower());
  return it == kindByExtension().end() ? kKindOther : it->second;
}

// Fills the picture facts of a kind 3 entry from the file's header.
void addPictureFacts(PackEntry& e) {
  // Only the header is consulted for the size; when it cannot be read, the entry keeps its default
  // width, height and alpha, and the build goes on with just a warning.
  QImageReader r(e.sourcePath);
  QSize s = r.size();
  if (!s.isValid()) {
    err() << "folvane-pack: warning: cannot read the picture size of " << e.sourcePath << Qt::endl;
    return;
  }
  e.width = s.width();
  e.height = s.height();
  QImage::Format f = r.imageFormat();
  // An unknown pixel format counts as no alpha; only a format whose alpha usage is UsesAlpha sets
  // hasAlpha.
  e.hasAlpha = f != QImage::Format_Invalid && QImage::toPixelFormat(f).alphaUsage() == QPixelFormat::UsesAlpha;
}

// A pack entry for a file on disk.
PackEntry fileEntry(const std::string& stored, int kind, const QString& path, bool compress) {
  // Picture facts are read for every kind 3 entry, including files whose kind was forced with a
  // "3:" prefix, not only those guessed from the extension.
  PackEntry e;
  e.name = stored;
  e.kind = kind;
  e.sourcePath = path;
  e.compress = compress;
  if (kind == kKindPicture) addPictureFacts(e);
  return e;
}

// Parses "[KIND:]STORED=PATH"; false with why on a malformed value.
bool parseFileSpec(const QString& spec, bool compress, PackEntry& e, QString& why) {
  // Example: "3:logo.png=/tmp/a.png" has its colon at index 1, and "3" parses, so the kind is 3
  // and rest becomes "logo.png=/tmp/a.png". With "C:x=y" the prefix is not a number, so the colon
  // stays in the stored name "C:x". A colon at index 0 is never taken as a kind.
  QString rest = spec;
  int kind = -1;
  int colon = rest.indexOf(':');
  if (colon > 0) {
    bool digits = false;
    int k = rest.left(colon).toInt(&digits);
    if (digits) {
      // The comma operator stores the message in why and then returns false; a numeric kind must
      // fit 0..255.
      if (k < 0 || k > 255) return why = "kind out of range in " + spec, false;
      kind = k;
      rest = rest.mid(colon + 1);
    }
  }
  int eq = rest.indexOf('=');
  // eq < 0 means there is no '=', eq == 0 means an empty stored name, and an '=' at the end means
  // an empty path; each of these is rejected.
  if (eq <= 0 || eq == rest.size() - 1) return why = "expected [KIND:]STORED=PATH, got " + spec, false;
  QString path = rest.mid(eq + 1);
  // The path has to name an existing regular file when the spec is parsed, and the kind is guessed
  // only when no numeric prefix was given.
  if (!QFileInfo(path).isFile()) return why = "no such file: " + path, false;
  if (kind < 0) kind = guessKind(path);
  // The stored name is converted to the code page, while the disk path is kept as given.
  e = fileEntry(platform::toCodePage(rest.left(eq)), kind, path, compress);
  return true;
}

// One header option of build that takes an integer.
bool intOption(const QCommandLineParser& p, const QString& name, int lo, int hi, int& value, QString& why) {
  // An absent option succeeds and leaves value untouched, so the caller's default stays. Example:
  // "--test-run 4" fails with "--test-run wants 0..3".
  if (!p.isSet(name)) return true;
  bool ok = false;
  int v = p.value(name).toInt(&ok);
  if (!ok || v < lo || v > hi) return why = QString("--%1 wants %2..%3").arg(name).arg(lo).arg(hi), false;
  value = v;
  return true;
}

// --entry-facts values: where the picture facts go in the entry records.
const std::map<QString, EntryLayout>& layoutByOption() {
  // Lookup is an exact, case-sensitive match on "all" or "kind3".
  static const std::map<QString, EntryLayout> table = {{"all", EntryLayout::FactsInEveryEntry},
                                                       {"kind3", EntryLayout::FactsInPictureEntries}};
  return table;
}

// The entry layout chosen by --entry-facts (facts in every entry when not given).
bool layoutOption(const QCommandLineParser& p, EntryLayout& layout, QString& why) {
  // Without --entry-facts, layout keeps whatever value the header already holds.
  if (!p.isSet("entry-facts")) return true;
  auto it = layoutByOption().find(p.value("entry-facts"));
  if (it == layoutByOption().end()) return why = "--entry-facts wants all or kind3", false;
  layout = it->second;
  return true;
}

// Header fields from the build options; false with why when they do not fit together.
bool headerFromOptions(const QCommandLineParser& p, ContainerHeader& h, QString& why) {
  // Order matters: every integer is range-checked first, then the layout, and only then the
  // dependencies between options, so a malformed number is reported before a conflicting
  // combination.
  h.isPackage = p.isSet("package");
  int stamp = 0, mode = 0, start = 0, app = 0;
  if (!intOption(p, "stamp", INT32_MIN, INT32_MAX, stamp, why) || !intOption(p, "test-run", 0, 3, mode, why) ||
      !intOption(p, "start-page", 1, INT32_MAX, start, why) || !intOption(p, "app-mode", 0, 2, app, why))
    return false;
  if (!layoutOption(p, h.entryLayout, why)) return false;
  h.stamp = stamp;
  h.testRunMode = mode;
  // Examples: "--test-run 3" alone gives start page 1, "--test-run 3 --start-page 5" gives 5, any
  // other mode stores 0, and "--test-run 2 --start-page 5" is rejected.
  if (p.isSet("start-page") && mode != 3) return why = "--start-page needs --test-run 3", false;
  h.startPage = mode == 3 ? (start ? start : 1) : 0;
  // These four text fields are accepted only with a non-zero test-run mode; each stored value is
  // converted to the code page.
  const std::pair<const char*, std::string*> texts[] = {{"debugger-folder", &h.debuggerFolder},
                                                        {"function-folder", &h.functionFolder},
                                                        {"button-folder", &h.buttonLibraryFolder},
                                                        {"icon-file", &h.iconFile}};
  for (auto [name, field] : texts) {
    if (!p.isSet(name)) continue;
    if (mode == 0) return why = QString("--%1 needs a test-run mode").arg(name), false;
    *field = platform::toCodePage(p.value(name));
  }
  // Packages carry no application fields: any option that would set one is refused, the mode is
  // fixed to kAppPackage, and the early return leaves splash and preview empty.
  if (h.isPackage) {
    for (const char* name : {"app-mode", "single-instance", "display", "splash", "preview"})
      if (p.isSet(name)) return why = QString("--%1 cannot be used with --package").arg(name), false;
    h.applicationMode = kAppPackage;
    return true;
  }
  h.applicationMode = app;
  h.singleInstance = p.isSet("single-instance");
  // Example: "800x600x16" gives 800, 600 and 16. "800x600" has only two parts, so the ok flags
  // stay false and the option is rejected. Depth must be 1..255, and the option is allowed only in
  // window mode.
  if (p.isSet("display")) {
    if (app != kAppWindow) return why = "--display needs application mode 0", false;
    QStringList parts = p.value("display").split('x');
    bool a = false, b = false, c = false;
    if (parts.size() == 3) {
      h.displayWidth = parts[0].toInt(&a);
      h.displayHeight = parts[1].toInt(&b);
      h.displayDepth = parts[2].toInt(&c);
    }
    if (!a || !b || !c || h.displayWidth <= 0 || h.displayHeight <= 0 || h.displayDepth <= 0 || h.displayDepth > 255)
      return why = "--display wants WIDTHxHEIGHTxDEPTH", false;
    h.changeDisplay = true;
  }
  // value() of an unset option is empty, so splash and preview are stored empty when they are not
  // given; the preview picture is allowed only in screen-saver mode.
  h.splashImage = platform::toCodePage(p.value("splash"));
  if (p.isSet("preview") && app != kAppScreenSaver) return why = "--preview needs application mode 1", false;
  h.previewImage = platform::toCodePage(p.value("preview"));
  return true;
}

// Copies the player executable to the start of out.
bool copyPlayer(const QString& player, QIODevice& outFile, QString& why) {
  // Copies in 1 MiB chunks until read() returns nothing; a short write stops the copy with the
  // device's error text.
  QFile f(player);
  if (!f.open(QIODevice::ReadOnly)) return why = QString("cannot read the player %1: %2").arg(player, f.errorString()), false;
  QByteArray buf;
  while (!(buf = f.read(1 << 20)).isEmpty())
    if (outFile.write(buf) != buf.size()) return why = "write failed: " + outFile.errorString(), false;
  return true;
}

// Adds the options shared by every verb and parses args; false when parsing failed (already reported).
bool parse(QCommandLineParser& p, const QString& verb, const QString& description, const QStringList& args) {
  // The first item passed to parse() plays the part of argv[0], so the verb's own options are
  // parsed from the remaining arguments.
  p.setApplicationDescription(description);
  p.addHelpOption();
  if (!p.parse(QStringList{"folvane-pack " + verb} + args)) {
    failWith(p.errorText());
    return false;
  }
  // --help prints the verb's help and ends the whole process with status 0; it does not return to
  // the caller.
  if (p.isSet("help")) {
    QString text = p.helpText();
    // Replaces the first word after "Usage:" so the help names "folvane-pack VERB" rather than
    // whatever the parser took as the program.
    text.replace(QRegularExpression("^Usage: \\S+"), "Usage: folvane-pack " + verb);
    out() << text;
    out().flush();
    std::exit(0);
  }
  return true;
}

// build checks the header options, then that the output name matches --package, then gathers
// entries in this order: the publication, the --dir files sorted by name, then every --file spec
// and after them every --raw-file spec. It writes through QSaveFile, so an early return never
// commits and leaves any existing file at that path unchanged.
int cmdBuild(const QStringList& args) {
  QCommandLineParser p;
  p.addOptions({
      {{"o", "output"}, "Container to write.", "FILE"},
      {"package", "Write a package (.pkg): no application fields."},
      {"player", "Player executable to put in front (default: RIVaze5 next to this tool).", "FILE"},
      {"dir", "Embed every other file of DIR as embedded:\\\\\\<name> (pictures kind 3, .ttf/.otf kind 6, "
              "others kind 0).", "DIR"},
      {"file", "Embed PATH under STORED (kind guessed from the extension unless given). Repeatable.",
       "[KIND:]STORED=PATH"},
      {"raw-file", "As --file, stored without compression. Repeatable.", "[KIND:]STORED=PATH"},
      {"raw", "Store every file without compression."},
      {"app-mode", "0 window (default), 1 screen saver, 2 system tray.", "N"},
      {"single-instance", "Only one instance may run."},
      {"display", "Switch the display mode while running (application mode 0).", "WxHxD"},
      {"splash", "Stored name of the splash picture.", "NAME"},
      {"preview", "Stored name of the screen-saver preview picture (application mode 1).", "NAME"},
      {"test-run", "Test-run mode 0..3 (default 0).", "N"},
      {"start-page", "Start page of a test run in mode 3.", "N"},
      {"debugger-folder", "Test run: folder of the debugger library.", "DIR"},
      {"function-folder", "Test run: folder for function files.", "DIR"},
      {"button-folder", "Test run: folder of button library images.", "DIR"},
      {"icon-file", "Test run: application icon file.", "FILE"},
      {"stamp", "Stamp written at the start of the directory (default 0).", "N"},
      {"entry-facts", "Picture facts (width, height, alpha) in every entry record (all, the default) or "
                      "only in kind 3 records (kind3).", "all|kind3"},
  });
  p.addPositionalArgument("publication", "Publication text, stored as RUNTIME.PUB (kind 1).", "[RUNTIME.PUB]");
  if (!parse(p, "build", "Builds a container from a publication text and files.", args)) return 2;
  QString why;
  ContainerHeader h;
  if (!headerFromOptions(p, h, why)) return failWith(why);
  QString output = p.value("output");
  if (output.isEmpty()) return failWith("build needs -o FILE");
  // The suffix test ignores case: "out.PKG --package" is accepted, "out.exe --package" is refused,
  // and so is "out.pkg" without --package.
  bool pkgName = QFileInfo(output).suffix().compare("pkg", Qt::CaseInsensitive) == 0;
  if (h.isPackage != pkgName)
    return failWith(h.isPackage ? "a package must be named *.pkg" : "only packages may be named *.pkg (add --package)");
  if (p.positionalArguments().size() > 1) return failWith("build takes at most one publication text");
  bool compress = !p.isSet("raw");
  std::vector<PackEntry> entries;
  QString pub = p.positionalArguments().value(0);
  if (!pub.isEmpty()) {
    if (!QFileInfo(pub).isFile()) return failWith("no such file: " + pub);
    entries.push_back(fileEntry(std::string(kPublicationName), kKindPublication, pub, compress));
  }
  if (p.isSet("dir")) {
    QDir dir(p.value("dir"));
    if (!dir.exists()) return failWith("no such folder: " + p.value("dir"));
    // The publication text and the output file are left out if they sit in --dir. The output is
    // compared by absolute path because it may not exist yet, and a missing file has no canonical
    // path.
    QString skipPub = pub.isEmpty() ? QString() : QFileInfo(pub).canonicalFilePath();
    QString skipOut = QFileInfo(output).absoluteFilePath();
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name)) {
      if (fi.canonicalFilePath() == skipPub || fi.absoluteFilePath() == skipOut) continue;
      // Files from --dir are stored under the embedded prefix followed by their file name in the
      // code page, and their kind comes from the extension.
      std::string stored = std::string(kEmbeddedPrefix) + platform::toCodePage(fi.fileName());
      entries.push_back(fileEntry(stored, guessKind(fi.filePath()), fi.filePath(), compress));
    }
  }
  for (const char* opt : {"file", "raw-file"})
    for (const QString& spec : p.values(opt)) {
      PackEntry e;
      // --file entries follow --raw for compression, while --raw-file entries are never
      // compressed.
      if (!parseFileSpec(spec, compress && QString(opt) == "file", e, why)) return failWith(why);
      entries.push_back(std::move(e));
    }
  // Each non-empty splash or preview name must match some entry name, ignoring case; a missing one
  // only warns and the build continues.
  for (const std::string* name : {&h.splashImage, &h.previewImage}) {
    bool found = name->empty();
    for (const PackEntry& e : entries) found = found || platform::equalsNoCase(e.name, *name);
    if (!found) err() << "folvane-pack: warning: no embedded file named " << platform::fromCodePage(*name) << Qt::endl;
  }
  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly)) return failWith(QString("cannot create %1: %2").arg(output, file.errorString()), 1);
  // An executable is the player's bytes followed by the container, so the player is copied into
  // the save file before writeContainer appends to it.
  if (!h.isPackage) {
    QString player = p.isSet("player") ? p.value("player") : QCoreApplication::applicationDirPath() + "/RIVaze5";
    if (!copyPlayer(player, file, why)) return failWith(why, 1);
  }
  std::vector<LibRec> written;
  // written receives the records that were written, and its count is what the final message
  // reports.
  if (!writeContainer(file, h, entries, &why, &written)) return failWith(why, 1);
  if (!file.commit()) return failWith(QString("cannot write %1: %2").arg(output, file.errorString()), 1);
  // The execute bits are added to the new file's permissions only for executables, and only after
  // the commit has produced the file.
  if (!h.isPackage)
    QFile::setPermissions(output, QFile::permissions(output) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
  out() << "wrote " << output << ": " << written.size() << " files" << Qt::endl;
  return 0;
}

// Opens a container for list, extract and check; nullptr after reporting the reason.
std::unique_ptr<Container> openOrReport(const QString& path) {
  // The reason is printed through failWith, whose status is dropped here; each caller returns 1 on
  // nullptr.
  auto c = std::make_unique<Container>();
  if (c->open(path) != kResultOk) {
    failWith(QString("%1: %2").arg(path, c->lastErrorText()), 1);
    return nullptr;
  }
  return c;
}

// One line naming the layout the entry records were read in.
void printLayout(const Container& c) {
  out() << "entry layout: " << entryLayoutText(c.entryLayout()) << "\n";
}

// Prints the header fields.
void printHeader(const ContainerHeader& h) {
  // Stored strings are decoded from the code page and quoted, so an empty field prints as "".
  auto s = [](const std::string& v) { return "\"" + platform::fromCodePage(v) + "\""; };
  out() << "stamp: " << h.stamp << "\n";
  out() << "test-run mode: " << h.testRunMode;
  if (h.testRunMode == 3) out() << " (start page " << h.startPage << ")";
  out() << "\n";
  // The folders are printed only in a test-run mode, the same condition under which build accepts
  // them.
  if (h.testRunMode != 0)
    out() << "debugger folder: " << s(h.debuggerFolder) << "\nfunction folder: " << s(h.functionFolder)
          << "\nbutton folder: " << s(h.buttonLibraryFolder) << "\nicon file: " << s(h.iconFile) << "\n";
  if (h.isPackage) {
    out() << "application mode: 3 (package)\n";
    return;
  }
  // Indexed by applicationMode; a value outside 0..2 prints "unknown" instead of reading past the
  // array. Packages return earlier with mode 3.
  static const char* modes[] = {"window", "screen saver", "system tray"};
  out() << "application mode: " << h.applicationMode << " ("
        << (h.applicationMode >= 0 && h.applicationMode < 3 ? modes[h.applicationMode] : "unknown") << ")\n";
  out() << "single instance: " << (h.singleInstance ? "yes" : "no") << "\n";
  if (h.changeDisplay)
    out() << "display: " << h.displayWidth << "x" << h.displayHeight << "x" << h.displayDepth << "\n";
  out() << "splash: " << s(h.splashImage) << "\n";
  if (h.applicationMode == kAppScreenSaver) out() << "preview: " << s(h.previewImage) << "\n";
}

int cmdList(const QStringList& args) {
  QCommandLineParser p;
  p.addPositionalArgument("container", "Container file (a package when named *.pkg).", "FILE");
  if (!parse(p, "list", "Lists the header fields and the entries of a container.", args)) return 2;
  if (p.positionalArguments().size() != 1) return failWith("list takes one container file");
  auto c = openOrReport(p.positionalArguments()[0]);
  if (!c) return 1;
  printHeader(c->header());
  printLayout(*c);
  out() << "entries: " << c->entries().size() << "\n";
  out() << "kind  storage      stored    unpacked      offset  picture          name\n";
  // Positive widths right-align a column and negative ones left-align it. A raw entry shows "-" as
  // its unpacked size, and only kind 3 entries show picture facts such as "640x480 alpha".
  for (const LibRec& e : c->entries()) {
    QString pic = e.kind == kKindPicture
                      ? QString("%1x%2%3").arg(e.width).arg(e.height).arg(e.hasAlpha ? " alpha" : "")
                      : QString("-");
    out() << QString("%1  %2 %3 %4 %5  %6 %7\n")
                 .arg(e.kind, 4)
                 .arg(e.compressed() ? "zlib" : "raw ", -4)
                 .arg(e.storedSize, 12)
                 .arg(e.compressed() ? QString::number(e.unpackedSize) : QString("-"), 11)
                 .arg(e.offset, 11)
                 .arg(pic, -16)
                 .arg(platform::fromCodePage(e.name));
  }
  return 0;
}

// Each entry is written under the file-name part of its stored name inside the chosen folder;
// unsafe names are skipped and existing files are kept unless --force is given.
int cmdExtract(const QStringList& args) {
  QCommandLineParser p;
  p.addOptions({{{"o", "output"}, "Folder to write into (default: the current folder).", "DIR"},
                {"force", "Replace existing files."}});
  p.addPositionalArgument("container", "Container file.", "FILE");
  p.addPositionalArgument("names", "Stored names to extract (default: all).", "[NAME...]");
  if (!parse(p, "extract",
             "Extracts entries under their file-name part into a folder; names never leave it.", args))
    return 2;
  QStringList pos = p.positionalArguments();
  if (pos.isEmpty()) return failWith("extract needs a container file");
  auto c = openOrReport(pos.takeFirst());
  if (!c) return 1;
  QString dir = p.isSet("output") ? p.value("output") : QString(".");
  if (!QDir().mkpath(dir)) return failWith("cannot create " + dir, 1);
  c->setDataFolder(QFileInfo(dir).absoluteFilePath(), 0);
  std::vector<const LibRec*> chosen;
  if (pos.isEmpty()) {
    // Newest first, so that of two entries with one file name the one lookups find is written.
    for (auto it = c->entries().rbegin(); it != c->entries().rend(); ++it) chosen.push_back(&*it);
  } else {
    // Named entries are looked up by stored name; the first unknown name stops the command with
    // status 1 before anything is written.
    for (const QString& n : pos) {
      const LibRec* e = c->find(platform::toCodePage(n));
      if (!e) return failWith("no entry named " + n, 1);
      chosen.push_back(e);
    }
  }
  int status = 0;
  for (const LibRec* e : chosen) {
    QString name = platform::fromCodePage(e->name);
    std::string part = fileNamePart(e->name);
    // A name that fails safeFileName is skipped and the final status is set to 1, while the
    // remaining entries are still extracted.
    if (!safeFileName(part)) {
      err() << "skipped (unsafe file name): " << name << Qt::endl;
      status = 1;
      continue;
    }
    QString path = QDir(dir).filePath(platform::fromCodePage(part));
    int rc;
    // With --force, extraction goes by stored name: success maps to kResultWritten and anything
    // else to kResultContainer, so a failure lands in the branch below that prints lastErrorText.
    if (p.isSet("force")) {
      rc = c->extractToPath(e->name, path) == kResultOk ? kResultWritten : kResultContainer;
    } else {
      rc = c->extract(*e, path, false);
    }
    if (rc == kResultWritten) {
      out() << path << " <- " << name << "\n";
    } else if (rc == kResultExists) {
      err() << "skipped (exists): " << path << " <- " << name << Qt::endl;
    } else {
      err() << "failed: " << name << ": " << c->lastErrorText() << Qt::endl;
      status = 1;
    }
  }
  return status;
}

// check verifies every entry and keeps going after damage, counting it; a missing RUNTIME.PUB only
// warns and does not change the exit status.
int cmdCheck(const QStringList& args) {
  QCommandLineParser p;
  p.addPositionalArgument("container", "Container file.", "FILE");
  if (!parse(p, "check", "Reads every entry completely; exits non-zero when anything is damaged.", args)) return 2;
  if (p.positionalArguments().size() != 1) return failWith("check takes one container file");
  auto c = openOrReport(p.positionalArguments()[0]);
  if (!c) return 1;
  int damaged = 0;
  for (const LibRec& e : c->entries()) {
    if (!c->verifyEntry(e)) {
      err() << "damaged: " << platform::fromCodePage(e.name) << ": " << c->lastErrorText() << Qt::endl;
      ++damaged;
    }
  }
  if (!c->find(kPublicationName))
    err() << "warning: no RUNTIME.PUB entry" << Qt::endl;
  printLayout(*c);
  out() << c->entries().size() << " entries, " << damaged << " damaged" << Qt::endl;
  return damaged ? 1 : 0;
}

// Prints the compatibility report of each file (text, or JSON with --json); exits 0 when all
// play, 1 when some play with gaps, 2 when some will not start.
int cmdCompat(const QStringList& args) {
  // compat does not use QCommandLineParser, so it answers -h and --help itself. out() is flushed
  // because runCompat writes straight to the stdout FILE*.
  if (args.contains("--help") || args.contains("-h")) {
    out() << "Usage: folvane-pack compat [--json] FILE...\n\nReports what each publication (a container, a "
             "package or a publication text) uses that this player cannot do.\nExit status: 0 plays, 1 plays "
             "with gaps, 2 will not start.\n";
    out().flush();
    return 0;
  }
  out().flush();
  return runCompat(args, stdout, stderr);
}

// Opens a publication for the preview verbs; prints why not.
bool readOrReport(const QString& path, ReadPublication& read) {
  // Prints the reason with the file's path through failWith; the caller returns status 1.
  std::string error;
  if (openPublication(path, read, error)) return true;
  failWith(path + ": " + QString::fromStdString(error), 1);
  return false;
}

// How long a start-up script may run before a --run-start preview gives up (seconds).
constexpr int kDefaultStartTimeout = 60;

// What a --run-start preview needs: the player, the folders and the picture scale.
struct RunStart {
  // dir is made absolute and created before the run, because the player gets it through the
  // environment and runs in another working directory.
  QString player;
  QString file;
  QString dir;  // absolute, made
  double scale = 1.0;
  int timeoutSeconds = kDefaultStartTimeout;
};

// The player's environment for a preview run: no window, no sound, prints to PDF files, its
// data folder and temporary files in scratch (kept nowhere), the pages drawn into dir.
QProcessEnvironment previewEnvironment(const RunStart& r, const QString& scratch) {
  // Inherited FOLVANE_ variables that would change the run are removed, and the preview settings
  // are set explicitly. The scale is written with up to ten significant digits, for example 1.5
  // becomes "1.5".
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"FOLVANE_SNAPSHOT", "FOLVANE_SNAPSHOT_SCREEN", "FOLVANE_TRACE", "FOLVANE_CONFINED",
                        "FOLVANE_REGISTRY_DIR", "FOLVANE_SCALE"})
    env.remove(QString::fromLatin1(v));
  env.insert("FOLVANE_HEADLESS", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("RIVAZE_NULL_AUDIO", "1");
  env.insert("FOLVANE_CONFINED_DATA", scratch + "/data");
  env.insert("FOLVANE_PRINT_PDF_DIR", scratch + "/print");
  env.insert("FOLVANE_PREVIEW_DIR", r.dir);
  env.insert("FOLVANE_PREVIEW_SCALE", QString::number(r.scale, 'g', 10));
  return env;
}

// Plays the publication confined until its start-up script has run, the player drawing the
// pages into r.dir; 0 when it did, else the exit status after reporting why not.
int runStartPreview(const RunStart& r) {
  // index.html is removed before the run, so finding it afterwards shows that this run drew the
  // pages. On timeout the player is killed and given up to five more seconds to end.
  if (!QFileInfo(r.player).isExecutable())
    return failWith(QString("--run-start needs the player: %1 is not there (--player FILE)").arg(r.player), 1);
  QTemporaryDir scratch;
  if (!scratch.isValid() || !QDir().mkpath(scratch.filePath("data")) || !QDir().mkpath(scratch.filePath("print")))
    return failWith("cannot make a temporary folder", 1);
  const QString index = QDir(r.dir).filePath("index.html");
  QFile::remove(index);
  QProcess player;
  player.setProcessEnvironment(previewEnvironment(r, scratch.path()));
  player.setWorkingDirectory(scratch.path());
  player.setStandardInputFile(QProcess::nullDevice());
  player.setStandardOutputFile(QProcess::nullDevice());
  player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Confined by the kernel where it can be; elsewhere with the player's own refusals.
  const QString confined = platform::Landlock::abiVersion() > 0 ? "--confined" : "--confined=best-effort";
  player.start(r.player, {confined, QFileInfo(r.file).absoluteFilePath()});
  // The player gets 30 seconds to start, separate from the --timeout given to the start-up script.
  if (!player.waitForStarted(30000)) return failWith(QString("cannot start %1: %2").arg(r.player, player.errorString()), 1);
  if (!player.waitForFinished(r.timeoutSeconds * 1000)) {
    player.kill();
    player.waitForFinished(5000);
    return failWith(QString("the start-up script did not finish within %1 seconds").arg(r.timeoutSeconds), 1);
  }
  if (player.exitStatus() != QProcess::NormalExit)
    return failWith(QString("the player ended abnormally on %1").arg(r.file), 1);
  if (player.exitCode() != 0)
    return failWith(QString("the player could not draw %1 (status %2)").arg(r.file).arg(player.exitCode()), 1);
  if (!QFileInfo::exists(index))
    return failWith(QString("%1 closed itself during its start-up script: no page drawn").arg(r.file), 1);
  return 0;
}

// --scale must be above 0 and at most 8, and --timeout 1..86400 seconds. Both have defaults, so
// value() is always filled, and isSet is used to tell whether --timeout or --player was given
// without --run-start.
int cmdSnapshot(const QStringList& args) {
  QCommandLineParser p;
  p.addPositionalArgument("file", "A container, a package or a publication text.", "FILE");
  p.addPositionalArgument("dir", "The folder the pictures and index.html are written to.", "DIR");
  p.addOption({"scale", "Size of the pictures against the publication's screen (default 1).", "N", "1"});
  p.addOption({"run-start", "Draw the pages as the publication's start-up script leaves them: the player runs "
                            "that script confined, with no window and no sound, then draws the pages and ends "
                            "(a container or package only)."});
  p.addOption({"player", "With --run-start: the player to run (default: RIVaze5 next to this tool).", "FILE"});
  p.addOption({"timeout", "With --run-start: seconds the start-up script may take (default 60).", "N",
               QString::number(kDefaultStartTimeout)});
  if (!parse(p, "snapshot", "Renders every page as it shows when entered, without running scripts (or after the "
                            "start-up script with --run-start), to DIR/NNN-<title>.png and a contact sheet "
                            "DIR/index.html.",
             args))
    return 2;
  if (p.positionalArguments().size() != 2) return failWith("snapshot takes a publication file and a folder");
  bool ok = false;
  const double scale = p.value("scale").toDouble(&ok);
  if (!ok || scale <= 0 || scale > 8) return failWith("--scale takes a number above 0 and up to 8");
  const int timeout = p.value("timeout").toInt(&ok);
  if (!ok || timeout < 1 || timeout > 24 * 3600) return failWith("--timeout takes whole seconds from 1");
  if (!p.isSet("run-start") && (p.isSet("player") || p.isSet("timeout")))
    return failWith("--player and --timeout go with --run-start");
  const QString file = p.positionalArguments()[0], dir = p.positionalArguments()[1];
  ReadPublication read;
  if (!readOrReport(file, read)) return 1;
  int n = 0;
  // The page count comes from the publication as read here, not from the player. A publication
  // text is refused with status 2 because only a container can be played.
  if (p.isSet("run-start")) {
    if (!read.container) return failWith("--run-start plays the publication: it takes a container or a package", 2);
    n = read.pub.pages.count();
    RunStart r;
    r.player = p.isSet("player") ? p.value("player") : QCoreApplication::applicationDirPath() + "/RIVaze5";
    r.file = file;
    r.dir = QFileInfo(dir).absoluteFilePath();
    r.scale = scale;
    r.timeoutSeconds = timeout;
    if (!QDir().mkpath(r.dir)) return failWith("cannot make the folder " + dir, 1);
    if (const int status = runStartPreview(r); status != 0) return status;
  } else {
    std::string error;
    // Without --run-start, the pages are rendered in this process; a negative count means failure,
    // and error holds the reason.
    n = snapshotPages(read, dir, SnapshotOptions{scale}, error);
    if (n < 0) return failWith(QString::fromStdString(error), 1);
  }
  out() << "wrote " << n << (n == 1 ? " page" : " pages") << " and index.html to " << dir << "\n";
  out().flush();
  return 0;
}

int cmdText(const QStringList& args) {
  QCommandLineParser p;
  p.addPositionalArgument("file", "A container, a package or a publication text.", "FILE");
  p.addOption({"json", "One JSON object a line: page, index, object, type, kind, text (UTF-8)."});
  if (!parse(p, "text", "Prints every text a reader sees or a search finds, page by page, without running scripts.", args))
    return 2;
  if (p.positionalArguments().size() != 1) return failWith("text takes one publication file");
  ReadPublication read;
  if (!readOrReport(p.positionalArguments()[0], read)) return 1;
  // Buffered text in out() is flushed before writeTexts writes straight to stdout, and stdout is
  // flushed after it.
  out().flush();
  writeTexts(read, stdout, p.isSet("json"));
  std::fflush(stdout);
  return 0;
}

// main matches the first argument exactly against name, and run receives the remaining arguments.
struct Verb {
  const char* name;
  const char* summary;
  int (*run)(const QStringList&);
};

const Verb kVerbs[] = {
    {"build", "build a container from a publication text and files", cmdBuild},
    {"list", "list header fields and entries", cmdList},
    {"extract", "extract entries into a folder", cmdExtract},
    {"check", "verify every entry", cmdCheck},
    {"compat", "report what a publication uses that this player cannot do", cmdCompat},
    {"snapshot", "render every page to pictures with a contact sheet", cmdSnapshot},
    {"text", "print every text of the pages (--json for an index)", cmdText},
};

// General usage text.
int usage(int status) {
  // A non-zero status sends the text to stderr and status 0 sends it to stdout; verb names are
  // left-aligned in eight columns.
  QTextStream& s = status ? err() : out();
  s << "Usage: folvane-pack VERB [options] ...\n\nVerbs:\n";
  for (const Verb& v : kVerbs) s << QString("  %1  %2\n").arg(v.name, -8).arg(v.summary);
  s << "\n'folvane-pack VERB --help' describes each verb.\n";
  s.flush();
  return status;
}

}  // namespace

// The preview verbs draw pages: they need the widgets, on the offscreen platform.
bool drawsPages(int argc, char** argv) {
  // main checks this before any application object exists, so that only snapshot and text get a
  // QApplication; every other verb gets a QCoreApplication.
  return argc > 1 && (std::strcmp(argv[1], "snapshot") == 0 || std::strcmp(argv[1], "text") == 0);
}

int main(int argc, char** argv) {
  std::unique_ptr<QCoreApplication> app;
  if (drawsPages(argc, argv)) {
    // Set unconditionally, so an inherited platform choice cannot open windows for these verbs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  // Arguments come decoded from the application object, with the program name dropped.
  QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) return usage(2);
  QString verb = args.takeFirst();
  if (verb == "--help" || verb == "-h" || verb == "help") return usage(0);
  if (verb == "--version") {
    out() << "folvane-pack " << RIVAZE_VERSION << "\n";
    out().flush();
    return 0;
  }
  for (const Verb& v : kVerbs)
    if (verb == v.name) return v.run(args);
  // An unknown verb prints its name, then the general usage to stderr, with status 2.
  failWith("unknown verb " + verb);
  return usage(2);
}
