// Reading a publication without playing it.
#include "shell/read_publication.h"

#include "platform/codepage.h"
#include "script/parser.h"
#include "shell/publication.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <string_view>

namespace rivaze::shell {

namespace {

// Whether the bytes look like a publication text: no NUL, and a first line holding a key.
bool looksLikeText(const QByteArray& head) {
  // A NUL byte marks binary data, so a file holding one is never taken for a publication text.
  if (head.contains('\0')) return false;
  std::string_view s(head.constData(), static_cast<std::size_t>(head.size()));
  std::size_t pos = 0;
  // Blank lines are skipped, and only the first non-blank line decides the answer, either way.
  while (pos < s.size()) {
    std::size_t end = s.find_first_of("\r\n", pos);
    std::string_view line = script::trimBlanks(s.substr(pos, end == std::string_view::npos ? s.npos : end - pos));
    if (!line.empty()) {
      std::size_t eq = line.find('=');
      // Example: the line " title = A" trims to "title = A", '=' is at 6, and the key becomes
      // "TITLE" and then "TITLE=". A line without '=' can match only a key listed without one.
      std::string key = platform::toUpper(script::trimBlanks(line.substr(0, eq == line.npos ? line.size() : eq)));
      if (eq != line.npos) key += '=';
      for (std::string_view k : publicationKeys())
        if (k == key) return true;
      return false;
    }
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

// Loads a publication text's bytes; false with the loader's reason.
bool loadText(ReadPublication& out, const QByteArray& text, const LoadOptions& lo, std::string& error) {
  LoadResult lr = loadPublicationText(out.pub, std::string_view(text.constData(), std::size_t(text.size())), lo);
  if (!lr.ok) error = "the publication text cannot be loaded: " + lr.error;
  return lr.ok;
}

}  // namespace

bool openPublication(const QString& path, ReadPublication& out, std::string& error) {
  QFile f(path);
  // Directories fail here too; f.exists() tells a missing file apart from one that exists but
  // cannot be opened.
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
    error = "cannot read the file: " + (f.exists() ? f.errorString().toStdString() : std::string("no such file"));
    return false;
  }
  // At most 64 KiB is kept, only to sniff for a text; the file is closed before the container
  // opens the same path.
  const QByteArray head = f.read(64 * 1024);
  f.close();
  try {
    auto c = std::make_unique<Container>();
    OpenOptions oo;
    oo.replacing = true;
    // The container reading is tried first, and the bytes are judged as a text only when it fails
    // to open.
    if (c->open(path, oo) == kResultOk) {
      out.source = c->header().isPackage ? "package" : "container";
      if (!c->find(kPublicationName)) {
        error = "the container carries no publication text (RUNTIME.PUB)";
        return false;
      }
      LoadOptions lo;
      lo.applicationMode = c->applicationMode();
      // The player's own reader: inflating and parsing overlapped.
      const LoadResult lr = readPublication(*c, kPublicationName, out.pub, lo);
      // The container is handed over even when reading fails, so out keeps it.
      out.container = std::move(c);
      if (!lr.ok) error = "the publication text cannot be read: " + lr.error;
      return lr.ok;
    }
    if (!looksLikeText(head)) {
      error = "neither a container nor a publication text: " + c->lastErrorText().toStdString();
      return false;
    }
    out.source = "publication text";
    // The file is opened again because head holds only the first 64 KiB.
    QFile t(path);
    if (!t.open(QIODevice::ReadOnly)) {
      error = "cannot read the file: " + t.errorString().toStdString();
      return false;
    }
    // A bare text has no container, so no application mode is passed and default options are used.
    return loadText(out, t.readAll(), LoadOptions{}, error);
  } catch (const std::exception& e) {
    error = std::string("the file cannot be read: ") + e.what();
    return false;
  }
}

}  // namespace rivaze::shell
