// Help files: our checks in front of chmlib, the system-data reader, and page reads, on a
// temporary file (chmlib opens files by name).
#include "windows/chm_reader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  rivaze::windows::systemDefaultTopic(bytes);
  rivaze::windows::plausibleChmHeader(bytes.left(0x60), bytes.size());
  QTemporaryFile file;
  if (!file.open()) return 0;
  file.write(bytes);
  file.flush();
  rivaze::windows::ChmFile chm;
  chm.setTimeLimit(1);  // a looping read ends its child well inside the fuzzer's own timeout
  QString error;
  if (!chm.open(file.fileName(), error)) return 0;
  QByteArray page;
  chm.read(QStringLiteral("/#SYSTEM"), page);
  chm.read(QStringLiteral("/inicio.html"), page);
  chm.startPage();
  return 0;
}
