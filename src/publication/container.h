// The publication container: the directory appended to a player executable (or a package file),
// its entries, and the services that find, read and extract embedded files, pick the data folder
// for extracted copies and clean up at close. It only reads the file and writes copies of its
// entries: what start-up does with them (icon, fonts, plug-ins) lives with start-up.
//
// Names are code-page bytes (std::string) and are compared without regard to case; host paths are
// QStrings. All calls happen on the interface thread: one shared file handle serves every read.
#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct z_stream_s;

#include "platform/codepage.h"
#include "publication/files.h"

class QIODevice;
class QByteArray;

namespace rivaze::shell {

// Small integer results shared by the container's operations.
inline constexpr int kResultOk = 0;
inline constexpr int kResultNotFound = 1;   // read/load: no such entry
inline constexpr int kResultFailed = 2;     // read/load: read or decode failure
inline constexpr int kResultWritten = 1;    // extract: the file was written
inline constexpr int kResultExists = 2;     // extract/locate: an existing file is to be used
inline constexpr int kResultContainer = 100;  // open/extract: the container or the copy failed
inline constexpr int kRangeNotFound = -2;   // readRange: no such entry
inline constexpr int kRangeFailed = -100;   // readRange: read failure

// Entry kinds.
inline constexpr int kKindOther = 0;
inline constexpr int kKindPublication = 1;  // "RUNTIME.PUB"
inline constexpr int kKindPicture = 3;
inline constexpr int kKindFont = 6;
inline constexpr int kKindPlugin = 10;
inline constexpr int kKindPluginSupport = 11;
inline constexpr int kKindPlugin2 = 16;

// Application modes; kAppPackage is given to package files, which carry no application fields.
inline constexpr int kAppWindow = 0;
inline constexpr int kAppScreenSaver = 1;
inline constexpr int kAppTray = 2;
inline constexpr int kAppPackage = 3;

// ExtractOp bits.
inline constexpr int kExtractWindowsDir = 2;
inline constexpr int kExtractTemp = 4;
inline constexpr int kExtractContainerDir = 1;
inline constexpr int kExtractOwnDir = 8;
inline constexpr int kExtractHidden = 0x40;
inline constexpr int kExtractDeleteAtExit = 0x80;
inline constexpr int kDefaultExtractOp = 132;

// The directory starts this many bytes after the offset stored in the trailer.
inline constexpr std::int64_t kTrailerBias = 213;
inline constexpr std::string_view kPublicationName = "RUNTIME.PUB";

// How the picture facts (width, height, has alpha) sit in the directory's entry records: in every
// record, meaningful only for kind 3, or only in the records of kind 3 entries.
enum class EntryLayout {
  FactsInEveryEntry,
  FactsInPictureEntries,
};

// One directory entry.
struct LibRec {
  std::string name;                // stored name (code page)
  int kind = kKindOther;
  std::int32_t unpackedSize = 0;   // > 0: the data is one zlib stream inflating to this size
  std::int32_t offset = 0;         // absolute file offset of the data
  std::int32_t storedSize = 0;     // bytes at that offset
  std::int32_t width = 0;          // kind 3: picture facts
  std::int32_t height = 0;
  bool hasAlpha = false;
  bool extracted = false;          // a copy was written by extract() and must be removed
  QString extractedPath;           // host path of that copy
  QString sourcePath;              // test runs: the disk file that stands for this entry

  bool compressed() const { return unpackedSize > 0; }
  // Number of bytes the entry yields when copied out.
  std::int64_t expectedSize() const { return compressed() ? unpackedSize : storedSize; }
};

// The header fields of the directory, in file order.
struct ContainerHeader {
  std::int32_t stamp = 0;
  int testRunMode = 0;           // 0 normal; 1, 2 test run; 3 test run with start page
  std::int32_t startPage = 0;    // test-run mode 3 only (0 = none)
  std::string debuggerFolder;    // the four test-run strings (mode != 0)
  std::string functionFolder;
  std::string buttonLibraryFolder;
  std::string iconFile;
  bool isPackage = false;        // no application fields; applicationMode is then kAppPackage
  int applicationMode = kAppWindow;
  bool singleInstance = false;
  bool changeDisplay = false;    // application mode 0 only
  std::int32_t displayWidth = 0;
  std::int32_t displayHeight = 0;
  int displayDepth = 0;
  std::string splashImage;       // empty = no splash
  std::string previewImage;      // application mode 1 only
  // Not a stored field: the layout the entries were read in, or are to be written in.
  EntryLayout entryLayout = EntryLayout::FactsInEveryEntry;

