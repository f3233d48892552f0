// Writing containers: the file data, the zlib directory block and the trailer, in the layout the
// reader expects. Used by folvane-pack and by tests that build fixtures in memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "publication/container.h"

class QIODevice;

namespace rivaze::shell {

// One file to pack: its data comes from data, or from sourcePath when data is null.
struct PackEntry {
  std::string name;        // stored name (code page)
  int kind = kKindOther;
  QByteArray data;
  QString sourcePath;
  bool compress = true;    // store as one zlib stream (else raw)
  std::int32_t width = 0;  // kind 3 picture facts
  std::int32_t height = 0;
  bool hasAlpha = false;
};

// Largest size a zlib stream of storedSize bytes can inflate to (zlib's best ratio, rounded up).
qint64 maxInflatedSize(qint64 storedSize);

// Encodes the uncompressed directory: header fields as the header says (package files carry no
// application fields), then one record per entry in order, with the picture facts in every record
// or only in kind 3 records as header.entryLayout says.
QByteArray encodeDirectory(const ContainerHeader& header, const std::vector<LibRec>& entries);
// Appends one short string (uint16 length + bytes); false when longer than 65535 bytes.
bool appendShortString(QByteArray& out, std::string_view s);
void appendInt32(QByteArray& out, std::int32_t v);

// Writes every entry's data, the directory block and the trailer at out's current position (what
// precedes it, such as a player executable, counts in the offsets). Fills written with the
// records as stored when given. False with *error on failure.
bool writeContainer(QIODevice& out, const ContainerHeader& header, const std::vector<PackEntry>& entries,
                    QString* error, std::vector<LibRec>* written = nullptr);
// The whole container in memory after prefix (tests and small tools).
QByteArray buildContainer(const ContainerHeader& header, const std::vector<PackEntry>& entries,
                          const QByteArray& prefix = {});

// zlib stream of data at the best compression.
QByteArray deflateBytes(const QByteArray& data);

}  // namespace rivaze::shell
