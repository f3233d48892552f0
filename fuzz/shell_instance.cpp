// Fuzz target: a message from another process read as a handed-over command line.
#include "shell/instance.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  int count = 0;
  QByteArray text;
  if (rivaze::shell::decodeCommandLine(message, count, text)) {
    // What was read must write back to the same bytes, less a terminating zero.
    QByteArray again = rivaze::shell::encodeCommandLine(count, text);
    if (!message.endsWith('\0')) again.chop(1);
    if (again != message) __builtin_trap();
  }
  return 0;
}