  bool debuggerWanted() const { return testRunMode != 0; }
};

// Facts about a picture answered without decoding it.
struct PictureFacts {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
};

// Result of locate(): a code (1 written, 2 existing file, 100 failure, 0 not found) and the path.
struct Located {
  int code = 0;
  QString path;
};

// Options for open().
struct OpenOptions {
  bool replacing = false;   // a running publication is being replaced (single instance is not handed over)
};

// Host folders that stand in for the Windows places of the data folder; empty = defaults.
struct DataFolderHosts {
  QString windowsDir;  // default: a "windows" folder under the user's data folder
  QString tempDir;     // default: a private per-user folder under the system's temporary folder
};

// Maps a Windows-form path of the publication to a host path (the default turns "\" into "/"
// and makes relative paths absolute against the current folder).
using HostPathFn = std::function<QString(const std::string&)>;

class Container {
 public:
  Container();
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // Opens the container file and reads its directory: 0 ok, 100 failure (see lastErrorText()).
  // A file whose extension is ".pkg" is read as a package. Any previous container is closed first.
  int open(const QString& path, const OpenOptions& options = {});
  // Closes the file and empties the entry list: extracted copies are deleted when
  // deleteExtracted is set and ExtractOp has bit 0x80; font copies are always deleted (whoever
  // registered them lets go of them first).
  void close(bool deleteExtracted = true);
  bool isOpen() const { return file_.isOpen(); }
  // Reason of the last failure of open() or of another operation, for messages.
  QString lastErrorText() const { return error_; }

  const QString& path() const { return path_; }
  QString folder() const;  // folder that holds the container file
  const ContainerHeader& header() const { return header_; }
  int applicationMode() const { return header_.applicationMode; }
  bool singleInstance() const { return header_.singleInstance; }
  bool isTestRun() const { return header_.testRunMode != 0; }
  // The entry layout the directory was read in.
  EntryLayout entryLayout() const { return header_.entryLayout; }

  // Entries in directory order (the later of two equal names wins every lookup).
  const std::vector<LibRec>& entries() const { return entries_; }
  // Finds an entry by name: case-insensitive, "/" retried as "\", "RUNTIME.PUB" hidden once the
  // publication is loaded; in a test run "embedded:\\\" names come from the EmbeddedFiles map.
  const LibRec* find(std::string_view name) const;
  // The stored name of the newest entry named ":" + name (name may hold folders) or whose
  // file-name part is name; name itself when there is none.
  std::string resolveShortName(std::string_view name) const;
  void setPublicationLoaded(bool loaded = true) { publicationLoaded_ = loaded; }
  bool publicationLoaded() const { return publicationLoaded_; }

  // Copies an entry's data (inflated when compressed) to out; true when exactly
  // expectedSize() bytes were written.
  bool copyEntry(const LibRec& entry, QIODevice& out);
  // Walks an entry's data completely without keeping it: raw bytes readable; a zlib stream ending
  // with a good checksum exactly at the unpacked size. False with lastErrorText() on damage.
  bool verifyEntry(const LibRec& entry);
  // Reads an entry into memory: 0 ok, 1 not found, 2 failure.
  int readEntry(std::string_view name, QByteArray& data);
  // Reads stored bytes (no inflation) from pos: count read (clipped at the stored size),
  // 0 beyond the end, -2 not found, -100 failure.
  std::int64_t readRange(std::string_view name, std::int64_t pos, std::int64_t length, char* buffer);
  // Width, height and alpha of a kind 3 entry from the directory, or of a disk picture from its header.
  std::optional<PictureFacts> pictureFacts(std::string_view name);

