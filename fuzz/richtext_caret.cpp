// Feeds arbitrary bytes to the caret-code conversion (with and without word wrap) and reads
// the RTF it writes, which must stay one well-formed group whatever the input.
#include "richtext/caret_text.h"
#include "richtext/document.h"
#include "richtext/rtf_reader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "fuzz_richtext_caret";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool wrap : {true, false}) {
    const std::string rtf = rivaze::richtext::caretTextToRtf(text, wrap);
    // Every brace the conversion writes is balanced: input cannot end or open groups.
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
      if (rtf[i] == '\\') ++i;
      else if (rtf[i] == '{') ++depth;
      else if (rtf[i] == '}' && --depth == 0 && i + 1 != rtf.size()) std::abort();
    }
    if (depth != 0) std::abort();
    QTextDocument doc;
    rivaze::richtext::Defaults d;
    rivaze::richtext::prepareDocument(doc, d);
    rivaze::richtext::readRtf(doc, rtf, d);
    (void)rivaze::richtext::plainText(doc);
  }
  return 0;
}