  // Data folder for extracted files, chosen from ExtractOp and ExtractDir.
  QString chooseDataFolder(int extractOp, const std::string& extractDir, const DataFolderHosts& hosts = {});
  void setDataFolder(const QString& folder, int extractOp);
  const QString& dataFolder() const { return dataFolder_; }
  int extractOp() const { return extractOp_; }
  void setHostPathMapper(HostPathFn fn) { hostPath_ = std::move(fn); }
  QString hostPath(const std::string& windowsPath) const;

  // Writes an entry to the data folder: unique (fresh hexadecimal name) or under the file-name part
  // of its stored name. 1 written, 2 the file exists already (outPath names it), 100 failure.
  int extract(const LibRec& entry, QString& outPath, bool unique);
  int extract(std::string_view name, QString& outPath, bool unique);
  // Removes the copy written by extract() and clears the extracted flag; false if there was none.
  bool deleteExtracted(std::string_view name);
  // Copies an entry to dest (replaced atomically): 0 ok, 1 not found, 2 failure (lastErrorText()).
  int extractToPath(std::string_view name, const QString& dest);
  // An entry extracted under its own name, else a disk file near the container or as written.
  Located locate(std::string_view name);

  // Extracts kind 11 files, then gives the paths of the kind 10/16 libraries to load, both from
  // the newest entry to the oldest: an embedded library is extracted uniquely (its entry then
  // carries the path), an empty one is taken from the container's folder, a test run's from its
  // host path.
  std::vector<QString> extractPlugins();
  // Extracts the kind 6 fonts not extracted yet, uniquely, and gives their paths; the copies are
  // removed at close whatever ExtractOp says.
  std::vector<QString> extractFonts();

  // Test runs: the EmbeddedFiles value, name=path pairs separated by the byte 0xB6.
  void setEmbeddedFiles(std::string_view value);

 private:
  bool fail(const QString& why);
  bool readDirectory(std::int64_t fileSize, bool package);
  void rebuildIndex();
  void renameEntry(LibRec& entry, const std::string& newName);
  const LibRec* findExact(std::string_view name) const;
  LibRec* mutableEntry(const LibRec* entry);
  bool copyRaw(const LibRec& entry, QIODevice& out);
  bool refillInput(z_stream_s& zs, QByteArray& in, qint64& left);
  bool copyInflated(const LibRec& entry, QIODevice* out, bool strict);
  bool inflateGrowing(const LibRec& entry, QByteArray& out);
  QString readFault(const LibRec& entry) const;
  bool readInto(const LibRec& entry, QByteArray& data);
  bool copyDisk(const LibRec& entry, QIODevice& out);
  int writeCopy(const LibRec& entry, QFile& out, const QString& path);
  void removeCopies(bool deleteExtracted);

  // A file written by extract(), removed at close.
  struct CopyRec {
    QString path;
    bool font = false;  // fonts are removed whatever ExtractOp says
  };

  QFile file_;
  QString path_;
  QString error_;
  ContainerHeader header_;
  std::vector<LibRec> entries_;
  // Upper-cased stored name -> index of the newest entry with that name.
  std::unordered_map<std::string, std::size_t> index_;
  // Upper-cased file-name part -> index of the newest entry with that part.
  std::unordered_map<std::string, std::size_t> shortIndex_;
  // Test runs: upper-cased file name -> disk-backed entry from EmbeddedFiles.
  std::unordered_map<std::string, std::unique_ptr<LibRec>> embedded_;
  bool publicationLoaded_ = false;
  QString dataFolder_;
  int extractOp_ = kDefaultExtractOp;
  std::vector<CopyRec> copies_;
  HostPathFn hostPath_;
};

// Short description of an entry layout for tools and messages ("facts in every entry", ...).
const char* entryLayoutText(EntryLayout layout);

// Helpers on Windows-form names, shared with the writer and the tools.
// File-name part: the text after the last "\", "/" or ":".
std::string fileNamePart(std::string_view name);
// Extension of the file-name part without dots ("" if none).
std::string extensionOf(std::string_view name);
// True when a file-name part is safe to create inside a folder (not empty, ".", "..", no control bytes).
bool safeFileName(std::string_view part);
// Joins a Windows-form folder and a name with "\" unless the folder ends with one.
std::string joinWindows(std::string_view folder, std::string_view name);

}  // namespace rivaze::shell
